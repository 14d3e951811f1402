// Opens the built planner page in Chromium for browser tests: the page set and the library
// copies served on loopback, the rate service answered by a stand-in, the session gate left out (no backend here), and every other outside address refused.
import { launchBrowser } from '../support/chromium.mjs';
import { servePageSet } from '../support/pageset.mjs';

export const STORAGE_KEY = 'dadadi_combined_state_v2';

// The stand-in answers GET /rates/v1/latest as the Frankfurter service does, with
// `rateService.rates` ({ HUF, GBP }), or fails while that is null; tests may change it between
// page loads. Every request it sees is listed in `rateService.requests`.
export async function startPlanner({ rates = null } = {}) {
  const rateService = { rates, requests: [] };
  const served = await servePageSet((base) => ({ ratesUrl: `${base}/rates` }), {
    routes: (req, res, url) => {
      if (!url.pathname.startsWith('/rates/')) return false;
      rateService.requests.push({ method: req.method, path: url.pathname, query: url.search, headers: req.headers });
      if (!rateService.rates || url.pathname !== '/rates/v1/latest') {
        res.writeHead(rateService.rates ? 404 : 503).end('unavailable');
      } else {
        const body = { amount: 1.0, base: 'EUR', date: '2026-03-13', rates: rateService.rates };
        res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
      }
      return true;
    },
  });
  const browser = await launchBrowser({ acceptDownloads: true });
  const origin = new URL(served.url).origin;
  await browser.context.route('**/*', (route) => {
    const address = new URL(route.request().url());
    if (address.origin !== origin || address.pathname.endsWith('/shared/gate.js')) return route.abort();
    return route.continue();
  });
  return {
    url: `${served.url}/app.html`,
    context: browser.context,
    rateService,
    async close() {
      await browser.close();
      await served.close();
    },
  };
}

// A new tab on the planner page; `init` runs before the page's scripts on every load.
export async function openPlanner(planner, { init = null } = {}) {
  const page = await planner.context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  // Every tab starts from empty storage: the tabs of one test file share the origin's storage.
  await page.goto(new URL('/config.js', planner.url).href);
  await page.evaluate(() => localStorage.clear());
  if (init) await page.addInitScript(init);
  await page.goto(planner.url);
  await page.waitForFunction(() => typeof state === 'object' && state !== null);
  page.pageErrors = errors;
  return page;
}

export function readState(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify(state)));
}

export function readStored(page) {
  return page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY);
}

// Waits for the page's own dialog, answers it with OK or Cancel, and returns its message.
export async function answerDialog(page, ok = true) {
  await page.waitForSelector('#confirmModal.open');
  const message = await page.textContent('#confirmModalMsg');
  await page.click(ok ? '#confirmModalOkBtn' : '#confirmModalCancelBtn');
  // Closed, or already showing the next message (the next dialog may open at once).
  await page.waitForFunction(
    (previous) => !document.getElementById('confirmModal').classList.contains('open') ||
      document.getElementById('confirmModalMsg').textContent !== previous,
    message
  );
  return message;
}
