// The translation tables' shape, the texts the markup names, and the lookup `t`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { WEB_DIR } from '../support/load-scripts.mjs';
import { loadFrameScripts, baseState } from './frame-harness.mjs';

const ctx = loadFrameScripts();
const translations = ctx.run('translations');
const STATIC_TEXT_BY_ID = ctx.run('STATIC_TEXT_BY_ID');

const paramsOf = (fn) => {
  const match = fn.toString().match(/^\(([^)]*)\)\s*=>/);
  assert.ok(match, `template written as an arrow function: ${fn}`);
  return match[1].split(',').map((p) => p.trim()).filter(Boolean);
};

test('both tables hold the same 244 keys in the same order and the same 26 templates', () => {
  assert.deepEqual(Object.keys(translations), ['hu', 'en']);
  const huKeys = Object.keys(translations.hu);
  assert.equal(huKeys.length, 244);
  assert.deepEqual(Object.keys(translations.en), huKeys);

  const templates = huKeys.filter((key) => typeof translations.hu[key] === 'function');
  assert.equal(templates.length, 26);
  for (const key of huKeys) {
    const hu = translations.hu[key];
    const en = translations.en[key];
    assert.equal(typeof en, typeof hu, `${key}: text in one table, template in the other`);
    if (typeof hu === 'function') {
      assert.deepEqual(paramsOf(en), paramsOf(hu), `${key}: parameters`);
      assert.ok(paramsOf(hu).length >= 1 && paramsOf(hu).length <= 4, `${key}: one to four parameters`);
    } else {
      assert.equal(typeof hu, 'string', key);
      assert.notEqual(hu.trim(), '', `${key}: Hungarian text`);
      assert.notEqual(en.trim(), '', `${key}: English text`);
    }
  }
});

test('templates insert their parameters and choose between their two texts', () => {
  const cases = [
    ['hu', 'pilotDeleteConfirm', ['Anna <b>'], 'Biztosan törlöd "Anna <b>" pilótát? Az ajánlat-tételei és az elszámolásban lefoglalt alkatrészei is törlődnek/visszakerülnek a raktárba.'],
    ['en', 'bdAccom', ['Italy', 2, '€40.00', '€80.00'], 'Accommodation (Italy): 2 days × €40.00 = €80.00'],
    ['en', 'bdAccom', ['', 2, '€40.00', '€80.00'], 'Accommodation: —'],
    ['hu', 'bdFood', ['', 2, 'x', 'y'], 'Étkezés: —'],
    ['hu', 'printOfferLabel', ['2025-03-14'], 'Árajánlat — 2025-03-14'],
    ['en', 'printOfferLabel', [''], 'Quote'],
    ['hu', 'bulkImportResult', [3, 0], '3 tétel hozzáadva/frissítve.'],
    ['en', 'bulkImportResult', [3, 2], '3 item(s) added/updated. 2 line(s) skipped (invalid price or empty name).'],
    ['en', 'trackPopup', ['Track A', 85], 'Track A — 85 km'],
    ['hu', 'confirmOk', ['ignored'], 'Rendben'],
  ];
  for (const [lang, key, args, expected] of cases) {
    ctx.state = baseState({ lang });
    assert.equal(ctx.t(key, ...args), expected, `${lang} ${key}`);
  }
});

test('t reads the language at every call; an unknown language reads Hungarian', () => {
  const cases = [['hu', 'Figyelem'], ['en', 'Notice'], ['de', 'Figyelem'], [undefined, 'Figyelem'], ['constructor', 'Figyelem']];
  for (const [lang, expected] of cases) {
    ctx.state = baseState({ lang });
    assert.equal(ctx.t('alertTitle'), expected, String(lang));
  }
  ctx.state = baseState();
  assert.equal(ctx.t('noSuchKey'), '');
  assert.equal(ctx.t('toString'), '');
});

function markupKeys() {
  const dir = path.join(WEB_DIR, 'app/markup');
  const files = [path.join(WEB_DIR, 'app.html'), ...readdirSync(dir).map((f) => path.join(dir, f))];
  const found = [];
  for (const file of files) {
    const html = readFileSync(file, 'utf8');
    for (const m of html.matchAll(/\sdata-i18n(-placeholder)?="([^"]*)"/g)) {
      found.push({ key: m[2], placeholder: Boolean(m[1]), file: path.basename(file) });
    }
    for (const m of html.matchAll(/<[^>]*\sid="([^"]+)"[^>]*>/g)) {
      if (STATIC_TEXT_BY_ID.some(({ id }) => id === m[1])) {
        assert.doesNotMatch(m[0], /data-i18n/, `${m[1]} is set by id and names no key in its markup`);
      }
    }
  }
  return found;
}

test('every key the markup names is a text of both tables', () => {
  const found = markupKeys();
  assert.ok(found.length > 0);
  for (const { key, file } of found) {
    assert.equal(typeof translations.hu[key], 'string', `${file}: ${key}`);
    assert.equal(typeof translations.en[key], 'string', `${file}: ${key}`);
  }
  for (const { key } of STATIC_TEXT_BY_ID) assert.equal(typeof translations.hu[key], 'string', key);
});

// The quote and settlement cards bring the rest of the page's fixed texts with them; until
// all of them are in, the markup names fewer keys, never more.
const distinctMarkupKeys = new Set(markupKeys().map(({ key }) => key)).size;
test('the complete page names 86 distinct keys in its markup', {
  todo: distinctMarkupKeys < 86 ? `the markup names ${distinctMarkupKeys} keys so far` : false,
}, () => {
  assert.equal(distinctMarkupKeys, 86);
});
test('the markup names at most 86 distinct keys', () => {
  assert.ok(distinctMarkupKeys <= 86, `${distinctMarkupKeys} keys`);
});
