// The planner's session gate and the header's sign-out, in Chromium against a local backend
// that hosts the built page set.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  OLDER_KEYS, STORAGE_KEY, createAccount, readRow, signInThroughPage, startAccountEnv, waitUntil,
} from './account-env.mjs';

let env;
before(async () => { env = await startAccountEnv(); });
after(async () => { await env?.close(); });

// Records, across the tab's page loads, when the planner's gate overlay comes and goes.
function watchOverlay() {
  if (!location.pathname.endsWith('/app.html')) return;
  const log = (entry) => sessionStorage.setItem('overlayLog', (sessionStorage.getItem('overlayLog') || '') + entry + ';');
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.id === 'dadadiGateOverlay') log(`shown:${node.textContent}:${getComputedStyle(node).zIndex}`);
      }
      for (const node of record.removedNodes) {
        if (node.id === 'dadadiGateOverlay') log('lifted');
      }
    }
  }).observe(document, { childList: true, subtree: true });
}
const overlayLog = (page) => page.evaluate(() => sessionStorage.getItem('overlayLog') || '');

test('without a session the overlay never lifts and the page ends on the sign-in page', async () => {
  const page = await env.newPage();
  await page.addInitScript(watchOverlay);
  await page.goto(env.appUrl);
  await page.waitForURL(env.loginUrl);
  assert.ok(!(await overlayLog(page)).includes('lifted'));
  assert.equal(env.rowReads().length, 0, 'the mirror read nothing');
  await page.close();
});

test('with the client library unreachable the gate logs its failure and ends on the sign-in page', async () => {
  const page = await env.newPage();
  await page.route('**/supabase-js@*/**', (route) => route.abort());
  await page.goto(env.appUrl);
  await page.waitForURL(env.loginUrl);
  assert.ok(page.consoleMessages.some((text) => text.startsWith('Gate check failed')), page.consoleMessages.join('\n'));
  await page.close();
});

test('with a session the overlay lifts and the gate publishes the session', async () => {
  const account = await createAccount(env, 'gate');
  const page = await env.newPage();
  await page.addInitScript(watchOverlay);
  await signInThroughPage(env, page, account);
  // The check often passes before the document has been parsed; then the overlay never comes.
  assert.match(await overlayLog(page), /^(shown:Betöltés… \/ Loading…:9999;lifted;)?$/);
  assert.equal(await page.evaluate(() => document.getElementById('dadadiGateOverlay')), null);
  assert.equal(await page.evaluate(async () => (await dadadiGateReady).user.id), account.userId);
  assert.equal(await page.evaluate(() => dadadiSession.user.id), account.userId);

  // Run again on the parsed page: the overlay covers the window until the check passes.
  const rerun = await page.evaluate(async () => {
    ensureOverlay();
    ensureOverlay();
    const overlays = document.querySelectorAll('#dadadiGateOverlay').length;
    const style = getComputedStyle(document.getElementById('dadadiGateOverlay'));
    const cover = [style.position, style.top, style.left, style.right, style.bottom, style.backgroundColor, style.color];
    const pending = runGate();
    const shownWhileChecking = document.getElementById('dadadiGateOverlay') !== null;
    const session = await pending;
    return {
      overlays,
      cover,
      shownWhileChecking,
      userId: session.user.id,
      liftedAfter: document.getElementById('dadadiGateOverlay') === null,
    };
  });
  assert.deepEqual(rerun, {
    overlays: 1,
    cover: ['fixed', '0px', '0px', '0px', '0px', 'rgb(238, 241, 240)', 'rgb(102, 112, 102)'],
    shownWhileChecking: true,
    userId: account.userId,
    liftedAfter: true,
  });
  await page.close();
});

test('sign-out removes the current key only, ends the session and leaves no way back', async () => {
  const account = await createAccount(env, 'signout');
  const older = Object.fromEntries(OLDER_KEYS.map((key) => [key, JSON.stringify({ kept: key })]));
  const page = await env.newPage(older);
  await signInThroughPage(env, page, account);
  const button = await page.evaluate(() => {
    const el = document.getElementById('accountLogoutBtn');
    return { text: el.textContent, title: el.title };
  });
  assert.deepEqual(button, { text: '⎋', title: 'Kijelentkezés' });
  assert.ok(await page.evaluate((key) => localStorage.getItem(key) !== null, STORAGE_KEY));

  await page.click('#accountLogoutBtn');
  await page.waitForURL(env.loginUrl);
  const storage = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
  assert.equal(storage[STORAGE_KEY], undefined);
  for (const key of OLDER_KEYS) assert.equal(storage[key], older[key]);
  assert.equal(Object.keys(storage).filter((key) => key.startsWith('sb-')).length, 0, 'no session stored');
  assert.ok(env.api.sent('/auth/v1/logout').length >= 1, 'signed out at the backend');

  const planner = [];
  page.on('request', (request) => { if (request.url().startsWith(env.appUrl)) planner.push(request.url()); });
  await page.goBack();
  await page.waitForTimeout(500);
  assert.deepEqual(planner, [], 'Back did not load the planner again');
  assert.notEqual(page.url(), env.appUrl);
  await page.close();
});

test('sign-out first sends a change that is still waiting, then signs out', async () => {
  const account = await createAccount(env, 'lastchange');
  const page = await env.newPage();
  await signInThroughPage(env, page, account);
  await waitUntil(async () => (await readRow(account)) !== null, { what: 'the first row' });
  await page.evaluate(() => cloudPushInFlight);
  env.api.clear();
  await page.evaluate(() => { state.quote.client = 'Changed just before sign-out'; saveState(); });
  await page.click('#accountLogoutBtn');
  await page.waitForURL(env.loginUrl);
  assert.equal((await readRow(account)).data.quote.client, 'Changed just before sign-out');
  const order = env.api.requests
    .filter((r) => r.method === 'POST' && (r.path.startsWith('/rest/v1/team_data') || r.path.startsWith('/auth/v1/logout')))
    .map((r) => r.path.split('?')[0]);
  assert.deepEqual(order, ['/rest/v1/team_data', '/auth/v1/logout'], 'pushed while still signed in, then signed out');
  assert.deepEqual(page.consoleMessages.filter((text) => text.startsWith('Cloud sync')), []);
  await page.close();
});

test('sign-out with the backend unreachable still ends the session on this device', async () => {
  const account = await createAccount(env, 'offline');
  const page = await env.newPage();
  await signInThroughPage(env, page, account);
  await page.route(`${env.api.url}/auth/v1/logout**`, (route) => route.abort('connectionrefused'));
  await page.click('#accountLogoutBtn');
  await page.waitForURL(env.loginUrl);
  await page.waitForLoadState('load');
  await page.waitForTimeout(500);
  assert.equal(page.url(), env.loginUrl, 'the sign-in page does not send the user back');
  const keys = await page.evaluate(() => Object.keys(localStorage));
  assert.deepEqual(keys.filter((key) => key.startsWith('sb-') || key === 'dadadi_combined_state_v2'), []);
  await page.close();
});
