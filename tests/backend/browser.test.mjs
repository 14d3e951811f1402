// supabase-js's browser bundle in Chromium, on a page of another origin than the backend's:
// every call goes through CORS preflights, as from the desktop shell's own origin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/chromium.mjs';
import { startStaticServer } from '../support/static-server.mjs';
import { backendEnv, uniqueEmail } from '../support/backend.mjs';

const bundleDir = fileURLToPath(new URL('../../node_modules/@supabase/supabase-js/dist/umd/', import.meta.url));

test('sign-up, own-row upsert and read, sign-out from a page of another origin', async (t) => {
  const env = backendEnv();
  const site = await startStaticServer({
    mounts: { '/lib/': bundleDir },
    routes: (req, res, url) => {
      if (url.pathname !== '/page.html') return false;
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end('<!doctype html><script src="/lib/supabase.js"></script>');
      return true;
    },
  });
  t.after(() => site.close());
  const { context, close } = await launchBrowser();
  t.after(close);
  const page = await context.newPage();
  await page.goto(site.url + '/page.html');

  const outcome = await page.evaluate(async ({ url, key, email }) => {
    const client = window.supabase.createClient(url, key);
    const signUp = await client.auth.signUp({ email, password: 'kart-season-2024' });
    const userId = signUp.data.session.user.id;
    const push = await client.from('team_data').upsert({ user_id: userId, data: { from: 'browser' }, updated_at: new Date().toISOString() });
    const row = await client.from('team_data').select('data,updated_at').eq('user_id', userId).limit(1).maybeSingle();
    const wrong = await client.auth.signInWithPassword({ email, password: 'wrong-password' });
    await client.auth.signOut();
    const after = await client.auth.getSession();
    return {
      pushError: push.error, row: row.data && row.data.data, wrongMessage: wrong.error && wrong.error.message,
      sessionAfter: after.data.session,
    };
  }, { url: env.url, key: env.anonKey, email: uniqueEmail('browser') });

  assert.equal(outcome.pushError, null);
  assert.deepEqual(outcome.row, { from: 'browser' });
  assert.equal(outcome.wrongMessage, 'Invalid login credentials');
  assert.equal(outcome.sessionAfter, null);
});
