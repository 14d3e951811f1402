// The planner page's frame in Chromium: the dialog, the language and currency switches with a
// stand-in rate service, the mode after a reload, and what paper shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFramePage, openFramePage, STORAGE_KEY, todayUtc } from './frame-page.mjs';

const NBSP = '\u00A0';
let frame;
before(async () => { frame = await startFramePage(); });
after(async () => { await frame?.close(); });

// Opens the page's dialog without awaiting it; `answered` waits for its answer.
async function ask(page, kind, message) {
  await page.evaluate(([k, m]) => {
    window.dialogAnswers = window.dialogAnswers || [];
    (k === 'confirm' ? appConfirm(m) : appAlert(m)).then((v) => window.dialogAnswers.push(v));
  }, [kind, message]);
  await page.waitForSelector('#confirmModal.open');
}
async function answered(page) {
  await page.waitForFunction(() => (window.dialogAnswers || []).length > 0);
  return page.evaluate(() => window.dialogAnswers.shift());
}
const isOpen = (page) => page.evaluate(() => document.getElementById('confirmModal').classList.contains('open'));

// Event listeners of the dialog's elements and of the window, counted by type.
async function dialogListeners(page) {
  const cdp = await page.context().newCDPSession(page);
  const count = async (expression) => {
    const { result } = await cdp.send('Runtime.evaluate', { expression });
    const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
    return listeners.map((l) => l.type).sort().join(',');
  };
  const counts = {};
  for (const expr of ['window', "document.getElementById('confirmModal')",
    "document.getElementById('confirmModalOkBtn')", "document.getElementById('confirmModalCancelBtn')"]) {
    counts[expr] = await count(expr);
  }
  await cdp.detach();
  return counts;
}

