// Money: the display text of amounts, rounding, conversions and the rate hint.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFrameScripts, baseState, fakeDocument } from './frame-harness.mjs';

const NBSP = '\u00A0';
const RATES = { HUF: 390.5, GBP: 0.84 };

// Amounts are handed over in euros; the rates turn them into the display amounts 0, 1234.56, -5.5.
function formatted(currency, lang) {
  const rate = currency === 'EUR' ? 1 : RATES[currency];
  const ctx = loadFrameScripts({ state: baseState({ lang, currency, exchangeRates: { ...RATES } }) });
  return [0, 1234.56, -5.5].map((display) => ctx.formatEur(display / rate));
}

test('formatEur gives the standard currency text of each display currency and language', () => {
  const cases = [
    ['EUR', 'hu', [`0,00${NBSP}EUR`, `1${NBSP}234,56${NBSP}EUR`, `-5,50${NBSP}EUR`]],
    ['EUR', 'en', ['€0.00', '€1,234.56', '-€5.50']],
    ['HUF', 'hu', [`0${NBSP}Ft`, `1${NBSP}235${NBSP}Ft`, `-6${NBSP}Ft`]],
    ['HUF', 'en', [`0${NBSP}Ft`, `1${NBSP}235${NBSP}Ft`, `-6${NBSP}Ft`]],
    ['GBP', 'hu', ['£0.00', '£1,234.56', '-£5.50']],
    ['GBP', 'en', ['£0.00', '£1,234.56', '-£5.50']],
  ];
  for (const [currency, lang, expected] of cases) {
    assert.deepEqual(formatted(currency, lang), expected, `${currency} ${lang}`);
  }
});

test('formatEur falls back to euros without a rate, for unknown codes and unknown languages', () => {
  const cases = [
    ['HUF without rate', baseState({ currency: 'HUF' }), 1234.56, `1${NBSP}234,56${NBSP}EUR`],
    ['GBP with rate 0', baseState({ lang: 'en', currency: 'GBP', exchangeRates: { HUF: 390, GBP: 0 } }), 2, '€2.00'],
    ['unknown code', baseState({ currency: 'USD', exchangeRates: { HUF: 390, GBP: 0.8, USD: 1.1 } }), 2, `2,00${NBSP}EUR`],
    ['empty code', baseState({ currency: '' }), 2, `2,00${NBSP}EUR`],
    ['unknown language', baseState({ lang: 'de' }), 2, `2,00${NBSP}EUR`],
    ['not a number', baseState(), 'abc', `0,00${NBSP}EUR`],
    ['negative zero', baseState(), -0, `0,00${NBSP}EUR`],
    ['halves away from zero', baseState({ lang: 'en' }), -1.005, '-€1.01'],
    ['large amount', baseState(), 1234567.891, `1${NBSP}234${NBSP}567,89${NBSP}EUR`],
  ];
  for (const [name, state, amount, expected] of cases) {
    assert.equal(loadFrameScripts({ state }).formatEur(amount), expected, name);
  }
});

test('roundMoney rounds to the display decimals with exact halves up', () => {
  const eur = loadFrameScripts({ state: baseState() });
  const huf = loadFrameScripts({ state: baseState({ currency: 'HUF', exchangeRates: { HUF: 390.5, GBP: null } }) });
  const cases = [
    [eur, 1.005, 1.01], [eur, 2.675, 2.68], [eur, 1.015, 1.02], [eur, 0.125, 0.13],
    [eur, -1.005, -1], [eur, -0.125, -0.12], [eur, 1.004, 1], [eur, 1.7, 1.7],
    [eur, 1e-7, 0], [eur, 123456789.125, 123456789.13], [eur, '12.345', 12.35],
    [eur, 'abc', 0], [eur, null, 0], [eur, undefined, 0], [eur, Infinity, 0],
    [huf, 2.5, 3], [huf, -2.5, -2], [huf, 0.5, 1], [huf, -0.5, 0], [huf, 663.85, 664], [huf, 663.49, 663],
  ];
  for (const [ctx, value, expected] of cases) {
    assert.equal(Object.is(ctx.roundMoney(value), -0) ? 'negative zero' : ctx.roundMoney(value), expected, String(value));
  }
});

