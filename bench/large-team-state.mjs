// Planner states for benchmarks: the record a new team starts with (defaults, seed catalog
// merged), and a large team's: 100 pilots, 50 countries, 60 tracks, 400 quote lines and 2,000
// catalog items, with settlement usage for every pilot.
import { loadScripts } from '../tests/support/load-scripts.mjs';
import { STATE_SCRIPTS } from '../tests/planner/state-harness.mjs';

// The state the page starts with on empty storage, run by the page's own scripts.
export function buildDefaultState() {
  const ctx = loadScripts(STATE_SCRIPTS);
  ctx.run('probeStorage(); state = loadState();');
  return JSON.parse(JSON.stringify(ctx.state));
}

// The large team, built on top of a default record (or `base`) so it has every field.
export function buildLargeState(base = buildDefaultState()) {
  const s = base;
  s.pilots = Array.from({ length: 100 }, (_, i) => ({ id: i + 1, name: `Pilot ${i + 1}` }));
  s.nextPilotId = 101;
  s.countries = Array.from({ length: 50 }, (_, i) => ({
    id: i + 1,
    name: `Country ${i + 1}`,
    accommodationPrice: 40 + i,
    foodPrice: 20 + (i % 10),
  }));
  s.nextCountryId = 51;
  s.tracks = Array.from({ length: 60 }, (_, i) => ({
    id: i + 1,
    name: `Track ${i + 1}`,
    distanceKm: 100 + i * 13.5,
    countryId: (i % 50) + 1,
  }));
  s.nextTrackId = 61;
  s.quote.client = 'Large Client Ltd.';
  s.quote.lines = Array.from({ length: 400 }, (_, i) => ({
    id: i + 1,
    pilotId: (i % 100) + 1,
    trackId: (i % 60) + 1,
    chassisOn: i % 2 === 0,
    engineOn: i % 3 === 0,
    days: 1 + (i % 4),
    mechanicRate: 120 + (i % 7) * 10,
    entryFee: 250,
    shareTravelOn: i % 5 === 0,
    travelShareManual: null,
  }));
  s.nextLineId = 401;
  const settlement = s.settlement;
  const seeded = settlement.catalog.length;
  for (let i = seeded; i < 2000; i += 1) {
    settlement.catalog.push({
      id: settlement.nextPartId++,
      name: `Part ${i + 1}`,
      buyPrice: 5 + (i % 90),
      sellPrice: 7 + (i % 90),
      stock: i % 12,
    });
  }
  settlement.activePilotId = 1;
  settlement.usage = {};
  settlement.stockSourced = {};
  settlement.extras = {};
  for (const pilot of s.pilots) {
    const used = {};
    const fromStock = {};
    for (let k = 0; k < 5; k += 1) {
      const partId = ((pilot.id * 37 + k * 101) % 2000) + 1;
      used[partId] = 1 + k;
      fromStock[partId] = k;
    }
    settlement.usage[pilot.id] = used;
    settlement.stockSourced[pilot.id] = fromStock;
    settlement.extras[pilot.id] = {
      tirePricePerSet: 180,
      tireSetsUsed: 2,
      engineRebuildAmount: 350,
      engineRebuildNote: 'rebuild',
      customItems: [{ id: pilot.id, name: 'Transport', amount: 40 }],
    };
  }
  settlement.nextCustomItemId = 101;
  return s;
}
