// Token processing of the page set's text files:
//   {{include:PATH}}     contents of web/PATH, processed in turn
//   {{setting:KEY}}      a profile value as it stands (dotted keys: cdn.supabase)
//   {{json:KEY}}         a profile value as a JSON literal, safe inside a <script> element
//   {{cdn-script:NAME}}  a pinned <script> tag with the integrity hash of the npm copy
//   {{cdn-style:NAME}}   a pinned style-sheet <link> tag, likewise
// Any other token, a missing include or a missing setting stops the build with a message
// naming the file and the token.
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { PageSetError } from './errors.mjs';
import { checkCdnAddress } from './libraries.mjs';

const TOKEN = /\{\{([A-Za-z][\w-]*):([^{}]*)\}\}/g;

export function getSetting(profile, key) {
  let value = profile;
  for (const part of key.split('.')) {
    if (value === null || typeof value !== 'object' || !Object.prototype.hasOwnProperty.call(value, part)) {
      return undefined;
    }
    value = value[part];
  }
  return value;
}

function escapeAttribute(text) {
  return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// JSON is valid script text; "<", U+2028 and U+2029 are escaped so that no value can end
// the surrounding <script> element or break an older parser.
function scriptJson(value) {
  return JSON.stringify(value)
    .replace(/</g, '\\u003c')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

// Returns the processed text of web/<relPath>. `context`: { webDir, profile, resolveLibrary }.
export function processFile(relPath, context, includeChain = []) {
  const text = readFileSync(path.join(context.webDir, relPath), 'utf8');
  return processText(text, relPath, context, includeChain);
}

export function processText(text, relPath, context, includeChain = []) {
  const chain = [...includeChain, relPath];
  return text.replace(TOKEN, (token, kind, arg) => {
    const fail = (why) => {
      const from = chain.length > 1 ? ` (included from ${chain.slice(0, -1).reverse().map((f) => 'web/' + f).join(' <- ')})` : '';
      throw new PageSetError(`web/${relPath}${from}: ${token}: ${why}`);
    };
    try {
      switch (kind) {
        case 'include': return includeFile(arg, chain, context, fail);
        case 'setting': return settingText(context.profile, arg, fail);
        case 'json': return jsonText(context.profile, arg, fail);
        case 'cdn-script': return cdnTag(context, arg, 'script', fail);
        case 'cdn-style': return cdnTag(context, arg, 'style', fail);
        default: return fail('unknown token (known: include, setting, json, cdn-script, cdn-style)');
      }
    } catch (error) {
      if (error instanceof PageSetError && !error.message.startsWith('web/')) fail(error.message);
      throw error;
    }
  });
}

function includeFile(target, chain, context, fail) {
  const rel = path.posix.normalize(target.trim());
  const full = path.resolve(context.webDir, rel);
  if (rel === '' || path.isAbsolute(rel) || !full.startsWith(path.resolve(context.webDir) + path.sep)) {
    fail('an include must name a file inside web/');
  }
  if (chain.includes(rel)) fail(`include cycle: ${[...chain, rel].join(' -> ')}`);
  let isFile = false;
  try { isFile = statSync(full).isFile(); } catch { isFile = false; }
  if (!isFile) fail(`included file web/${rel} does not exist`);
  // One trailing newline is dropped: the including line supplies its own.
  return processFile(rel, context, chain).replace(/\r?\n$/, '');
}

function settingText(profile, key, fail) {
  const value = getSetting(profile, key);
  if (value === undefined || value === null) fail(`the profile has no setting "${key}"`);
  if (typeof value === 'object') fail(`the setting "${key}" is not a single value`);
  return String(value);
}

function jsonText(profile, key, fail) {
  const value = getSetting(profile, key);
  if (value === undefined) fail(`the profile has no setting "${key}"`);
  return scriptJson(value);
}

function cdnTag(context, name, kind, fail) {
  const lib = context.resolveLibrary(name);
  if (lib.kind !== kind) fail(`library "${name}" is a ${lib.kind}, not a ${kind}`);
  const address = getSetting(context.profile, `cdn.${name}`);
  checkCdnAddress(lib, address);
  const src = escapeAttribute(address);
  if (kind === 'script') {
    return `<script src="${src}" integrity="${lib.integrity}" crossorigin="anonymous"></script>`;
  }
  return `<link rel="stylesheet" href="${src}" integrity="${lib.integrity}" crossorigin="anonymous">`;
}
