import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { openNurbs } from '../geometry/nurbs';
import type { DxfCurve } from './dxf-reader';
import { replyParts } from './import-reading';

/** The oracle: every record and array a structured copy of the value makes. */
function copiedValues(v: unknown): number {
  if (typeof v !== 'object' || v === null) return 0;
  let n = 1;
  for (const x of Object.values(v)) n += copiedValues(x);
  return n;
}

const path = (i: number): Curve2D => ({
  type: 'polycurve',
  segments: Array.from({ length: 12 }, (_, k) => (k % 2 ? { type: 'line', a: [i, k], b: [i + 1, k] } : openNurbs([[i, k], [i + 1, k + 2], [i + 2, k - 1], [i + 3, k]], 3))),
});
const line = (i: number): DxfCurve => ({ curve: { type: 'line', a: [i, 0], b: [i, 1] }, plane: { kind: 'xy', offset: 0 }, layer: 'L' });

describe('the parts a read file is sent back in', () => {
  it.each([
    ['DXF lines', Array.from({ length: 20_000 }, (_, i) => line(i))],
    ['SVG paths of Béziers', Array.from({ length: 2000 }, (_, i) => path(i))],
    ['a mix with a curve larger than a part', [line(0), { type: 'polyline', points: Array.from({ length: 5000 }, (_, i) => [i, 0]), closed: false }, path(1), line(2)]],
  ] as [string, (DxfCurve | Curve2D)[]][])('%s: hold every curve once in order, each part no more values than its budget unless alone', (_name, curves) => {
    const budget = 4000;
    const parts = replyParts(curves, budget);
    expect(parts.flat()).toEqual(curves);
    for (const part of parts) {
      expect(part.length).toBeGreaterThan(0);
      if (part.length > 1) expect(copiedValues(part) - 1).toBeLessThanOrEqual(budget);
    }
    // Parts are filled: two neighbours together would be over the budget.
    for (let i = 1; i < parts.length; i++) expect(copiedValues(parts[i - 1]) + copiedValues(parts[i]) - 2).toBeGreaterThan(budget * 0.9);
  });
});
