// Builds the page set for browser tests: the local profile with overrides, into a temp dir,
// so outside services can point at local stand-ins; and a server for such a build that also
// hosts the library and font copies, with the CDN addresses pointing at it.
import { mkdtemp, rm } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildPageSet, profilePath } from '../../tools/build-web.mjs';
import { startStaticServer } from './static-server.mjs';

// Where the local profile expects the library and font copies.
export const LOCAL_VENDOR_BASE = 'http://127.0.0.1:54321/vendor';

export function localProfile() {
  return JSON.parse(readFileSync(profilePath('local'), 'utf8'));
}

// The local profile with `overrides` applied: plain keys replace settings (`cdn` is merged
// key by key), and `vendorBase` replaces LOCAL_VENDOR_BASE in every CDN and font address.
export function testProfile(overrides = {}) {
  const { vendorBase, cdn, ...settings } = overrides;
  const profile = { ...localProfile(), ...settings };
  profile.cdn = { ...profile.cdn, ...(cdn || {}) };
  if (vendorBase) {
    const base = vendorBase.replace(/\/+$/, '');
    const move = (address) => address.split(LOCAL_VENDOR_BASE).join(base);
    for (const key of Object.keys(profile.cdn)) profile.cdn[key] = move(profile.cdn[key]);
    profile.webFontCss = move(profile.webFontCss);
  }
  return profile;
}

// buildTestPageSet({ supabaseUrl, ratesUrl, vendorBase, ... }, { vendor: true })
// -> { webDir, vendorDir (null without vendor), profile, cleanup }
export async function buildTestPageSet(overrides = {}, { vendor = true } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), 'quorvel-pageset-'));
  const webDir = path.join(dir, 'web');
  const vendorDir = vendor ? path.join(dir, 'vendor') : null;
  const profile = testProfile(overrides);
  try {
    buildPageSet({ profile, outDir: webDir, vendorOutDir: vendorDir });
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
  return { webDir, vendorDir, profile, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Serves a fresh build at '/' and its vendor copies at '/vendor/' of one loopback server,
// with every CDN and font address pointing at that server. `overrides` may be a function of
// the server's base address (to point services at routes of the same server).
// -> { url, server, webDir, vendorDir, profile, close }
export async function servePageSet(overrides = {}, { routes = null } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), 'quorvel-pageset-'));
  const webDir = path.join(dir, 'web');
  const vendorDir = path.join(dir, 'vendor');
  const server = await startStaticServer({ mounts: { '/': webDir, '/vendor/': vendorDir }, routes });
  const close = async () => {
    await server.close();
    await rm(dir, { recursive: true, force: true });
  };
  try {
    const chosen = typeof overrides === 'function' ? overrides(server.url) : overrides;
    const profile = testProfile({ vendorBase: `${server.url}/vendor`, ...chosen });
    buildPageSet({ profile, outDir: webDir, vendorOutDir: vendorDir });
    return { url: server.url, server, webDir, vendorDir, profile, close };
  } catch (error) {
    await close();
    throw error;
  }
}
