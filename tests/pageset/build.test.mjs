// The built page set of the real web/ folder: exactly the page set's files, the planner page
// as one document, every CDN tag pinned to the npm copy's hash, the local copies served as
// the local profile addresses them, and the command line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFile } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { buildPageSet } from '../../tools/build-web.mjs';
import { LOCAL_VENDOR_BASE, buildTestPageSet, localProfile } from '../support/pageset.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const TEXT = new Set(['.html', '.js', '.css']);

// Written out again here rather than imported, so a wrong table in the build shows.
const LIBS = {
  supabase: ['@supabase/supabase-js', 'dist/umd/supabase.js'],
  leafletJs: ['leaflet', 'dist/leaflet.js'],
  leafletCss: ['leaflet', 'dist/leaflet.css'],
  html2pdf: ['html2pdf.js', 'dist/html2pdf.bundle.min.js'],
};

function walk(dir, prefix = '') {
  return readdirSync(path.join(dir, prefix), { withFileTypes: true }).flatMap((e) => {
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    return e.isDirectory() ? walk(dir, rel) : [rel];
  }).sort();
}
const npmFile = (pkg, file) => path.join(ROOT, 'node_modules', pkg, file);
const npmVersion = (pkg) => JSON.parse(readFileSync(npmFile(pkg, 'package.json'), 'utf8')).version;
const sha384 = (bytes) => 'sha384-' + createHash('sha384').update(bytes).digest('base64');

// Every <script src> and <link href> of a page, with its attributes.
function externalRefs(html) {
  return [...html.matchAll(/<(script|link)\b([^>]*)>/g)].map(([, tag, attrs]) => {
    const attr = (name) => (attrs.match(new RegExp(`\\b${name}="([^"]*)"`)) || [])[1];
    return { tag, rel: attr('rel'), url: attr(tag === 'script' ? 'src' : 'href'), integrity: attr('integrity'), crossorigin: attr('crossorigin') };
  }).filter((ref) => ref.url !== undefined);
}

let build;
before(async () => { build = await buildTestPageSet(); });
after(async () => { await build?.cleanup(); });

test('the built set holds exactly the files of web/ outside web/app/, tokens resolved, binaries unchanged', () => {
  const expected = walk(path.join(ROOT, 'web')).filter((rel) => !rel.startsWith('app/') && !rel.split('/').some((p) => p.startsWith('.')));
  const built = walk(build.webDir);
  assert.deepEqual(built, expected);
  for (const must of ['app.html', 'config.js', 'shared/supabaseClient.js']) assert.ok(built.includes(must), must);
  for (const rel of built) {
    const out = readFileSync(path.join(build.webDir, rel));
    if (TEXT.has(path.extname(rel))) {
      assert.doesNotMatch(out.toString('utf8'), /\{\{[\w-]+:[^{}]*\}\}/, `token left in ${rel}`);
    } else {
      assert.ok(out.equals(readFileSync(path.join(ROOT, 'web', rel))), `${rel} changed`);
    }
  }
});

test('the planner page is one document loading only the pinned libraries, the settings, the shared scripts and the font sheet', () => {
  const html = readFileSync(path.join(build.webDir, 'app.html'), 'utf8');
  for (const tag of ['html', 'head', 'body']) assert.equal(html.match(new RegExp(`<${tag}[\\s>]`, 'g'))?.length, 1, tag);
  assert.equal(html.split('</html>').length - 1, 1, '</html>');
  const cdn = build.profile.cdn;
  const refs = externalRefs(html);
  for (const ref of refs) {
    if (ref.tag === 'link' && (ref.rel === 'icon' || ref.rel === 'apple-touch-icon')) continue;
    const allowed = Object.values(cdn).includes(ref.url) ||
      (ref.tag === 'script' && (ref.url === 'config.js?v=2' || /^shared\/[\w-]+\.js\?v=2$/.test(ref.url))) ||
      (ref.tag === 'link' && ref.rel === 'stylesheet' && ref.url === build.profile.webFontCss);
    assert.ok(allowed, `unexpected ${ref.tag} ${ref.url}`);
  }
  for (const name of Object.keys(LIBS)) assert.ok(refs.some((r) => r.url === cdn[name]), `${name} not loaded`);
  // The backend scripts come in the order the client creation needs.
  const order = ['config.js?v=2', cdn.supabase, 'shared/supabaseClient.js?v=2'].map((u) => refs.findIndex((r) => r.url === u));
  assert.deepEqual([...order].sort((a, b) => a - b), order);
  assert.ok(order[0] >= 0);
});

