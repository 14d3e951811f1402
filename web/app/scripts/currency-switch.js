// The display-currency switch in the header and the rate hint under it.

function setCurrency(cur) {
  state.currency = cur;
  saveState();
  renderAll();
}

function renderCurrencySwitch() {
  const cur = state.currency;
  document.querySelectorAll('.currency-switch [data-cur]').forEach((btn) => {
    btn.classList.toggle('active', btn.getAttribute('data-cur') === cur);
  });
  const hint = document.getElementById('exchangeRateHint');
  if (!hint) return;
  if (cur === 'EUR') {
    hint.hidden = true;
    return;
  }
  // A code outside the table (an empty one included) has no rate: it shows like a missing rate.
  const rate = getExchangeRate(cur);
  hint.textContent = rate === null
    ? t('exchangeRateUnavailable')
    : t('exchangeRateHint', formatRate(rate), cur, state.lastRateDate || '');
  hint.hidden = false;
}

function bindCurrencySwitch() {
  document.querySelectorAll('.currency-switch [data-cur]').forEach((btn) => {
    btn.addEventListener('click', () => setCurrency(btn.getAttribute('data-cur')));
  });
}
