// The cloud mirror in Chromium against a local backend that hosts the built page set; the pages
// reach the backend through a counting proxy, so each test sees the reads and pushes it got.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  STORAGE_KEY, createAccount, readRow, signInThroughPage, sleep, startAccountEnv, waitUntil, writeRow,
} from './account-env.mjs';

let env;
before(async () => { env = await startAccountEnv(); });
after(async () => { await env?.close(); });
beforeEach(() => env.api.clear());

// A planner record as an earlier version stored it: no toll, no seed merge, no print settings.
function olderRecord({ client = '', lang = 'hu', currency = 'EUR' } = {}) {
  return {
    lang,
    currency,
    exchangeRates: { HUF: 400, GBP: 0.85 },
    lastRateDate: '2026-01-02',
    nextPilotId: 2,
    pilots: [{ id: 1, name: 'Anna' }],
    nextCountryId: 1,
    countries: [],
    nextTrackId: 1,
    tracks: [],
    nextLineId: 1,
    team: { name: 'Team', hq: '', consumption: 12, fuelPrice: 1.7, chassisPrice: 150, enginePrice: 200, baseDailyCost: 200 },
    quote: { client, date: '2026-01-02', lines: [] },
    settlement: {
      admin: { username: 'admin', passwordSalt: null, passwordHash: null },
      nextPartId: 2,
      catalog: [{ id: 1, name: 'Own part', buyPrice: 3, sellPrice: 4, stock: 2 }],
      activePilotId: 1,
      usage: {},
    },
  };
}

const pageState = (page) => page.evaluate(() => JSON.parse(JSON.stringify(state)));
const storedState = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), STORAGE_KEY);
const rowHas = (account, check) => waitUntil(async () => {
  const row = await readRow(account);
  return row && check(row.data) ? row : null;
}, { what: 'the row to change' });

// Signs in and waits until the start-up push of a new account has reached the backend.
async function signedInWithRow(prefix, localState = null) {
  const account = await createAccount(env, prefix);
  const page = await env.newPage(localState ? { [STORAGE_KEY]: JSON.stringify(localState) } : {});
  await signInThroughPage(env, page, account);
  await waitUntil(async () => (await readRow(account)) !== null, { what: 'the first row' });
  await page.evaluate(() => cloudPushInFlight);
  env.api.clear();
  return { account, page };
}

test('a first sign-in creates the row from the local state right after the read finds nothing', async () => {
  const { account, page } = await signedInWithRow('first', olderRecord({ client: 'Local before sign-in' }));
  const row = await readRow(account);
  assert.equal(row.data.quote.client, 'Local before sign-in');
  assert.deepEqual(row.data, await storedState(page), 'the row holds the local record as saved');
  assert.ok(!Number.isNaN(Date.parse(row.updated_at)));
  await page.close();
});

