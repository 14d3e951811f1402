// Normalisation of records taken in from outside: missing fields, renamed fields, and the
// administrator's clear-text password, which no save may ever write.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStateScripts, plain, tick } from './state-harness.mjs';

function normalized(record) {
  const ctx = loadStateScripts();
  ctx.normalizeState(record);
  return plain(record);
}

test('missing fields get their defaults, present ones stay', () => {
  const cases = [
    ['team without toll and logo', { team: { name: 'X' } }, (s) => assert.deepEqual(s.team, { name: 'X', tollPrice: 0, logo: null })],
    ['team values kept', { team: { tollPrice: 12, logo: 'data:image/png;base64,AA' } }, (s) => assert.deepEqual(s.team, { tollPrice: 12, logo: 'data:image/png;base64,AA' })],
    ['money settings missing', {}, (s) => {
      assert.equal(s.currency, 'EUR');
      assert.deepEqual(s.exchangeRates, { HUF: null, GBP: null });
      assert.equal(s.lastRateDate, null);
    }],
    ['exchange rates null', { exchangeRates: null, currency: 'HUF', lastRateDate: '2026-01-02' }, (s) => {
      assert.deepEqual(s.exchangeRates, { HUF: null, GBP: null });
      assert.equal(s.currency, 'HUF');
      assert.equal(s.lastRateDate, '2026-01-02');
    }],
    ['print settings missing', {}, (s) => assert.deepEqual(s.printSettings, {
      scope: 'team', pilotId: null, cols: { base: true, mechanic: true, accomFood: true, rental: true, entry: true, travel: true },
    })],
    ['print columns missing', { printSettings: { scope: 'pilot', pilotId: 3 } }, (s) => {
      assert.equal(s.printSettings.scope, 'pilot');
      assert.equal(s.printSettings.pilotId, 3);
      assert.equal(Object.values(s.printSettings.cols).filter((v) => v === true).length, 6);
    }],
    ['old tireEntry false', { printSettings: { cols: { base: true, tireEntry: false } } }, (s) => assert.deepEqual(s.printSettings.cols, { base: true, entry: false })],
    ['old tireEntry beside entry', { printSettings: { cols: { entry: true, tireEntry: false } } }, (s) => assert.deepEqual(s.printSettings.cols, { entry: true })],
    ['no entry column at all', { printSettings: { cols: { base: false } } }, (s) => assert.deepEqual(s.printSettings.cols, { base: false, entry: true })],
    ['old quote line', { quote: { lines: [{ id: 1, tireCost: 40 }, { id: 2, entryFee: 90, shareTravelOn: true, travelShareManual: 2 }] } }, (s) => assert.deepEqual(s.quote.lines, [
      { id: 1, entryFee: 0, shareTravelOn: false, travelShareManual: null },
      { id: 2, entryFee: 90, shareTravelOn: true, travelShareManual: 2 },
    ])],
    ['old settlement', { settlement: { nextCustomItemId: 0, catalog: [] } }, (s) => assert.deepEqual(s.settlement, {
      nextCustomItemId: 1, catalog: [], stockSourced: {}, extras: {}, admin: { username: 'admin', passwordSalt: null, passwordHash: null },
    })],
    ['settlement values kept', { settlement: { nextCustomItemId: 7, stockSourced: { 1: { 2: 1 } }, extras: { 1: {} }, admin: { username: 'boss', passwordSalt: 'ab', passwordHash: 'cd' } } }, (s) => {
      assert.equal(s.settlement.nextCustomItemId, 7);
      assert.deepEqual(s.settlement.stockSourced, { 1: { 2: 1 } });
      assert.deepEqual(s.settlement.admin, { username: 'boss', passwordSalt: 'ab', passwordHash: 'cd' });
    }],
    ['no team, quote or settlement: none made', {}, (s) => {
      assert.equal('team' in s, false);
      assert.equal('quote' in s, false);
      assert.equal('settlement' in s, false);
    }],
  ];
  for (const [label, record, check] of cases) {
    try {
      check(normalized(record));
    } catch (err) {
      err.message = `${label}: ${err.message}`;
      throw err;
    }
  }
});

test('a clear-text password leaves the record at once and comes back as salt and hash', async () => {
  const ctx = loadStateScripts();
  const record = ctx.defaultState();
  record.settlement.admin = { username: 'boss', password: 'Titok 1' };
  ctx.normalizeState(record);
  const admin = record.settlement.admin;
  assert.equal('password' in admin, false);
  assert.equal(JSON.stringify(record).includes('Titok 1'), false);

  await ctx.waitForAdminPassword(admin);
  assert.match(admin.passwordSalt, /^[0-9a-f]{32}$/);
  assert.match(admin.passwordHash, /^pbkdf2-sha256\$600000\$[0-9a-f]{64}$/);
  const checks = [['Titok 1', true], ['Titok 1 ', false], ['titok 1', false], ['', false]];
  for (const [typed, ok] of checks) assert.equal(await ctx.checkAdminPassword(admin, typed), ok, JSON.stringify(typed));
});

