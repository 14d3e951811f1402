// formatEur and the rate text inside the real desktop shell, whose engine (and ICU data) is
// older than the Chromium of the browser tests: the texts must be the same there.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startShell } from '../support/shell.mjs';
import { startStaticServer } from '../support/static-server.mjs';
import { WEB_DIR } from '../support/load-scripts.mjs';

const NBSP = '\u00A0';
const SCRIPTS = ['translations-hu.js', 'translations-en.js', 'i18n.js', 'money.js'];
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><script>var state = null;</script>
${SCRIPTS.map((s) => `<script src="/scripts/${s}"></script>`).join('\n')}</head><body></body></html>`;

let home;
let server;
let shell;

before(async () => {
  home = await mkdtemp(path.join(tmpdir(), 'quorvel-money-'));
  server = await startStaticServer({
    mounts: { '/scripts/': path.join(WEB_DIR, 'app/scripts') },
    routes: (req, res, url) => {
      if (url.pathname !== '/money.html') return false;
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(PAGE);
      return true;
    },
  });
  shell = await startShell({ home });
  await shell.page.navigate(`${server.url}/money.html`);
}, { timeout: 120000 });

after(async () => {
  await shell?.stop();
  await server?.close();
  if (home) await rm(home, { recursive: true, force: true });
});

test('formatEur and the rate text in the shell give the standard texts', async () => {
  const result = await shell.page.evaluate(`(() => {
    const rates = { HUF: 390.5, GBP: 0.84 };
    const rows = { engine: navigator.userAgent };
    for (const [cur, lang] of [['EUR', 'hu'], ['EUR', 'en'], ['HUF', 'hu'], ['HUF', 'en'], ['GBP', 'hu'], ['GBP', 'en']]) {
      state = { currency: cur, lang, exchangeRates: { ...rates } };
      const rate = cur === 'EUR' ? 1 : rates[cur];
      rows[cur + ' ' + lang] = [0, 1234.56, -5.5].map((d) => formatEur(d / rate));
    }
    state = { lang: 'hu' };
    rows.rateHu = [390.5, 0.84123456].map(formatRate);
    state = { lang: 'en' };
    rows.rateEn = [390.5, 0.84123456].map(formatRate);
    return rows;
  })()`);
  assert.match(result.engine, /QtWebEngine/);
  delete result.engine;
  const huf = [`0${NBSP}Ft`, `1${NBSP}235${NBSP}Ft`, `-6${NBSP}Ft`];
  const gbp = ['£0.00', '£1,234.56', '-£5.50'];
  assert.deepEqual(result, {
    'EUR hu': [`0,00${NBSP}EUR`, `1${NBSP}234,56${NBSP}EUR`, `-5,50${NBSP}EUR`],
    'EUR en': ['€0.00', '€1,234.56', '-€5.50'],
    'HUF hu': huf,
    'HUF en': huf,
    'GBP hu': gbp,
    'GBP en': gbp,
    rateHu: ['390,5', '0,8412'],
    rateEn: ['390.5', '0.8412'],
  });
});
