#!/usr/bin/env node
// Size of the body the cloud mirror sends per push (the team_data row as JSON), for the state a
// new team starts with and for a large team. Run: node bench/cloud-push-size.mjs
import { buildDefaultState, buildLargeState } from './large-team-state.mjs';

// The mirror sends its push on leaving the page as a keep-alive request up to this size
// (browsers refuse keep-alive bodies above 64 KiB); larger records go the ordinary way.
const KEEPALIVE_BUDGET = 60000;

function pushBody(state) {
  return JSON.stringify({
    user_id: '7d3c0f0e-0000-4000-8000-000000000001',
    data: state,
    updated_at: new Date().toISOString(),
  });
}

const defaultState = buildDefaultState();
const largeState = buildLargeState();

const rows = [
  ['default state (seed catalog merged)', defaultState],
  ['large state (100 pilots, 50 countries, 60 tracks, 400 lines, 2000 items)', largeState],
];
console.log('Pushed body of one cloud push (team_data upsert):');
for (const [name, state] of rows) {
  const bytes = Buffer.byteLength(pushBody(state), 'utf8');
  const fits = bytes <= KEEPALIVE_BUDGET ? 'within' : 'over';
  console.log(
    `  ${name}: ${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB), catalog ${state.settlement.catalog.length} items; ` +
      `${fits} the leaving push's keep-alive budget (${KEEPALIVE_BUDGET} bytes)`,
  );
}
