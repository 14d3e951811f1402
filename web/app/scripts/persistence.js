// Local persistence of the planner state: the storage probe, the load order at page start and
// the save after every change. `saveState` is a plain global so the cloud mirror can wrap it.

// True until the probe or a save fails; from then on nothing is written until the next page load.
var storageAvailable = true;

function probeStorage() {
  try {
    localStorage.setItem(STORAGE_PROBE_KEY, '1');
    localStorage.removeItem(STORAGE_PROBE_KEY);
  } catch (e) {
    storageAvailable = false;
  }
}

// The parsed record under a key, or null when the key is missing, unreadable or not a record.
function readStoredRecord(key) {
  var raw;
  try {
    raw = localStorage.getItem(key);
  } catch (e) {
    return null;
  }
  if (raw === null || raw === undefined) return null;
  try {
    var value = JSON.parse(raw);
    return isPlainRecord(value) ? value : null;
  } catch (e) {
    return null;
  }
}

// Brings a record taken in (stored, migrated, imported or fetched from the cloud) to the
// current shape: language, normalisation, seed merge. A record too broken for that counts as
// absent (null).
function takeInState(record) {
  if (!record) return null;
  try {
    if (record.lang === undefined) record.lang = 'hu';
    normalizeState(record);
    importDazezevoPartsIfNeeded(record);
    return record;
  } catch (e) {
    return null;
  }
}

// A stored record missing one of its main parts (or holding the wrong kind) gets that part new,
// so the page can draw it; everything else it holds is kept.
function completeMainParts(record) {
  var fresh = defaultState();
  ['team', 'quote', 'printSettings', 'settlement'].forEach(function (part) {
    if (!isPlainRecord(record[part])) record[part] = fresh[part];
  });
  ['pilots', 'countries', 'tracks'].forEach(function (part) {
    if (!Array.isArray(record[part])) record[part] = [];
  });
  if (!Array.isArray(record.quote.lines)) record.quote.lines = [];
}

function readStoredState(key) {
  var record = readStoredRecord(key);
  if (!record) return null;
  completeMainParts(record);
  return record;
}

// The record to start with: the current key, the previous combined key, the older pages' data,
// or a new record.
function loadState() {
  return (
    takeInState(readStoredState(STORAGE_KEY)) ||
    takeInState(readStoredState(OLD_COMBINED_V1_KEY)) ||
    takeInState(migrateFromOldApps()) ||
    takeInState(defaultState())
  );
}

function saveState() {
  if (!storageAvailable) return;
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(state));
  } catch (e) {
    storageAvailable = false;
  }
}
