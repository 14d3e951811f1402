// The seed catalog: the batches' figures, and the merge into a record's parts catalog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStateScripts, plain } from './state-harness.mjs';

const ctx = loadStateScripts();
const BATCHES = ['DAZEZEVO_IMPORT_V1', 'DAZEZEVO_IMPORT_V2', 'DAZEZEVO_IMPORT_V3', 'DAZEZEVO_IMPORT_V4'];
const rows = (batch) => ctx[batch].map(([name, price]) => ({ name, price }));
const allRows = BATCHES.flatMap(rows);

function countCategories(names) {
  const counts = {};
  for (const name of names) {
    const key = ctx.categorizePart(name);
    counts[key] = (counts[key] || 0) + 1;
  }
  return counts;
}

function freshSeededState() {
  const s = ctx.defaultState();
  ctx.importDazezevoPartsIfNeeded(s);
  return s;
}

test('each batch has its rows and its categories', () => {
  const expected = {
    DAZEZEVO_IMPORT_V1: { rows: 108, categories: { axle: 35, brake: 2, engine: 22, body: 20, misc: 29 } },
    DAZEZEVO_IMPORT_V2: { rows: 31, categories: { brake: 19, misc: 12 } },
    DAZEZEVO_IMPORT_V3: { rows: 16, categories: { brake: 13, misc: 3 } },
    DAZEZEVO_IMPORT_V4: { rows: 153, categories: { brake: 91, axle: 8, misc: 54 } },
  };
  for (const batch of BATCHES) {
    const names = rows(batch).map((r) => r.name);
    assert.equal(names.length, expected[batch].rows, batch);
    assert.equal(new Set(names.map((n) => n.toLowerCase())).size, names.length, `${batch} names unique`);
    assert.deepEqual(countCategories(names), expected[batch].categories, batch);
  }
  assert.equal(allRows.length, 308);
  assert.equal(new Set(allRows.map((r) => r.name.toLowerCase())).size, 293);
});

test('prices: two decimals, inside the batch range, repeated names at the same price', () => {
  const ranges = {
    DAZEZEVO_IMPORT_V1: [0.04, 232],
    DAZEZEVO_IMPORT_V2: [0.05, 235],
    DAZEZEVO_IMPORT_V3: [0.08, 240],
    DAZEZEVO_IMPORT_V4: [0.02, 520],
  };
  for (const batch of BATCHES) {
    const prices = rows(batch).map((r) => r.price);
    assert.equal(Math.min(...prices), ranges[batch][0], `${batch} cheapest`);
    assert.equal(Math.max(...prices), ranges[batch][1], `${batch} dearest`);
    for (const p of prices) assert.equal(Math.round(p * 100) / 100, p, `${batch} price ${p}`);
  }
  const firstPrice = new Map();
  let repeats = 0;
  for (const { name, price } of allRows) {
    const key = name.toLowerCase();
    if (firstPrice.has(key)) {
      repeats++;
      assert.equal(price, firstPrice.get(key), name);
    } else firstPrice.set(key, price);
  }
  assert.equal(repeats, 15);
});

