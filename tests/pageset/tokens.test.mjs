// The build's token processing on a small fixture web/ folder: includes assembled in order
// (nested too), settings and JSON values written where they stand, binaries and the planner
// sources left alone; and every bad input stopping the build with a message that names the
// file and the token, before anything is written.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, rm, writeFile, readFile } from 'node:fs/promises';
import { readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildPageSet } from '../../tools/build-web.mjs';
import { localProfile } from '../support/pageset.mjs';

const PNG_WITH_TOKEN_BYTES = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff]), Buffer.from('{{json:nope}}')]);

const FIXTURE = {
  'page.html': [
    '<head>{{cdn-script:supabase}}{{cdn-style:leafletCss}}<link rel="stylesheet" href="{{setting:webFontCss}}"></head>',
    '<style>',
    '{{include:app/styles/a.css}}',
    '{{include:app/styles/b.css}}',
    '</style>',
    '<script>',
    '{{include:app/scripts/one.js}}',
    '{{include:app/scripts/two.js}}',
    'var RATES = {{json:ratesSourceName}}; var CDN = {{json:cdn}};',
    '</script>',
    '',
  ].join('\n'),
  'app/styles/a.css': '.a { color: red; }\n',
  'app/styles/b.css': '.b { color: blue; }\n',
  'app/scripts/one.js': 'var one = 1;\n{{include:app/scripts/nested.js}}\n',
  'app/scripts/nested.js': 'var nested = {{json:supabaseUrl}};\n',
  'app/scripts/two.js': 'var two = 2;\n',
  'assets/mark.png': PNG_WITH_TOKEN_BYTES,
  '.gitkeep': '',
};

let dir;
let webDir;
let outDir;
async function writeFixture(files) {
  for (const [rel, body] of Object.entries(files)) {
    await mkdir(path.dirname(path.join(webDir, rel)), { recursive: true });
    await writeFile(path.join(webDir, rel), body);
  }
}
const build = (profile = localProfile()) => buildPageSet({ profile, outDir, webDir });

beforeEach(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'quorvel-tokens-'));
  webDir = path.join(dir, 'web');
  outDir = path.join(dir, 'out');
  await writeFixture(FIXTURE);
});
afterEach(async () => { await rm(dir, { recursive: true, force: true }); });

test('includes are assembled in order into one document; settings and values land where their tokens stood', async () => {
  const profile = { ...localProfile(), ratesSourceName: 'Rates </script><b>x</b> \u2028' };
  assert.deepEqual(build(profile).files.sort(), ['assets/mark.png', 'page.html']);
  const html = await readFile(path.join(outDir, 'page.html'), 'utf8');
  assert.ok(html.includes('<style>\n.a { color: red; }\n.b { color: blue; }\n</style>'), html);
  assert.ok(html.includes(`<script>\nvar one = 1;\nvar nested = "${profile.supabaseUrl}";\nvar two = 2;\n`), html);
  assert.ok(html.includes(`href="${profile.webFontCss}"`));
  // A value can not end the script element it is written into, and reads back unchanged.
  const script = html.slice(html.lastIndexOf('<script>') + 8, html.lastIndexOf('</script>'));
  assert.ok(!script.includes('</script>'));
  const values = new Function(`${script}; return { RATES, CDN };`)();
  assert.deepEqual(values, { RATES: profile.ratesSourceName, CDN: profile.cdn });
  assert.ok((await readFile(path.join(outDir, 'assets/mark.png'))).equals(PNG_WITH_TOKEN_BYTES));
});

test('a rebuild leaves the output holding exactly the new set, and a foreign folder is not emptied', async () => {
  build();
  await writeFile(path.join(outDir, 'stale.js'), 'old');
  await rm(path.join(webDir, 'assets'), { recursive: true });
  build();
  assert.deepEqual(readdirSync(outDir), ['page.html']);

  const foreign = path.join(dir, 'foreign');
  await mkdir(foreign);
  await writeFile(path.join(foreign, 'notes.txt'), 'keep me');
  assert.throws(() => buildPageSet({ profile: localProfile(), outDir: foreign, webDir }), /refusing to replace/);
  assert.equal(await readFile(path.join(foreign, 'notes.txt'), 'utf8'), 'keep me');
});

