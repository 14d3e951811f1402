// The backend at the HTTP level: the key check, CORS, bad input, body limit, static roots and
// start-up failures. Every refusal has the hosted service's status and JSON shape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {
  backendEnv, newClient, runBackendCommand, sql, startBackend, uniqueEmail,
} from '../support/backend.mjs';

const env = backendEnv();
const apiHeaders = (extra = {}) => ({ apikey: env.anonKey, 'Content-Type': 'application/json', ...extra });

async function userToken() {
  const { data } = await newClient().auth.signUp({ email: uniqueEmail('gateway'), password: 'kart-season-2024' });
  return { token: data.session.access_token, userId: data.user.id };
}

async function call(pathAndQuery, { method = 'GET', headers = apiHeaders(), body } = {}) {
  const res = await fetch(env.url + pathAndQuery, { method, headers, body });
  const text = await res.text();
  return { status: res.status, headers: res.headers, json: text ? JSON.parse(text) : null };
}

// Sends a request line as written, without the URL normalisation fetch applies.
function rawGet(port, target) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`));
    let answer = '';
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('end', () => resolve(Number(answer.split(' ')[1])));
    socket.on('error', reject);
  });
}

test('the publishable key is required on the API', async () => {
  for (const route of ['/auth/v1/user', '/rest/v1/team_data?select=*']) {
    const missing = await call(route, { headers: {} });
    assert.equal(missing.status, 401, route);
    assert.equal(missing.json.message, 'No API key found in request');
    const wrong = await call(route, { headers: { apikey: 'sb_publishable_wrong' } });
    assert.equal(wrong.status, 401, route);
    assert.equal(wrong.json.message, 'Invalid API key');
  }
});

test('CORS: preflight and answers for any origin, the shell scheme included', async () => {
  const requested = 'authorization, apikey, content-type, x-client-info, prefer, accept-profile, content-profile, x-supabase-api-version';
  const preflight = await fetch(env.url + '/rest/v1/team_data?on_conflict=user_id', {
    method: 'OPTIONS',
    headers: { Origin: 'quorvel://app', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': requested },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers.get('access-control-allow-origin'), '*');
  assert.match(preflight.headers.get('access-control-allow-methods'), /POST/);
  const allowed = preflight.headers.get('access-control-allow-headers').split(',').map((h) => h.trim());
  for (const header of requested.split(', ')) assert.ok(allowed.includes(header), header);

  const answer = await fetch(env.url + '/auth/v1/settings', { headers: { Origin: 'quorvel://app', apikey: env.anonKey } });
  assert.equal(answer.headers.get('access-control-allow-origin'), '*');
  assert.match(answer.headers.get('access-control-expose-headers'), /X-Supabase-Api-Version/);
});

test('bad requests get the hosted error shapes and the server keeps going', async () => {
  const { token, userId } = await userToken();
  const auth = apiHeaders({ Authorization: `Bearer ${token}` });
  const cases = [
    { path: '/auth/v1/signup', method: 'POST', body: '{"email": ', status: 400, code: 'bad_json' },
    { path: '/auth/v1/token?grant_type=password', method: 'POST', body: '[1]', status: 400, code: 'bad_json' },
    { path: '/auth/v1/token?grant_type=magic', method: 'POST', body: '{}', status: 400, code: 'validation_failed' },
    { path: '/rest/v1/team_data', method: 'POST', body: '{"user_id": ', status: 400, code: 'PGRST102', headers: auth },
    { path: '/rest/v1/team_data', method: 'POST', body: JSON.stringify({ user_id: userId, data: {}, owner: 'x' }), status: 400, code: 'PGRST204', headers: auth },
    { path: '/rest/v1/team_data', method: 'POST', body: JSON.stringify({ user_id: userId }), status: 400, code: '23502', headers: auth },
    { path: '/rest/v1/team_data?select=data,password', status: 400, code: '42703', headers: auth },
    { path: '/rest/v1/team_data?user_id=between.1', status: 400, code: 'PGRST100', headers: auth },
    { path: '/rest/v1/team_data?user_id=eq.not-a-uuid', status: 400, code: '22P02', headers: auth },
    { path: '/rest/v1/team_data?select=data%3B%20DROP%20TABLE%20team_data', status: 400, code: 'PGRST100', headers: auth },
    { path: '/rest/v1/accounts?select=*', status: 404, code: 'PGRST205', headers: auth },
    { path: '/rest/v1/team_data', status: 406, code: 'PGRST106', headers: { ...auth, 'Accept-Profile': 'auth' } },
    { path: `/rest/v1/team_data?user_id=eq.${userId}`, status: 406, code: 'PGRST116', headers: { ...auth, Accept: 'application/vnd.pgrst.object+json' } },
    { path: '/rest/v1/team_data', method: 'DELETE', status: 405, code: 'PGRST117', headers: auth },
  ];
  for (const c of cases) {
    const res = await call(c.path, { method: c.method, headers: c.headers ?? apiHeaders(), body: c.body });
    assert.equal(res.status, c.status, `${c.method ?? 'GET'} ${c.path}`);
    assert.equal(res.json.code, c.code, `${c.method ?? 'GET'} ${c.path}`);
    assert.equal(typeof (res.json.message ?? res.json.msg), 'string');
  }
  assert.equal(await sql('SELECT count(*) FROM pg_tables WHERE tablename = \'team_data\''), '1');
  process.kill(env.pid, 0); // still running
});

test('a state record of several MiB is stored; a body over the limit is refused', async () => {
  const { userId } = await userToken();
  const client = newClient();
  const { data } = await client.auth.signUp({ email: uniqueEmail('big'), password: 'kart-season-2024' });
  const logo = 'data:image/png;base64,' + Buffer.alloc(4 * 1024 * 1024, 7).toString('base64').slice(0, 5 * 1024 * 1024);
  const stored = await client.from('team_data').upsert({ user_id: data.user.id, data: { team: { logo } }, updated_at: new Date().toISOString() });
  assert.equal(stored.error, null);
  assert.equal(await sql(`SELECT length(data->'team'->>'logo') FROM team_data WHERE user_id = '${data.user.id}'`), String(logo.length));

  const tooLarge = Buffer.alloc(9 * 1024 * 1024, 'a').toString();
  const announced = await call('/rest/v1/team_data', { method: 'POST', body: tooLarge });
  assert.equal(announced.status, 413);
  assert.equal(announced.json.code, 'PGRST413');
  const signup = await call('/auth/v1/signup', { method: 'POST', body: tooLarge });
  assert.equal(signup.status, 413);
  assert.equal(signup.json.code, 'request_too_large');
  // A body without an announced length (chunked) is not read at all.
  const chunks = new ReadableStream({
    start(controller) {
      for (let i = 0; i < 10; i++) controller.enqueue(new Uint8Array(1024 * 1024).fill(97));
      controller.close();
    },
  });
  const streamed = await fetch(env.url + '/rest/v1/team_data', { method: 'POST', headers: apiHeaders(), body: chunks, duplex: 'half' })
    .then((res) => res.status, () => 'connection closed');
  assert.ok([411, 'connection closed'].includes(streamed), String(streamed));
  assert.equal(await sql(`SELECT count(*) FROM team_data WHERE user_id = '${userId}'`), '0');
  process.kill(env.pid, 0);
});

test('static roots: the page set at /, library copies at /vendor/, nothing outside them', async (t) => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quorvel-static-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  mkdirSync(path.join(dir, 'web', 'shared'), { recursive: true });
  mkdirSync(path.join(dir, 'vendor', 'fonts'), { recursive: true });
  writeFileSync(path.join(dir, 'web', 'login.html'), '<!doctype html><title>login</title>');
  writeFileSync(path.join(dir, 'web', 'shared', 'gate.js'), 'var x = 1;');
  writeFileSync(path.join(dir, 'vendor', 'fonts', 'oswald.woff2'), Buffer.from([0x77, 0x4f, 0x46, 0x32]));
  writeFileSync(path.join(dir, 'secret.txt'), 'outside');
  const backend = await startBackend({ settings: { webRoot: path.join(dir, 'web'), vendorRoot: path.join(dir, 'vendor') } });
  t.after(() => backend.stop());

  const files = [
    ['/login.html', 'text/html; charset=utf-8', '<!doctype html><title>login</title>'],
    ['/shared/gate.js?v=2', 'text/javascript; charset=utf-8', 'var x = 1;'],
    ['/vendor/fonts/oswald.woff2', 'font/woff2', 'wOF2'],
  ];
  for (const [route, type, body] of files) {
    const res = await fetch(backend.url + route, { headers: { Origin: 'quorvel://app' } });
    assert.equal(res.status, 200, route);
    assert.equal(res.headers.get('content-type'), type, route);
    assert.equal(await res.text(), body, route);
  }
  for (const target of ['/', '/../secret.txt', '/%2e%2e/secret.txt', '/shared/..%2f..%2fsecret.txt', '/vendor/../web/login.html', '/vendor/..%2fsecret.txt', '/nothing.html'])
    assert.equal(await rawGet(backend.port, target), 404, target);
});

test('start-up failures give one clear line and a non-zero status; a restart applies no migration twice', async (t) => {
  const cases = [
    { args: ['serve', '--settings', env.settingsFile, '--port', '0'], status: 78, message: /^quorvel-backend: setting port must lie between 1 and 65535\n$/ },
    { args: ['serve', '--settings', env.settingsFile, '--jwt-secret', 'short'], status: 78, message: /^quorvel-backend: setting jwtSecret must be at least 32 characters long\n$/ },
    { args: ['serve', '--settings', '/nowhere/settings.json'], status: 78, message: /^quorvel-backend: cannot read settings file \/nowhere\/settings.json\n$/ },
    { args: ['serve', '--settings', env.settingsFile, '--database', 'host=/nonexistent/socket port=1 dbname=quorvel connect_timeout=3'], status: 69, message: /^quorvel-backend: cannot reach the database: .+\n$/ },
    { args: ['serve', '--settings', env.settingsFile, '--port', new URL(env.url).port], status: 1, message: /^quorvel-backend: cannot listen on 127\.0\.0\.1:\d+ \(address in use\?\)\n$/ },
    { args: ['confirm', 'nobody@example.test', '--settings', env.settingsFile], status: 1, message: /^quorvel-backend: no account has the address nobody@example.test\n$/ },
    { args: ['launch'], status: 64, message: /^usage: / },
  ];
  for (const c of cases) {
    const result = await runBackendCommand(c.args);
    assert.equal(result.code, c.status, c.args.join(' '));
    assert.match(result.stderr, c.message, c.args.join(' '));
  }

  const again = await startBackend();
  t.after(() => again.stop());
  assert.doesNotMatch(again.output(), /migration applied/);
  const files = readdirSync(new URL('../../supabase/migrations/', import.meta.url)).filter((f) => f.endsWith('.sql'));
  assert.equal(await sql('SELECT count(*) FROM supabase_migrations.schema_migrations'), String(files.length));
});
