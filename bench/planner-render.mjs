#!/usr/bin/env node
// Planner page start-up and full render, for the default state and a large team state, side by
// side in one Chromium: time from navigation to the end of the first renderAll, and one renderAll
// of a loaded page; plus the built app.html's size raw and Brotli-compressed.
// Run: node bench/planner-render.mjs
import { readFileSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { buildDefaultState, buildLargeState } from './large-team-state.mjs';
import { median } from './median.mjs';
import { servePageSet } from '../tests/support/pageset.mjs';
import { launchBrowser } from '../tests/support/chromium.mjs';

const RUNS = 7;

// The page script ends right after the first renderAll (start-up's last synchronous steps only
// start the rate refresh and install the cloud mirror), so a marker script placed after it
// stamps the end of the first render.
const MARKER = '<script>window.__firstRenderEnd = performance.now();</script>';

const site = await servePageSet({ supabaseUrl: 'http://127.0.0.1:9', ratesUrl: 'http://127.0.0.1:9' });
const { context, close } = await launchBrowser();
try {
  // The session gate and the rate service are out of the picture: only the page's own work counts.
  await context.route(/shared\/gate\.js/, (route) => route.fulfill({ body: '', contentType: 'text/javascript' }));
  await context.route(/\/app\.html$/, async (route) => {
    const answer = await route.fetch();
    const body = (await answer.text()).replace(/<\/body>\s*<\/html>\s*$/, `${MARKER}</body></html>`);
    await route.fulfill({ response: answer, body });
  });

  const html = readFileSync(path.join(site.webDir, 'app.html'));
  const brotli = zlib.brotliCompressSync(html, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
  console.log(`app.html: ${html.length} bytes raw, ${brotli.length} bytes Brotli (quality 11)`);
  console.log(`Planner page, median of ${RUNS} runs (ms):`);

  for (const [name, record] of [['default state', buildDefaultState()], ['large state', buildLargeState()]]) {
    const text = JSON.stringify({ ...record, lastRateDate: new Date().toISOString().slice(0, 10) });
    const firstRender = [];
    const oneRender = [];
    for (let i = 0; i < RUNS; i += 1) {
      const page = await context.newPage();
      await page.goto(site.url + '/login.html');
      await page.evaluate((stored) => localStorage.setItem('dadadi_combined_state_v2', stored), text);
      await page.goto(site.url + '/app.html');
      await page.waitForFunction(() => window.__firstRenderEnd !== undefined);
      firstRender.push(await page.evaluate(() => window.__firstRenderEnd));
      oneRender.push(await page.evaluate(() => {
        const t0 = performance.now();
        renderAll();
        return performance.now() - t0;
      }));
      await page.close();
    }
    console.log(`  ${name}: navigation -> end of first renderAll ${median(firstRender).toFixed(1)}, ` +
      `one renderAll ${median(oneRender).toFixed(2)}`);
  }
} finally {
  await close();
  await site.close();
}
