// Runs classic page scripts (files under web/) in one fresh VM context, as the page would run
// them concatenated, so page logic can be tested in node. Top-level function declarations and
// `var`s become properties of the returned context; `let`/`const` are reachable via ctx.run().
import { readFileSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { memoryStorage } from './memory-storage.mjs';

export const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');

export { memoryStorage };

// loadScripts(['app/scripts/money.js', ...], { globals }) -> context
export function loadScripts(files, { globals = {} } = {}) {
  const context = vm.createContext({
    console,
    Intl,
    crypto: globalThis.crypto,
    TextEncoder,
    TextDecoder,
    setTimeout,
    clearTimeout,
    localStorage: memoryStorage(),
    ...globals,
  });
  context.window = context;
  context.globalThis = context;
  for (const file of files) {
    const source = readFileSync(path.join(WEB_DIR, file), 'utf8');
    vm.runInContext(source, context, { filename: file });
  }
  context.run = (code) => vm.runInContext(code, context);
  return context;
}
