// Money: amounts are held in euros and converted, rounded and formatted only when shown or typed.

const CURRENCY_META = {
  EUR: { code: 'EUR', locale: { hu: 'hu-HU', en: 'en-IE' }, decimals: 2 },
  HUF: { code: 'HUF', locale: { hu: 'hu-HU', en: 'hu-HU' }, decimals: 0 },
  GBP: { code: 'GBP', locale: { hu: 'en-GB', en: 'en-GB' }, decimals: 2 },
};

// A value read as a number; anything that is not a finite number counts as 0.
function toNumberOrZero(value) {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

// Units of `code` per euro, or null while the rate is missing (null, absent, 0 or not a number)
// and for a code outside the table.
function getExchangeRate(code) {
  if (!Object.prototype.hasOwnProperty.call(CURRENCY_META, code)) return null;
  const rates = state.exchangeRates;
  const rate = rates && typeof rates === 'object' ? rates[code] : null;
  return typeof rate === 'number' && Number.isFinite(rate) && rate !== 0 ? rate : null;
}

// The currency amounts are shown in: the chosen one when it is the euro or its rate is known,
// otherwise the euro. A code outside the table counts as one whose rate is missing.
function getEffectiveCurrency() {
  const code = state.currency;
  return code !== 'EUR' && getExchangeRate(code) !== null ? code : 'EUR';
}

function convertFromEur(amountEur) {
  const amount = toNumberOrZero(amountEur);
  const code = getEffectiveCurrency();
  return code === 'EUR' ? amount : amount * getExchangeRate(code);
}

function convertToEur(amountDisplay) {
  const amount = toNumberOrZero(amountDisplay);
  const code = getEffectiveCurrency();
  return code === 'EUR' ? amount : amount / getExchangeRate(code);
}

// Rounds to the decimals of the display currency, exact halves up (towards +infinity).
// The half is judged on the number as written in decimal (its shortest round-trip form), so
// 1.005 counts as a half and gives 1.01 although its binary value lies a hair below 1.005.
function roundMoney(n) {
  const value = toNumberOrZero(n);
  const decimals = CURRENCY_META[getEffectiveCurrency()].decimals;
  const [mantissa, exponent] = String(value).split('e');
  const shifted = Number(`${mantissa}e${Number(exponent || 0) + decimals}`);
  return Math.round(shifted) / 10 ** decimals + 0; // + 0 turns -0 into 0
}

function toDisplayNumber(eurAmount) {
  return roundMoney(convertFromEur(eurAmount));
}

function toEurNumber(displayAmount) {
  return convertToEur(displayAmount);
}

// Intl output differs a little between ICU versions: newer CLDR data leaves four-digit
// Hungarian amounts ungrouped unless grouping is forced, and some versions write the blanks
// as U+202F or U+0020 and the minus as U+2212. Grouping is therefore always on, and every
// blank becomes U+00A0 and every minus "-", which gives the same text in each engine.
function normalizeIntlText(text) {
  return text.replace(/\s/g, '\u00A0').replace(/\u2212/g, '-');
}

const moneyFormatCache = new Map();

function getNumberFormat(locale, options) {
  const cacheKey = locale + JSON.stringify(options);
  let format = moneyFormatCache.get(cacheKey);
  if (!format) {
    format = new Intl.NumberFormat(locale, { ...options, useGrouping: true });
    moneyFormatCache.set(cacheKey, format);
  }
  return format;
}

// The display text of a euro amount, in the display currency and the language's format.
function formatEur(n) {
  const meta = CURRENCY_META[getEffectiveCurrency()];
  const amount = convertFromEur(n) + 0; // + 0 turns -0 into 0
  const locale = meta.locale[getLang() === 'hu' ? 'hu' : 'en'];
  const format = getNumberFormat(locale, {
    style: 'currency',
    currency: meta.code,
    minimumFractionDigits: meta.decimals,
    maximumFractionDigits: meta.decimals,
  });
  return normalizeIntlText(format.format(amount));
}

// An exchange rate as a plain number: at most four fraction digits, no trailing zeros.
function formatRate(rate) {
  const format = getNumberFormat(getLang() === 'hu' ? 'hu-HU' : 'en-GB', { maximumFractionDigits: 4 });
  return normalizeIntlText(format.format(toNumberOrZero(rate)));
}
