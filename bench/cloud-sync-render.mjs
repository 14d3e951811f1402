#!/usr/bin/env node
// Time from the session gate passing to the cloud copy's full render (the mirror's start-up
// fetch: read the row, normalise, seed, save locally, renderAll), against one plain renderAll
// of the same state, side by side in one Chromium, for the default and a large team state.
// Needs the local backend: bash scripts/services.sh test -- node bench/cloud-sync-render.mjs
import { buildDefaultState, buildLargeState } from './large-team-state.mjs';
import { median } from './median.mjs';
import { createAccount, signInThroughPage, startAccountEnv, writeRow } from '../tests/account/account-env.mjs';

const RUNS = 7;

const env = await startAccountEnv();
try {
  console.log(`Gate passed -> cloud copy fully rendered, vs one plain renderAll (median of ${RUNS} runs, ms):`);
  for (const [name, record] of [['default state', buildDefaultState()], ['large state', buildLargeState()]]) {
    const account = await createAccount(env, 'bench');
    await writeRow(account, record);
    const page = await env.newPage();
    await signInThroughPage(env, page, account);
    const times = await page.evaluate(async (runs) => {
      const cloud = [];
      const plain = [];
      for (let i = 0; i < runs; i += 1) {
        let t0 = performance.now();
        await initCloudSync(dadadiSession);
        cloud.push(performance.now() - t0);
        t0 = performance.now();
        renderAll();
        plain.push(performance.now() - t0);
      }
      return { cloud, plain, lines: state.quote.lines.length, items: state.settlement.catalog.length };
    }, RUNS);
    if (page.consoleMessages.some((text) => text.startsWith('Cloud sync'))) {
      throw new Error(`the mirror reported a failure: ${page.consoleMessages.join('\n')}`);
    }
    const cloud = median(times.cloud);
    const plain = median(times.plain);
    console.log(
      `  ${name} (${times.lines} lines, ${times.items} items): cloud copy ${cloud.toFixed(1)} ms, ` +
        `plain renderAll ${plain.toFixed(1)} ms, ratio ${plain > 0 ? (cloud / plain).toFixed(1) : 'n/a (renderAll below the timer resolution)'}`,
    );
    await page.close();
  }
} finally {
  await env.close();
}
