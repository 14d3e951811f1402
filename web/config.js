// Settings of this deployment, written in by the page-set build from the chosen profile
// (profiles/<name>.json): the backend project and its publishable key, and the outside
// services the planner calls.
window.DADADI_CONFIG = {
  SUPABASE_URL: {{json:supabaseUrl}},
  SUPABASE_ANON_KEY: {{json:supabaseAnonKey}},
  GEOCODING_URL: {{json:geocodingUrl}},
  ROUTING_URL: {{json:routingUrl}},
  TILE_URL: {{json:tileUrl}},
  RATES_URL: {{json:ratesUrl}},
  RATES_SOURCE_NAME: {{json:ratesSourceName}}
};
