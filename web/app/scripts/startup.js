// Page start: the state is loaded and saved at once, the fixed controls get their handlers, and
// the whole page is drawn from the state. The cloud mirror, installed after this, wraps saveState.

probeStorage();
state = loadState();
saveState();

bindFrameHandlers();
bindLanguageSwitch();
bindCurrencySwitch();
bindDataFileHandlers();

renderAll();
fetchExchangeRatesIfNeeded();
