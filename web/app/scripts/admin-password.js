// The administrator password: stored only as a random salt and a PBKDF2-HMAC-SHA-256 hash,
// both as text. passwordSalt is 16 random bytes in hex; passwordHash is
// "pbkdf2-sha256$<iterations>$<32 bytes in hex>", so a later raise of the cost still reads old hashes.
//
// Hashing is asynchronous (WebCrypto). A record taken in with a clear-text `password` loses the
// field at once (convertClearTextAdminPassword); the password is held only in memory until its
// hash is ready, so no save can ever write it. While a conversion or a new password is pending,
// `waitForAdminPassword(admin)` lets the sign-in wait for it instead of reading a stale hash.

var ADMIN_PASSWORD_ITERATIONS = 600000;
var ADMIN_PASSWORD_SALT_BYTES = 16;
var ADMIN_PASSWORD_HASH_PREFIX = 'pbkdf2-sha256';

// admin record -> { promise } of the password being hashed for it (the newest one wins).
var pendingAdminPasswords = new WeakMap();

function bytesToHex(bytes) {
  var out = '';
  for (var i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
  return out;
}

function hexToBytes(hex) {
  if (typeof hex !== 'string' || hex.length % 2 !== 0 || !/^[0-9a-f]*$/i.test(hex)) return null;
  var bytes = new Uint8Array(hex.length / 2);
  for (var i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
  return bytes;
}

// PBKDF2-HMAC-SHA-256 of the password (UTF-8) with the given salt bytes: a promise of 32 bytes.
function deriveAdminPasswordBits(password, saltBytes, iterations) {
  var subtle = crypto.subtle;
  return subtle
    .importKey('raw', new TextEncoder().encode(String(password)), 'PBKDF2', false, ['deriveBits'])
    .then(function (key) {
      return subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: saltBytes, iterations: iterations }, key, 256);
    })
    .then(function (bits) {
      return new Uint8Array(bits);
    });
}

// A promise of { passwordSalt, passwordHash } for the password, with a fresh random salt.
// Any failure (no WebCrypto, say) comes back as a rejected promise, never as a throw.
function hashAdminPassword(password) {
  var salt;
  return Promise.resolve()
    .then(function () {
      salt = crypto.getRandomValues(new Uint8Array(ADMIN_PASSWORD_SALT_BYTES));
      return deriveAdminPasswordBits(password, salt, ADMIN_PASSWORD_ITERATIONS);
    })
    .then(function (hash) {
      return {
        passwordSalt: bytesToHex(salt),
        passwordHash: ADMIN_PASSWORD_HASH_PREFIX + '$' + ADMIN_PASSWORD_ITERATIONS + '$' + bytesToHex(hash),
      };
    });
}

// Sets a new password on the admin record: a fresh salt and its hash replace the stored ones once
// the hash is ready. Resolves to true when stored, false when a newer password for the same record
// overtook this one. Does not save.
function setAdminPassword(admin, password) {
  var entry = {};
  entry.promise = hashAdminPassword(password).then(
    function (result) {
      if (pendingAdminPasswords.get(admin) !== entry) return false;
      pendingAdminPasswords.delete(admin);
      admin.passwordSalt = result.passwordSalt;
      admin.passwordHash = result.passwordHash;
      return true;
    },
    function (err) {
      if (pendingAdminPasswords.get(admin) === entry) pendingAdminPasswords.delete(admin);
      throw err;
    }
  );
  pendingAdminPasswords.set(admin, entry);
  return entry.promise;
}

// Resolves once no password is being hashed for the admin record any more.
function waitForAdminPassword(admin) {
  var entry = admin && pendingAdminPasswords.get(admin);
  if (!entry) return Promise.resolve();
  return entry.promise.then(
    function () { return waitForAdminPassword(admin); },
    function () { return waitForAdminPassword(admin); }
  );
}

// True when the record has a password set and this password (exactly as typed) matches it.
// Waits for a pending conversion first, so a password taken in a moment ago already counts.
function checkAdminPassword(admin, password) {
  return waitForAdminPassword(admin).then(function () {
    if (!admin || typeof admin.passwordHash !== 'string') return false;
    var parts = admin.passwordHash.split('$');
    var iterations = Number(parts[1]);
    var expected = hexToBytes(parts[2]);
    var salt = hexToBytes(admin.passwordSalt);
    if (parts.length !== 3 || parts[0] !== ADMIN_PASSWORD_HASH_PREFIX || !(iterations >= 1) || !expected || !salt) {
      return false;
    }
    return deriveAdminPasswordBits(password, salt, iterations).then(function (actual) {
      if (actual.length !== expected.length) return false;
      var diff = 0;
      for (var i = 0; i < actual.length; i++) diff |= actual[i] ^ expected[i];
      return diff === 0;
    });
  });
}

// Removes a clear-text `password` from an admin record at once. A non-empty one is hashed in the
// background; when the hash is stored and the record is still the page's state, the state is saved.
function convertClearTextAdminPassword(admin) {
  if (!isPlainRecord(admin) || !('password' in admin)) return;
  var password = admin.password;
  delete admin.password;
  if (password === null || password === undefined || String(password) === '') return;
  setAdminPassword(admin, String(password)).then(
    function (stored) {
      if (stored && state && state.settlement && state.settlement.admin === admin) saveState();
    },
    function (err) {
      console.error('Admin password could not be hashed', err);
    }
  );
}