test('ten changes within a second make one push, 1500 ms after the last', async () => {
  const { account, page } = await signedInWithRow('burst');
  const lastChangeAt = await page.evaluate(async () => {
    for (let i = 0; i < 10; i += 1) {
      state.quote.client = `Burst ${i}`;
      saveState();
      if (i < 9) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return Date.now();
  });
  await waitUntil(() => env.rowPushes().length > 0, { what: 'the push' });
  await sleep(2000);
  const pushes = env.rowPushes();
  assert.equal(pushes.length, 1);
  assert.ok(pushes[0].at - lastChangeAt >= 1490, `sent ${pushes[0].at - lastChangeAt} ms after the last change`);
  assert.equal(JSON.parse(pushes[0].body).data.quote.client, 'Burst 9');
  assert.equal((await readRow(account)).data.quote.client, 'Burst 9');
  await page.close();
});

test('an existing row replaces the local state, normalised and seeded, and redraws the page', async () => {
  const account = await createAccount(env, 'existing');
  await writeRow(account, olderRecord({ client: 'From the cloud', lang: 'en', currency: 'GBP' }));
  const page = await env.newPage({ [STORAGE_KEY]: JSON.stringify(olderRecord({ client: 'Local copy' })) });
  await signInThroughPage(env, page, account);
  const state = await pageState(page);
  assert.equal(state.quote.client, 'From the cloud');
  assert.equal(state.team.tollPrice, 0, 'normalised');
  assert.equal(state.printSettings.scope, 'team', 'normalised');
  assert.equal(state.dazezevoImportV4Done, true, 'seeded');
  assert.equal(state.settlement.catalog[0].name, 'Own part');
  assert.ok(state.settlement.catalog.length > 1, 'seed catalog merged');
  assert.deepEqual(await storedState(page), state, 'saved locally');
  const view = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    subtitle: document.getElementById('appSubtitle').textContent,
    gbpActive: document.getElementById('curGbpBtn').classList.contains('active'),
  }));
  assert.deepEqual(view, { lang: 'en', subtitle: 'Send the quote, then settle up in one place', gbpActive: true });
  await sleep(2000);
  assert.equal(env.rowPushes().length, 0, 'taking the cloud copy in is not pushed back');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('a failed start-up fetch keeps the local state, and the next change is pushed', async (t) => {
  const cases = [
    ['the read fails', null, (page) => page.route(`${env.api.url}/rest/v1/team_data**`, (route) => (
      route.request().method() === 'GET'
        ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"server trouble"}' })
        : route.continue()))],
    ['the row holds no planner record', { hello: 'world' }, null],
    ['the row holds a list', [1, 2, 3], null],
  ];
  for (const [name, rowData, prepare] of cases) {
    await t.test(name, async () => {
      env.api.clear();
      const account = await createAccount(env, 'failedfetch');
      await writeRow(account, rowData ?? olderRecord({ client: 'Cloud copy' }));
      const page = await env.newPage({ [STORAGE_KEY]: JSON.stringify(olderRecord({ client: 'Local kept' })) });
      if (prepare) await prepare(page);
      await signInThroughPage(env, page, account);
      assert.ok(page.consoleMessages.some((text) => text.startsWith('Cloud sync fetch failed')), page.consoleMessages.join('\n'));
      assert.equal((await pageState(page)).quote.client, 'Local kept');
      assert.equal((await storedState(page)).quote.client, 'Local kept');
      assert.equal(env.rowPushes().length, 0, 'nothing pushed until a change');

      await page.evaluate(() => { state.quote.client = 'Local changed'; saveState(); });
      const row = await rowHas(account, (data) => data.quote && data.quote.client === 'Local changed');
      assert.equal(row.data.team.tollPrice, 0);
      await page.close();
    });
  }
});

test('a language change, a currency change and a JSON import are pushed', async () => {
  const { account, page } = await signedInWithRow('whole');
  await page.click('#langEnBtn');
  await rowHas(account, (data) => data.lang === 'en');
  await page.click('#curHufBtn');
  await rowHas(account, (data) => data.currency === 'HUF');

  const file = olderRecord({ client: 'Imported from a file' });
  await page.setInputFiles('#importJsonInput', {
    name: 'dadadi_csapat_adatok_2026-01-02.json',
    mimeType: 'application/json',
    buffer: Buffer.from(JSON.stringify(file, null, 2)),
  });
  await page.waitForSelector('#confirmModal.open');
  await page.click('#confirmModalOkBtn');
  const row = await rowHas(account, (data) => data.quote.client === 'Imported from a file');
  assert.equal(row.data.dazezevoImportV4Done, true, 'pushed as taken in: normalised and seeded');
  assert.equal(env.rowPushes().length, 3);
  await page.close();
});

test('a waiting push is sent at once when the page is hidden or left', async () => {
  const { account, page } = await signedInWithRow('leaving');
  const timerAfterHiding = await page.evaluate(() => {
    state.quote.client = 'Changed, then hidden';
    saveState();
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    return cloudPushTimer;
  });
  assert.equal(timerAfterHiding, null, 'no push left waiting');
  await rowHas(account, (data) => data.quote.client === 'Changed, then hidden');
  await sleep(2000);
  assert.equal(env.rowPushes().length, 1, 'sent once, not again when the timer would have fired');

  env.api.clear();
  await page.evaluate(() => { state.quote.client = 'Changed, then reloaded'; saveState(); });
  await page.reload();
  await rowHas(account, (data) => data.quote.client === 'Changed, then reloaded');
  await page.close();
});