const ERRORS = [
  {
    name: 'CDN address with another version',
    profile: (p) => { p.cdn.supabase = p.cdn.supabase.replace(/@[\d.]+\//, '@2.0.0/'); },
    message: /^web\/page\.html: \{\{cdn-script:supabase\}\}: CDN address cdn\.supabase ".*@2\.0\.0.*" does not name the installed version @supabase\/supabase-js@2\.120\.0$/,
  },
  {
    name: 'CDN address of another file',
    profile: (p) => { p.cdn.leafletCss = p.cdn.leafletCss.replace('leaflet.css', 'leaflet-custom.css'); },
    message: /^web\/page\.html: \{\{cdn-style:leafletCss\}\}: .*does not end with the file dist\/leaflet\.css$/,
  },
  {
    name: 'missing setting in a nested include',
    profile: (p) => { delete p.supabaseUrl; },
    message: /^web\/app\/scripts\/nested\.js \(included from web\/app\/scripts\/one\.js <- web\/page\.html\): \{\{json:supabaseUrl\}\}: the profile has no setting "supabaseUrl"$/,
  },
  {
    name: 'missing setting',
    profile: (p) => { delete p.webFontCss; },
    message: /^web\/page\.html: \{\{setting:webFontCss\}\}: the profile has no setting "webFontCss"$/,
  },
  {
    name: 'unknown token',
    files: { 'app/styles/b.css': '.b { {{colour:accent}} }' },
    message: /^web\/app\/styles\/b\.css \(included from web\/page\.html\): \{\{colour:accent\}\}: unknown token/,
  },
  {
    name: 'unknown library',
    files: { 'extra.html': '{{cdn-script:jquery}}' },
    message: /^web\/extra\.html: \{\{cdn-script:jquery\}\}: unknown library "jquery"/,
  },
  {
    name: 'style library as a script',
    files: { 'extra.html': '{{cdn-script:leafletCss}}' },
    message: /^web\/extra\.html: \{\{cdn-script:leafletCss\}\}: library "leafletCss" is a style, not a script$/,
  },
  {
    name: 'missing include',
    files: { 'app/scripts/two.js': '{{include:app/scripts/three.js}}' },
    message: /^web\/app\/scripts\/two\.js \(included from web\/page\.html\): \{\{include:app\/scripts\/three\.js\}\}: included file web\/app\/scripts\/three\.js does not exist$/,
  },
  {
    name: 'include outside web/',
    files: { 'extra.html': '{{include:../secret.txt}}' },
    message: /^web\/extra\.html: \{\{include:\.\.\/secret\.txt\}\}: an include must name a file inside web\/$/,
  },
  {
    name: 'include cycle',
    files: { 'app/scripts/nested.js': '{{include:app/scripts/one.js}}' },
    message: /include cycle: page\.html -> app\/scripts\/one\.js -> app\/scripts\/nested\.js -> app\/scripts\/one\.js$/,
  },
];

test('bad input stops the build with a message naming file and token, and leaves the earlier output as it was', async () => {
  build();
  const before = await readFile(path.join(outDir, 'page.html'));
  await writeFile(path.join(dir, 'secret.txt'), 'outside');
  for (const { name, files, profile: change, message } of ERRORS) {
    await writeFixture(FIXTURE);
    await rm(path.join(webDir, 'extra.html'), { force: true });
    if (files) await writeFixture(files);
    const profile = structuredClone(localProfile());
    change?.(profile);
    assert.throws(() => build(profile), (error) => {
      assert.equal(error.name, 'PageSetError', name);
      assert.match(error.message, message, name);
      return true;
    }, name);
    assert.deepEqual(readdirSync(outDir).sort(), ['assets', 'page.html'], name);
    assert.ok((await readFile(path.join(outDir, 'page.html'))).equals(before), name);
  }
});
