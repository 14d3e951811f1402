// Accounts through the real supabase-js client against the local backend.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  backendEnv, confirmAddress, memoryStorage, newClient, readMailbox, sql, startBackend, uniqueEmail,
} from '../support/backend.mjs';

const PASSWORD = 'kart-season-2024';

test('sign-up gives a session; a second sign-up of the address is refused readably', async () => {
  const email = uniqueEmail('signup');
  const client = newClient();
  const { data, error } = await client.auth.signUp({ email: email.toUpperCase(), password: PASSWORD });
  assert.equal(error, null);
  assert.ok(data.session?.access_token);
  assert.ok(data.session.refresh_token);
  assert.equal(data.user.email, email);
  assert.equal((await client.auth.getSession()).data.session.user.id, data.user.id);

  const again = await newClient().auth.signUp({ email, password: PASSWORD });
  assert.equal(again.data.session, null);
  assert.equal(again.error.code, 'user_already_exists');
  assert.equal(again.error.message, 'User already registered');
});

test('sign-up refuses weak passwords and malformed addresses with readable messages', async () => {
  const cases = [
    { email: uniqueEmail('weak'), password: '12345', code: 'weak_password', message: 'Password should be at least 6 characters.' },
    { email: 'not-an-address', password: PASSWORD, code: 'validation_failed', message: 'Unable to validate email address: invalid format' },
    { email: 'two@@example.test', password: PASSWORD, code: 'validation_failed', message: 'Unable to validate email address: invalid format' },
  ];
  for (const c of cases) {
    const { data, error } = await newClient().auth.signUp({ email: c.email, password: c.password });
    assert.equal(data.session, null, c.email);
    assert.equal(error.code, c.code, c.email);
    assert.equal(error.message, c.message, c.email);
  }
  const weak = await newClient().auth.signUp({ email: uniqueEmail('weak'), password: 'abc' });
  assert.equal(weak.error.name, 'AuthWeakPasswordError');
  assert.deepEqual(weak.error.reasons, ['length']);
});

test('password sign-in, session on the same store, refresh and sign-out', async () => {
  const email = uniqueEmail('signin');
  await newClient().auth.signUp({ email, password: PASSWORD });

  const wrong = await newClient().auth.signInWithPassword({ email, password: 'not-the-password' });
  assert.equal(wrong.data.session, null);
  assert.equal(wrong.error.code, 'invalid_credentials');
  assert.equal(wrong.error.message, 'Invalid login credentials');
  const unknown = await newClient().auth.signInWithPassword({ email: uniqueEmail('nobody'), password: PASSWORD });
  assert.equal(unknown.error.message, 'Invalid login credentials');

  const storage = memoryStorage();
  const client = newClient({ storage });
  const signedIn = await client.auth.signInWithPassword({ email, password: PASSWORD });
  assert.equal(signedIn.error, null);
  const first = signedIn.data.session;

  // A new client on the same store (a page reload) finds the session, and the server knows the user.
  const reloaded = newClient({ storage });
  const { data: { session } } = await reloaded.auth.getSession();
  assert.equal(session.access_token, first.access_token);
  const user = await reloaded.auth.getUser();
  assert.equal(user.error, null);
  assert.equal(user.data.user.email, email);

  const refreshed = await reloaded.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, first.refresh_token);
  assert.equal(refreshed.data.session.user.id, first.user.id);
  assert.equal((await reloaded.auth.getUser()).data.user.id, first.user.id);

  await reloaded.auth.signOut();
  assert.equal((await reloaded.auth.getSession()).data.session, null);
  assert.equal(storage.length, 0);
  // The ended session's tokens are of no further use.
  const stale = await newClient().auth.refreshSession({ refresh_token: refreshed.data.session.refresh_token });
  assert.equal(stale.error.code, 'refresh_token_not_found');
  const staleUser = await newClient().auth.getUser(refreshed.data.session.access_token);
  assert.equal(staleUser.data.user, null);
  assert.ok(staleUser.error);
});

