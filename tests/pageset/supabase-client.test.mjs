// The backend client creation in Chromium, on a page that loads, as the pages do, the
// settings, the supabase-js tag of the built planner page (served from the local copy, so
// its integrity check runs for real) and shared/supabaseClient.js.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser } from '../support/chromium.mjs';
import { servePageSet } from '../support/pageset.mjs';

const WARNING = 'DADADI_CONFIG is not filled in yet — edit web/config.js with your real Supabase project URL and anon key.';

// /probe.html loads the built supabase-js tag; ?config=0 leaves config.js out and
// ?tamper=1 changes one character of the tag's integrity hash.
function probeRoute(getSet) {
  return (req, res, url) => {
    if (url.pathname !== '/probe.html') return false;
    const app = readFileSync(path.join(getSet().webDir, 'app.html'), 'utf8');
    let tag = app.match(/<script src="[^"]*\/supabase\.js" integrity="[^"]+" crossorigin="anonymous"><\/script>/)[0];
    if (url.searchParams.get('tamper') === '1') tag = tag.replace(/integrity="sha384-(.)/, (m, c) => `integrity="sha384-${c === 'A' ? 'B' : 'A'}`);
    const config = url.searchParams.get('config') === '0' ? '' : '<script src="config.js?v=2"></script>';
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(`<!DOCTYPE html><html><head>${config}${tag}<script src="shared/supabaseClient.js?v=2"></script></head><body></body></html>`);
    return true;
  };
}

async function openProbe(context, address) {
  const page = await context.newPage();
  const messages = [];
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  await page.goto(address, { waitUntil: 'load' });
  const state = await page.evaluate(async () => ({
    library: typeof window.supabase?.createClient,
    client: typeof dadadiSupabase === 'undefined' ? 'undefined' : typeof dadadiSupabase,
    auth: typeof window.dadadiSupabase?.auth?.getSession,
    from: typeof window.dadadiSupabase?.from,
    session: window.dadadiSupabase ? (await window.dadadiSupabase.auth.getSession()).data.session : 'no client',
  }));
  await page.close();
  return { messages, state, warnings: messages.filter((m) => m.type === 'warning').map((m) => m.text) };
}

let browser;
let local;
let placeholder;
before(async () => {
  local = await servePageSet({}, { routes: probeRoute(() => local) });
  placeholder = await servePageSet({ supabaseUrl: 'https://YOUR-PROJECT-REF.supabase.co' }, { routes: probeRoute(() => placeholder) });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await local?.close();
  await placeholder?.close();
});

test('with the local settings the client is created from the verified local copy of supabase-js, without a warning', async () => {
  const { state, warnings } = await openProbe(browser.context, `${local.url}/probe.html`);
  assert.deepEqual(state, { library: 'function', client: 'object', auth: 'function', from: 'function', session: null });
  assert.deepEqual(warnings, []);
  assert.ok(local.server.requests.includes('/vendor/npm/@supabase/supabase-js@2.120.0/dist/umd/supabase.js'), local.server.requests.join(' '));
});

test('settings missing or holding the placeholder address give the exact warning', async () => {
  const missing = await openProbe(browser.context, `${local.url}/probe.html?config=0`);
  assert.deepEqual(missing.warnings, [WARNING]);
  assert.equal(missing.state.library, 'function');

  const example = await openProbe(browser.context, `${placeholder.url}/probe.html`);
  assert.deepEqual(example.warnings, [WARNING]);
  assert.equal(example.state.client, 'object');
  assert.equal(example.state.session, null);
});

test('a copy that does not match the integrity hash is not run', async () => {
  const { state, messages } = await openProbe(browser.context, `${local.url}/probe.html?tamper=1`);
  assert.equal(state.library, 'undefined');
  assert.equal(state.client, 'undefined');
  assert.ok(messages.some((m) => m.type === 'error' && /integrity/i.test(m.text)), JSON.stringify(messages));
});