test('the dialog answers Enter, Escape, its buttons and a press on the backdrop; the box ignores presses', async () => {
  const page = await openFramePage(frame);
  const before = await dialogListeners(page);

  const keyCases = [['confirm', 'Enter', true], ['confirm', 'Escape', false], ['alert', 'Enter', true], ['alert', 'Escape', false]];
  for (const [kind, key, expected] of keyCases) {
    await ask(page, kind, `${kind} ${key}`);
    await page.keyboard.press(key);
    assert.equal(await answered(page), expected, `${kind} ${key}`);
    assert.equal(await isOpen(page), false);
  }

  // Enter counts anywhere in the page, also with the focus in a field outside the dialog.
  await ask(page, 'confirm', 'focus elsewhere');
  await page.evaluate(() => { const input = document.createElement('input'); input.id = 'elsewhere'; document.body.append(input); input.focus(); });
  await page.keyboard.press('Enter');
  assert.equal(await answered(page), true);

  for (const [button, expected] of [['#confirmModalOkBtn', true], ['#confirmModalCancelBtn', false]]) {
    await ask(page, 'confirm', button);
    await page.click(button);
    assert.equal(await answered(page), expected, button);
  }

  await ask(page, 'confirm', 'presses');
  const box = await page.locator('#confirmModal .modal-box').boundingBox();
  await page.mouse.move(box.x + 10, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await isOpen(page), true, 'a press on the box leaves the dialog open');
  await page.mouse.move(5, 5);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await answered(page), false, 'a press on the backdrop answers false');

  assert.deepEqual(await dialogListeners(page), before, 'every listener of the dialogs is gone');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('the dialog shows its texts in the language of the moment, plain text with its line breaks', async () => {
  const page = await openFramePage(frame);
  const shown = () => page.evaluate(() => ({
    title: document.getElementById('confirmModalTitle').textContent,
    ok: document.getElementById('confirmModalOkBtn').textContent,
    cancel: document.getElementById('confirmModalCancelBtn').textContent,
    cancelVisible: document.getElementById('confirmModalCancelBtn').offsetParent !== null,
    message: document.getElementById('confirmModalMsg').innerText,
    focus: document.activeElement.id,
  }));

  await ask(page, 'alert', '<b>Anna</b>   és\nBéla');
  assert.deepEqual(await shown(), {
    title: 'Figyelem', ok: 'Rendben', cancel: 'Mégse', cancelVisible: false,
    message: '<b>Anna</b> és\nBéla', focus: 'confirmModalOkBtn',
  });
  await page.keyboard.press('Enter');
  await answered(page);

  await page.evaluate(() => setLang('en'));
  await ask(page, 'confirm', 'Delete?');
  assert.deepEqual(await shown(), {
    title: 'Confirmation needed', ok: 'OK', cancel: 'Cancel', cancelVisible: true,
    message: 'Delete?', focus: 'confirmModalOkBtn',
  });
  await page.keyboard.press('Escape');
  assert.equal(await answered(page), false);

  // A second dialog asked for while one is open waits until the first is answered.
  await page.evaluate(() => { appAlert('first'); appAlert('second'); });
  assert.equal(await page.textContent('#confirmModalMsg'), 'first');
  await page.click('#confirmModalOkBtn');
  assert.equal(await page.textContent('#confirmModalMsg'), 'second');
  assert.equal(await isOpen(page), true);
  await page.click('#confirmModalOkBtn');
  assert.equal(await isOpen(page), false);
  await page.close();
});

async function staticTexts(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    subtitle: document.getElementById('appSubtitle').textContent,
    modes: [...document.querySelectorAll('.mode-btn')].map((b) => b.textContent),
    save: document.getElementById('exportJsonBtn').textContent,
    load: document.getElementById('importJsonBtn').textContent,
    hint: document.getElementById('hintFooter').textContent,
    active: [...document.querySelectorAll('.lang-switch button.active')].map((b) => b.id),
  }));
}
const HU_TEXTS = {
  lang: 'hu',
  subtitle: 'Árajánlat küldése, majd elszámolás egy helyen',
  modes: ['1. Árajánlat', '2. Elszámolás'],
  save: 'Adatok mentése (JSON letöltés)',
  load: 'Adatok betöltése (JSON feltöltés)',
  hint: 'Az adatok automatikusan mentődnek, és a fiókodhoz kötve a felhőben is szinkronizálódnak — bármelyik gépről elérheted, ha bejelentkezel.',
  active: ['langHuBtn'],
};
const EN_TEXTS = {
  lang: 'en',
  subtitle: 'Send the quote, then settle up in one place',
  modes: ['1. Quote', '2. Settlement'],
  save: 'Save data (JSON download)',
  load: 'Load data (JSON upload)',
  hint: 'Data is saved automatically and synced to the cloud with your account — accessible from any device once you log in.',
  active: ['langEnBtn'],
};

test('a language switch rewrites the fixed texts and the document language, and is saved', async () => {
  const page = await openFramePage(frame);
  assert.deepEqual(await staticTexts(page), HU_TEXTS);
  await page.click('#langEnBtn');
  assert.deepEqual(await staticTexts(page), EN_TEXTS);
  assert.equal(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY)).lang, 'en');
  await page.reload();
  await page.waitForFunction(() => typeof state === 'object' && state !== null);
  assert.deepEqual(await staticTexts(page), EN_TEXTS);
  await page.click('#langHuBtn');
  assert.deepEqual(await staticTexts(page), HU_TEXTS);
  await page.close();

  const unknown = await openFramePage(frame, { stored: { lang: 'de' } });
  assert.deepEqual(await staticTexts(unknown), HU_TEXTS, 'an unknown stored language renders as Hungarian');
  assert.deepEqual(unknown.pageErrors, []);
  await unknown.close();
});

const hintOf = (page) => page.evaluate(() => {
  const hint = document.getElementById('exchangeRateHint');
  return hint.offsetParent === null ? null : hint.textContent;
});
const activeCurrency = (page) => page.evaluate(() => [...document.querySelectorAll('.currency-switch button.active')].map((b) => b.id));

