// Cloud mirror: copies the planner state to the account's row of `team_data` ("last write
// wins"). Installed last in the page script: it wraps `saveState` so every save after the
// start-up fetch is pushed 1500 ms after the last save of a burst, and once the session gate
// has passed it reads the row, which replaces the local record when there is one.

var CLOUD_TABLE = 'team_data';
var CLOUD_PUSH_DELAY_MS = 1500;
// Browsers refuse keep-alive requests whose bodies together exceed 64 KiB.
var CLOUD_KEEPALIVE_MAX_BYTES = 60000;
// A leaving push goes out with the client's access token only while it stays valid this long.
var CLOUD_KEEPALIVE_TOKEN_MARGIN_MS = 30000;

var localSaveState = saveState;
var cloudSyncReady = false;
var cloudPushTimer = null;
// Settles once every push sent so far has had its answer; null when none is under way.
var cloudPushInFlight = null;
// Set at sign-out: nothing is fetched, adopted, pushed or saved afterwards (the local copy is
// about to be removed, and the page lives on until the sign-in page replaces it).
var cloudSyncStopped = false;
// The session the client last reported (its tokens are refreshed while the page lives);
// undefined until the client has reported one.
var cloudAuthSession;

saveState = function () {
  if (cloudSyncStopped) return;
  localSaveState();
  if (!cloudSyncReady) return;
  if (cloudPushTimer !== null) clearTimeout(cloudPushTimer);
  cloudPushTimer = setTimeout(function () {
    cloudPushTimer = null;
    pushStateToCloud();
  }, CLOUD_PUSH_DELAY_MS);
};

// The backend client, or null when its library did not load.
function getCloudClient() {
  try {
    return dadadiSupabase || null;
  } catch (err) {
    return null;
  }
}

function getCloudSession() {
  return typeof dadadiSession !== 'undefined' && dadadiSession ? dadadiSession : null;
}

function buildCloudRow(session) {
  return { user_id: session.user.id, data: state, updated_at: new Date().toISOString() };
}

function sendCloudRow(client, session) {
  return client.from(CLOUD_TABLE).upsert(buildCloudRow(session), { onConflict: 'user_id' });
}

// Logs the failure of a push and keeps `cloudPushInFlight` waiting for it too, so a later push
// is sent only once this one has had its answer.
function trackCloudPush(sent) {
  var previous = cloudPushInFlight;
  var answered = Promise.resolve(sent).then(function (answer) {
    if (answer && answer.error) console.error('Cloud sync push failed', answer.error);
  }, function (err) {
    console.error('Cloud sync push failed', err);
  });
  var push = previous ? Promise.all([previous, answered]).then(function () {}) : answered;
  cloudPushInFlight = push;
  push.then(function () {
    if (cloudPushInFlight === push) cloudPushInFlight = null;
  });
  return push;
}

// Writes the row with the state of the moment the push is sent. Pushes are sent one after
// another, so an older record can never arrive after a newer one.
function pushStateToCloud() {
  var client = getCloudClient();
  var session = getCloudSession();
  if (!client || !session) return Promise.resolve();
  function send() {
    return sendCloudRow(client, session);
  }
  var sent;
  try {
    sent = cloudPushInFlight ? cloudPushInFlight.then(send) : send();
  } catch (err) {
    sent = Promise.reject(err);
  }
  return trackCloudPush(sent);
}

// The access token the client holds now, when it stays valid a while longer; null otherwise
// (the client's own way refreshes it before sending).
function getLeavingAccessToken() {
  var session = cloudAuthSession === undefined ? getCloudSession() : cloudAuthSession;
  if (!session || !session.access_token || !session.expires_at) return null;
  if (session.expires_at * 1000 - Date.now() < CLOUD_KEEPALIVE_TOKEN_MARGIN_MS) return null;
  return session.access_token;
}

