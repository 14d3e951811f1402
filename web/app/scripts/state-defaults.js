// The planner's state record: storage keys, the UTC day and the record a new team starts with.

var STORAGE_KEY = 'dadadi_combined_state_v2';
var OLD_COMBINED_V1_KEY = 'dadadi_combined_state_v1';
var OLD_QUOTE_KEY = 'dadadi_quote_state_v1';
var OLD_PARTS_KEY = 'dadadi_calc_state_v4';
var STORAGE_PROBE_KEY = '__dadadi_combined_test__';

// The one page-wide record every view renders from; replaced whole only by a data-file import
// and by the cloud copy, changed in place everywhere else.
var state = null;

// Today's date in UTC as YYYY-MM-DD.
function todayIso() {
  return new Date().toISOString().slice(0, 10);
}

// A plain data record (not null, not a list).
function isPlainRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function defaultTeam() {
  return {
    name: '',
    hq: '',
    consumption: 12,
    fuelPrice: 1.7,
    chassisPrice: 150,
    enginePrice: 200,
    baseDailyCost: 200,
    tollPrice: 0,
    logo: null,
  };
}

function defaultPrintSettings() {
  return {
    scope: 'team',
    pilotId: null,
    cols: { base: true, mechanic: true, accomFood: true, rental: true, entry: true, travel: true },
  };
}

function defaultAdminRecord() {
  return { username: 'admin', passwordSalt: null, passwordHash: null };
}

function defaultState() {
  return {
    lang: 'hu',
    currency: 'EUR',
    exchangeRates: { HUF: null, GBP: null },
    lastRateDate: null,
    nextPilotId: 1,
    pilots: [],
    nextCountryId: 1,
    countries: [],
    nextTrackId: 1,
    tracks: [],
    nextLineId: 1,
    team: defaultTeam(),
    quote: { client: '', date: todayIso(), lines: [] },
    printSettings: defaultPrintSettings(),
    settlement: {
      admin: defaultAdminRecord(),
      nextPartId: 1,
      catalog: [],
      activePilotId: null,
      usage: {},
      stockSourced: {},
      extras: {},
      nextCustomItemId: 1,
    },
  };
}
