// Cloud mirror: copies the planner state to the account's row of `team_data` ("last write
// wins"). Installed last in the page script: it wraps `saveState` so every save after the
// start-up fetch is pushed 1500 ms after the last save of a burst, and once the session gate
// has passed it reads the row, which replaces the local record when there is one.

var CLOUD_TABLE = 'team_data';
var CLOUD_PUSH_DELAY_MS = 1500;
// Browsers refuse keep-alive requests whose bodies together exceed 64 KiB.
var CLOUD_KEEPALIVE_MAX_BYTES = 60000;

var localSaveState = saveState;
var cloudSyncReady = false;
var cloudPushTimer = null;
// The push under way (pushes run one after another), or null.
var cloudPushInFlight = null;
// Set at sign-out: nothing is fetched, adopted or pushed afterwards.
var cloudSyncStopped = false;
// The latest session the client reports (tokens are refreshed while the page lives).
var cloudAuthSession = null;

saveState = function () {
  localSaveState();
  if (!cloudSyncReady || cloudSyncStopped) return;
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

// Writes the row with the state of the moment the push is sent. Pushes are sent one after
// another, so an older record can never arrive after a newer one.
function pushStateToCloud() {
  var client = getCloudClient();
  var session = getCloudSession();
  if (!client || !session) return Promise.resolve();
  function send() {
    return client.from(CLOUD_TABLE).upsert(buildCloudRow(session), { onConflict: 'user_id' });
  }
  var sent;
  try {
    sent = cloudPushInFlight ? cloudPushInFlight.then(send) : send();
  } catch (err) {
    sent = Promise.reject(err);
  }
  var push = Promise.resolve(sent).then(function (answer) {
    if (answer && answer.error) console.error('Cloud sync push failed', answer.error);
  }, function (err) {
    console.error('Cloud sync push failed', err);
  });
  cloudPushInFlight = push;
  push.then(function () {
    if (cloudPushInFlight === push) cloudPushInFlight = null;
  });
  return push;
}

// The page is being left: the client's own requests would be cancelled with it, so the row
// goes out as one keep-alive request that outlives the page (small enough records only).
function pushStateToCloudWhileLeaving() {
  var session = cloudAuthSession || getCloudSession();
  var config = typeof DADADI_CONFIG !== 'undefined' && DADADI_CONFIG ? DADADI_CONFIG : {};
  if (!session || !session.access_token || !config.SUPABASE_URL) return pushStateToCloud();
  var body = JSON.stringify(buildCloudRow(session));
  if (new Blob([body]).size > CLOUD_KEEPALIVE_MAX_BYTES) return pushStateToCloud();
  var address = config.SUPABASE_URL.replace(/\/+$/, '') + '/rest/v1/' + CLOUD_TABLE + '?on_conflict=user_id';
  return fetch(address, {
    method: 'POST',
    keepalive: true,
    headers: {
      apikey: config.SUPABASE_ANON_KEY,
      Authorization: 'Bearer ' + session.access_token,
      'Content-Type': 'application/json',
      Prefer: 'resolution=merge-duplicates,return=minimal'
    },
    body: body
  }).then(function (response) {
    if (!response.ok) console.error('Cloud sync push failed', new Error('HTTP ' + response.status));
  }, function () {
    // Refused before it went out (the page stays when it was only hidden): the ordinary way.
    return pushStateToCloud();
  });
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
// mirror so nothing is pushed once the session is gone.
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
