// The translation table, the text lookup `t`, the fixed texts of the page and the language switch.
const translations = { hu: TRANSLATIONS_HU, en: TRANSLATIONS_EN };

// Fixed elements whose text is not named in their markup, set by id on every full render.
const STATIC_TEXT_BY_ID = [
  { id: 'resetQtyBtn', prop: 'text', key: 'resetQtyBtn' },
  { id: 'searchInput', prop: 'placeholder', key: 'searchPh' },
  { id: 'totalLabelText', prop: 'text', key: 'totalLabel' },
  { id: 'weekendTotalLabelText', prop: 'text', key: 'weekendTotalLabel' },
  { id: 'storageWarning', prop: 'text', key: 'storageWarningText' },
  { id: 'hintFooter', prop: 'text', key: 'hintFooterText' },
  { id: 'loginTitleText', prop: 'text', key: 'loginTitle' },
  { id: 'loginSubtitleText', prop: 'text', key: 'loginSubtitle' },
  { id: 'loginUserLabelText', prop: 'text', key: 'loginUserLabel' },
  { id: 'loginPassLabelText', prop: 'text', key: 'loginPassLabel' },
  { id: 'loginCancelBtn', prop: 'text', key: 'loginCancel' },
  { id: 'loginSubmitBtn', prop: 'text', key: 'loginSubmit' },
];

// The language the page renders in: the state's language, or Hungarian for anything unknown.
function getLang() {
  const lang = typeof state !== 'undefined' && state ? state.lang : null;
  return Object.prototype.hasOwnProperty.call(translations, lang) ? lang : 'hu';
}

// The text of `key` in the current language; a template is called with `args` as given.
function t(key, ...args) {
  const table = translations[getLang()];
  const entry = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  if (typeof entry === 'function') return entry(...args);
  return typeof entry === 'string' ? entry : '';
}

function applyStaticText() {
  document.querySelectorAll('[data-i18n]').forEach((el) => {
    el.textContent = t(el.getAttribute('data-i18n'));
  });
  document.querySelectorAll('[data-i18n-placeholder]').forEach((el) => {
    el.setAttribute('placeholder', t(el.getAttribute('data-i18n-placeholder')));
  });
  STATIC_TEXT_BY_ID.forEach(({ id, prop, key }) => {
    if (prop === 'placeholder') setPlaceholderById(id, t(key));
    else setTextById(id, t(key));
  });
  const lang = getLang();
  document.getElementById('langHuBtn')?.classList.toggle('active', lang === 'hu');
  document.getElementById('langEnBtn')?.classList.toggle('active', lang === 'en');
  document.documentElement.lang = lang;
}

function setLang(lang) {
  state.lang = lang;
  saveState();
  renderAll();
}

function bindLanguageSwitch() {
  document.getElementById('langHuBtn').addEventListener('click', () => setLang('hu'));
  document.getElementById('langEnBtn').addEventListener('click', () => setLang('en'));
}
