// The real desktop shell under Xvfb (with a window manager, as on a desktop), driven over the
// engine's DevTools endpoint. Two starts in one home: the second checks what survives a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { SHELL_PATH, run, shellEnv, startShell } from '../support/shell.mjs';
import { startStaticServer } from '../support/static-server.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The start address compiled into this build.
async function builtStartUrl() {
  const header = await readFile(path.join(ROOT, 'build/shell/generated/build_settings.h'), 'utf8');
  return header.match(/kStartUrl = "([^"]*)"/)[1];
}

const html = (body) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>hosted</title></head><body>${body}</body></html>`;

// Hosted pages on loopback, and a stand-in for the backend's REST answer.
function hostedRoutes(req, res, url) {
  const pages = {
    '/page.html': html(`<input type="file" id="file" style="position:absolute;left:0;top:0;width:240px;height:40px">
      <iframe src="/frame.html" style="position:absolute;top:60px"></iframe>`),
    '/frame.html': html('<p>frame</p>'),
    '/supabase.html': `<!DOCTYPE html><html><head><meta charset="utf-8">
      <script>window.loadErrors = []; addEventListener('error', (e) => loadErrors.push(String(e.message)));</script>
      <script src="/vendor/supabase-js/supabase.js"></script></head><body></body></html>`,
  };
  if (pages[url.pathname]) {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(pages[url.pathname]);
    return true;
  }
  if (url.pathname === '/rest/v1/team_data') {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end('[{"user_id":"u1","data":{"lang":"hu"}}]');
    return true;
  }
  return false;
}

// Resolves with [status, content type, body] of a request from the current page.
const xhr = (url) => `new Promise((resolve) => {
  const request = new XMLHttpRequest();
  request.open('GET', ${JSON.stringify(url)});
  request.onload = () => resolve([request.status, request.getResponseHeader('content-type'), request.responseText]);
  request.onerror = () => resolve([request.status, null, null]);
  request.send();
})`;

// Starts a download of `text` under `name` the way the pages do (a blob link with a file name).
const download = (name, text) => `(() => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([${JSON.stringify(text)}], { type: 'application/json' }));
  link.download = ${JSON.stringify(name)};
  document.body.append(link);
  link.click();
  link.remove();
  return true;
})()`;

async function waitForFile(file, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const text = await readFile(file, 'utf8').catch(() => null);
    if (text !== null) return text;
    if (Date.now() > deadline) throw new Error(`${file} did not appear`);
    await sleep(100);
  }
}

describe('desktop shell', { timeout: 240000 }, () => {
  let home;
  let server;
  let shell;
  let windowId;

  const page = () => shell.page;
  const innerSize = () => page().evaluate('[innerWidth, innerHeight]');

  before(async () => {
    home = await mkdtemp(path.join(tmpdir(), 'quorvel-desktop-'));
    server = await startStaticServer({
      mounts: { '/vendor/supabase-js/': path.join(ROOT, 'node_modules/@supabase/supabase-js/dist/umd') },
      routes: hostedRoutes,
    });
    shell = await startShell({ home, windowManager: true });
    await page().waitFor('document.readyState === "complete"');
    windowId = (await shell.x11('xdotool', ['search', '--onlyvisible', '--name', '^Quorvel$'])).trim();
  });

  after(async () => {
    if (shell) await shell.stop();
    if (server) await server.close();
    if (home) await rm(home, { recursive: true, force: true });
  });

  test('opens one window "Quorvel", 1280 x 900, that cannot be made smaller than 720 x 560', async () => {
    assert.match(windowId, /^\d+$/, 'exactly one visible window named "Quorvel"');
    const info = await shell.x11('xwininfo', ['-id', windowId]);
    assert.match(info, /Width: 1280\n/);
    assert.match(info, /Height: 900\n/);
    assert.deepEqual(await innerSize(), [1280, 900], 'the web view fills the window: no menu bar');
    const hints = await shell.x11('xprop', ['-id', windowId, 'WM_NORMAL_HINTS', '_NET_WM_ICON']);
    assert.match(hints, /program specified minimum size: 720 by 560/);
    assert.match(hints, /Icon \(32 x 32\)/);

    for (const [width, height, expected] of [[500, 400, [720, 560]], [700, 900, [720, 900]], [1000, 700, [1000, 700]]]) {
      await shell.x11('xdotool', ['windowsize', '--sync', windowId, String(width), String(height)]).catch(() => {});
      await page().waitFor(`innerWidth === ${expected[0]} && innerHeight === ${expected[1]}`, 5000)
        .catch(() => {});
      assert.deepEqual(await innerSize(), expected, `asked for ${width} x ${height}`);
    }
    await shell.x11('xdotool', ['windowsize', '--sync', windowId, '1280', '900']).catch(() => {});
  });

  test('loads the start address', async () => {
    assert.equal(await page().evaluate('location.href'), await builtStartUrl());
    assert.equal(await page().evaluate('document.readyState'), 'complete');
    assert.match(await page().evaluate('navigator.userAgent'), /QtWebEngine\/6\.\d+\.\d+ Chrome\/\d+/);
  });

  test('answers the own origin from the embedded page set', async () => {
    await page().navigate('quorvel://app/login.html');
    // A real origin, not "null": the sign-in page builds its reset address from it.
    assert.equal(await page().evaluate('location.origin'), 'quorvel://app');
    const config = await readFile(path.join(ROOT, 'build/web/config.js'), 'utf8');
    const [status, type, body] = await page().evaluate(xhr('config.js?v=2'));
    assert.equal(status, 200);
    assert.match(type, /^text\/javascript/);
    assert.equal(body, config);
    const [, htmlType, login] = await page().evaluate(xhr('/login.html?lang=en'));
    assert.match(htmlType, /^text\/html/);
    assert.equal(login, await readFile(path.join(ROOT, 'build/web/login.html'), 'utf8'));

    for (const missing of ['/', '/?v=2', '/index.html', '/shared/', '/nothing.js']) {
      assert.deepEqual(await page().evaluate(xhr(missing)), [0, null, null], missing);
    }
    const { errorText } = await page().send('Page.navigate', { url: 'quorvel://app/' });
    assert.equal(errorText, 'net::ERR_FILE_NOT_FOUND');
    await page().navigate('quorvel://app/login.html');

    // The own origin's pages run CDN libraries: they may not read the user's files.
    const secret = path.join(home, 'secret.txt');
    await writeFile(secret, 'not for pages');
    assert.deepEqual(await page().evaluate(xhr(`file://${secret}`)), [0, null, null]);
  });

  test('injects its global into own-origin and hosted pages and their frames', async () => {
    const expected = { desktop: true, version: '0.1.0' };
    assert.deepEqual(await page().evaluate('window.__QUORVEL__'), expected);
    assert.equal(await page().evaluate('Object.isFrozen(window.__QUORVEL__)'), true);

    await page().navigate(`${server.url}/page.html`);
    assert.deepEqual(await page().evaluate('window.__QUORVEL__'), expected);
    assert.deepEqual(await page().evaluate('frames[0].__QUORVEL__'), expected);
    assert.deepEqual(
      await page().evaluate('Object.values(window.__QUORVEL__).filter((v) => typeof v === "function")'),
      [],
    );
  });

  test('refuses feature permissions to hosted pages', async () => {
    assert.equal(
      await page().evaluate(`new Promise((resolve) => navigator.geolocation.getCurrentPosition(
        () => resolve('granted'), (error) => resolve(error.code === error.PERMISSION_DENIED ? 'denied' : error.message)))`),
      'denied',
    );
    assert.equal(await page().evaluate('Notification.requestPermission()'), 'denied');
  });

  test('lets a file field choose a file', async () => {
    const chosen = path.join(home, 'team-logo.json');
    await writeFile(chosen, '{"logo":true}');
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page().send('Input.dispatchMouseEvent', { type, x: 60, y: 20, button: 'left', clickCount: 1 });
    }
    let dialog = '';
    for (let i = 0; i < 50 && !dialog; i++) {
      await sleep(200);
      dialog = (await shell.x11('xdotool', ['search', '--onlyvisible', '--name', '^Open$']).catch(() => '')).trim();
    }
    assert.ok(dialog, 'a file dialog opens');
    await shell.x11('xdotool', ['type', '--window', dialog.split('\n')[0], '--delay', '10', chosen]);
    await shell.x11('xdotool', ['key', 'Return']);
    assert.deepEqual(
      await page().waitFor('document.getElementById("file").files.length && [...document.getElementById("file").files].map((f) => [f.name, f.size])'),
      [['team-logo.json', 13]],
    );
  });

  test('saves page-started downloads in the download folder and never overwrites one', async () => {
    const downloads = path.join(home, 'Downloads');
    await page().evaluate(download('team_data.json', '{"first":1}'));
    assert.equal(await waitForFile(path.join(downloads, 'team_data.json')), '{"first":1}');
    await page().evaluate(download('team_data.json', '{"second":2}'));
    assert.equal(await waitForFile(path.join(downloads, 'team_data (1).json')), '{"second":2}');
    assert.equal(await readFile(path.join(downloads, 'team_data.json'), 'utf8'), '{"first":1}');
    assert.deepEqual((await readdir(downloads)).sort(), ['team_data (1).json', 'team_data.json']);
  });

  test('keeps local storage and cookies across a restart', async () => {
    const stamp = `kept-${Date.now()}`;
    await page().evaluate(`localStorage.setItem('desktop-test', '${stamp}'); document.cookie = 'team=${stamp}; max-age=86400; path=/'; true`);
    await page().navigate('quorvel://app/login.html');
    await page().evaluate(`localStorage.setItem('desktop-test', '${stamp}'); true`);

    assert.equal(await shell.stop(), 0, 'the shell quits cleanly');
    shell = await startShell({ home });
    await page().waitFor('document.readyState === "complete"');
    assert.equal(await page().evaluate('location.href'), await builtStartUrl());
    assert.equal(await page().evaluate("localStorage.getItem('desktop-test')"), stamp);

    await page().navigate(`${server.url}/page.html`);
    assert.equal(await page().evaluate("localStorage.getItem('desktop-test')"), stamp);
    assert.match(await page().evaluate('document.cookie'), new RegExp(`team=${stamp}`));
  });

  test('runs the supabase-js browser bundle', async () => {
    await page().navigate(`${server.url}/supabase.html`);
    assert.deepEqual(await page().evaluate('loadErrors'), []);
    const result = await page().evaluate(`(async () => {
      const client = supabase.createClient(location.origin, 'sb_publishable_test');
      const session = await client.auth.getSession();
      const rows = await client.from('team_data').select('user_id,data');
      return { session: session.data.session, error: rows.error, rows: rows.data };
    })()`);
    assert.deepEqual(result, { session: null, error: null, rows: [{ user_id: 'u1', data: { lang: 'hu' } }] });
  });
});

test('without a display the shell stops with one line saying that running the application failed', async () => {
  const home = await mkdtemp(path.join(tmpdir(), 'quorvel-nodisplay-'));
  try {
    const env = shellEnv(home, 0);
    for (const key of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'QTWEBENGINE_REMOTE_DEBUGGING']) delete env[key];
    const failure = await run(SHELL_PATH, [], { env, cwd: home, timeout: 30000 }).then(() => null, (error) => error);
    assert.ok(failure, 'the shell ran without a display');
    assert.equal(failure.code, 101);
    assert.match(failure.stderr, /^running the application failed: .*platform plugin.*\n$/m);
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});
