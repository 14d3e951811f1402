// The whole road in the real desktop shell on the `local` profile: an account created on the
// shell's own-origin sign-in page, the planner behind the gate, the row at the backend, and
// after a restart the session still there. Needs the local backend at the local profile's
// address (the test command starts it there).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { SHELL_PATH, startShell } from '../support/shell.mjs';
import { backendEnv, newClient, uniqueEmail } from '../support/backend.mjs';
import { localProfile } from '../support/pageset.mjs';
import { PASSWORD, waitUntil } from './account-env.mjs';

const LOGIN_URL = 'quorvel://app/login.html';
const APP_URL = 'quorvel://app/app.html';

function whyNot() {
  if (!existsSync(SHELL_PATH)) return `${SHELL_PATH} is not built`;
  let env;
  try {
    env = backendEnv();
  } catch (error) {
    return error.message;
  }
  const expected = localProfile().supabaseUrl;
  if (env.url !== expected) return `the local profile's pages need the backend at ${expected}, it runs at ${env.url}`;
  return null;
}

const js = (value) => JSON.stringify(value);

test('an account made in the desktop program reaches the planner and its row; the session survives a restart', { skip: whyNot() ?? false }, async (t) => {
  const home = await mkdtemp(path.join(tmpdir(), 'quorvel-shell-account-'));
  t.after(() => rm(home, { recursive: true, force: true }));
  const email = uniqueEmail('shell');

  let shell = await startShell({ home });
  try {
    const { page } = shell;
    await page.waitFor(`location.href === ${js(LOGIN_URL)} && typeof dadadiSupabase === 'object' && document.readyState === 'complete'`);
    await page.evaluate(`(() => {
      document.querySelector('#switchToSignup a').click();
      document.getElementById('email').value = ${js(email)};
      document.getElementById('password').value = ${js(PASSWORD)};
      document.getElementById('submitBtn').click();
    })()`);
    await page.waitFor(`location.href === ${js(APP_URL)} && typeof cloudSyncReady !== 'undefined' && cloudSyncReady === true`, 60000);

    const client = newClient();
    const signedIn = await client.auth.signInWithPassword({ email, password: PASSWORD });
    assert.equal(signedIn.error, null);
    const userId = signedIn.data.session.user.id;
    assert.equal(await page.evaluate('dadadiSession.user.id'), userId);
    const readRow = async () => (await client.from('team_data').select('data').eq('user_id', userId).maybeSingle()).data;
    const first = await waitUntil(readRow, { what: 'the row of the new account' });
    assert.equal(first.data.lang, 'hu');
    assert.ok(Array.isArray(first.data.settlement.catalog));

    // A change left waiting when the page goes away still reaches the row (this engine's
    // keep-alive requests included).
    await page.evaluate(`(() => { state.quote.client = 'Changed in the desktop program'; saveState(); location.reload(); })()`);
    await waitUntil(async () => (await readRow())?.data.quote.client === 'Changed in the desktop program', { what: 'the change to reach the row' });
  } finally {
    await shell.stop();
  }

  shell = await startShell({ home });
  try {
    const { page } = shell;
    await page.waitFor(`location.href === ${js(APP_URL)} && typeof dadadiSession === 'object' && dadadiSession !== null`, 60000);
    assert.equal(await page.evaluate('dadadiSession.user.email'), email);
    await page.waitFor('cloudSyncReady === true');
    assert.equal(await page.evaluate('state.quote.client'), 'Changed in the desktop program');
  } finally {
    await shell.stop();
  }
});