test('rates from the service: one request on the first load of the day, then the switch shows forints and pounds', async () => {
  frame.rateService.rates = { HUF: 390.5, GBP: 0.84123456 };
  frame.rateService.requests.length = 0;
  const page = await openFramePage(frame);
  const today = todayUtc();
  await page.waitForFunction((day) => state.lastRateDate === day, today);
  assert.equal(frame.rateService.requests.length, 1);
  const [request] = frame.rateService.requests;
  assert.deepEqual([request.method, request.path, request.query], ['GET', '/rates/v1/latest', '?from=EUR&to=HUF,GBP']);
  assert.equal(request.headers['content-type'], undefined);
  assert.equal(request.headers.authorization, undefined);
  assert.deepEqual(await page.evaluate(() => state.exchangeRates), { HUF: 390.5, GBP: 0.84123456 });

  assert.equal(await hintOf(page), null, 'no hint while euros are shown');
  assert.deepEqual(await activeCurrency(page), ['curEurBtn']);
  await page.click('#curHufBtn');
  assert.deepEqual(await activeCurrency(page), ['curHufBtn']);
  assert.equal(await hintOf(page), `1 EUR = 390,5 HUF · frissítve: ${today} (Frankfurter)`);
  assert.equal(await page.evaluate(() => formatEur(1234.56 / 390.5)), `1${NBSP}235${NBSP}Ft`);
  assert.equal(await page.evaluate(() => toDisplayNumber(1.7)), 664);
  await page.click('#langEnBtn');
  await page.click('#curGbpBtn');
  assert.equal(await hintOf(page), `1 EUR = 0.8412 GBP · updated: ${today} (Frankfurter)`);
  assert.equal(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY)).currency, 'GBP');
  await page.click('#curEurBtn');
  assert.equal(await hintOf(page), null);

  // Same UTC day: a reload asks nothing.
  await page.reload();
  await page.waitForFunction(() => typeof state === 'object' && state !== null);
  await page.waitForLoadState('networkidle');
  assert.equal(frame.rateService.requests.length, 1);
  await page.close();
});

test('a failing rate service changes nothing and shows no message', async () => {
  frame.rateService.rates = null;
  const cases = [
    ['older rates stay', { currency: 'HUF', exchangeRates: { HUF: 380, GBP: null }, lastRateDate: '2020-01-01' },
      '1 EUR = 380 HUF · frissítve: 2020-01-01 (Frankfurter)'],
    ['no rates yet', { currency: 'GBP', exchangeRates: { HUF: null, GBP: null }, lastRateDate: null },
      'Az árfolyam még nem érhető el, EUR-ban jelenik meg.'],
  ];
  for (const [name, stored, hint] of cases) {
    frame.rateService.requests.length = 0;
    const page = await openFramePage(frame, { stored });
    await page.waitForLoadState('networkidle');
    assert.equal(frame.rateService.requests.length, 1, name);
    assert.deepEqual(await page.evaluate(() => [state.exchangeRates, state.lastRateDate]),
      [stored.exchangeRates, stored.lastRateDate], name);
    assert.equal(await hintOf(page), hint, name);
    assert.equal(await isOpen(page), false, name);
    assert.deepEqual(page.pageErrors, [], name);
    await page.close();
  }
});

test('a rate date of today sends no request', async () => {
  frame.rateService.rates = { HUF: 1, GBP: 1 };
  frame.rateService.requests.length = 0;
  const page = await openFramePage(frame, {
    stored: { currency: 'GBP', exchangeRates: { HUF: 400, GBP: 0.85 }, lastRateDate: todayUtc() },
  });
  await page.waitForLoadState('networkidle');
  assert.equal(frame.rateService.requests.length, 0);
  assert.equal(await hintOf(page), `1 EUR = 0,85 GBP · frissítve: ${todayUtc()} (Frankfurter)`);
  assert.equal(await page.evaluate(() => formatEur(1234.56 / 0.85)), '£1,234.56');
  await page.close();
});

