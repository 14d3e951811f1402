// Starts the real desktop shell (build/shell/quorvel) under Xvfb with the engine's DevTools
// endpoint switched on, and drives its page over the page's own websocket (the engine refuses
// browser-level DevTools clients such as Playwright's connectOverCDP).
//
//   const shell = await startShell({ home });      // home: a temp dir that holds the profile
//   await shell.page.evaluate('document.title');
//   await shell.stop();                             // SIGTERM: the shell quits in order
import { spawn, execFile } from 'node:child_process';
import { readFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import WebSocket from 'ws';
import { freePort } from './ports.mjs';

export { freePort };

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SHELL_PATH = path.join(ROOT, 'build/shell/quorvel');
export const BARE_WEBVIEW_PATH = path.join(ROOT, 'build/bench/bare-webview');
export const run = promisify(execFile);


// The environment of one shell run: its own home and XDG folders, so the web profile and the
// download folder live under `home`.
export function shellEnv(home, port) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: path.join(home, '.runtime'),
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
  };
}

// A DevTools session on one page target.
export class PageSession {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      if (message.id && this.pending.has(message.id)) {
        const { resolve, reject } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} (${message.error.code})`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    });
    socket.on('close', () => {
      for (const { reject } of this.pending.values()) reject(new Error('DevTools connection closed'));
      this.pending.clear();
    });
  }

  static async connect(webSocketDebuggerUrl) {
    const socket = new WebSocket(webSocketDebuggerUrl, { perMessageDeflate: false });
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    return new PageSession(socket);
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  // Resolves with the first event `method` whose params satisfy `predicate`.
  waitForEvent(method, predicate = () => true, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners.delete(listener);
        reject(new Error(`timed out waiting for ${method}`));
      }, timeoutMs);
      const listener = (message) => {
        if (message.method === method && predicate(message.params)) {
          clearTimeout(timer);
          this.listeners.delete(listener);
          resolve(message.params);
        }
      };
      this.listeners.add(listener);
    });
  }

  // The value of a page expression (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) {
      throw new Error(`page error: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    }
    return result.value;
  }

  // Navigates and waits for the load event of that very navigation.
  async navigate(url, timeoutMs = 20000) {
    await this.send('Page.enable');
    await this.send('Page.setLifecycleEventsEnabled', { enabled: true });
    const loaded = new Set();
    const listener = (message) => {
      if (message.method === 'Page.lifecycleEvent' && message.params.name === 'load') {
        loaded.add(message.params.loaderId);
      }
    };
    this.listeners.add(listener);
    try {
      const { loaderId, errorText } = await this.send('Page.navigate', { url });
      if (errorText) throw new Error(`navigation to ${url} failed: ${errorText}`);
      const deadline = Date.now() + timeoutMs;
      while (!loaded.has(loaderId)) {
        if (Date.now() > deadline) throw new Error(`${url} did not finish loading`);
        await sleep(50);
      }
    } finally {
      this.listeners.delete(listener);
    }
  }

  async waitFor(expression, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression).catch(() => undefined);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
      await sleep(100);
    }
  }

  close() {
    this.socket.close();
  }
}

async function pageTargets(port) {
  const response = await fetch(`http://127.0.0.1:${port}/json`);
  return (await response.json()).filter((target) => target.type === 'page');
}

export async function waitForPageTarget(port, timeoutMs = 60000, exited = () => false) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (exited()) throw new Error('the program ended before its page appeared');
    const targets = await pageTargets(port).catch(() => []);
    if (targets.length > 0) return targets[0];
    if (Date.now() > deadline) throw new Error('no page target on the DevTools endpoint');
    await sleep(50);
  }
}

async function childPids(pid) {
  const text = await readFile(`/proc/${pid}/task/${pid}/children`, 'utf8').catch(() => '');
  return text.split(/\s+/).filter(Boolean).map(Number);
}

// The pid of `name` among the descendants of `pid`.
async function findDescendant(pid, name) {
  for (const child of await childPids(pid)) {
    const comm = (await readFile(`/proc/${child}/comm`, 'utf8').catch(() => '')).trim();
    if (comm === name) return child;
    const deeper = await findDescendant(child, name);
    if (deeper) return deeper;
  }
  return null;
}

// Starts a window manager on the display, waits until it is ready, then runs the program.
const WITH_WINDOW_MANAGER = [
  'openbox --sm-disable >/dev/null 2>&1 &',
  'for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done',
  'exec "$@"',
].join('\n');

// Starts `program` (the shell by default) under `xvfb-run -a` with its home in `home`; with
// `windowManager`, openbox manages the window as a desktop would (size hints, decorations).
export async function startShell({
  home, program = SHELL_PATH, args = [], screen = '1920x1080x24', windowManager = false,
}) {
  for (const dir of ['.local/share', '.config', '.cache', '.runtime']) {
    await mkdir(path.join(home, dir), { recursive: true, mode: 0o700 });
  }
  const port = await freePort();
  const startedAt = Date.now();
  const command = windowManager ? ['sh', '-c', WITH_WINDOW_MANAGER, 'sh', program, ...args] : [program, ...args];
  const child = spawn('xvfb-run', ['-a', '-s', `-screen 0 ${screen}`, ...command], {
    env: shellEnv(home, port),
    cwd: home,
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let exitCode = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    exitCode = code ?? signal;
    resolve(exitCode);
  }));

  const kill = () => {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
  };
  let target;
  try {
    target = await waitForPageTarget(port, 60000, () => exitCode !== null);
  } catch (error) {
    kill();
    throw new Error(`${error.message}\n${output}`);
  }
  const page = await PageSession.connect(target.webSocketDebuggerUrl);
  const programName = path.basename(program).slice(0, 15);

  return {
    port,
    home,
    page,
    startedAt,
    get output() { return output; },
    exited,
    // The program's own pid (xvfb-run's child).
    pid: () => findDescendant(child.pid, programName),
    // X11 tools (xdotool, xwininfo, xprop) on the program's display.
    async x11(tool, toolArgs) {
      const pid = await findDescendant(child.pid, programName);
      const environ = await readFile(`/proc/${pid}/environ`, 'utf8');
      const pick = (key) => environ.split('\0').find((e) => e.startsWith(`${key}=`))?.slice(key.length + 1);
      const { stdout } = await run(tool, toolArgs, {
        env: { ...process.env, DISPLAY: pick('DISPLAY'), XAUTHORITY: pick('XAUTHORITY') },
      });
      return stdout;
    },
    // Asks the program to quit (SIGTERM, as at logout) and waits until xvfb-run is done.
    async stop() {
      page.close();
      const pid = await findDescendant(child.pid, programName);
      if (pid) process.kill(pid, 'SIGTERM');
      const timeout = sleep(20000).then(() => 'timeout');
      if ((await Promise.race([exited, timeout])) === 'timeout') kill();
      return exitCode;
    },
    kill,
  };
}
