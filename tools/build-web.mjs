#!/usr/bin/env node
// Page-set build: turns web/ into the built page set of one deployment profile, and puts the
// npm copies of the CDN libraries and fonts into a vendor folder (served locally on the
// local profile).
//
//   node tools/build-web.mjs [--profile NAME | --profile-file PATH] [--out DIR] [--vendor-out DIR]
//
// Text files (.html, .js, .css) go through the token processing of page-set/tokens.mjs; other
// files are copied unchanged. web/app/ holds the planner page's sources, which app.html
// includes, and is not copied. Hidden files (.gitkeep and the like) are not copied either.
import { readFileSync, existsSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { PageSetError } from './page-set/errors.mjs';
import { LIBRARIES, createLibraryResolver, packageDir } from './page-set/libraries.mjs';
import { processFile } from './page-set/tokens.mjs';
import { buildFontFiles } from './page-set/fonts.mjs';
import { listFiles, writeTree } from './page-set/output.mjs';

export { PageSetError };

export const ROOT_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const TEXT_EXTENSIONS = new Set(['.html', '.js', '.css']);

export function profilePath(name, rootDir = ROOT_DIR) {
  if (!/^[\w.-]+$/.test(name)) throw new PageSetError(`bad profile name "${name}"`);
  return path.join(rootDir, 'profiles', `${name}.json`);
}

export function readProfile(file) {
  if (!existsSync(file)) throw new PageSetError(`profile file ${file} does not exist`);
  let profile;
  try {
    profile = JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    throw new PageSetError(`profile file ${file} is not valid JSON: ${error.message}`);
  }
  if (profile === null || typeof profile !== 'object' || Array.isArray(profile)) {
    throw new PageSetError(`profile file ${file} does not hold a settings record`);
  }
  return profile;
}

// The page set's own files: everything under web/ but web/app/ and hidden files.
function pageSetSources(webDir) {
  return listFiles(webDir)
    .filter((rel) => !rel.startsWith('app/') && !rel.split('/').some((part) => part.startsWith('.')))
    .sort();
}

function buildPages(webDir, profile, resolveLibrary) {
  const context = { webDir, profile, resolveLibrary };
  const tree = new Map();
  for (const rel of pageSetSources(webDir)) {
    if (TEXT_EXTENSIONS.has(path.extname(rel).toLowerCase())) {
      tree.set(rel, Buffer.from(processFile(rel, context), 'utf8'));
    } else {
      tree.set(rel, readFileSync(path.join(webDir, rel)));
    }
  }
  return tree;
}

function buildVendor(nodeModulesDir, resolveLibrary) {
  const tree = new Map();
  for (const name of Object.keys(LIBRARIES)) {
    const lib = resolveLibrary(name);
    const base = `npm/${lib.pkg}@${lib.version}`;
    tree.set(`${base}/${lib.file}`, lib.bytes);
    for (const assetDir of lib.assets || []) {
      const from = path.join(packageDir(nodeModulesDir, lib.pkg), assetDir);
      for (const rel of listFiles(from)) tree.set(`${base}/${assetDir}/${rel}`, readFileSync(path.join(from, rel)));
    }
  }
  for (const [rel, bytes] of buildFontFiles(nodeModulesDir)) tree.set(`fonts/${rel}`, bytes);
  return tree;
}

// Builds the page set of `profile` (a settings record) into outDir and, when vendorOutDir is
// given, the local library and font copies into vendorOutDir. Every check runs before
// anything is written, so a failing build leaves earlier output as it was.
// Returns { files, vendorFiles }: the relative paths written.
export function buildPageSet({ profile, outDir, vendorOutDir = null, webDir = path.join(ROOT_DIR, 'web'),
  nodeModulesDir = path.join(ROOT_DIR, 'node_modules') }) {
  if (!profile || typeof profile !== 'object') throw new PageSetError('no profile given');
  if (!outDir) throw new PageSetError('no output folder given');
  const resolveLibrary = createLibraryResolver(nodeModulesDir);
  const pages = buildPages(webDir, profile, resolveLibrary);
  const vendor = vendorOutDir ? buildVendor(nodeModulesDir, resolveLibrary) : null;
  const protectedDirs = [webDir, ROOT_DIR, nodeModulesDir];
  // An earlier build shares at least one top-level name with this one.
  const topNames = new Set([...pages.keys()].map((rel) => rel.split('/')[0]));
  writeTree(outDir, pages, { looksBuilt: (entries) => entries.some((e) => topNames.has(e)), protectedDirs });
  if (vendor) {
    writeTree(vendorOutDir, vendor, {
      looksBuilt: (entries) => entries.every((e) => e === 'npm' || e === 'fonts'),
      protectedDirs,
    });
  }
  return { files: [...pages.keys()], vendorFiles: vendor ? [...vendor.keys()] : [] };
}

function main(argv) {
  const { values } = parseArgs({
    args: argv,
    options: {
      profile: { type: 'string' },
      'profile-file': { type: 'string' },
      out: { type: 'string' },
      'vendor-out': { type: 'string' },
    },
    strict: true,
  });
  if (values.profile && values['profile-file']) throw new PageSetError('give --profile or --profile-file, not both');
  const file = values['profile-file'] ? path.resolve(values['profile-file']) : profilePath(values.profile || 'local');
  const outDir = path.resolve(values.out || path.join(ROOT_DIR, 'build/web'));
  const vendorOutDir = path.resolve(values['vendor-out'] || path.join(ROOT_DIR, 'build/vendor'));
  const { files, vendorFiles } = buildPageSet({ profile: readProfile(file), outDir, vendorOutDir });
  console.log(`page set (${path.basename(file)}): ${files.length} files in ${outDir}, ${vendorFiles.length} in ${vendorOutDir}`);
}

function isMainModule() {
  try {
    return realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url));
  } catch {
    return false;
  }
}

if (process.argv[1] && isMainModule()) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    const known = error instanceof PageSetError || error.code?.startsWith?.('ERR_PARSE_ARGS');
    console.error(`build-web: ${known ? error.message : error.stack}`);
    process.exit(1);
  }
}
