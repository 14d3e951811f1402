// The data file: the whole state record exported as indented JSON, and imported back in place of
// the current one. A file that cannot be taken in changes nothing: state, storage and screen stay.

var DATA_FILE_PREFIX = 'dadadi_csapat_adatok_';

function exportStateToJsonFile() {
  var blob = new Blob([JSON.stringify(state, null, 2)], { type: 'application/json' });
  var address = URL.createObjectURL(blob);
  var link = document.createElement('a');
  link.href = address;
  link.download = DATA_FILE_PREFIX + todayIso() + '.json';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(address); }, 10000);
}

function isListOfRecords(value) {
  return Array.isArray(value) && value.every(isPlainRecord);
}

// A planner record: an object holding the main parts, each of the right kind.
function hasStateMainParts(value) {
  return (
    isPlainRecord(value) &&
    isPlainRecord(value.team) &&
    isPlainRecord(value.quote) &&
    isListOfRecords(value.quote.lines) &&
    isListOfRecords(value.pilots) &&
    isListOfRecords(value.countries) &&
    isListOfRecords(value.tracks) &&
    isPlainRecord(value.settlement) &&
    (value.settlement.catalog === undefined || isListOfRecords(value.settlement.catalog))
  );
}

// The record a file's text holds, normalised and seeded; null when it is not a planner record.
function buildImportedState(text) {
  var record;
  try {
    record = JSON.parse(text);
  } catch (e) {
    return null;
  }
  return hasStateMainParts(record) ? takeInState(record) : null;
}

// Puts the imported record in place and draws it. Should the page fail to draw it, the previous
// record, its stored copy and the view come back, and the import counts as failed.
function replaceStateWithImport(record) {
  var previousState = state;
  var previousView = getSettlementViewState();
  state = record;
  resetSettlementViewState();
  saveState();
  try {
    renderAll();
    return true;
  } catch (err) {
    console.error('Imported data could not be shown', err);
    state = previousState;
    setSettlementViewState(previousView);
    saveState();
    renderAll();
    return false;
  }
}

async function importStateFromJsonFile(input) {
  var file = input.files && input.files[0];
  if (!file) return;
  try {
    if (!(await appConfirm(t('jsonImportConfirm')))) return;
    var text;
    try {
      text = await file.text();
    } catch (err) {
      appAlert(t('jsonImportError'));
      return;
    }
    var record = buildImportedState(text);
    if (record && replaceStateWithImport(record)) appAlert(t('jsonImportSuccess'));
    else appAlert(t('jsonImportError'));
  } finally {
    input.value = '';
  }
}

function bindDataFileHandlers() {
  var input = document.getElementById('importJsonInput');
  document.getElementById('exportJsonBtn').addEventListener('click', exportStateToJsonFile);
  document.getElementById('importJsonBtn').addEventListener('click', function () { input.click(); });
  input.addEventListener('change', function () { importStateFromJsonFile(input); });
}
