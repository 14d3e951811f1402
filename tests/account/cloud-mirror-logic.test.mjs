// The cloud mirror's decisions, run on the real page scripts in a VM with a recording stand-in
// for the backend client and a hand-driven clock: what the start-up fetch does with each kind
// of answer, the 1500 ms debounce, and the sends that must not wait for the timer.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loadScripts, WEB_DIR } from '../support/load-scripts.mjs';
import { STATE_SCRIPTS } from '../planner/state-harness.mjs';

const MIRROR_SCRIPTS = [...STATE_SCRIPTS, 'app/scripts/data-file.js'];

function fakeClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  return {
    setTimeout(fn, ms) { const id = nextId++; timers.set(id, { at: now + ms, fn }); return id; },
    clearTimeout(id) { timers.delete(id); },
    get pending() { return timers.size; },
    advance(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = until;
    },
    get now() { return now; },
  };
}

// A stand-in for the supabase-js client: answers the row read with `fetchAnswer` and records
// every upsert with the clock time and the record as it was sent.
function fakeClient(clock, fetchAnswer) {
  const pushes = [];
  const reads = [];
  const authListeners = [];
  return {
    pushes,
    reads,
    // What the real client does when it refreshes its tokens or loses its session.
    reportSession(session) { authListeners.forEach((fn) => fn(session ? 'TOKEN_REFRESHED' : 'SIGNED_OUT', session)); },
    auth: {
      onAuthStateChange(fn) {
        authListeners.push(fn);
        return { data: { subscription: { unsubscribe() {} } } };
      },
    },
    from(table) {
      return {
        select(columns) {
          const query = { table, columns, filters: [] };
          reads.push(query);
          return {
            eq(col, value) { query.filters.push([col, value]); return this; },
            maybeSingle() { return typeof fetchAnswer === 'function' ? fetchAnswer() : Promise.resolve(fetchAnswer); },
          };
        },
        upsert(row, options) {
          pushes.push({ table, at: clock.now, row: JSON.parse(JSON.stringify(row)), options });
          return Promise.resolve({ data: null, error: null });
        },
      };
    },
  };
}

const inAnHour = () => Math.floor(Date.now() / 1000) + 3600;
const SESSION = { access_token: 'token', expires_at: inAnHour(), user: { id: '7d3c0f0e-0000-4000-8000-000000000001' } };

// Loads the state scripts, starts the page state as the page script does, then installs the
// mirror with a gate that has already resolved to `session`.
async function startPage({ fetchAnswer, session = SESSION, localState = null, failFirstRender = false } = {}) {
  const clock = fakeClock();
  const errors = [];
  const listeners = {};
  const client = fakeClient(clock, fetchAnswer);
  let renders = 0;
  const ctx = loadScripts(MIRROR_SCRIPTS, {
    globals: {
      setTimeout: clock.setTimeout,
      clearTimeout: clock.clearTimeout,
      console: { ...console, error: (...args) => errors.push(args) },
      document: {
        visibilityState: 'visible',
        addEventListener: (type, fn) => { (listeners[type] ||= []).push(fn); },
      },
      addEventListener: (type, fn) => { (listeners[type] ||= []).push(fn); },
      Blob,
      fetch: () => Promise.reject(new Error('no keep-alive requests expected here')),
      dadadiSupabase: client,
      dadadiSession: session || undefined,
      dadadiGateReady: Promise.resolve(session),
      renderAll: () => {
        renders += 1;
        if (failFirstRender && renders === 1) throw new Error('cannot draw this record');
      },
    },
  });
  if (localState) ctx.localStorage.setItem('dadadi_combined_state_v2', JSON.stringify(localState));
  ctx.run('probeStorage(); state = loadState(); saveState();');
  ctx.run(readMirror());
  await settle();
  const fire = (type) => (listeners[type] || []).forEach((fn) => fn());
  return { ctx, clock, client, errors, fire, renders: () => renders };
}

const readMirror = () => readFileSync(path.join(WEB_DIR, 'app/scripts/cloud-mirror.js'), 'utf8');
const settle = () => new Promise((resolve) => setImmediate(resolve));
const stored = (ctx) => JSON.parse(ctx.localStorage.getItem('dadadi_combined_state_v2'));

function cloudRecord() {
  return {
    lang: 'en',
    currency: 'HUF',
    nextPilotId: 2,
    pilots: [{ id: 1, name: 'Cloud Pilot' }],
    nextCountryId: 1,
    countries: [],
    nextTrackId: 1,
    tracks: [],
    nextLineId: 1,
    team: { name: 'Cloud Team', hq: '', consumption: 12, fuelPrice: 1.7, chassisPrice: 150, enginePrice: 200, baseDailyCost: 200 },
    quote: { client: '', date: '2026-01-01', lines: [] },
    settlement: { admin: { username: 'admin', passwordSalt: null, passwordHash: null }, nextPartId: 1, catalog: [], activePilotId: null, usage: {} },
  };
}

