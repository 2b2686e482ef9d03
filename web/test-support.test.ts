// Test support (fakes, fixtures, drivers, oracles, the kernel process for tests) lives in a
// `testing/` folder of its subsystem, so that the path tells it from the product. The page is what
// web/main.ts reaches through its imports and the workers it starts; none of it may sit in a
// `testing/` folder, and a module that only tests and benchmarks reach must sit in one.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const repo = resolve(__dirname, '..');

function sourcesUnder(folder: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(join(repo, folder))) {
    const path = `${folder}/${name}`;
    if (name === 'dist' || name === 'node_modules') continue;
    if (statSync(join(repo, path)).isDirectory()) found.push(...sourcesUnder(path));
    else if (/\.(ts|mjs)$/.test(name) && !name.endsWith('.d.ts')) found.push(path);
  }
  return found;
}

// Static and dynamic imports, re-exports, side-effect imports, mocked modules and worker entries.
const specifiers =
  /\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]|^\s*import\s*['"]([^'"]+)['"]|\bvi\.mock\(\s*['"]([^'"]+)['"]|new URL\(\s*['"]([^'"]+)['"]\s*,\s*import\.meta\.url/gm;

/** The repository-relative source files that file imports by relative path (assets left out). */
function importsOf(file: string): string[] {
  const text = readFileSync(join(repo, file), 'utf8');
  const found: string[] = [];
  for (const m of text.matchAll(specifiers)) {
    const spec = m.slice(1).find((s) => s !== undefined)!;
    if (!spec.startsWith('.')) continue;
    const base = resolve(repo, dirname(file), spec.replace(/\?.*$/, ''));
    const hit = [base, `${base}.ts`, `${base}.mjs`, join(base, 'index.ts')].find((p) => existsSync(p) && statSync(p).isFile());
    if (hit && /\.(ts|mjs)$/.test(hit)) found.push(relative(repo, hit).split('\\').join('/'));
  }
  return found;
}

function reachedFrom(starts: readonly string[], graph: ReadonlyMap<string, readonly string[]>): Set<string> {
  const seen = new Set<string>();
  const open = [...starts];
  while (open.length > 0) {
    const file = open.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    open.push(...(graph.get(file) ?? []));
  }
  return seen;
}

const isTest = (file: string) => /\.(test|bench|fuzz)\.ts$/.test(file) || /^(bench|e2e)\//.test(file);
const isTestSupportPath = (file: string) => file.includes('/testing/') || file.startsWith('web/fuzz/');

describe('test support apart from the product', () => {
  const files = ['web', 'bench', 'e2e'].flatMap(sourcesUnder);
  const graph = new Map(files.map((f) => [f, importsOf(f)]));
  const product = reachedFrom(['web/main.ts'], graph);
  const byTests = reachedFrom(files.filter(isTest), graph);

  it('the page reaches its workers and modules of every layer', () => {
    // Guards the walk itself: were the imports misread, both checks below would pass on nothing.
    for (const file of ['web/appshell/app.ts', 'web/exchange/import-reader-worker.ts', 'web/geometry/vec.ts']) {
      expect(product.has(file), file).toBe(true);
    }
  });

  it('no module of the page is test support', () => {
    expect([...product].filter(isTestSupportPath)).toEqual([]);
  });

  it('a module that only tests use lives in a testing folder', () => {
    const outside = [...byTests].filter((f) => f.startsWith('web/') && !isTest(f) && !product.has(f) && !isTestSupportPath(f));
    expect(outside).toEqual([]);
  });
});
