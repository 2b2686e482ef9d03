// An independent reader checks the binary STL writer: admesh (when installed) reads a closed cube
// written by writeStl and finds it whole, outward-facing and free of defects.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { writeStl } from './stl';

function hasAdmesh(): boolean {
  try {
    execFileSync('admesh', ['--help'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// A 10 mm cube: 8 corners, 12 triangles counter-clockwise seen from outside.
const cube = {
  positions: new Float32Array([0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10]),
  indices: new Uint32Array([
    0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7,
  ]),
};

describe.skipIf(!hasAdmesh())('writeStl read by admesh', () => {
  it('gives a closed cube of 1000 mm³ without defects', () => {
    const folder = mkdtempSync(join(tmpdir(), 'quarvel-stl-'));
    try {
      const file = join(folder, 'cube.stl');
      writeFileSync(file, writeStl([cube], 'solid cube from Quarvel'));
      const report = execFileSync('admesh', [file], { encoding: 'utf8', timeout: 10_000 });
      const number = (label: string) => Number(new RegExp(label + '\\s*:\\s*([\\d.]+)').exec(report)?.[1]);
      expect(report).toContain('Binary STL file');
      expect(number('Number of facets')).toBe(12);
      expect(number('Degenerate facets')).toBe(0);
      expect(number('Backwards edges')).toBe(0);
      expect(number('Normals fixed')).toBe(0);
      expect(number('Facets reversed')).toBe(0);
      expect(number('Number of parts')).toBe(1);
      expect(number('Volume')).toBeCloseTo(1000, 3);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
