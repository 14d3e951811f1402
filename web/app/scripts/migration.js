// Builds one planner record from the data of the two older separate pages: the quote page
// (OLD_QUOTE_KEY) and the parts calculator (OLD_PARTS_KEY). The older keys are only read.

function copyRecord(record) {
  var copy = {};
  Object.keys(record).forEach(function (field) { copy[field] = record[field]; });
  return copy;
}

// The old counter, or the number of records plus 1 when it is missing or 0.
function getMigratedCounter(counter, list) {
  return counter ? counter : list.length + 1;
}

function migrateFromOldApps() {
  var quoteData = readStoredRecord(OLD_QUOTE_KEY);
  var partsData = readStoredRecord(OLD_PARTS_KEY);
  if (!quoteData && !partsData) return null;
  try {
    return buildMigratedState(quoteData, partsData);
  } catch (e) {
    return null;
  }
}

function buildMigratedState(quoteData, partsData) {
  var s = defaultState();
  var pilotIdsByName = {};

  // The merged pilot id for a name (trimmed, compared in lower case); null for an empty name.
  function mergePilot(name) {
    var trimmed = String(name === null || name === undefined ? '' : name).trim();
    if (!trimmed) return null;
    var key = trimmed.toLowerCase();
    if (!Object.prototype.hasOwnProperty.call(pilotIdsByName, key)) {
      var id = s.nextPilotId++;
      s.pilots.push({ id: id, name: trimmed });
      pilotIdsByName[key] = id;
    }
    return pilotIdsByName[key];
  }

  if (quoteData) migrateQuoteData(s, quoteData, mergePilot);
  if (partsData) migratePartsData(s, partsData, mergePilot);
  return s;
}

function migrateQuoteData(s, data, mergePilot) {
  if (isPlainRecord(data.team)) {
    var old = data.team;
    var team = { name: old.name == null ? '' : old.name, hq: old.hq == null ? '' : old.hq };
    if ('hqCoords' in old) team.hqCoords = old.hqCoords;
    if ('hqGeocodedFor' in old) team.hqGeocodedFor = old.hqGeocodedFor;
    var numbers = { consumption: 12, fuelPrice: 1.7, chassisPrice: 150, enginePrice: 200, baseDailyCost: 200 };
    Object.keys(numbers).forEach(function (field) {
      team[field] = old[field] == null ? numbers[field] : old[field];
    });
    s.team = team;
  }

  var oldPilots = Array.isArray(data.pilots) ? data.pilots : [];
  var namesByOldId = {};
  oldPilots.forEach(function (p) {
    if (!isPlainRecord(p)) return;
    mergePilot(p.name);
    namesByOldId[String(p.id)] = p.name;
  });

  s.countries = (Array.isArray(data.countries) ? data.countries : []).map(copyRecord);
  s.nextCountryId = getMigratedCounter(data.nextCountryId, s.countries);
  s.tracks = (Array.isArray(data.tracks) ? data.tracks : []).map(copyRecord);
  s.nextTrackId = getMigratedCounter(data.nextTrackId, s.tracks);

  var quote = isPlainRecord(data.quote) ? data.quote : {};
  s.quote.client = quote.client == null ? '' : quote.client;
  s.quote.date = quote.date == null ? todayIso() : quote.date;
  var lines = Array.isArray(quote.lines) ? quote.lines : [];
  lines.forEach(function (oldLine) {
    var line = copyRecord(oldLine);
    line.id = s.nextLineId++;
    var key = String(oldLine.pilotId);
    var pilotId = Object.prototype.hasOwnProperty.call(namesByOldId, key) ? mergePilot(namesByOldId[key]) : null;
    if (pilotId === null) return; // dropped; its id stays used
    line.pilotId = pilotId;
    s.quote.lines.push(line);
  });
}

function migratePartsData(s, data, mergePilot) {
  var settlement = s.settlement;
  if (isPlainRecord(data.admin)) settlement.admin = copyRecord(data.admin);
  settlement.catalog = (Array.isArray(data.catalog) ? data.catalog : []).map(copyRecord);
  settlement.nextPartId = getMigratedCounter(data.nextPartId, settlement.catalog);

  var oldUsage = isPlainRecord(data.usage) ? data.usage : {};
  (Array.isArray(data.pilots) ? data.pilots : []).forEach(function (p) {
    if (!isPlainRecord(p)) return;
    var pilotId = mergePilot(p.name);
    if (pilotId === null) return;
    var used = isPlainRecord(p.usage) ? p.usage : oldUsage[String(p.id)];
    if (!isPlainRecord(used)) return;
    var target = settlement.usage[String(pilotId)] || (settlement.usage[String(pilotId)] = {});
    Object.keys(used).forEach(function (partId) {
      var qty = Number(used[partId]);
      if (!(qty > 0)) return;
      target[partId] = (target[partId] || 0) + qty;
    });
  });

  settlement.activePilotId = s.pilots.length ? s.pilots[0].id : null;
}