test('a used refresh token works only for a moment; its reuse later ends the whole session', async () => {
  const { data } = await newClient().auth.signUp({ email: uniqueEmail('rotate'), password: PASSWORD });
  const first = data.session.refresh_token;
  const second = (await newClient().auth.refreshSession({ refresh_token: first })).data.session;
  assert.notEqual(second.refresh_token, first);
  // Two tabs refreshing at the same moment: the used token still works for a short while.
  assert.equal((await newClient().auth.refreshSession({ refresh_token: first })).error, null);

  // Later, a used token is a stolen copy: it is refused, and the session it belongs to ends.
  await sql(`UPDATE auth.refresh_tokens SET revoked_at = now() - interval '1 hour' WHERE revoked_at IS NOT NULL AND user_id = '${data.user.id}'`);
  const reused = await newClient().auth.refreshSession({ refresh_token: first });
  assert.equal(reused.error.code, 'refresh_token_already_used');
  assert.equal((await newClient().auth.refreshSession({ refresh_token: second.refresh_token })).error.code, 'refresh_token_not_found');
  assert.equal((await newClient().auth.getUser(second.access_token)).data.user, null);
});

test('password reset answers alike for known and unknown addresses; only the known one gets mail', async () => {
  const email = uniqueEmail('reset');
  await newClient().auth.signUp({ email, password: PASSWORD });
  const unknownEmail = uniqueEmail('reset-unknown');
  const redirectTo = `${backendEnv().url}/login.html`;

  const known = await newClient().auth.resetPasswordForEmail(email, { redirectTo });
  const unknown = await newClient().auth.resetPasswordForEmail(unknownEmail, { redirectTo });
  assert.deepEqual(known, unknown);
  assert.equal(known.error, null);
  assert.equal(readMailbox({ to: unknownEmail }).length, 0);
  const mails = readMailbox({ to: email, kind: 'recovery' });
  assert.equal(mails.length, 1);
  assert.equal(mails[0].redirectTo, redirectTo);
  assert.match(mails[0].text, /reset the password/);

  // The link signs the user in and leads to the redirect address with the session in the fragment.
  const answer = await fetch(mails[0].link, { redirect: 'manual' });
  assert.equal(answer.status, 303);
  const location = new URL(answer.headers.get('location'));
  assert.equal(location.origin + location.pathname, redirectTo);
  const fragment = new URLSearchParams(location.hash.slice(1));
  assert.equal(fragment.get('type'), 'recovery');
  assert.equal((await newClient().auth.getUser(fragment.get('access_token'))).data.user.email, email);
  // A link works once.
  const reused = new URL((await fetch(mails[0].link, { redirect: 'manual' })).headers.get('location'));
  assert.equal(new URLSearchParams(reused.hash.slice(1)).get('error_code'), 'otp_expired');

  // A redirect address outside the allowed ones is replaced by the site address.
  await newClient().auth.resetPasswordForEmail(email, { redirectTo: 'https://elsewhere.example/steal' });
  const latest = readMailbox({ to: email, kind: 'recovery' }).at(-1);
  assert.equal(latest.redirectTo, `${backendEnv().url}/login.html`);
});

test('with confirmation on, sign-up gives no session and sign-in waits for the confirmation', async (t) => {
  const backend = await startBackend({ settings: { confirmEmail: true } });
  t.after(() => backend.stop());
  const email = uniqueEmail('confirm');
  const client = newClient({ url: backend.url });

  const signedUp = await client.auth.signUp({ email, password: PASSWORD });
  assert.equal(signedUp.error, null);
  assert.equal(signedUp.data.session, null);
  assert.equal(signedUp.data.user.email, email);
  assert.equal(readMailbox({ to: email, kind: 'signup' }).length, 1);

  const early = await client.auth.signInWithPassword({ email, password: PASSWORD });
  assert.equal(early.data.session, null);
  assert.equal(early.error.code, 'email_not_confirmed');
  assert.equal(early.error.message, 'Email not confirmed');

  await confirmAddress(email);
  const confirmed = await client.auth.signInWithPassword({ email, password: PASSWORD });
  assert.equal(confirmed.error, null);
  assert.ok(confirmed.data.session.access_token);
  // Signing up again with a confirmed address reveals nothing about its owner.
  const again = await newClient({ url: backend.url }).auth.signUp({ email, password: 'some-other-password' });
  assert.equal(again.error, null);
  assert.equal(again.data.session, null);
  assert.notEqual(again.data.user.id, confirmed.data.user.id);
});
