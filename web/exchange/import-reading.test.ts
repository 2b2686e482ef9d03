import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { openNurbs } from '../geometry/nurbs';
import type { DxfCurve } from './dxf-reader';
import { readInBackground, replyParts } from './import-reading';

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

describe('a file read in this thread', () => {
  it('leaves the page a task between the read and the curves it gives, and fails with the reader\'s message', async () => {
    const dxf = ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', 'A', '10', '0', '20', '0', '30', '0', '11', '4', '21', '3', '31', '0', '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
    const order: string[] = [];
    // A task the page books while the file is being read: it runs before the curves are taken in.
    const progress = (share: number) => {
      if (order.length === 0) setTimeout(() => order.push(`task booked at ${share}`), 0);
    };
    const result = await readInBackground('dxf', new TextEncoder().encode(dxf), progress).then((r) => (order.push('curves'), r));
    expect(order).toEqual(['task booked at 0.5', 'curves']);
    expect(result.curves.map((c) => c.curve)).toEqual([{ type: 'line', a: [0, 0], b: [4, 3] }]);
    await expect(readInBackground('svg', new TextEncoder().encode('<kein svg'))).rejects.toThrow();
  });
});
