// The page's one backend client, from the settings of config.js and the supabase-js library
// loaded before this script.
var dadadiSupabase = (function () {
  var config = window.DADADI_CONFIG || {};
  var url = config.SUPABASE_URL;
  if (!url || String(url).indexOf('YOUR-PROJECT-REF') !== -1) {
    console.warn('DADADI_CONFIG is not filled in yet — edit web/config.js with your real Supabase project URL and anon key.');
  }
  return window.supabase.createClient(url, config.SUPABASE_ANON_KEY);
})();
