// Sign-out button of the planner header. Runs right after the header markup, before the page
// script, so everything it calls from the rest of the page is looked up at click time.
// A cloud push that is still waiting is sent (and awaited) first, so the last changes reach
// the account's row before the local copy is removed.

async function signOutAccount() {
  var button = document.getElementById('accountLogoutBtn');
  if (button) button.disabled = true;
  if (typeof finishCloudSync === 'function') {
    try {
      await finishCloudSync();
    } catch (err) {
      console.error('Cloud sync push failed', err);
    }
  }
  try {
    var answer = await dadadiSupabase.auth.signOut();
    // When the backend cannot be reached the client keeps its session; drop it on this
    // device anyway, or the sign-in page would send the user straight back here.
    if (answer && answer.error) await dadadiSupabase.auth.signOut({ scope: 'local' });
  } catch (err) {
    // No client (its library did not load) or a failed request:
    // the local clean-up and the move to the sign-in page happen all the same.
  }
  try {
    localStorage.removeItem(STORAGE_KEY);
  } catch (err) {
    // Storage blocked: there is nothing stored to remove.
  }
  window.location.replace('login.html');
}

(function bindSignOutButton() {
  var button = document.getElementById('accountLogoutBtn');
  if (button) button.addEventListener('click', signOutAccount);
})();
