// The libraries the pages load from a CDN: which npm package and file each one is, the
// version installed from npm, the Subresource Integrity hash of that copy, and the check that
// a profile's CDN address names exactly that version and file.
import { createHash } from 'node:crypto';
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { PageSetError } from './errors.mjs';

export const LIBRARIES = {
  supabase: { pkg: '@supabase/supabase-js', file: 'dist/umd/supabase.js', kind: 'script' },
  leafletJs: { pkg: 'leaflet', file: 'dist/leaflet.js', kind: 'script' },
  // The style sheet refers to its marker and layer images by relative address.
  leafletCss: { pkg: 'leaflet', file: 'dist/leaflet.css', kind: 'style', assets: ['dist/images'] },
  html2pdf: { pkg: 'html2pdf.js', file: 'dist/html2pdf.bundle.min.js', kind: 'script' },
};

export function packageDir(nodeModulesDir, pkg) {
  return path.join(nodeModulesDir, ...pkg.split('/'));
}

export function installedVersion(nodeModulesDir, pkg) {
  const manifest = path.join(packageDir(nodeModulesDir, pkg), 'package.json');
  if (!existsSync(manifest)) {
    throw new PageSetError(`npm package ${pkg} is not installed in ${nodeModulesDir} (run: bash scripts/install-deps.sh)`);
  }
  return JSON.parse(readFileSync(manifest, 'utf8')).version;
}

export function sriOf(bytes) {
  return 'sha384-' + createHash('sha384').update(bytes).digest('base64');
}

// Resolves each library once per build: version, bytes of the npm copy and their hash.
export function createLibraryResolver(nodeModulesDir) {
  const cache = new Map();
  return function resolveLibrary(name) {
    if (cache.has(name)) return cache.get(name);
    const lib = LIBRARIES[name];
    if (!lib) {
      throw new PageSetError(`unknown library "${name}" (known: ${Object.keys(LIBRARIES).join(', ')})`);
    }
    const version = installedVersion(nodeModulesDir, lib.pkg);
    const source = path.join(packageDir(nodeModulesDir, lib.pkg), lib.file);
    if (!existsSync(source)) {
      throw new PageSetError(`npm package ${lib.pkg}@${version} has no file ${lib.file}`);
    }
    const bytes = readFileSync(source);
    const resolved = { name, ...lib, version, source, bytes, integrity: sriOf(bytes) };
    cache.set(name, resolved);
    return resolved;
  };
}

// The CDN address must name the installed version ("<pkg>@x.y.z/") and end with the file,
// so the integrity hash computed here is the hash of what the address serves.
export function checkCdnAddress(lib, address) {
  if (typeof address !== 'string' || address === '') {
    throw new PageSetError(`the profile has no CDN address cdn.${lib.name}`);
  }
  const pinned = `${lib.pkg}@${lib.version}/`;
  if (!address.includes(pinned)) {
    throw new PageSetError(
      `CDN address cdn.${lib.name} "${address}" does not name the installed version ${lib.pkg}@${lib.version}`);
  }
  if (!address.endsWith('/' + lib.file)) {
    throw new PageSetError(`CDN address cdn.${lib.name} "${address}" does not end with the file ${lib.file}`);
  }
}
