// Local persistence: the load order, the first save, blocked storage, and the UTC day.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStateScripts, blockedStorage } from './state-harness.mjs';

const V2 = 'dadadi_combined_state_v2';
const V1 = 'dadadi_combined_state_v1';
const OLD_QUOTE = 'dadadi_quote_state_v1';

const record = (teamName, extra = {}) => JSON.stringify({
  lang: 'en', team: { name: teamName }, quote: { client: '', date: '2026-01-01', lines: [] },
  pilots: [], countries: [], tracks: [], settlement: { catalog: [] }, ...extra,
});

test('todayIso is the UTC date, whatever the local time zone', () => {
  const savedTz = process.env.TZ;
  const cases = [
    ['Europe/Budapest', '2026-03-01T23:30:00Z', '2026-03-01'], // local: 2 March, 00:30
    ['Europe/Budapest', '2026-03-01T23:59:59.999Z', '2026-03-01'],
    ['Europe/Budapest', '2026-03-02T00:00:00Z', '2026-03-02'],
    ['America/New_York', '2026-03-02T03:00:00Z', '2026-03-02'], // local: 1 March, 22:00
    ['Pacific/Auckland', '2026-12-31T12:00:00Z', '2026-12-31'], // local: 1 January 2027
  ];
  try {
    for (const [tz, now, expected] of cases) {
      process.env.TZ = tz;
      const ctx = loadStateScripts({ now });
      assert.equal(ctx.todayIso(), expected, `${tz} ${now}`);
      assert.equal(ctx.defaultState().quote.date, expected, `quote date ${tz} ${now}`);
    }
  } finally {
    if (savedTz === undefined) delete process.env.TZ;
    else process.env.TZ = savedTz;
  }
});

test('load order: current key, previous key, older pages, defaults', () => {
  const cases = [
    ['current key', { [V2]: record('two'), [V1]: record('one') }, 'two'],
    ['current key unparsable', { [V2]: '{"team":', [V1]: record('one') }, 'one'],
    ['current key holds a list', { [V2]: '[1,2]', [V1]: record('one') }, 'one'],
    ['current key holds a number', { [V2]: '5', [V1]: record('one') }, 'one'],
    ['current key holds null', { [V2]: 'null', [V1]: record('one') }, 'one'],
    ['previous key only', { [V1]: record('one') }, 'one'],
    ['older pages', { [V1]: 'oops', [OLD_QUOTE]: JSON.stringify({ team: { name: 'old' } }) }, 'old'],
    ['nothing stored', {}, ''],
    ['nothing usable', { [V2]: '"text"', [V1]: 'true', [OLD_QUOTE]: '{' }, ''],
  ];
  for (const [label, storage, teamName] of cases) {
    const ctx = loadStateScripts({ storage });
    const s = ctx.loadState();
    assert.equal(s.team.name, teamName, label);
    assert.equal(s.settlement.catalog.length, 293, `${label}: seeded`);
    assert.equal(s.team.tollPrice, 0, `${label}: normalised`);
  }
});

test('a stored record without a language gets Hungarian, one with a language keeps it', () => {
  const cases = [
    [{ [V2]: JSON.stringify({ team: {}, settlement: {} }) }, 'hu'],
    [{ [V1]: JSON.stringify({ team: {}, settlement: {} }) }, 'hu'],
    [{ [V2]: record('x') }, 'en'],
  ];
  for (const [storage, lang] of cases) assert.equal(loadStateScripts({ storage }).loadState().lang, lang);
});

test('first start: the probe leaves nothing behind and the first save writes compact JSON', () => {
  const ctx = loadStateScripts({ now: '2026-07-01T08:00:00Z' });
  ctx.probeStorage();
  assert.equal(ctx.storageAvailable, true);
  ctx.state = ctx.loadState();
  ctx.saveState();
  const stored = ctx.localStorage.dump();
  assert.deepEqual(Object.keys(stored), [V2]);
  assert.equal(stored[V2], JSON.stringify(JSON.parse(stored[V2])), 'no indentation');
  const s = JSON.parse(stored[V2]);
  assert.equal(s.settlement.catalog.length, 293);
  assert.equal(s.settlement.nextPartId, 294);
  assert.equal(s.quote.date, '2026-07-01');
  assert.equal(s.dazezevoImportV4Done, true);
});

test('blocked storage: the probe or a failed save stops every later write', () => {
  const blocked = loadStateScripts({ storage: blockedStorage({ [V2]: record('kept') }) });
  blocked.probeStorage();
  assert.equal(blocked.storageAvailable, false);
  blocked.state = blocked.loadState();
  assert.equal(blocked.state.team.name, 'kept', 'reading still works');
  blocked.saveState();

  // A storage that fails on the second write (full): that save and every later one are skipped.
  let writes = 0;
  const data = new Map();
  const filling = {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => {
      writes++;
      if (writes > 3) throw new Error('QuotaExceededError');
      data.set(k, v);
    },
    removeItem: (k) => data.delete(k),
  };
  const ctx = loadStateScripts({ storage: filling });
  ctx.probeStorage(); // write 1
  ctx.state = ctx.loadState();
  ctx.saveState(); // write 2
  ctx.state.team.name = 'second';
  ctx.saveState(); // write 3
  ctx.state.team.name = 'third';
  ctx.saveState(); // write 4 throws
  assert.equal(ctx.storageAvailable, false);
  ctx.saveState();
  assert.equal(writes, 4, 'no write tried after the failure');
  assert.equal(JSON.parse(data.get(V2)).team.name, 'second');
});

test('storage that throws on every access still gives a working state', () => {
  const throwing = {
    getItem() { throw new Error('SecurityError'); },
    setItem() { throw new Error('SecurityError'); },
    removeItem() { throw new Error('SecurityError'); },
  };
  const ctx = loadStateScripts({ storage: throwing });
  ctx.probeStorage();
  ctx.state = ctx.loadState();
  ctx.saveState();
  assert.equal(ctx.storageAvailable, false);
  assert.equal(ctx.state.settlement.catalog.length, 293);
});

test('a stored record missing main parts gets them new and keeps the rest', () => {
  const cases = [
    { pilots: [{ id: 1, name: 'Anna' }], nextPilotId: 2 },
    { pilots: [{ id: 1, name: 'Anna' }], nextPilotId: 2, team: 'text', quote: { client: 'c' }, tracks: {}, settlement: [] },
  ];
  for (const stored of cases) {
    const s = loadStateScripts({ storage: { [V2]: JSON.stringify(stored) } }).loadState();
    assert.equal(s.pilots[0].name, 'Anna');
    assert.equal(s.team.consumption, 12);
    assert.equal(Array.isArray(s.quote.lines), true);
    assert.equal(Array.isArray(s.tracks) && Array.isArray(s.countries), true);
    assert.equal(s.settlement.catalog.length, 293);
    assert.equal(s.settlement.admin.username, 'admin');
  }
});
