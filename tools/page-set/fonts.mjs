// The local web-font sheet: fonts.css and its font files, taken from the @fontsource npm
// packages (latin and latin-ext subsets of the weights the pages use, font-display swap).
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { PageSetError } from './errors.mjs';
import { packageDir } from './libraries.mjs';

export const FONT_FAMILIES = [
  { family: 'Oswald', pkg: '@fontsource/oswald', weights: [500, 600, 700] },
  { family: 'IBM Plex Sans', pkg: '@fontsource/ibm-plex-sans', weights: [400, 500, 600] },
  { family: 'IBM Plex Mono', pkg: '@fontsource/ibm-plex-mono', weights: [400, 500, 600] },
];
const SUBSETS = ['latin-ext', 'latin'];

// One commented @font-face rule as the packages write them: /* oswald-latin-500-normal */ @font-face {...}
const RULE = /\/\*\s*([\w-]+)\s*\*\/\s*(@font-face\s*\{[^}]*\})/g;
const FILE_URL = /url\(\s*['"]?\.\/files\/([\w.-]+)['"]?\s*\)/g;

// Returns a Map of paths under the font folder ("fonts.css", "files/...") to their bytes.
export function buildFontFiles(nodeModulesDir) {
  const files = new Map();
  const rules = [];
  for (const { family, pkg, weights } of FONT_FAMILIES) {
    const dir = packageDir(nodeModulesDir, pkg);
    if (!existsSync(dir)) throw new PageSetError(`npm package ${pkg} is not installed (run: bash scripts/install-deps.sh)`);
    const slug = path.basename(pkg);
    for (const weight of weights) {
      const sheetPath = path.join(dir, `${weight}.css`);
      if (!existsSync(sheetPath)) throw new PageSetError(`npm package ${pkg} has no weight ${weight} (${weight}.css)`);
      const sheet = readFileSync(sheetPath, 'utf8');
      const byName = new Map([...sheet.matchAll(RULE)].map((m) => [m[1], m[2]]));
      for (const subset of SUBSETS) {
        const ruleName = `${slug}-${subset}-${weight}-normal`;
        const rule = byName.get(ruleName);
        if (!rule) throw new PageSetError(`npm package ${pkg}: ${weight}.css has no rule ${ruleName}`);
        if (!rule.includes(`font-family: '${family}'`)) {
          throw new PageSetError(`npm package ${pkg}: rule ${ruleName} is not for the family "${family}"`);
        }
        const text = rule
          .replace(/font-display:\s*[\w-]+;/, 'font-display: swap;')
          .replace(FILE_URL, (whole, file) => {
            const source = path.join(dir, 'files', file);
            if (!existsSync(source)) throw new PageSetError(`npm package ${pkg} has no font file files/${file}`);
            files.set(`files/${file}`, readFileSync(source));
            return `url(files/${file})`;
          });
        if (!text.includes('font-display: swap;')) {
          throw new PageSetError(`npm package ${pkg}: rule ${ruleName} has no font-display`);
        }
        rules.push(`/* ${ruleName} */\n${text}`);
      }
    }
  }
  files.set('fonts.css', Buffer.from(rules.join('\n\n') + '\n', 'utf8'));
  return files;
}
