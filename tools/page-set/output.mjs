// Writes a built tree (a Map of relative paths to bytes) into a folder so that the folder
// holds exactly that tree afterwards: files that are gone are removed, files whose bytes did
// not change are left untouched (their times too, so dependent build steps stay quiet).
import { existsSync, mkdirSync, readdirSync, readFileSync, rmdirSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { PageSetError } from './errors.mjs';

export function listFiles(dir, prefix = '') {
  const out = [];
  for (const entry of readdirSync(path.join(dir, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...listFiles(dir, rel));
    else out.push(rel);
  }
  return out;
}

function removeEmptyDirs(dir, prefix = '') {
  for (const entry of readdirSync(path.join(dir, prefix), { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    removeEmptyDirs(dir, rel);
    if (readdirSync(path.join(dir, rel)).length === 0) rmdirSync(path.join(dir, rel));
  }
}

// `looksBuilt(entries)` tells whether a non-empty existing folder is an earlier output; any
// other folder is refused rather than emptied. `protectedDirs` may not be inside the folder.
export function writeTree(dir, tree, { looksBuilt, protectedDirs = [] }) {
  const root = path.resolve(dir);
  for (const guarded of protectedDirs.map((d) => path.resolve(d))) {
    if (guarded === root || guarded.startsWith(root + path.sep)) {
      throw new PageSetError(`refusing to write the build into ${root}: it holds ${guarded}`);
    }
  }
  if (existsSync(root)) {
    if (!statSync(root).isDirectory()) throw new PageSetError(`${root} exists and is not a folder`);
    const entries = readdirSync(root);
    if (entries.length > 0 && !looksBuilt(entries)) {
      throw new PageSetError(`refusing to replace ${root}: it is not empty and does not look like an earlier build`);
    }
    for (const rel of listFiles(root)) {
      if (!tree.has(rel)) unlinkSync(path.join(root, rel));
    }
    removeEmptyDirs(root);
  }
  for (const [rel, bytes] of tree) {
    const target = path.join(root, rel);
    if (existsSync(target) && readFileSync(target).equals(bytes)) continue;
    mkdirSync(path.dirname(target), { recursive: true });
    writeFileSync(target, bytes);
  }
}
