// scripts/services.sh refuses to go on when the backend cannot be what it was asked to be: one
// line on standard error, a non-zero status, and the command after "--" never runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import net from 'node:net';
import { fileURLToPath } from 'node:url';
import { freePort } from '../support/ports.mjs';

const script = fileURLToPath(new URL('../../scripts/services.sh', import.meta.url));

function services(port) {
  return new Promise((resolve) => {
    execFile('bash', [script, 'test', '--', 'bash', '-c', 'echo command ran'], { env: { ...process.env, QUORVEL_BACKEND_PORT: port }, timeout: 120000 },
      (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

test('a port that is no port number is refused before anything starts', async () => {
  for (const port of ['abc', '0', '70000', '54321x']) {
    const result = await services(port);
    assert.equal(result.code, 1, port);
    assert.match(result.stderr, /^quorvel services: QUORVEL_BACKEND_PORT must .+\n$/, port);
    assert.doesNotMatch(result.stdout, /command ran/, port);
  }
});

test('a port already taken stops the start with the backend\'s own reason', async (t) => {
  const port = await freePort();
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(port, '127.0.0.1', resolve));
  t.after(() => holder.close());
  const result = await services(String(port));
  assert.equal(result.code, 1);
  assert.match(result.stderr, new RegExp(`^quorvel services: the local backend did not start: quorvel-backend: cannot listen on 127\\.0\\.0\\.1:${port} \\(address in use\\?\\)\\n$`));
  assert.doesNotMatch(result.stdout, /command ran/);
});
