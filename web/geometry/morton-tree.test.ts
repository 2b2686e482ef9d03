import { afterEach, describe, expect, it } from 'vitest';
import type { BoxTree } from './box-tree';
import { seededRandom } from './testing/curve-fixtures';
import { MortonTreeBuild } from './morton-tree';

/** Boxes of count items over a square, some lifted, every fifth one the same as one before it (equal codes). */
function scattered(count: number, seed: number): Float64Array {
  const r = seededRandom(seed);
  const boxes = new Float64Array(6 * count);
  for (let i = 0; i < count; i++) {
    if (i % 5 === 4) {
      const from = 6 * Math.floor(r() * i);
      boxes.copyWithin(6 * i, from, from + 6);
      continue;
    }
    const x = r() * 1000;
    const y = r() * 1000;
    const z = i % 7 === 0 ? r() * 50 : 0;
    boxes.set([x, y, z, x + r() * 20, y + r() * 10, z], 6 * i);
  }
  return boxes;
}

const identity = (n: number) => Int32Array.from({ length: n }, (_, i) => i);

const shapeOf = (t: BoxTree) =>
  Object.fromEntries((['box', 'left', 'right', 'start', 'end', 'order'] as const).map((k) => [k, Buffer.from(t[k].buffer, t[k].byteOffset, t[k].byteLength).toString('base64')]));

const realNow = performance.now;
afterEach(() => {
  performance.now = realNow;
});

describe('Morton tree build in slices', () => {
  it('builds the very tree of a build in one go, and touches at most a few thousand items of the order per slice', () => {
    const n = 30_000;
    const boxes = scattered(n, 8);
    const whole = new MortonTreeBuild(boxes, identity(n));
    whole.step(Infinity);
    // A clock past every slice: each slice does one unit of the build.
    let t = 0;
    performance.now = () => (t += 1);
    const order = identity(n);
    const build = new MortonTreeBuild(boxes, order);
    let last = order.slice();
    let most = 0;
    let slices = 0;
    for (let done = false; !done; slices++) {
      done = build.step(performance.now());
      let moved = 0;
      for (let k = 0; k < n; k++) if (order[k] !== last[k]) moved++;
      most = Math.max(most, moved);
      last = order.slice();
    }
    expect(slices).toBeGreaterThan(50);
    // One pass of the sort alone rewrites nearly all of the order.
    expect(most).toBeLessThan(n / 6);
    expect(build.tree().order).toBe(order);
    expect(shapeOf(build.tree())).toEqual(shapeOf(whole.tree()));
    // Every item is a leaf of its own, and every node box holds its children's.
    const t2 = build.tree();
    expect([...t2.order].sort((a, b) => a - b)).toEqual([...identity(n)]);
    let outside = 0;
    for (let id = 0; id < t2.nodes; id++) {
      const kids = t2.left[id] < 0 ? [] : [t2.left[id], t2.right[id]];
      for (const c of kids) for (let a = 0; a < 3; a++) if (!(t2.box[6 * id + a] <= t2.box[6 * c + a] && t2.box[6 * id + 3 + a] >= t2.box[6 * c + 3 + a])) outside++;
    }
    expect(outside).toBe(0);
  });
});
