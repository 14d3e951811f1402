// escapeHtml: text placed between tags.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFrameScripts } from './frame-harness.mjs';

test('escapeHtml writes &, <, > and the no-break space as entities and leaves quotes', () => {
  const { escapeHtml } = loadFrameScripts();
  const cases = [
    ['<b>Anna</b>', '&lt;b&gt;Anna&lt;/b&gt;'],
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['&lt;', '&amp;lt;'],
    ['1\u00A0234,56\u00A0EUR', '1&nbsp;234,56&nbsp;EUR'],
    ['"quoted" \'single\'', '"quoted" \'single\''],
    ['plain text', 'plain text'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [12.5, '12.5'],
    [-3, '-3'],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected, String(input));
});
