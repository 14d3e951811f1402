// The page frame: the full render, the mode switch and the storage warning.

// Redraws everything from the state.
function renderAll() {
  applyStaticText();
  renderCurrencySwitch();
  // The views of the quote and the settlement draw here, in this order, as they join the page:
  // fillTeamInputs; renderTeamLogoPreview, renderPilotsManage; syncPrintSettingsUI;
  // renderCountriesManage, renderTracksManage; renderLines, renderGrandTotal; updateMap;
  // renderSettlementTab, renderCombinedSummary.
  renderStorageWarning();
}

// The red warning line under the panels while local storage cannot be written.
function renderStorageWarning() {
  const warning = document.getElementById('storageWarning');
  if (warning) warning.hidden = storageAvailable !== false;
}

// Shows the panel of `mode` ("quote" or "settlement"). The mode is never saved.
function showMode(mode) {
  const panelIds = { quote: 'tabQuote', settlement: 'tabSettlement' };
  if (!panelIds[mode]) return;
  document.querySelectorAll('.mode-btn').forEach((btn) => btn.classList.remove('active'));
  Object.values(panelIds).forEach((id) => document.getElementById(id).classList.remove('active'));
  document.querySelector(`.mode-btn[data-mode="${mode}"]`).classList.add('active');
  document.getElementById(panelIds[mode]).classList.add('active');
  // Showing the quote panel is where the map re-measures itself (or is created) once it exists.
}

// Handlers of the frame's fixed elements.
function bindFrameHandlers() {
  document.querySelectorAll('.mode-btn').forEach((btn) => {
    btn.addEventListener('click', () => showMode(btn.getAttribute('data-mode')));
  });
}
