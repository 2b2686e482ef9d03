import { describe, expect, it } from 'vitest';
import { buildBoxTree as buildBefore } from '../../bench/before/idle/box-tree';
import { buildBoxTree, type BoxTree } from './box-tree';
import { seededRandom } from './curve-fixtures';

/** Boxes of count items scattered over a square, some of them lifted or stretched, every third one the same as one before it (ties decide where a split puts them). */
function scattered(count: number, seed: number): Float64Array {
  const r = seededRandom(seed);
  const boxes = new Float64Array(6 * count);
  for (let i = 0; i < count; i++) {
    if (i % 3 === 2) {
      const from = 6 * Math.floor(r() * i);
      boxes.copyWithin(6 * i, from, from + 6);
      continue;
    }
    const x = r() * 1000;
    const y = r() * 1000;
    const z = i % 7 === 0 ? r() * 50 : 0;
    const w = r() * (i % 11 === 0 ? 300 : 10);
    boxes.set([x, y, z, x + w, y + r() * 10, z + (i % 5 === 0 ? 2 : 0)], 6 * i);
  }
  return boxes;
}

/** The tree's arrays as plain text per array, so that a difference shows which and the comparison stays quick. */
const shapeOf = (t: BoxTree) =>
  Object.fromEntries((['box', 'left', 'right', 'start', 'end', 'order'] as const).map((k) => [k, Buffer.from(t[k].buffer, t[k].byteOffset, t[k].byteLength).toString('base64')]));

const identity = (n: number) => Int32Array.from({ length: n }, (_, i) => i);

describe('box tree build', () => {
  it('builds the very tree of the build as it was, with and without padded node boxes', () => {
    const boxes = scattered(30_000, 3);
    for (const pad of [undefined, (lo: number, hi: number) => 1e-9 * (hi - lo)]) {
      for (const leafSize of [1, 8]) {
        const was = buildBefore(boxes, identity(30_000), leafSize, pad);
        expect(shapeOf(buildBoxTree(boxes, identity(30_000), leafSize, pad))).toEqual(shapeOf(was));
      }
    }
  });
});
