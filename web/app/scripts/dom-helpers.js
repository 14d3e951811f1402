// Small helpers for writing text into the page.

// Text safe to place between tags (not inside attribute values): &, <, > and the no-break
// space are written as entities, quote marks stay. Null and undefined give the empty text.
function escapeHtml(s) {
  if (s === null || s === undefined) return '';
  return String(s)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/\u00A0/g, '&nbsp;');
}

// Sets an element's text when the element is on the page.
function setTextById(id, text) {
  const el = document.getElementById(id);
  if (el) el.textContent = text;
}

// Sets an input's placeholder when the input is on the page.
function setPlaceholderById(id, text) {
  const el = document.getElementById(id);
  if (el) el.setAttribute('placeholder', text);
}