test('an empty clear-text password is dropped and sets nothing', async () => {
  const ctx = loadStateScripts();
  for (const password of ['', null]) {
    const record = { settlement: { admin: { username: 'admin', password } } };
    ctx.normalizeState(record);
    await ctx.waitForAdminPassword(record.settlement.admin);
    assert.deepEqual(plain(record.settlement.admin), { username: 'admin', passwordSalt: null, passwordHash: null });
  }
});

test('no save writes the clear text; the hash is saved once ready', async () => {
  const stored = { settlement: { admin: { username: 'admin', password: 'hunter2' }, catalog: [] }, team: {}, quote: { lines: [] } };
  const ctx = loadStateScripts({ storage: { dadadi_combined_state_v2: JSON.stringify(stored) } });
  ctx.state = ctx.loadState();
  ctx.saveState();
  const firstSave = ctx.localStorage.getItem('dadadi_combined_state_v2');
  assert.equal(firstSave.includes('hunter2'), false);
  assert.equal(JSON.parse(firstSave).settlement.admin.passwordHash, null);
  assert.equal(JSON.stringify(ctx.state, null, 2).includes('hunter2'), false, 'export text');

  await ctx.waitForAdminPassword(ctx.state.settlement.admin);
  await tick();
  const admin = JSON.parse(ctx.localStorage.getItem('dadadi_combined_state_v2')).settlement.admin;
  assert.match(admin.passwordHash, /^pbkdf2-sha256\$/);
  assert.equal('password' in admin, false);
  assert.equal(await ctx.checkAdminPassword(ctx.state.settlement.admin, 'hunter2'), true);
});

test('a record replaced before its hash is ready is not saved over the new one', async () => {
  const ctx = loadStateScripts();
  const taken = ctx.defaultState();
  taken.settlement.admin = { username: 'admin', password: 'first' };
  ctx.normalizeState(taken);
  ctx.state = taken;
  ctx.state = ctx.defaultState(); // an import or the cloud copy took its place
  ctx.saveState();
  const saved = ctx.localStorage.getItem('dadadi_combined_state_v2');
  await ctx.waitForAdminPassword(taken.settlement.admin);
  await tick();
  assert.equal(ctx.localStorage.getItem('dadadi_combined_state_v2'), saved);
});

test('a password set while a conversion is pending wins', async () => {
  const ctx = loadStateScripts();
  const record = { settlement: { admin: { username: 'admin', password: 'old' } } };
  ctx.normalizeState(record);
  const admin = record.settlement.admin;
  const newer = ctx.setAdminPassword(admin, 'new');
  assert.equal(await ctx.checkAdminPassword(admin, 'new'), true, 'the check waits for the pending hash');
  assert.equal(await newer, true);
  assert.equal(await ctx.checkAdminPassword(admin, 'old'), false);
});

test('two hashes of one password use different salts', async () => {
  const ctx = loadStateScripts();
  const [a, b] = await Promise.all([ctx.hashAdminPassword('same'), ctx.hashAdminPassword('same')]);
  assert.notEqual(a.passwordSalt, b.passwordSalt);
  assert.notEqual(a.passwordHash, b.passwordHash);
  assert.equal(await ctx.checkAdminPassword({ username: 'admin', passwordSalt: a.passwordSalt, passwordHash: b.passwordHash }, 'same'), false);
  assert.equal(await ctx.checkAdminPassword({ username: 'admin', passwordSalt: null, passwordHash: null }, ''), false);
});

test('without WebCrypto the stored record still loads and the clear text is still never saved', async () => {
  const errors = [];
  const stored = { team: { name: 'kept' }, settlement: { admin: { username: 'admin', password: 'hunter2' } } };
  const ctx = loadStateScripts({
    storage: { dadadi_combined_state_v2: JSON.stringify(stored) },
    globals: { crypto: { getRandomValues: (a) => a }, console: { ...console, error: (...args) => errors.push(args) } },
  });
  ctx.state = ctx.loadState();
  ctx.saveState();
  assert.equal(ctx.state.team.name, 'kept');
  await ctx.waitForAdminPassword(ctx.state.settlement.admin);
  await tick();
  assert.equal(ctx.localStorage.getItem('dadadi_combined_state_v2').includes('hunter2'), false);
  assert.equal(errors.length, 1, 'the failed hash is reported on the console');
});
