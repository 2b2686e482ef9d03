import { afterEach, describe, expect, it } from 'vitest';
import { BoxTreeBuild, buildBoxTree, type BoxTree } from './box-tree';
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

const realNow = performance.now;

/** A clock that moves on by `tick` ms at every reading (a plain function: a spy would keep every call). */
function fakeClock(tick: number) {
  let t = 0;
  performance.now = () => (t += tick);
}

afterEach(() => {
  performance.now = realNow;
});

describe('box tree build in slices', () => {
  it.each([
    ['a clock past every slice', 1, 0],
    ['slices of 5 ms on a clock of 1 ms per reading', 1, 5],
    ['slices of 40 readings', 0.025, 1],
  ])('builds the very tree of a build in one go under %s', (_name, tick, budget) => {
    const boxes = scattered(30_000, 3);
    const whole = buildBoxTree(boxes, identity(30_000), 1);
    fakeClock(tick);
    const order = identity(30_000);
    const build = new BoxTreeBuild(boxes, order, 1);
    let steps = 1;
    while (!build.step(performance.now() + budget)) steps++;
    expect(steps).toBeGreaterThan(5);
    expect(shapeOf(build.tree())).toEqual(shapeOf(whole));
  });

  it('reorders at most a few thousand items per slice, also where one node holds all of them', () => {
    const n = 60_000;
    const boxes = scattered(n, 4);
    fakeClock(1);
    const order = identity(n);
    const build = new BoxTreeBuild(boxes, order, 1);
    let last = order.slice();
    let most = 0;
    for (let done = false; !done; ) {
      done = build.step(performance.now());
      let moved = 0;
      for (let k = 0; k < n; k++) if (order[k] !== last[k]) moved++;
      most = Math.max(most, moved);
      last = order.slice();
    }
    // Splitting the root alone moves about half of the items.
    expect(most).toBeLessThan(n / 6);
    expect(shapeOf(build.tree())).toEqual(shapeOf(buildBoxTree(boxes, identity(n), 1)));
  }, 60_000);
});
