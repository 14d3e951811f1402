// The team_data row through the real supabase-js client: each user reaches only their own row,
// as the cloud mirror reads and writes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newClient, signToken, sql, uniqueEmail } from '../support/backend.mjs';

async function signedUpClient(prefix) {
  const client = newClient();
  const { data, error } = await client.auth.signUp({ email: uniqueEmail(prefix), password: 'kart-season-2024' });
  assert.equal(error, null);
  return { client, userId: data.user.id, session: data.session };
}

const readOwnRow = (client, userId) =>
  client.from('team_data').select('data,updated_at').eq('user_id', userId).limit(1).maybeSingle();

const pushRow = (client, userId, data) =>
  client.from('team_data').upsert({ user_id: userId, data, updated_at: new Date().toISOString() }, { onConflict: 'user_id' });

test('own row: nothing at first, created by an upsert, replaced by the next', async () => {
  const { client, userId } = await signedUpClient('row');
  const empty = await readOwnRow(client, userId);
  assert.equal(empty.error, null);
  assert.equal(empty.data, null);

  const state = { lang: 'hu', currency: 'EUR', pilots: [{ id: 1, name: 'Kovács Anna' }], rates: { HUF: 395.5, GBP: 0.85 } };
  const created = await pushRow(client, userId, state);
  assert.equal(created.error, null);
  assert.equal(created.status, 201);
  const first = await readOwnRow(client, userId);
  assert.deepEqual(first.data.data, state);
  assert.ok(!Number.isNaN(Date.parse(first.data.updated_at)));

  const replaced = await pushRow(client, userId, { lang: 'en', pilots: [] });
  assert.equal(replaced.error, null);
  const second = await readOwnRow(client, userId);
  assert.deepEqual(second.data.data, { lang: 'en', pilots: [] });
  assert.equal(await sql(`SELECT count(*) FROM team_data WHERE user_id = '${userId}'`), '1');
});

test('another user can neither read nor overwrite the row', async () => {
  const a = await signedUpClient('owner');
  const b = await signedUpClient('intruder');
  assert.equal((await pushRow(a.client, a.userId, { owner: 'A' })).error, null);

  const peek = await readOwnRow(b.client, a.userId);
  assert.equal(peek.error, null);
  assert.equal(peek.data, null);
  const everything = await b.client.from('team_data').select('*');
  assert.deepEqual(everything.data, []);

  const overwrite = await pushRow(b.client, a.userId, { owner: 'B' });
  assert.equal(overwrite.status, 403);
  assert.equal(overwrite.error.code, '42501');
  assert.match(overwrite.error.message, /row-level security/);
  assert.deepEqual((await readOwnRow(a.client, a.userId)).data.data, { owner: 'A' });

  // B's own row is B's alone.
  assert.equal((await pushRow(b.client, b.userId, { owner: 'B' })).error, null);
  assert.deepEqual((await readOwnRow(a.client, a.userId)).data.data, { owner: 'A' });
});

test('the publishable key without a session reaches no row', async () => {
  const a = await signedUpClient('anon-target');
  await pushRow(a.client, a.userId, { secret: true });
  const anonymous = newClient();
  const read = await anonymous.from('team_data').select('*');
  assert.equal(read.error, null);
  assert.deepEqual(read.data, []);
  const write = await pushRow(anonymous, a.userId, { secret: false });
  assert.equal(write.status, 401);
  assert.equal(write.error.code, '42501');
  assert.deepEqual((await readOwnRow(a.client, a.userId)).data.data, { secret: true });
});

test('a token with a wrong signature or past its expiry is refused', async () => {
  const { userId, session } = await signedUpClient('tokens');
  const now = Math.floor(Date.now() / 1000);
  const claims = { sub: userId, role: 'authenticated', aud: 'authenticated', session_id: 'x', iat: now, exp: now + 3600 };
  const cases = [
    { name: 'forged', token: signToken(claims, 'a-guessed-secret-that-is-not-the-real-one'), code: 'PGRST301' },
    { name: 'expired', token: signToken({ ...claims, iat: now - 7200, exp: now - 3600 }), code: 'PGRST303' },
    { name: 'altered', token: session.access_token.replace(/\.[^.]+\./, '.' + Buffer.from(JSON.stringify({ ...claims, exp: now + 9e6 })).toString('base64url') + '.'), code: 'PGRST301' },
    { name: 'garbage', token: 'not-a-token', code: 'PGRST301' },
  ];
  for (const c of cases) {
    const client = newClient({ headers: { Authorization: `Bearer ${c.token}` } });
    const read = await readOwnRow(client, userId);
    assert.equal(read.status, 401, c.name);
    assert.equal(read.error.code, c.code, c.name);
    const write = await pushRow(client, userId, { via: c.name });
    assert.equal(write.status, 401, c.name);
  }
  assert.equal(await sql(`SELECT count(*) FROM team_data WHERE user_id = '${userId}'`), '0');
  // The same claims signed with the real secret do pass.
  const genuine = newClient({ headers: { Authorization: `Bearer ${signToken(claims)}` } });
  assert.equal((await readOwnRow(genuine, userId)).error, null);
});

test('an account removed takes its row with it', async () => {
  const { client, userId } = await signedUpClient('removed');
  await pushRow(client, userId, { soon: 'gone' });
  await sql(`DELETE FROM auth.users WHERE id = '${userId}'`);
  assert.equal(await sql(`SELECT count(*) FROM team_data WHERE user_id = '${userId}'`), '0');
});