test('the rows whose names and prices are given', () => {
  const cases = [
    ['DAZEZEVO_IMPORT_V1', 1, 'Axle D30 x 951 mm, Mini', 133],
    ...[2, 3, 4, 5, 6, 7].map((n) => ['DAZEZEVO_IMPORT_V1', n, null, 156]),
    ['DAZEZEVO_IMPORT_V1', 8, 'Axles key 8 x 7 x 60 mm', 1.5],
    ['DAZEZEVO_IMPORT_V1', 22, 'Axle bearing support, D40-50 mm, 3 position, Center, OK/OKJ', 98],
    ['DAZEZEVO_IMPORT_V1', 54, 'Exhaust holder, D100 mm', 14],
    ['DAZEZEVO_IMPORT_V1', 91, 'Nassau panel, M11', 232],
    ['DAZEZEVO_IMPORT_V1', 108, 'Washer, 6 x 18 x 1 mm', 0.04],
    ['DAZEZEVO_IMPORT_V2', 1, 'Brake pad, 1 pcs, BS7 / SA3', 26.5],
    ['DAZEZEVO_IMPORT_V2', 7, 'Brake pads, 4 pcs box, BWZ / BSS / BSM4', 92.5],
    ['DAZEZEVO_IMPORT_V2', 13, 'O-Ring, 2012', 0.05],
    ['DAZEZEVO_IMPORT_V2', 22, 'Brake caliper, Complete, Micro', 235],
    ['DAZEZEVO_IMPORT_V2', 31, 'Bolt allen, M8 x 35 mm', 0.22],
    ['DAZEZEVO_IMPORT_V3', 1, 'Brake pumps dusty rubber cap, Red', 3.7],
    ['DAZEZEVO_IMPORT_V3', 2, 'Brake pipes straight connector, M10 x 1 - 1/8"', null],
    ['DAZEZEVO_IMPORT_V3', 6, 'Discharge plugs O-Ring', 0.08],
    ['DAZEZEVO_IMPORT_V3', 12, 'Brake pump, Complete, BSD / BSS / SA2 / SA3', 240],
    ['DAZEZEVO_IMPORT_V4', 1, 'Brake pump, Complete, BWD / BWZ', 330],
    ['DAZEZEVO_IMPORT_V4', 3, 'Brake pipes straight connector, M10 x 1 - 1/8"', null],
    ['DAZEZEVO_IMPORT_V4', 36, 'Brake caliper, Front, BWZ, Left', 520],
    ['DAZEZEVO_IMPORT_V4', 37, 'Brake caliper, Front, BWZ, Right', 520],
    ['DAZEZEVO_IMPORT_V4', 80, 'Washer, 5 x 11 x 1 mm', 0.02],
    ...[96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 120, 121, 122].map((n) => ['DAZEZEVO_IMPORT_V4', n, null, 9.5]),
    ['DAZEZEVO_IMPORT_V4', 134, 'Brake pipes "T type" connector', null],
    ['DAZEZEVO_IMPORT_V4', 153, 'Brake pipes kit, Rear, BWZ, KZ / DD2', 112],
  ];
  for (const [batch, n, name, price] of cases) {
    const row = rows(batch)[n - 1];
    if (name !== null) assert.equal(row.name, name, `${batch} row ${n}`);
    if (price !== null) assert.equal(row.price, price, `${batch} row ${n}`);
  }
});

test('a fresh state merges into 293 items with ids in row order', () => {
  const s = freshSeededState();
  const catalog = s.settlement.catalog;
  assert.equal(catalog.length, 293);
  assert.equal(s.settlement.nextPartId, 294);
  assert.deepEqual(plain(catalog.map((item) => item.id)), Array.from({ length: 293 }, (_, i) => i + 1));
  assert.ok(catalog.every((item) => item.stock === 0 && item.sellPrice === item.buyPrice));
  assert.equal(catalog[0].name, 'Axle D30 x 951 mm, Mini');
  assert.equal(catalog[108].name, 'Brake pad, 1 pcs, BS7 / SA3'); // id 109
  assert.equal(catalog[139].name, 'Brake pumps dusty rubber cap, Red'); // id 140
  assert.equal(catalog[155].name, 'Brake pump, Complete, BWD / BWZ'); // id 156
  assert.deepEqual(countCategories(catalog.map((item) => item.name)), { brake: 112, misc: 96, axle: 43, engine: 22, body: 20 });
  for (const flag of ['dazezevoImportV1Done', 'dazezevoImportV2Done', 'dazezevoImportV3Done', 'dazezevoImportV4Done']) {
    assert.equal(s[flag], true, flag);
    assert.equal(flag in s.settlement, false, `${flag} not inside settlement`);
  }
});

