// Benchmark: the shell's cold start (process start to the start page's load event) against a
// bare QWebEngineView program (build/bench/bare-webview) loading the same page, alternated in
// one run on one Xvfb display, each start with a fresh home. Prints figures; asserts nothing.
//   node bench/shell-start.mjs [rounds]
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { BARE_WEBVIEW_PATH, PageSession, SHELL_PATH, freePort, shellEnv, waitForPageTarget } from '../tests/support/shell.mjs';
import { median } from './median.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] || 5);

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = await new Promise((resolve, reject) => {
    xvfb.stdout.once('data', (data) => resolve(`:${String(data).trim()}`));
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  return { display, stop: () => xvfb.kill('SIGTERM') };
}

// Milliseconds from spawning `program` to the load event of its first page.
async function coldStart(program, args, display) {
  const home = await mkdtemp(path.join(tmpdir(), 'quorvel-bench-'));
  for (const dir of ['.local/share', '.config', '.cache', '.runtime']) {
    await mkdir(path.join(home, dir), { recursive: true, mode: 0o700 });
  }
  const port = await freePort();
  const spawnedAt = Date.now();
  const child = spawn(program, args, { env: { ...shellEnv(home, port), DISPLAY: display }, cwd: home, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const target = await waitForPageTarget(port, 60000, () => child.exitCode !== null);
    const page = await PageSession.connect(target.webSocketDebuggerUrl);
    const loadEnd = await page.waitFor(`document.readyState === 'complete'
      && performance.getEntriesByType('navigation')[0].loadEventEnd > 0
      && performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd`, 60000);
    const url = await page.evaluate('location.href');
    page.close();
    return { ms: loadEnd - spawnedAt, url };
  } finally {
    child.kill('SIGTERM');
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 10000))]);
    child.kill('SIGKILL');
    await rm(home, { recursive: true, force: true });
  }
}

const xvfb = await startXvfb();
try {
  // The shell opens its embedded login page; the bare program opens the same file of the built set.
  const bareUrl = pathToFileURL(path.join(ROOT, 'build/web/login.html')).href;
  await readFile(new URL(bareUrl));
  const shell = [];
  const bare = [];
  for (let i = 0; i < rounds; i++) {
    const a = await coldStart(SHELL_PATH, [], xvfb.display);
    const b = await coldStart(BARE_WEBVIEW_PATH, [bareUrl], xvfb.display);
    shell.push(a.ms);
    bare.push(b.ms);
    console.log(`round ${i + 1}: shell ${Math.round(a.ms)} ms (${a.url}), bare QWebEngineView ${Math.round(b.ms)} ms (${b.url})`);
  }
  const ratio = median(shell) / median(bare);
  console.log(`cold start to the start page's load, median of ${rounds}: shell ${Math.round(median(shell))} ms, bare ${Math.round(median(bare))} ms`);
  console.log(`ratio shell / bare: ${ratio.toFixed(2)} (${((ratio - 1) * 100).toFixed(1)} %)`);
} finally {
  xvfb.stop();
}
