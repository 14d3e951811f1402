// The once-a-day refresh of the forint and pound rates from the exchange-rate service.

// The service's address and public name come with the page set's settings.
function getRatesUrl() {
  const config = typeof DADADI_CONFIG !== 'undefined' && DADADI_CONFIG ? DADADI_CONFIG : {};
  return typeof config.RATES_URL === 'string' ? config.RATES_URL.replace(/\/+$/, '') : '';
}

function getRatesSourceName() {
  const config = typeof DADADI_CONFIG !== 'undefined' && DADADI_CONFIG ? DADADI_CONFIG : {};
  return typeof config.RATES_SOURCE_NAME === 'string' && config.RATES_SOURCE_NAME ? config.RATES_SOURCE_NAME : 'Frankfurter';
}

// At most one request per UTC day, counted on the state. Failures of any kind are silent and
// leave the state as it was. The answer is written into `state` as it is when the answer
// arrives: an import or the cloud copy may have replaced the record in the meantime.
async function fetchExchangeRatesIfNeeded() {
  const today = todayIso();
  if (state.lastRateDate === today) return;
  const baseUrl = getRatesUrl();
  if (!baseUrl) return;
  try {
    const response = await fetch(`${baseUrl}/v1/latest?from=EUR&to=HUF,GBP`);
    if (!response.ok) return;
    const body = await response.json();
    const rates = body && typeof body === 'object' ? body.rates : null;
    if (!rates || typeof rates !== 'object') return;
    state.exchangeRates = { HUF: readRate(rates.HUF), GBP: readRate(rates.GBP) };
    state.lastRateDate = today;
    saveState();
    renderAll();
  } catch (err) {
    // Offline, blocked or a malformed answer: the rates already in the state stay in use.
  }
}

// A rate member of the answer, or null when it is absent or not a number.
function readRate(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}
