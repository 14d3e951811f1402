// Brings a record taken in from outside (storage, migration, data file, cloud copy) to the
// current shape, in place. Each step touches only the parts the record has.

function normalizeState(s) {
  if (!isPlainRecord(s)) return;
  normalizeTeam(s.team);
  normalizeMoneySettings(s);
  normalizePrintSettings(s);
  if (isPlainRecord(s.quote) && Array.isArray(s.quote.lines)) s.quote.lines.forEach(normalizeQuoteLine);
  normalizeSettlement(s.settlement);
}

function normalizeTeam(team) {
  if (!isPlainRecord(team)) return;
  if (team.tollPrice === undefined) team.tollPrice = 0;
  if (team.logo === undefined) team.logo = null;
}

function normalizeMoneySettings(s) {
  if (s.currency === undefined) s.currency = 'EUR';
  if (s.exchangeRates === undefined || s.exchangeRates === null) s.exchangeRates = { HUF: null, GBP: null };
  if (s.lastRateDate === undefined) s.lastRateDate = null;
}

function normalizePrintSettings(s) {
  if (s.printSettings === undefined || s.printSettings === null) {
    s.printSettings = defaultPrintSettings();
    return;
  }
  var settings = s.printSettings;
  if (!isPlainRecord(settings)) return;
  if (!isPlainRecord(settings.cols)) {
    settings.cols = defaultPrintSettings().cols;
    return;
  }
  var cols = settings.cols;
  if (cols.entry === undefined) cols.entry = cols.tireEntry !== undefined ? cols.tireEntry : true;
  delete cols.tireEntry;
}

function normalizeQuoteLine(line) {
  if (!isPlainRecord(line)) return;
  delete line.tireCost;
  if (line.entryFee === undefined) line.entryFee = 0;
  if (line.shareTravelOn === undefined) line.shareTravelOn = false;
  if (line.travelShareManual === undefined) line.travelShareManual = null;
}

function normalizeSettlement(settlement) {
  if (!isPlainRecord(settlement)) return;
  if (settlement.stockSourced === undefined) settlement.stockSourced = {};
  if (settlement.extras === undefined) settlement.extras = {};
  if (!settlement.nextCustomItemId) settlement.nextCustomItemId = 1;
  if (!isPlainRecord(settlement.admin)) settlement.admin = defaultAdminRecord();
  var admin = settlement.admin;
  if (admin.username === undefined) admin.username = 'admin';
  if (admin.passwordSalt === undefined) admin.passwordSalt = null;
  if (admin.passwordHash === undefined) admin.passwordHash = null;
  // Never kept in clear text: the field goes now, its salt and hash follow when ready.
  convertClearTextAdminPassword(admin);
}
