// The daily rate refresh against a stand-in `fetch`: request, answers, failures, replaced state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFrameScripts, baseState } from './frame-harness.mjs';

const TODAY = '2026-03-14';
const answer = (status, body) => ({
  ok: status >= 200 && status < 300,
  status,
  json: async () => (typeof body === 'string' ? JSON.parse(body) : body),
});

function setup({ state = baseState({ lastRateDate: '2026-03-13' }), respond, config = { RATES_URL: 'https://rates.test/' } } = {}) {
  const calls = { requests: [], saves: 0, renders: 0 };
  const ctx = loadFrameScripts({
    state,
    config,
    todayIso: () => TODAY,
    fetch: async (url, options) => {
      calls.requests.push({ url, options });
      return respond(ctx);
    },
    saveState: () => { calls.saves += 1; },
    renderAll: () => { calls.renders += 1; },
  });
  return { ctx, calls };
}

test('a refresh asks /v1/latest once and stores the two rates with the day of the fetch', async () => {
  const { ctx, calls } = setup({
    respond: () => answer(200, { amount: 1, base: 'EUR', date: '2026-03-13', rates: { HUF: 390.5, GBP: 0.84 } }),
  });
  await ctx.fetchExchangeRatesIfNeeded();
  assert.equal(calls.requests.length, 1);
  assert.equal(calls.requests[0].url, 'https://rates.test/v1/latest?from=EUR&to=HUF,GBP');
  assert.equal(calls.requests[0].options, undefined, 'no request options or headers of its own');
  assert.deepEqual({ ...ctx.state.exchangeRates }, { HUF: 390.5, GBP: 0.84 });
  assert.equal(ctx.state.lastRateDate, TODAY);
  assert.deepEqual([calls.saves, calls.renders], [1, 1]);
});

test('a rate date of today sends no request', async () => {
  const { ctx, calls } = setup({ state: baseState({ lastRateDate: TODAY }), respond: () => assert.fail('no request') });
  await ctx.fetchExchangeRatesIfNeeded();
  assert.equal(calls.requests.length, 0);
});

test('failures change nothing and say nothing', async () => {
  const old = { HUF: 380, GBP: 0.8 };
  const cases = [
    ['server error', () => answer(503, 'unavailable')],
    ['malformed body', () => answer(200, '{"rates":')],
    ['no rates member', () => answer(200, { base: 'EUR' })],
    ['rates not a record', () => answer(200, { rates: 'none' })],
    ['array body', () => answer(200, [1, 2])],
    ['network failure', () => { throw new TypeError('Failed to fetch'); }],
  ];
  for (const [name, respond] of cases) {
    const { ctx, calls } = setup({ state: baseState({ exchangeRates: { ...old }, lastRateDate: '2026-03-13' }), respond });
    await ctx.fetchExchangeRatesIfNeeded();
    assert.deepEqual({ ...ctx.state.exchangeRates }, old, name);
    assert.equal(ctx.state.lastRateDate, '2026-03-13', name);
    assert.deepEqual([calls.saves, calls.renders], [0, 0], name);
  }
});

test('an absent member leaves that rate missing', async () => {
  const { ctx } = setup({ respond: () => answer(200, { rates: { HUF: 391.25, USD: 1.1 } }) });
  await ctx.fetchExchangeRatesIfNeeded();
  assert.deepEqual({ ...ctx.state.exchangeRates }, { HUF: 391.25, GBP: null });
});

test('the answer lands in the state current when it arrives', async () => {
  const replacement = baseState({ lang: 'en', lastRateDate: '2020-01-01' });
  const { ctx } = setup({
    respond: (c) => {
      c.state = replacement; // an import or the cloud copy replaced the record meanwhile
      return answer(200, { rates: { HUF: 390.5, GBP: 0.84 } });
    },
  });
  const original = ctx.state;
  await ctx.fetchExchangeRatesIfNeeded();
  assert.equal(ctx.state, replacement);
  assert.deepEqual({ ...replacement.exchangeRates }, { HUF: 390.5, GBP: 0.84 });
  assert.equal(replacement.lastRateDate, TODAY);
  assert.deepEqual({ ...original.exchangeRates }, { HUF: null, GBP: null });
});

test('without a rate service address nothing is asked', async () => {
  const { ctx, calls } = setup({ config: {}, respond: () => assert.fail('no request') });
  await ctx.fetchExchangeRatesIfNeeded();
  assert.equal(calls.requests.length, 0);
});
