// Session gate of the planner page. Loaded in the head right after the backend client:
// covers the page with a loading overlay, asks the client for the session, and either lifts
// the overlay or replaces the page with the sign-in page. The cloud mirror waits for
// `dadadiGateReady`, which resolves to the session, or to null when the user was sent away.

var dadadiSession;

function ensureOverlay() {
  if (document.getElementById('dadadiGateOverlay') || !document.body) return;
  var overlay = document.createElement('div');
  overlay.id = 'dadadiGateOverlay';
  overlay.style.cssText = [
    'position:fixed', 'top:0', 'right:0', 'bottom:0', 'left:0', 'z-index:9999',
    'display:flex', 'align-items:center', 'justify-content:center',
    'background:#EEF1F0', 'color:#667066', 'font-family:sans-serif', 'font-size:15px'
  ].join(';');
  overlay.textContent = 'Betöltés… / Loading…';
  document.body.appendChild(overlay);
}

function removeOverlay() {
  var overlay = document.getElementById('dadadiGateOverlay');
  if (overlay) overlay.remove();
}

function goToSignIn() {
  window.location.replace('login.html');
}

async function runGate() {
  var answer = await dadadiSupabase.auth.getSession();
  if (answer.error) throw answer.error;
  var session = answer.data && answer.data.session;
  if (!session) {
    goToSignIn();
    return null;
  }
  dadadiSession = session;
  removeOverlay();
  return session;
}

if (document.body) {
  ensureOverlay();
} else {
  document.addEventListener('DOMContentLoaded', function () {
    // The check may already have passed while the rest of the page was still loading.
    if (!dadadiSession) ensureOverlay();
  });
}

var dadadiGateReady = runGate().catch(function (err) {
  console.error('Gate check failed', err);
  goToSignIn();
  return null;
});