test('merging again changes nothing, also after clearing the stock', () => {
  const s = freshSeededState();
  const before = JSON.stringify(s);
  ctx.importDazezevoPartsIfNeeded(s);
  assert.equal(JSON.stringify(s), before);

  s.settlement.catalog = [];
  s.settlement.nextPartId = 1;
  ctx.importDazezevoPartsIfNeeded(s);
  assert.equal(s.settlement.catalog.length, 0);
  assert.equal(s.settlement.nextPartId, 1);
});

test('an existing item of the same name keeps its sell price, stock and name', () => {
  const s = ctx.defaultState();
  s.settlement.catalog.push({ id: 1, name: 'brake pad, 1 pcs, bs7 / sa3', buyPrice: 20, sellPrice: 30, stock: 4 });
  s.settlement.nextPartId = 2;
  ctx.importDazezevoPartsIfNeeded(s);
  const matches = s.settlement.catalog.filter((item) => item.name.toLowerCase() === 'brake pad, 1 pcs, bs7 / sa3');
  assert.deepEqual(plain(matches), [{ id: 1, name: 'brake pad, 1 pcs, bs7 / sa3', buyPrice: 26.5, sellPrice: 30, stock: 4 }]);
  assert.equal(s.settlement.catalog.length, 293);
  assert.equal(s.settlement.nextPartId, 294);
});

test('a missing flag merges only its batch again', () => {
  const s = freshSeededState();
  const catalog = s.settlement.catalog;
  const repeated = catalog.find((item) => item.name === 'Brake pump tanks cap'); // V3, repeated by V4
  repeated.buyPrice = 1;
  repeated.sellPrice = 7;
  const v4only = catalog.findIndex((item) => item.name === 'Double silicon clamp');
  catalog.splice(v4only, 1);
  const v1Item = catalog.find((item) => item.name === 'Nassau panel, M11');
  v1Item.buyPrice = 200;
  delete s.dazezevoImportV4Done;

  ctx.importDazezevoPartsIfNeeded(s);
  assert.equal(repeated.buyPrice, ctx.DAZEZEVO_IMPORT_V3[8][1], 'V4 repeats the V3 price');
  assert.equal(repeated.sellPrice, 7);
  assert.equal(v1Item.buyPrice, 200, 'V1 is not merged again');
  const restored = catalog[catalog.length - 1];
  assert.equal(restored.name, 'Double silicon clamp');
  assert.equal(restored.id, 294);
  assert.equal(restored.stock, 0);
  assert.equal(catalog.length, 293);
  assert.equal(s.dazezevoImportV4Done, true);
});

test('a record without settlement is untouched', () => {
  for (const s of [{ lang: 'hu' }, { settlement: null }, { settlement: [] }]) {
    const before = JSON.stringify(s);
    ctx.importDazezevoPartsIfNeeded(s);
    assert.equal(JSON.stringify(s), before);
  }
});

test('part categories by name', () => {
  const cases = [
    ['Seat pad', 'brake'],
    ['Seat pads', 'misc'],
    ['Discharge plug M6', 'brake'],
    ['Motor mount', 'engine'],
    ['Rear Bar, D30 x 470 mm', 'body'],
    ['Washer, 8 x 17 x 3 mm', 'misc'],
    ['Calipers connection for eccentric axle support 5 mm, D180 mm', 'brake'],
    ['Axles key 8 x 7 x 60 mm', 'axle'],
    ['Wheel spacer, HST / BSS, 5 mm', 'axle'],
    ['Silencers cradles support L. 150 MM (Type A)', 'engine'],
    ['Mounting brackets kit, CIK, Front fairing', 'body'],
    ['Fékbetét pad', 'brake'],
    ['pádpad', 'misc'],
    ['', 'misc'],
    [null, 'misc'],
    [undefined, 'misc'],
  ];
  for (const [name, key] of cases) assert.equal(ctx.categorizePart(name), key, String(name));
  assert.deepEqual(plain(ctx.CATEGORY_LIST.map((c) => c.key)), ['all', 'axle', 'brake', 'engine', 'body', 'misc']);
});
