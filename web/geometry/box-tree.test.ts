import { describe, expect, it } from 'vitest';
import { buildBoxTree } from './box-tree';
import { seededRandom } from './testing/curve-fixtures';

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

const identity = (n: number) => Int32Array.from({ length: n }, (_, i) => i);

describe('box tree build', () => {
  it('splits every node at the median centre along its longest side, each box holding its items', () => {
    const count = 30_000;
    const boxes = scattered(count, 3);
    for (const pad of [undefined, (lo: number, hi: number) => 1e-9 * (hi - lo)]) {
      for (const leafSize of [1, 8]) {
        const what = `leaves of ${leafSize}${pad ? ', padded' : ''}`;
        const order = identity(count);
        const t = buildBoxTree(boxes, order, leafSize, pad);
        expect(Array.from(order).sort((a, b) => a - b), what).toEqual(Array.from(identity(count)));
        expect([t.start[0], t.end[0]], what).toEqual([0, count]);
        const reached = new Int32Array(t.nodes);
        reached[0] = 1;
        let inLeaves = 0;
        for (let n = 0; n < t.nodes; n++) {
          const from = t.start[n];
          const to = t.end[n];
          // The bounds of the node's items, by looking at each of them.
          const lo = [Infinity, Infinity, Infinity];
          const hi = [-Infinity, -Infinity, -Infinity];
          for (let k = from; k < to; k++) {
            for (let a = 0; a < 3; a++) {
              lo[a] = Math.min(lo[a], boxes[6 * order[k] + a]);
              hi[a] = Math.max(hi[a], boxes[6 * order[k] + 3 + a]);
            }
          }
          const grow = [0, 1, 2].map((a) => (pad ? pad(lo[a], hi[a]) : 0));
          const expected = [...lo.map((v, a) => v - grow[a]), ...hi.map((v, a) => v + grow[a])];
          if (Array.from(t.box.subarray(6 * n, 6 * n + 6)).some((v, c) => v !== expected[c])) {
            expect(Array.from(t.box.subarray(6 * n, 6 * n + 6)), `${what}: box of node ${n}`).toEqual(expected);
          }
          if (t.left[n] < 0) {
            expect(to - from, `${what}: leaf ${n}`).toBeLessThanOrEqual(leafSize);
            expect(to - from, `${what}: leaf ${n}`).toBeGreaterThan(0);
            inLeaves += to - from;
            continue;
          }
          const [l, r] = [t.left[n], t.right[n]];
          expect(l > n && r > n && reached[l] === 0 && reached[r] === 0, `${what}: children of node ${n}`).toBe(true);
          reached[l] = reached[r] = 1;
          const mid = (from + to) >> 1;
          expect([t.start[l], t.end[l], t.start[r], t.end[r]], `${what}: halves of node ${n}`).toEqual([from, mid, mid, to]);
          const sides = [0, 1, 2].map((a) => hi[a] - lo[a]);
          const axis = sides.indexOf(Math.max(...sides));
          const centre = (k: number) => boxes[6 * order[k] + axis] + boxes[6 * order[k] + 3 + axis];
          let leftMost = -Infinity;
          for (let k = from; k < mid; k++) leftMost = Math.max(leftMost, centre(k));
          let rightLeast = Infinity;
          for (let k = mid; k < to; k++) rightLeast = Math.min(rightLeast, centre(k));
          if (!(leftMost <= rightLeast)) expect(leftMost, `${what}: split of node ${n} along axis ${axis}`).toBeLessThanOrEqual(rightLeast);
        }
        expect(inLeaves, what).toBe(count);
        expect(reached.every((v) => v === 1), what).toBe(true);
      }
    }
  });
});