test('conversions use the rate when it is known and keep euros otherwise', () => {
  const withRate = loadFrameScripts({ state: baseState({ currency: 'HUF', exchangeRates: { HUF: 390.5, GBP: null } }) });
  assert.equal(withRate.convertFromEur(1.7), 1.7 * 390.5);
  assert.equal(withRate.convertToEur(700), 700 / 390.5);
  assert.equal(withRate.toDisplayNumber(1.7), 664);
  assert.equal(withRate.toEurNumber('700'), 700 / 390.5);

  const cases = [
    ['HUF without rate', baseState({ currency: 'HUF' })],
    ['GBP with rate 0', baseState({ currency: 'GBP', exchangeRates: { HUF: 390.5, GBP: 0 } })],
    ['no rates record', baseState({ currency: 'GBP', exchangeRates: null })],
    ['euro', baseState({ exchangeRates: { HUF: 390.5, GBP: 0.84 } })],
  ];
  for (const [name, state] of cases) {
    const ctx = loadFrameScripts({ state });
    assert.equal(ctx.convertFromEur(1.7), 1.7, name);
    assert.equal(ctx.convertToEur(700), 700, name);
    assert.equal(ctx.toDisplayNumber(1.706), 1.71, name);
    assert.equal(ctx.toEurNumber('1.706'), 1.706, name);
  }

  for (const junk of ['abc', '', null, undefined, NaN, {}, '12,5']) {
    assert.equal(withRate.convertFromEur(junk), 0, `from ${String(junk)}`);
    assert.equal(withRate.convertToEur(junk), 0, `to ${String(junk)}`);
    assert.equal(withRate.toDisplayNumber(junk), 0, `display ${String(junk)}`);
  }
});

function renderedHint(state, config = { RATES_SOURCE_NAME: 'Frankfurter' }) {
  const document = fakeDocument(['exchangeRateHint']);
  const ctx = loadFrameScripts({ state, document, config });
  const hint = document.getElementById('exchangeRateHint');
  hint.textContent = 'stale';
  ctx.renderCurrencySwitch();
  return hint.hidden ? null : hint.textContent;
}

test('the rate hint: hidden for euros, a notice without a rate, else the rate, date and source', () => {
  const rates = { HUF: 390.5, GBP: 0.84123456 };
  const cases = [
    ['euro', baseState({ exchangeRates: rates, lastRateDate: '2025-03-14' }), null],
    ['HUF hu', baseState({ currency: 'HUF', exchangeRates: rates, lastRateDate: '2025-03-14' }),
      '1 EUR = 390,5 HUF · frissítve: 2025-03-14 (Frankfurter)'],
    ['HUF en', baseState({ lang: 'en', currency: 'HUF', exchangeRates: rates, lastRateDate: '2025-03-14' }),
      '1 EUR = 390.5 HUF · updated: 2025-03-14 (Frankfurter)'],
    ['GBP four digits hu', baseState({ currency: 'GBP', exchangeRates: rates, lastRateDate: '2025-03-14' }),
      '1 EUR = 0,8412 GBP · frissítve: 2025-03-14 (Frankfurter)'],
    ['GBP four digits en', baseState({ lang: 'en', currency: 'GBP', exchangeRates: rates, lastRateDate: '2025-03-14' }),
      '1 EUR = 0.8412 GBP · updated: 2025-03-14 (Frankfurter)'],
    ['no trailing zeros', baseState({ lang: 'en', currency: 'HUF', exchangeRates: { HUF: 400, GBP: null }, lastRateDate: '2025-03-14' }),
      '1 EUR = 400 HUF · updated: 2025-03-14 (Frankfurter)'],
    ['rates without a date', baseState({ lang: 'en', currency: 'HUF', exchangeRates: rates }),
      '1 EUR = 390.5 HUF · updated:  (Frankfurter)'],
    ['missing rate hu', baseState({ currency: 'HUF' }), 'Az árfolyam még nem érhető el, EUR-ban jelenik meg.'],
    ['rate 0 en', baseState({ lang: 'en', currency: 'GBP', exchangeRates: { HUF: 390.5, GBP: 0 } }),
      "The exchange rate isn't available yet, showing EUR."],
    ['unknown code', baseState({ currency: 'USD', exchangeRates: { ...rates, USD: 1.1 } }),
      'Az árfolyam még nem érhető el, EUR-ban jelenik meg.'],
    ['empty code', baseState({ currency: '', exchangeRates: rates }), 'Az árfolyam még nem érhető el, EUR-ban jelenik meg.'],
  ];
  for (const [name, state, expected] of cases) assert.equal(renderedHint(state), expected, name);

  const named = renderedHint(baseState({ currency: 'HUF', exchangeRates: rates, lastRateDate: '2025-03-14' }),
    { RATES_SOURCE_NAME: 'Európai Központi Bank' });
  assert.equal(named, '1 EUR = 390,5 HUF · frissítve: 2025-03-14 (Európai Központi Bank)');
});
