// Golden files of the exchange tests: byte-exact writer outputs kept under
// testdata/ and reviewed like code. QUARVEL_UPDATE_GOLDEN=1 rewrites them.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect } from 'vitest';

const folder = join(__dirname, '..', 'testdata');

export function expectGolden(name: string, actual: string): void {
  const path = join(folder, name);
  if (process.env.QUARVEL_UPDATE_GOLDEN === '1') writeFileSync(path, actual, 'utf8');
  // A missing golden fails: it must be written on purpose and reviewed, never made up by a test run.
  expect(existsSync(path), `golden file ${name} is missing (QUARVEL_UPDATE_GOLDEN=1 writes it)`).toBe(true);
  expect(actual).toBe(readFileSync(path, 'utf8'));
}
