// Loads the planner's state scripts into a node VM context, with a memory storage (or a given
// one) and, when asked, a fixed clock.
import { loadScripts, memoryStorage } from '../support/load-scripts.mjs';

export const STATE_SCRIPTS = [
  'app/scripts/state-defaults.js',
  'app/scripts/admin-password.js',
  'app/scripts/migration.js',
  'app/scripts/normalize.js',
  'app/scripts/part-categories.js',
  'app/scripts/seed-catalog.js',
  'app/scripts/persistence.js',
];

// A Date whose "now" is the given instant; every other use behaves as the real Date.
export function fixedClock(iso) {
  const now = Date.parse(iso);
  return class FixedDate extends Date {
    constructor(...args) {
      if (args.length === 0) super(now);
      else super(...args);
    }
    static now() {
      return now;
    }
  };
}

// { storage: initial key/value record or a storage object, now: ISO instant, globals }
export function loadStateScripts({ storage = {}, now = null, globals: extra = {} } = {}) {
  const localStorage = typeof storage.getItem === 'function' ? storage : memoryStorage(storage);
  const globals = { localStorage, ...extra };
  if (now) globals.Date = fixedClock(now);
  return loadScripts(STATE_SCRIPTS, { globals });
}

// A storage whose writes throw, as a blocked or full local storage does.
export function blockedStorage(initial = {}) {
  const inner = memoryStorage(initial);
  return {
    ...inner,
    getItem: inner.getItem,
    setItem: () => {
      throw new Error('QuotaExceededError');
    },
    dump: inner.dump,
  };
}

// Plain copy out of the VM context, for deepStrictEqual.
export function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

export const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
