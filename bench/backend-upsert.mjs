// Round trip of the cloud mirror's push: 200 sequential upserts of a 300 KB state record
// through supabase-js against the local backend, beside 200 plain selects of the same row, and
// the backend's resident memory afterwards.
//
//   bash scripts/services.sh test -- node bench/backend-upsert.mjs
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { backendEnv, newClient, uniqueEmail } from '../tests/support/backend.mjs';

const ROUNDS = 200;
const WARM_UP = 10;
const TARGET_BYTES = 300 * 1024;

// A state record shaped like the planner's, grown with catalog items to the target size.
function stateRecord(round) {
  const state = {
    lang: 'hu', displayCurrency: 'EUR', rates: { HUF: 395.2, GBP: 0.853, date: '2024-05-01' },
    team: { name: 'Bench Racing', hq: 'Budapest' },
    pilots: Array.from({ length: 12 }, (_, i) => ({ id: i + 1, name: `Pilóta ${i + 1}` })),
    quote: { lines: Array.from({ length: 30 }, (_, i) => ({ id: i + 1, pilotId: (i % 12) + 1, trackId: 1, mechanicRate: 180 + i })) },
    settlement: { catalog: [] },
    round,
  };
  let id = 1;
  while (JSON.stringify(state).length < TARGET_BYTES) {
    state.settlement.catalog.push({ id: id, name: `Alkatrész ${id} – fék, tengely`, category: 'brake', price: 12.5 + id, stock: id % 7 });
    id += 1;
  }
  return state;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const summary = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: percentile(sorted, 50), p99: percentile(sorted, 99) };
};

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))[1]) / 1024;
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

const env = backendEnv();
const client = newClient();
const { data, error } = await client.auth.signUp({ email: uniqueEmail('bench'), password: 'bench-password-1' });
if (error) throw error;
const userId = data.user.id;
const record = stateRecord(0);
console.log(`state record: ${(JSON.stringify(record).length / 1024).toFixed(0)} KB, ${ROUNDS} rounds after ${WARM_UP} warm-up rounds`);

const push = async (round) => {
  record.round = round;
  const { error: pushError } = await client.from('team_data').upsert({ user_id: userId, data: record, updated_at: new Date().toISOString() }, { onConflict: 'user_id' });
  if (pushError) throw new Error(pushError.message);
};
const read = async () => {
  const { data: row, error: readError } = await client.from('team_data').select('data,updated_at').eq('user_id', userId).limit(1).maybeSingle();
  if (readError || !row) throw new Error(readError?.message ?? 'row missing');
};

const before = memoryOf(env.pid);
for (let i = 0; i < WARM_UP; i++) {
  await push(i);
  await read();
}
const upserts = [];
const selects = [];
for (let i = 0; i < ROUNDS; i++) {
  let start = performance.now();
  await push(i);
  upserts.push(performance.now() - start);
  start = performance.now();
  await read();
  selects.push(performance.now() - start);
}
const after = memoryOf(env.pid);

const up = summary(upserts);
const sel = summary(selects);
console.log(`upsert 300 KB  median ${up.median.toFixed(2)} ms   p99 ${up.p99.toFixed(2)} ms`);
console.log(`select row     median ${sel.median.toFixed(2)} ms   p99 ${sel.p99.toFixed(2)} ms`);
console.log(`upsert / select (median) ${(up.median / sel.median).toFixed(2)}`);
console.log(`backend resident memory: ${before.rss.toFixed(1)} MiB before, ${after.rss.toFixed(1)} MiB after (peak ${after.peak.toFixed(1)} MiB)`);
