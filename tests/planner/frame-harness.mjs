// Loads the planner's frame scripts (texts, helpers, money, currency switch, rates) into a node
// VM context, with a given state and, when asked, a small stand-in for the few page elements
// the currency switch writes.
import { loadScripts } from '../support/load-scripts.mjs';

export const FRAME_SCRIPTS = [
  'app/scripts/translations-hu.js',
  'app/scripts/translations-en.js',
  'app/scripts/i18n.js',
  'app/scripts/dom-helpers.js',
  'app/scripts/money.js',
  'app/scripts/currency-switch.js',
  'app/scripts/exchange-rates.js',
];

export function baseState(overrides = {}) {
  return {
    lang: 'hu',
    currency: 'EUR',
    exchangeRates: { HUF: null, GBP: null },
    lastRateDate: null,
    ...overrides,
  };
}

// A document holding only elements looked up by id (text, placeholder, hidden, classes).
export function fakeDocument(ids = []) {
  const elements = new Map(ids.map((id) => [id, {
    id, textContent: '', hidden: false, attributes: {},
    setAttribute(name, value) { this.attributes[name] = String(value); },
    classList: { toggle() {}, add() {}, remove() {} },
  }]));
  return {
    elements,
    documentElement: { lang: 'hu' },
    getElementById: (id) => elements.get(id) || null,
    querySelectorAll: () => [],
  };
}

// { state, document, config, fetch, todayIso }
export function loadFrameScripts({ state = baseState(), document = fakeDocument(), config = {}, ...globals } = {}) {
  const ctx = loadScripts(FRAME_SCRIPTS, {
    globals: { document, DADADI_CONFIG: config, saveState() {}, renderAll() {}, ...globals },
  });
  ctx.state = state;
  return ctx;
}
