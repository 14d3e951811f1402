// Helpers for tests that talk to the local backend started by scripts/services.sh (the test
// command starts it and exports its whereabouts in QUORVEL_* variables):
//   backendEnv()                  the running backend's address, key, settings, mailbox, ...
//   newClient({ storage })        a real supabase-js client with an in-memory session store
//   startBackend({ settings })    one more backend process on another port, same database
//   readMailbox({ to, kind })     the mails the backend has "sent"
//   confirmAddress(email)         the local command that confirms an address
//   signToken(claims, secret)     an HS256 token, for forged and expired token cases
//   sql(statement)                runs SQL through psql on the backend's database
import { spawn, execFile } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { freePort } from './ports.mjs';
import { memoryStorage } from './memory-storage.mjs';
import path from 'node:path';
import { promisify } from 'node:util';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const run = promisify(execFile);

export function backendEnv() {
  const e = process.env;
  if (!e.QUORVEL_BACKEND_URL || !e.QUORVEL_BACKEND_SETTINGS) {
    throw new Error('The local backend is not running: use bash scripts/test.sh, or bash scripts/services.sh test -- node --test tests/backend/');
  }
  return {
    url: e.QUORVEL_BACKEND_URL,
    anonKey: e.QUORVEL_ANON_KEY,
    bin: e.QUORVEL_BACKEND_BIN,
    settingsFile: e.QUORVEL_BACKEND_SETTINGS,
    pid: Number(e.QUORVEL_BACKEND_PID),
    log: e.QUORVEL_BACKEND_LOG,
    pgUrl: e.QUORVEL_PG_URL,
    mailbox: e.QUORVEL_MAILBOX,
    jwtSecretFile: e.QUORVEL_JWT_SECRET_FILE,
  };
}

// The session store of a client, as a browser's localStorage would hold it.
export { memoryStorage };

export function newClient({ url = backendEnv().url, key = backendEnv().anonKey, storage = memoryStorage(), headers } = {}) {
  return createClient(url, key, {
    auth: { storage, persistSession: true, autoRefreshToken: false, detectSessionInUrl: false },
    global: headers ? { headers } : undefined,
    // Node 20 has no WebSocket of its own; the realtime part is never connected here anyway.
    realtime: { transport: WebSocket },
  });
}

export function uniqueEmail(prefix = 'user') {
  return `${prefix}-${Date.now().toString(36)}-${randomBytes(4).toString('hex')}@example.test`;
}

export { freePort };

const kebab = (name) => name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());

// Starts quorvel-backend with the running one's settings file plus `settings` (camelCase names,
// e.g. { confirmEmail: true }); resolves once it listens. `stop()` ends it; `output()` is all it
// printed so far.
export async function startBackend({ settings = {}, port } = {}) {
  const env = backendEnv();
  const chosenPort = port ?? (await freePort());
  const args = ['serve', '--settings', env.settingsFile, '--port', String(chosenPort)];
  for (const [name, value] of Object.entries(settings)) args.push('--' + kebab(name), Array.isArray(value) ? value.join(',') : String(value));
  const child = spawn(env.bin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('backend did not start:\n' + output)), 20000);
    const check = () => {
      if (output.includes('listening on')) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on('data', check);
    exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`backend exited (${code}):\n${output}`));
    });
  });
  return {
    url: `http://127.0.0.1:${chosenPort}`,
    port: chosenPort,
    output: () => output,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

// Runs the backend binary with `args` and resolves to { code, stdout, stderr } (never throws).
export async function runBackendCommand(args, { timeout = 20000 } = {}) {
  try {
    const { stdout, stderr } = await run(backendEnv().bin, args, { timeout });
    return { code: 0, stdout, stderr };
  } catch (error) {
    return { code: error.code, stdout: error.stdout ?? '', stderr: error.stderr ?? '' };
  }
}

export function readMailbox({ to, kind } = {}) {
  const folder = backendEnv().mailbox;
  let names;
  try {
    names = readdirSync(folder).filter((name) => name.endsWith('.json')).sort();
  } catch {
    return [];
  }
  return names
    .map((name) => ({ file: path.join(folder, name), ...JSON.parse(readFileSync(path.join(folder, name), 'utf8')) }))
    .filter((mail) => (!to || mail.to === to.toLowerCase()) && (!kind || mail.kind === kind));
}

export async function confirmAddress(email) {
  const result = await runBackendCommand(['confirm', email, '--settings', backendEnv().settingsFile]);
  if (result.code !== 0) throw new Error(`confirm failed (${result.code}): ${result.stderr}`);
  return result.stdout;
}

export function jwtSecret() {
  return readFileSync(backendEnv().jwtSecretFile, 'utf8').trim();
}

export function signToken(claims, secret = jwtSecret()) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const input = part({ alg: 'HS256', typ: 'JWT' }) + '.' + part(claims);
  return input + '.' + createHmac('sha256', secret).update(input).digest('base64url');
}

export async function sql(statement) {
  const psql = existsSync('/usr/lib/postgresql/15/bin/psql') ? '/usr/lib/postgresql/15/bin/psql' : 'psql';
  const { stdout } = await run(psql, ['-X', '-q', '-tA', '-d', backendEnv().pgUrl, '-c', statement]);
  return stdout.trim();
}
