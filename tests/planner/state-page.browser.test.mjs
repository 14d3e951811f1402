// The planner's state in the built page: first start, blocked storage, and the data file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startPlanner, openPlanner, readState, readStored, answerDialog, STORAGE_KEY } from './planner-page.mjs';

const IMPORT_CONFIRM = 'A jelenlegi adatok felülíródnak a fájlból betöltött adatokkal. Folytatod?';
const IMPORT_ERROR = 'Nem sikerült beolvasni a fájlt. Ellenőrizd, hogy érvényes, korábban exportált JSON fájlt választottál-e.';
const IMPORT_SUCCESS = 'Adatok sikeresen betöltve.';

let planner;
before(async () => {
  planner = await startPlanner();
});
after(async () => {
  await planner?.close();
});

async function importFile(page, text, name = 'data.json') {
  await page.setInputFiles('#importJsonInput', { name, mimeType: 'application/json', buffer: Buffer.from(text) });
  const question = await answerDialog(page, true);
  assert.equal(question, IMPORT_CONFIRM);
  return answerDialog(page, true);
}

test('first start with empty storage writes the current key at once', async () => {
  const page = await openPlanner(planner);
  const stored = JSON.parse(await readStored(page));
  assert.equal(stored.lang, 'hu');
  assert.equal(stored.settlement.catalog.length, 293);
  assert.equal(stored.settlement.nextPartId, 294);
  assert.equal(stored.quote.date, new Date().toISOString().slice(0, 10));
  assert.equal(await page.isVisible('#storageWarning'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('__dadadi_combined_test__')), null);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('with storage blocked the warning shows and the page works from memory', async () => {
  const page = await openPlanner(planner, {
    init: () => {
      Storage.prototype.setItem = function () {
        throw new DOMException('blocked', 'SecurityError');
      };
    },
  });
  assert.equal(await page.isVisible('#storageWarning'), true);
  assert.equal(await page.evaluate(() => storageAvailable), false);
  assert.equal(await readStored(page), null);
  assert.equal((await readState(page)).settlement.catalog.length, 293);

  await page.click('#langEnBtn');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.evaluate(() => state.lang), 'en');
  await page.click('.mode-btn[data-mode="settlement"]');
  assert.equal(await page.$eval('#tabSettlement', (panel) => panel.classList.contains('active')), true);
  assert.equal(await page.isVisible('#storageWarning'), true);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('export then import gives the same record and resets the view', async () => {
  const page = await openPlanner(planner);
  await page.evaluate(() => {
    state.team.name = 'Red Kart "Győr" <team>';
    state.pilots.push({ id: 1, name: 'Anna' });
    state.nextPilotId = 2;
    state.settlement.catalog[0].stock = 7;
    saveState();
  });
  const exported = await readState(page);

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportJsonBtn')]);
  assert.equal(download.suggestedFilename(), `dadadi_csapat_adatok_${new Date().toISOString().slice(0, 10)}.json`);
  const text = await readFile(await download.path(), 'utf8');
  assert.equal(text, JSON.stringify(exported, null, 2));

  await page.evaluate(() => {
    state.team.name = 'changed';
    state.pilots = [];
    saveState();
    isAdmin = true;
    searchTerm = 'axle';
    partsShowAll = true;
    activeCategoryFilter = 'brake';
  });
  assert.equal(await importFile(page, text), IMPORT_SUCCESS);
  assert.deepEqual(await readState(page), exported);
  assert.deepEqual(JSON.parse(await readStored(page)), exported);
  assert.deepEqual(await page.evaluate(() => [isAdmin, searchTerm, partsShowAll, activeCategoryFilter]), [false, '', false, 'all']);
  assert.equal(await page.inputValue('#importJsonInput'), '');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('an imported clear-text password is never stored; its hash follows', async () => {
  const page = await openPlanner(planner);
  const record = await readState(page);
  record.settlement.admin = { username: 'boss', password: 'pit-lane-42' };
  assert.equal(await importFile(page, JSON.stringify(record)), IMPORT_SUCCESS);
  assert.equal((await readStored(page)).includes('pit-lane-42'), false);
  await page.waitForFunction(() => state.settlement.admin.passwordHash !== null);
  const admin = JSON.parse(await readStored(page)).settlement.admin;
  assert.match(admin.passwordHash, /^pbkdf2-sha256\$600000\$/);
  assert.equal(await page.evaluate(() => checkAdminPassword(state.settlement.admin, 'pit-lane-42')), true);
  await page.close();
});

test('a file that is not a planner record is refused and nothing changes', async () => {
  const page = await openPlanner(planner);
  await page.evaluate(() => {
    state.team.name = 'Keep me';
    saveState();
    isAdmin = true;
  });
  const cases = [
    ['a list', '[1, 2, 3]'],
    ['a number', '42'],
    ['a text', '"dadadi"'],
    ['not JSON', '{"team": '],
    ['main parts missing', JSON.stringify({ team: {}, quote: { lines: [] }, pilots: [] })],
    ['a list entry that is not a record', JSON.stringify({ team: {}, quote: { lines: [] }, pilots: [7], countries: [], tracks: [], settlement: {} })],
  ];
  for (const [label, text] of cases) {
    const before = {
      state: await readState(page),
      stored: await readStored(page),
      screen: await page.innerHTML('.wrap'),
      admin: await page.evaluate(() => isAdmin),
    };
    assert.equal(await importFile(page, text), IMPORT_ERROR, label);
    assert.deepEqual(await readState(page), before.state, label);
    assert.equal(await readStored(page), before.stored, label);
    assert.equal(await page.innerHTML('.wrap'), before.screen, label);
    assert.equal(await page.evaluate(() => isAdmin), before.admin, label);
    assert.equal(await page.inputValue('#importJsonInput'), '', label);
  }
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('cancelling the import, or a record the page cannot draw, changes nothing', async () => {
  const page = await openPlanner(planner);
  const record = await readState(page);
  const stored = await readStored(page);
  const changed = { ...record, team: { ...record.team, name: 'Other team' } };

  await page.setInputFiles('#importJsonInput', { name: 'x.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(changed)) });
  assert.equal(await answerDialog(page, false), IMPORT_CONFIRM);
  assert.equal(await page.inputValue('#importJsonInput'), '');
  assert.deepEqual(await readState(page), record);

  await page.evaluate(() => {
    const draw = renderAll;
    let first = true;
    renderAll = function () {
      if (first && state.team.name === 'Other team') {
        first = false;
        throw new Error('cannot draw');
      }
      return draw();
    };
  });
  assert.equal(await importFile(page, JSON.stringify(changed)), IMPORT_ERROR);
  assert.deepEqual(await readState(page), record);
  assert.equal(await readStored(page), stored);
  await page.close();
});
