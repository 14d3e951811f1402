// The frame's browser tests open the planner page through the shared planner site of
// planner-page.mjs, with the rate stand-in answering from the start.
import { startPlanner, STORAGE_KEY } from './planner-page.mjs';

export { STORAGE_KEY };
export const todayUtc = () => new Date().toISOString().slice(0, 10);

// The planner site with the rate stand-in answering from the start (see startPlanner).
export function startFramePage() {
  return startPlanner({ rates: { HUF: 390.5, GBP: 0.84123456 } });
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