test('formatEur gives the standard texts in this Chromium', async () => {
  const page = await openFramePage(frame, { stored: { lastRateDate: todayUtc() } });
  const table = await page.evaluate(() => {
    const rates = { HUF: 390.5, GBP: 0.84 };
    const rows = {};
    for (const [cur, lang] of [['EUR', 'hu'], ['EUR', 'en'], ['HUF', 'hu'], ['GBP', 'en']]) {
      Object.assign(state, { currency: cur, lang, exchangeRates: { ...rates } });
      const rate = cur === 'EUR' ? 1 : rates[cur];
      rows[`${cur} ${lang}`] = [0, 1234.56, -5.5].map((d) => formatEur(d / rate));
    }
    return rows;
  });
  assert.deepEqual(table, {
    'EUR hu': [`0,00${NBSP}EUR`, `1${NBSP}234,56${NBSP}EUR`, `-5,50${NBSP}EUR`],
    'EUR en': ['€0.00', '€1,234.56', '-€5.50'],
    'HUF hu': [`0${NBSP}Ft`, `1${NBSP}235${NBSP}Ft`, `-6${NBSP}Ft`],
    'GBP en': ['£0.00', '£1,234.56', '-£5.50'],
  });
  await page.close();
});

test('a reload shows the quote mode', async () => {
  const page = await openFramePage(frame);
  const mode = () => page.evaluate(() => ({
    buttons: [...document.querySelectorAll('.mode-btn.active')].map((b) => b.dataset.mode),
    panels: [...document.querySelectorAll('.tab-panel')].filter((p) => getComputedStyle(p).display !== 'none').map((p) => p.id),
  }));
  assert.deepEqual(await mode(), { buttons: ['quote'], panels: ['tabQuote'] });
  await page.click('.mode-btn[data-mode="settlement"]');
  assert.deepEqual(await mode(), { buttons: ['settlement'], panels: ['tabSettlement'] });
  await page.click('.mode-btn[data-mode="quote"]');
  await page.click('.mode-btn[data-mode="settlement"]');
  await page.reload();
  await page.waitForFunction(() => typeof state === 'object' && state !== null);
  assert.deepEqual(await mode(), { buttons: ['quote'], panels: ['tabQuote'] });
  await page.close();
});

test('on paper the header, the cards and the mode switch are hidden; the print document of the mode shows', async () => {
  const page = await openFramePage(frame);
  await page.evaluate(() => {
    const card = document.createElement('div');
    card.className = 'card';
    card.id = 'sampleCard';
    card.textContent = 'card';
    document.getElementById('tabQuote').append(card);
    document.getElementById('printSummary').textContent = 'quote on paper';
    document.getElementById('settlementPrintSummary').textContent = 'settlement on paper';
  });
  const shown = () => page.evaluate(() => Object.fromEntries(
    ['.app-header', '.mode-switch', '#sampleCard', '#hintFooter', '.footer-toolbar', '#printSummary', '#settlementPrintSummary']
      .map((sel) => [sel, getComputedStyle(document.querySelector(sel)).display !== 'none']),
  ));
  assert.deepEqual(await shown(), {
    '.app-header': true, '.mode-switch': true, '#sampleCard': true, '#hintFooter': true, '.footer-toolbar': true,
    '#printSummary': false, '#settlementPrintSummary': false,
  });
  await page.emulateMedia({ media: 'print' });
  assert.deepEqual(await shown(), {
    '.app-header': false, '.mode-switch': false, '#sampleCard': false, '#hintFooter': false, '.footer-toolbar': false,
    '#printSummary': true, '#settlementPrintSummary': false,
  });
  await page.evaluate(() => document.body.classList.add('print-mode-settlement'));
  const settlement = await shown();
  assert.equal(settlement['#printSummary'], false);
  assert.equal(settlement['#settlementPrintSummary'], true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');
  await page.close();
});
