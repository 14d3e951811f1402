// Opens the built planner page in Chromium for the frame's browser tests: the page set and the
// library copies served on loopback, the rate service answered by a Frankfurter stand-in, the
// session gate left out (no backend here), and every other outside address refused.
import { launchBrowser } from '../support/chromium.mjs';
import { servePageSet } from '../support/pageset.mjs';

export const STORAGE_KEY = 'dadadi_combined_state_v2';
export const todayUtc = () => new Date().toISOString().slice(0, 10);

// The stand-in answers GET /rates/v1/latest as the service does; `rateService.rates` set to
// null makes it fail. Every request it sees is listed in `rateService.requests`.
export async function startFramePage() {
  const rateService = { rates: { HUF: 390.5, GBP: 0.84123456 }, requests: [] };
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
  const browser = await launchBrowser();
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

// A new tab on the planner page after its first render. Before the page's scripts run on the
// tab's first load, the current key is set to `stored` (a record) or removed; reloads keep it.
export async function openFramePage(frame, { stored = null } = {}) {
  const page = await frame.context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  await page.addInitScript(([key, value]) => {
    if (sessionStorage.getItem('frame-test-seeded')) return;
    sessionStorage.setItem('frame-test-seeded', '1');
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  }, [STORAGE_KEY, stored === null ? null : JSON.stringify(stored)]);
  await page.goto(frame.url);
  await page.waitForFunction(() => typeof state === 'object' && state !== null);
  page.pageErrors = errors;
  return page;
}