test('every CDN tag carries the sha384 of the npm copy, and the local copies are served where the profile points', async () => {
  const prod = JSON.parse(readFileSync(path.join(ROOT, 'profiles/production.example.json'), 'utf8'));
  const prodDir = await mkdtemp(path.join(tmpdir(), 'quorvel-prod-'));
  try {
    buildPageSet({ profile: prod, outDir: prodDir });
    for (const [dir, profile] of [[build.webDir, build.profile], [prodDir, prod]]) {
      const pages = walk(dir).filter((rel) => rel.endsWith('.html'));
      let tags = 0;
      for (const rel of pages) {
        for (const ref of externalRefs(readFileSync(path.join(dir, rel), 'utf8'))) {
          const name = Object.keys(LIBS).find((n) => profile.cdn[n] === ref.url);
          if (!name) { assert.equal(ref.integrity, undefined, ref.url); continue; }
          const [pkg, file] = LIBS[name];
          assert.equal(ref.integrity, sha384(readFileSync(npmFile(pkg, file))), `${rel}: ${name}`);
          assert.equal(ref.crossorigin, 'anonymous');
          assert.ok(ref.url.endsWith(`${pkg}@${npmVersion(pkg)}/${file}`), ref.url);
          tags += 1;
        }
      }
      assert.ok(tags >= 4, `only ${tags} CDN tags`);
    }
    for (const url of Object.values(prod.cdn)) assert.match(url, /^https:\/\/cdn\.jsdelivr\.net\/npm\//);
  } finally {
    await rm(prodDir, { recursive: true, force: true });
  }
  for (const [name, [pkg, file]] of Object.entries(LIBS)) {
    const address = localProfile().cdn[name];
    assert.ok(address.startsWith(LOCAL_VENDOR_BASE + '/'), address);
    const local = path.join(build.vendorDir, address.slice(LOCAL_VENDOR_BASE.length + 1));
    assert.ok(readFileSync(local).equals(readFileSync(npmFile(pkg, file))), `${name}: local copy differs`);
  }
  const leafletCss = path.dirname(path.join(build.vendorDir, localProfile().cdn.leafletCss.slice(LOCAL_VENDOR_BASE.length + 1)));
  for (const image of ['marker-icon.png', 'marker-icon-2x.png', 'marker-shadow.png', 'layers.png']) {
    assert.ok(existsSync(path.join(leafletCss, 'images', image)), image);
  }
});

test('the font sheet names the three families in the weights the pages use, and every font file it refers to exists', () => {
  const sheetPath = path.join(build.vendorDir, localProfile().webFontCss.slice(LOCAL_VENDOR_BASE.length + 1));
  const sheet = readFileSync(sheetPath, 'utf8');
  const rules = [...sheet.matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => m[1]);
  const faces = new Set(rules.map((r) => `${r.match(/font-family:\s*'([^']+)'/)[1]} ${r.match(/font-weight:\s*(\d+)/)[1]}`));
  const expected = [['Oswald', [500, 600, 700]], ['IBM Plex Sans', [400, 500, 600]], ['IBM Plex Mono', [400, 500, 600]]]
    .flatMap(([family, weights]) => weights.map((w) => `${family} ${w}`));
  assert.deepEqual([...faces].sort(), expected.sort());
  for (const rule of rules) {
    assert.match(rule, /font-display:\s*swap;/);
    assert.match(rule, /unicode-range:/);
    for (const [, url] of rule.matchAll(/url\(([^)]+)\)/g)) {
      assert.ok(existsSync(path.resolve(path.dirname(sheetPath), url)), url);
    }
  }
});

test('config.js hands the profile settings to the pages as DADADI_CONFIG', () => {
  const window = {};
  vm.runInNewContext(readFileSync(path.join(build.webDir, 'config.js'), 'utf8'), { window });
  const p = build.profile;
  assert.deepEqual({ ...window.DADADI_CONFIG }, {
    SUPABASE_URL: p.supabaseUrl,
    SUPABASE_ANON_KEY: p.supabaseAnonKey,
    GEOCODING_URL: p.geocodingUrl,
    ROUTING_URL: p.routingUrl,
    TILE_URL: p.tileUrl,
    RATES_URL: p.ratesUrl,
    RATES_SOURCE_NAME: p.ratesSourceName,
  });
});

test('the command line builds a profile by name and reports a bad one on standard error', async () => {
  const run = promisify(execFile);
  const dir = await mkdtemp(path.join(tmpdir(), 'quorvel-cli-'));
  try {
    const args = ['tools/build-web.mjs', '--out', path.join(dir, 'web'), '--vendor-out', path.join(dir, 'vendor')];
    await run(process.execPath, [...args, '--profile', 'local'], { cwd: ROOT });
    assert.deepEqual(walk(path.join(dir, 'web')), walk(build.webDir));

    const bad = { ...localProfile(), cdn: { ...localProfile().cdn, leafletJs: `${LOCAL_VENDOR_BASE}/npm/leaflet@1.9.3/dist/leaflet.js` } };
    await writeFile(path.join(dir, 'bad.json'), JSON.stringify(bad));
    const failure = await run(process.execPath, [...args, '--profile-file', path.join(dir, 'bad.json')], { cwd: ROOT })
      .then(() => null, (error) => error);
    assert.ok(failure, 'the bad profile built');
    assert.equal(failure.code, 1);
    assert.match(failure.stderr, /^build-web: web\/\S+\.html: \{\{cdn-script:leafletJs\}\}: .*leaflet@1\.9\.4/m);

    const missing = await run(process.execPath, [...args, '--profile', 'nosuch'], { cwd: ROOT }).then(() => null, (e) => e);
    assert.match(missing?.stderr ?? '', /build-web: profile file .*nosuch\.json does not exist/);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