test('a first sign-in creates the row from the local state at once', async () => {
  const page = await startPage({ fetchAnswer: { data: null, error: null } });
  assert.deepEqual(page.client.reads[0].filters, [['user_id', SESSION.user.id]]);
  assert.equal(page.client.pushes.length, 1);
  const { row, options, at } = page.client.pushes[0];
  assert.equal(at, 0);
  assert.equal(row.user_id, SESSION.user.id);
  assert.deepEqual(row.data, stored(page.ctx));
  assert.ok(!Number.isNaN(Date.parse(row.updated_at)));
  assert.equal(options.onConflict, 'user_id');
  assert.equal(page.ctx.cloudSyncReady, true);
});

test('an existing row replaces the local state, normalised, seeded, saved locally and redrawn', async () => {
  const page = await startPage({ fetchAnswer: { data: { data: cloudRecord(), updated_at: 'x' }, error: null } });
  const state = page.ctx.state;
  assert.equal(state.team.name, 'Cloud Team');
  assert.equal(state.team.tollPrice, 0, 'normalised');
  assert.equal(state.dazezevoImportV4Done, true, 'seeded');
  assert.ok(state.settlement.catalog.length > 0, 'seed catalog merged');
  assert.deepEqual(stored(page.ctx), JSON.parse(JSON.stringify(state)), 'saved locally');
  assert.equal(page.renders(), 1);
  assert.equal(page.client.pushes.length, 0, 'taking the cloud copy in is not pushed back');
  assert.equal(page.ctx.cloudSyncReady, true);
});

