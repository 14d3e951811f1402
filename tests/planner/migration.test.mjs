// Migration of the two older pages' data (quote page and parts calculator) into one record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStateScripts, plain } from './state-harness.mjs';

const QUOTE_KEY = 'dadadi_quote_state_v1';
const PARTS_KEY = 'dadadi_calc_state_v4';
const NOW = '2026-05-10T12:00:00Z';

function migrate(storage) {
  const ctx = loadStateScripts({ storage, now: NOW });
  return { ctx, result: plain(ctx.migrateFromOldApps()) };
}

const quoteData = {
  team: { name: 'Red Kart', hq: 'Győr', hqCoords: { lat: 47.7, lon: 17.6, country: 'Hungary' }, hqGeocodedFor: 'Győr', consumption: null, fuelPrice: 1.9 },
  pilots: [{ id: 1, name: '  Anna ' }, { id: 2, name: 'Bence' }, { id: 3, name: '' }],
  nextCountryId: 0,
  countries: [{ id: 1, name: 'Hungary', accommodationPrice: 60, foodPrice: 25 }],
  tracks: [{ id: 4, name: 'Kakucs', distanceKm: 150, countryId: 1 }],
  nextTrackId: 9,
  quote: {
    client: 'Kovács',
    lines: [
      { id: 11, pilotId: 1, trackId: 4, days: 2, tireCost: 80 },
      { id: 12, pilotId: 77, trackId: 4, days: 1 },
      { id: 13, pilotId: 2, trackId: 4, days: 3 },
      { id: 14, pilotId: 3, trackId: 4, days: 1 },
    ],
  },
};

const partsData = {
  admin: { username: 'boss', password: 'old-secret' },
  catalog: [{ id: 3, name: 'Chain', buyPrice: 10, sellPrice: 15, stock: 2 }, { id: 8, name: 'Sprocket', buyPrice: 5, sellPrice: 9, stock: 1 }],
  pilots: [{ id: 21, name: 'anna' }, { id: 22, name: '   ' }, { id: 23, name: 'ANNA ' }, { id: 24, name: 'Csaba' }],
  usage: { 21: { 3: 2, 8: 1 }, 22: { 3: 5 }, 23: { 3: 1 }, 24: { 8: 4 } },
};

test('quote pilot Anna and parts pilot anna become one pilot with the lines and the summed usage', () => {
  const { result: s } = migrate({ [QUOTE_KEY]: JSON.stringify(quoteData), [PARTS_KEY]: JSON.stringify(partsData) });
  assert.deepEqual(s.pilots, [{ id: 1, name: 'Anna' }, { id: 2, name: 'Bence' }, { id: 3, name: 'Csaba' }]);
  assert.equal(s.nextPilotId, 4);
  // Lines of unknown (77) or nameless (3) pilots are dropped; their ids 2 and 4 stay used.
  assert.deepEqual(s.quote.lines.map((l) => [l.id, l.pilotId, l.trackId, l.days]), [[1, 1, 4, 2], [3, 2, 4, 3]]);
  assert.equal(s.nextLineId, 5);
  assert.deepEqual(s.settlement.usage, { 1: { 3: 3, 8: 1 }, 3: { 8: 4 } });
  assert.deepEqual(s.settlement.stockSourced, {});
  assert.equal(s.settlement.activePilotId, 1);
  assert.equal(s.quote.client, 'Kovács');
  assert.equal(s.quote.date, '2026-05-10');
});

test('team, counters, catalog and administrator are carried over', () => {
  const { result: s } = migrate({ [QUOTE_KEY]: JSON.stringify(quoteData), [PARTS_KEY]: JSON.stringify(partsData) });
  assert.deepEqual(s.team, {
    name: 'Red Kart', hq: 'Győr', hqCoords: { lat: 47.7, lon: 17.6, country: 'Hungary' }, hqGeocodedFor: 'Győr',
    consumption: 12, fuelPrice: 1.9, chassisPrice: 150, enginePrice: 200, baseDailyCost: 200,
  });
  assert.equal(s.nextCountryId, 2, 'old counter 0 counts as missing');
  assert.equal(s.nextTrackId, 9, 'old counter kept');
  assert.deepEqual(s.countries, quoteData.countries);
  assert.deepEqual(s.settlement.catalog, partsData.catalog);
  assert.equal(s.settlement.nextPartId, 3, 'missing counter: items plus 1');
  assert.deepEqual(s.settlement.admin, { username: 'boss', password: 'old-secret' }, 'converted later, by the normalisation');
});

test('which old keys give a record', () => {
  const cases = [
    ['no old keys', {}, false],
    ['both unparsable', { [QUOTE_KEY]: '{oops', [PARTS_KEY]: 'not json' }, false],
    ['old data that is a list', { [QUOTE_KEY]: '[1,2]' }, false],
    ['quote data only', { [QUOTE_KEY]: JSON.stringify({ pilots: [{ id: 1, name: 'Dóra' }] }) }, true],
    ['parts data only', { [PARTS_KEY]: JSON.stringify({ catalog: [] }) }, true],
    ['a broken list entry', { [QUOTE_KEY]: JSON.stringify({ countries: [null] }) }, false],
  ];
  for (const [label, storage, gives] of cases) {
    const { result } = migrate(storage);
    assert.equal(result !== null, gives, label);
  }
});

test('parts data alone: defaults for the quote, its pilots and usage', () => {
  const { result: s } = migrate({ [PARTS_KEY]: JSON.stringify({ pilots: [{ id: 5, name: 'Ede' }], usage: { 5: { 1: 2 } } }) });
  assert.deepEqual(s.pilots, [{ id: 1, name: 'Ede' }]);
  assert.deepEqual(s.settlement.usage, { 1: { 1: 2 } });
  assert.deepEqual(s.settlement.admin, { username: 'admin', passwordSalt: null, passwordHash: null });
  assert.equal(s.settlement.nextPartId, 1);
  assert.deepEqual(s.quote, { client: '', date: '2026-05-10', lines: [] });
  assert.equal(s.team.name, '');
});

test('the older keys are only read, also through a whole load and save', () => {
  const storage = { [QUOTE_KEY]: JSON.stringify(quoteData), [PARTS_KEY]: JSON.stringify(partsData) };
  const ctx = loadStateScripts({ storage: { ...storage }, now: NOW });
  ctx.state = ctx.loadState();
  ctx.saveState();
  const stored = ctx.localStorage.dump();
  assert.equal(stored[QUOTE_KEY], storage[QUOTE_KEY]);
  assert.equal(stored[PARTS_KEY], storage[PARTS_KEY]);
  const current = JSON.parse(stored.dadadi_combined_state_v2);
  assert.equal(current.pilots.length, 3);
  assert.equal(current.settlement.catalog.length, 2 + 293, 'seeded after the migration');
  assert.equal(current.quote.lines[0].tireCost, undefined, 'normalised after the migration');
  assert.equal(JSON.stringify(current).includes('old-secret'), false);
});
