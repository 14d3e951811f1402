// The setting of the account tests: one more local backend process (same database as the one
// the test command started) that hosts a page set built for it, a counting proxy in front of its
// API (the pages talk to the backend through it, so tests see every request the backend gets),
// and Chromium. Outside services point at addresses of the backend that answer "not found".
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser } from '../support/chromium.mjs';
import { buildTestPageSet } from '../support/pageset.mjs';
import { startCountingProxy } from '../support/counting-proxy.mjs';
import { backendEnv, freePort, newClient, startBackend, uniqueEmail } from '../support/backend.mjs';

export const STORAGE_KEY = 'dadadi_combined_state_v2';
export const OLDER_KEYS = ['dadadi_combined_state_v1', 'dadadi_quote_state_v1', 'dadadi_calc_state_v4'];
export const PASSWORD = 'kart-season-2024';
export { sleep };

// startAccountEnv({ confirmEmail }) -> { origin, api, backend, context, newPage, ..., close }
export async function startAccountEnv({ confirmEmail = false, pageSet = {} } = {}) {
  const env = backendEnv();
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const api = await startCountingProxy(origin);
  const offline = `${origin}/offline`;
  const built = await buildTestPageSet({
    supabaseUrl: api.url,
    supabaseAnonKey: env.anonKey,
    vendorBase: `${origin}/vendor`,
    ratesUrl: `${offline}/rates`,
    geocodingUrl: `${offline}/geocoding`,
    routingUrl: `${offline}/routing`,
    tileUrl: `${offline}/tiles/{z}/{x}/{y}.png`,
    ...pageSet,
  });
  let backend;
  let browser;
  try {
    backend = await startBackend({
      port,
      settings: {
        webRoot: built.webDir,
        vendorRoot: built.vendorDir,
        confirmEmail,
        siteUrl: `${origin}/login.html`,
        redirectUrls: [`${origin}/`],
      },
    });
    browser = await launchBrowser();
  } catch (error) {
    await backend?.stop();
    await api.close();
    await built.cleanup();
    throw error;
  }
  const { context } = browser;

  return {
    origin,
    api,
    backend,
    context,
    loginUrl: `${origin}/login.html`,
    appUrl: `${origin}/app.html`,
    // A tab whose console messages and page errors are collected. The tabs share the origin's
    // storage, so every new tab starts from an empty one (no session, no state); `entries`
    // are then written into it.
    async newPage(entries = {}) {
      const page = await context.newPage();
      page.consoleMessages = [];
      page.pageErrors = [];
      page.on('console', (message) => page.consoleMessages.push(message.text()));
      page.on('pageerror', (error) => page.pageErrors.push(error));
      await page.goto(`${origin}/config.js`);
      await page.evaluate((pairs) => {
        localStorage.clear();
        for (const [key, value] of pairs) localStorage.setItem(key, value);
      }, Object.entries(entries));
      return page;
    },
    // Requests the backend got for the team_data row: reads (GET) and pushes (POST upserts).
    rowReads: () => api.sent('/rest/v1/team_data').filter((r) => r.method === 'GET'),
    rowPushes: () => api.sent('/rest/v1/team_data').filter((r) => r.method === 'POST'),
    async close() {
      await browser.close();
      await backend.stop();
      await api.close();
      await built.cleanup();
    },
  };
}

// A new confirmed account made directly at the backend; resolves to { email, password, client, userId }.
export async function createAccount(envOrUrl, prefix = 'account') {
  const email = uniqueEmail(prefix);
  const client = newClient({ url: typeof envOrUrl === 'string' ? envOrUrl : envOrUrl.origin });
  const { data, error } = await client.auth.signUp({ email, password: PASSWORD });
  if (error || !data.session) throw new Error(`sign-up failed: ${error?.message ?? 'no session'}`);
  return { email, password: PASSWORD, client, userId: data.session.user.id };
}

// The account's row as the backend holds it (read with the account's own session), or null.
export async function readRow(account) {
  const { data, error } = await account.client.from('team_data').select('data, updated_at').eq('user_id', account.userId).maybeSingle();
  if (error) throw new Error(`reading the row failed: ${error.message}`);
  return data;
}

export async function writeRow(account, data) {
  const { error } = await account.client
    .from('team_data')
    .upsert({ user_id: account.userId, data, updated_at: new Date().toISOString() }, { onConflict: 'user_id' });
  if (error) throw new Error(`writing the row failed: ${error.message}`);
}

// Waits until `check()` gives a truthy value (polling), and returns it.
export async function waitUntil(check, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// Signs in on the sign-in page and waits for the planner to pass its gate.
export async function signInThroughPage(env, page, account) {
  await page.goto(env.loginUrl);
  await page.fill('#email', account.email);
  await page.fill('#password', account.password);
  await page.click('#submitBtn');
  await page.waitForURL(env.appUrl);
  await waitForGate(page);
}

// Waits until the gate has passed and the mirror has finished its start-up fetch.
export async function waitForGate(page) {
  await page.waitForFunction(() => typeof dadadiSession === 'object' && dadadiSession !== null);
  await page.waitForFunction(() => cloudSyncReady === true);
}