test('a failed fetch or a row that holds no planner record keeps the local state', async (t) => {
  const missingSettlement = cloudRecord();
  delete missingSettlement.settlement;
  const linesNotAList = cloudRecord();
  linesNotAList.quote.lines = {};
  const cases = [
    ['an error answer', { data: null, error: { message: 'permission denied' } }],
    ['a rejected request', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['data that is a list', { data: { data: [1, 2], updated_at: 'x' }, error: null }],
    ['data that is a text', { data: { data: 'hello', updated_at: 'x' }, error: null }],
    ['data that is null', { data: { data: null, updated_at: 'x' }, error: null }],
    ['a record without its settlement', { data: { data: missingSettlement, updated_at: 'x' }, error: null }],
    ['quote lines that are not a list', { data: { data: linesNotAList, updated_at: 'x' }, error: null }],
  ];
  for (const [name, fetchAnswer] of cases) {
    await t.test(name, async () => {
      const local = cloudRecord();
      local.team.name = 'Local Team';
      const page = await startPage({ fetchAnswer, localState: local });
      assert.equal(page.ctx.state.team.name, 'Local Team');
      assert.equal(stored(page.ctx).team.name, 'Local Team');
      assert.equal(page.renders(), 0);
      assert.equal(page.client.pushes.length, 0);
      assert.deepEqual(page.errors.map((args) => args[0]), ['Cloud sync fetch failed']);
      // Ready all the same: the next change pushes the local record over the row.
      page.ctx.run("state.team.name = 'Changed'; saveState();");
      page.clock.advance(1500);
      assert.equal(page.client.pushes.length, 1);
      assert.equal(page.client.pushes[0].row.data.team.name, 'Changed');
    });
  }
});

test('a cloud copy the page cannot draw gives way to the local record', async () => {
  const local = cloudRecord();
  local.team.name = 'Local Team';
  const page = await startPage({
    fetchAnswer: { data: { data: cloudRecord(), updated_at: 'x' }, error: null },
    localState: local,
    failFirstRender: true,
  });
  assert.equal(page.ctx.state.team.name, 'Local Team');
  assert.equal(stored(page.ctx).team.name, 'Local Team');
  assert.equal(page.renders(), 2, 'drawn again from the local record');
  assert.deepEqual(page.errors.map((args) => args[0]), ['Cloud sync fetch failed']);
  assert.equal(page.ctx.cloudSyncReady, true);
});

test('ten changes within a second make one push, 1500 ms after the last, with the latest record', async () => {
  const page = await startPage({ fetchAnswer: { data: { data: cloudRecord(), updated_at: 'x' }, error: null } });
  for (let i = 1; i <= 10; i += 1) {
    page.ctx.run(`state.team.name = 'Name ${i}'; saveState();`);
    assert.equal(stored(page.ctx).team.name, `Name ${i}`, 'every save is local at once');
    if (i < 10) page.clock.advance(100);
  }
  const lastChange = page.clock.now;
  page.clock.advance(1499);
  assert.equal(page.client.pushes.length, 0);
  page.clock.advance(1);
  assert.equal(page.client.pushes.length, 1);
  assert.equal(page.client.pushes[0].at - lastChange, 1500);
  assert.equal(page.client.pushes[0].row.data.team.name, 'Name 10');
  page.clock.advance(10000);
  assert.equal(page.client.pushes.length, 1);
});

test('without a session nothing is read or pushed, ever', async () => {
  const page = await startPage({ session: null, fetchAnswer: { data: null, error: null } });
  page.ctx.run("state.team.name = 'x'; saveState();");
  page.clock.advance(5000);
  assert.equal(page.client.reads.length, 0);
  assert.equal(page.client.pushes.length, 0);
  assert.equal(page.ctx.cloudSyncReady, false);
  assert.equal(stored(page.ctx).team.name, 'x');
});

test('changes made before the fetch has finished are saved locally only, then replaced by the row', async () => {
  let answer;
  const page = await startPage({ fetchAnswer: () => new Promise((resolve) => { answer = resolve; }) });
  page.ctx.run("state.team.name = 'Early'; saveState();");
  assert.equal(stored(page.ctx).team.name, 'Early');
  assert.equal(page.clock.pending, 0, 'no push scheduled before the fetch has finished');
  answer({ data: { data: cloudRecord(), updated_at: 'x' }, error: null });
  await settle();
  assert.equal(page.ctx.state.team.name, 'Cloud Team');
  assert.equal(stored(page.ctx).team.name, 'Cloud Team');
});

test('a waiting push is sent at once when the page goes hidden, and by the sign-out, which stops the mirror', async () => {
  const page = await startPage({ fetchAnswer: { data: { data: cloudRecord(), updated_at: 'x' }, error: null } });
  page.ctx.run("state.team.name = 'Before hiding'; saveState();");
  const sent = [];
  let answerKeepAlive;
  page.ctx.fetch = (url, init) => {
    sent.push({ url, init });
    return new Promise((resolve) => { answerKeepAlive = () => resolve({ ok: true, status: 201 }); });
  };
  page.ctx.DADADI_CONFIG = { SUPABASE_URL: 'http://backend.test/', SUPABASE_ANON_KEY: 'anon' };
  // The client has refreshed its tokens since the gate passed: the newer one goes out.
  page.client.reportSession({ ...SESSION, access_token: 'refreshed' });
  page.ctx.document.visibilityState = 'hidden';
  page.fire('visibilitychange');
  assert.equal(sent.length, 1, 'sent without waiting for the timer');
  assert.equal(sent[0].url, 'http://backend.test/rest/v1/team_data?on_conflict=user_id');
  assert.equal(sent[0].init.keepalive, true);
  assert.deepEqual({ ...sent[0].init.headers }, {
    apikey: 'anon',
    Authorization: 'Bearer refreshed',
    'Content-Type': 'application/json',
    Prefer: 'resolution=merge-duplicates,return=minimal',
  });
  const body = JSON.parse(sent[0].init.body);
  assert.equal(body.user_id, SESSION.user.id);
  assert.equal(body.data.team.name, 'Before hiding');
  page.fire('pagehide');
  assert.equal(sent.length, 1, 'nothing waiting, nothing sent');

  // The sign-out's push waits for the answer to the one sent on hiding.
  page.ctx.run("state.team.name = 'Before sign-out'; saveState();");
  const finished = page.ctx.finishCloudSync();
  await settle();
  assert.equal(page.client.pushes.length, 0, 'not sent before the earlier push has its answer');
  answerKeepAlive();
  await finished;
  assert.equal(page.client.pushes.length, 1);
  assert.equal(page.client.pushes[0].row.data.team.name, 'Before sign-out');
  page.ctx.run("state.team.name = 'After sign-out'; saveState();");
  page.clock.advance(5000);
  assert.equal(page.client.pushes.length, 1, 'no push once the mirror has stopped');
  assert.equal(stored(page.ctx).team.name, 'Before sign-out', 'nor a local save: the local copy is about to go');
});

test('a leaving push goes the client\'s way when the token is about to expire or the session is gone', async (t) => {
  const cases = [
    ['a token that expires in ten seconds', { ...SESSION, expires_at: Math.floor(Date.now() / 1000) + 10 }],
    ['the client signed out', null],
  ];
  for (const [name, reported] of cases) {
    await t.test(name, async () => {
      const page = await startPage({ fetchAnswer: { data: { data: cloudRecord(), updated_at: 'x' }, error: null } });
      const sent = [];
      page.ctx.fetch = (url, init) => { sent.push({ url, init }); return Promise.resolve({ ok: true, status: 201 }); };
      page.ctx.DADADI_CONFIG = { SUPABASE_URL: 'http://backend.test', SUPABASE_ANON_KEY: 'anon' };
      page.client.reportSession(reported);
      page.ctx.run("state.team.name = 'Before leaving'; saveState();");
      page.fire('pagehide');
      await settle();
      assert.equal(sent.length, 0, 'no keep-alive request with that token');
      assert.equal(page.client.pushes.length, 1);
      assert.equal(page.client.pushes[0].row.data.team.name, 'Before leaving');
    });
  }
});