// The page is being left: the client's own requests would be cancelled with it, so the row
// goes out at once as one keep-alive request that outlives the page (small enough records
// only, with a token that is still valid; otherwise the ordinary way).
function pushStateToCloudWhileLeaving() {
  var client = getCloudClient();
  var session = getCloudSession();
  if (!client || !session) return Promise.resolve();
  var token = getLeavingAccessToken();
  var config = typeof DADADI_CONFIG !== 'undefined' && DADADI_CONFIG ? DADADI_CONFIG : {};
  var body = JSON.stringify(buildCloudRow(session));
  if (!token || !config.SUPABASE_URL || new Blob([body]).size > CLOUD_KEEPALIVE_MAX_BYTES) {
    return pushStateToCloud();
  }
  var address = config.SUPABASE_URL.replace(/\/+$/, '') + '/rest/v1/' + CLOUD_TABLE + '?on_conflict=user_id';
  return trackCloudPush(fetch(address, {
    method: 'POST',
    keepalive: true,
    headers: {
      apikey: config.SUPABASE_ANON_KEY,
      Authorization: 'Bearer ' + token,
      'Content-Type': 'application/json',
      Prefer: 'resolution=merge-duplicates,return=minimal'
    },
    body: body
  }).then(function (response) {
    return response.ok ? null : { error: new Error('HTTP ' + response.status) };
  }, function () {
    // Refused before it went out (the page stays when it was only hidden): the client's way.
    return sendCloudRow(client, session);
  }));
}

// Sends a waiting push at once; `leaving` when the page may be about to go away.
function sendWaitingCloudPush(leaving) {
  if (cloudPushTimer === null) return;
  clearTimeout(cloudPushTimer);
  cloudPushTimer = null;
  if (leaving) pushStateToCloudWhileLeaving();
  else pushStateToCloud();
}

// Used by the sign-out: sends a waiting push, waits for every push under way, and stops the
// mirror so nothing is pushed or saved once the session is gone.
function finishCloudSync() {
  sendWaitingCloudPush(false);
  cloudSyncStopped = true;
  return cloudPushInFlight || Promise.resolve();
}

// Replaces the local record by the cloud copy (a record with the main parts the data-file
// import checks): normalised and seeded, saved locally only, drawn in full. View variables
// (admin mode, search, filters) stay as they are. Should the page fail to draw it, the local
// record comes back and the error goes to the caller.
function adoptCloudState(record) {
  if (!takeInState(record)) throw new Error('the cloud copy could not be normalised');
  var previousState = state;
  state = record;
  localSaveState();
  try {
    renderAll();
  } catch (err) {
    state = previousState;
    localSaveState();
    renderAll();
    throw err;
  }
}

// The start-up fetch, once the gate has passed.
async function initCloudSync(session) {
  if (!session || cloudSyncStopped) return;
  var pushNow = false;
  try {
    var answer = await getCloudClient()
      .from(CLOUD_TABLE)
      .select('data, updated_at')
      .eq('user_id', session.user.id)
      .maybeSingle();
    if (cloudSyncStopped) return;
    if (answer.error) {
      console.error('Cloud sync fetch failed', answer.error);
    } else if (!answer.data) {
      pushNow = true;
    } else if (!hasStateMainParts(answer.data.data)) {
      console.error('Cloud sync fetch failed', new Error('the stored data is not a planner record'));
    } else {
      adoptCloudState(answer.data.data);
    }
  } catch (err) {
    console.error('Cloud sync fetch failed', err);
  }
  cloudSyncReady = true;
  if (pushNow) await pushStateToCloud();
}

function watchCloudSession() {
  var client = getCloudClient();
  if (!client) return;
  client.auth.onAuthStateChange(function (event, session) {
    cloudAuthSession = session || null;
  });
}

document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') sendWaitingCloudPush(true);
});
window.addEventListener('pagehide', function () {
  sendWaitingCloudPush(true);
});

if (typeof dadadiGateReady !== 'undefined' && dadadiGateReady) {
  watchCloudSession();
  dadadiGateReady.then(initCloudSync);
}
