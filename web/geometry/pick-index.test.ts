import { describe, expect, it } from 'vitest';
import { buildPickIndex, PickIndex, PickIndexBuild, type ScreenPoint, type ScreenProjector } from './pick-index';
import { screenDistanceToPolyline } from './picking';

/** Polylines in 3D (flat x, y, z triples) spread over ±100 mm, some lifted off the plane. */
function scatteredPolylines(count: number): number[][] {
  let seed = 11;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 200 - 100;
  const out: number[][] = [];
  for (let i = 0; i < count; i++) {
    const [x, y, z] = [rnd(), rnd(), i % 5 === 0 ? Math.abs(rnd()) / 4 : 0];
    const pts: number[] = [];
    if (i % 3 === 0) {
      const r = Math.abs(rnd()) / 15 + 0.5;
      for (let k = 0; k <= 24; k++) pts.push(x + r * Math.cos((k * Math.PI) / 12), y + r * Math.sin((k * Math.PI) / 12), z);
    } else {
      pts.push(x, y, z, x + rnd() / 8, y + rnd() / 8, z + (i % 4 === 0 ? 5 : 0));
    }
    out.push(pts);
  }
  return out;
}

function boxesOf(polylines: readonly number[][]): Float64Array {
  const boxes = new Float64Array(6 * polylines.length);
  polylines.forEach((pts, i) => {
    const b = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
    for (let k = 0; k < pts.length; k += 3) {
      for (let a = 0; a < 3; a++) {
        b[a] = Math.min(b[a], pts[k + a]);
        b[3 + a] = Math.max(b[3 + a], pts[k + a]);
      }
    }
    boxes.set(b, 6 * i);
  });
  return boxes;
}

/**
 * What the index must let through, by looking at every item: those whose box has a corner that
 * does not project, or whose projected corners' bounds, grown by the radius, hold the point.
 * Items without a box (min above max) are never found. The bounds are worked out once per view.
 */
function scanOf(boxes: Float64Array, project: ScreenProjector): (items: Iterable<number>, screen: ScreenPoint, radius: number) => number[] {
  const count = boxes.length / 6;
  const bounds = new Float64Array(4 * count);
  const state = new Int8Array(count); // 0 no box, 1 bounds, 2 always
  for (let i = 0; i < count; i++) {
    const b = boxes.subarray(6 * i, 6 * i + 6);
    if (!(b[0] <= b[3])) continue;
    const corners = [0, 1, 2, 3, 4, 5, 6, 7].map((k) => project([b[k & 1 ? 3 : 0], b[k & 2 ? 4 : 1], b[k & 4 ? 5 : 2]]));
    if (corners.some((c) => c === null)) {
      state[i] = 2;
      continue;
    }
    const xs = corners.map((c) => (c as ScreenPoint)[0]);
    const ys = corners.map((c) => (c as ScreenPoint)[1]);
    bounds.set([Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)], 4 * i);
    state[i] = 1;
  }
  return (items, screen, radius) => {
    const out: number[] = [];
    for (const i of items) {
      const [x0, y0, x1, y1] = bounds.subarray(4 * i, 4 * i + 4);
      const near = screen[0] >= x0 - radius && screen[0] <= x1 + radius && screen[1] >= y0 - radius && screen[1] <= y1 + radius;
      if (state[i] === 2 || (state[i] === 1 && near)) out.push(i);
    }
    return out.sort((a, b) => a - b);
  };
}

/** Top view: 2 px per mm around (400, 300), y down on the screen. */
const top: ScreenProjector = (p) => [400 + 2 * p[0], 300 - 2 * p[1]];
/** A camera 150 mm above the plane looking down; points above it do not project. */
const perspective: ScreenProjector = (p) => {
  const depth = 150 - p[2];
  if (depth <= 1) return null;
  return [400 + (p[0] * 300) / depth, 300 - (p[1] * 300) / depth];
};
/** A tilted parallel view, so that boxes project to slanted hulls. */
const tilted: ScreenProjector = (p) => [400 + 1.5 * p[0] + 0.8 * p[1], 300 - 0.6 * p[1] - 1.7 * p[2] + 0.3 * p[0]];

describe('pick index', () => {
  it('finds exactly what a full scan finds, over a grid of pointer positions and radii', () => {
    const polylines = scatteredPolylines(160);
    const index = buildPickIndex(boxesOf(polylines));
    const radii = [0.5, 3, 9, 25];
    for (const [name, project] of [['top', top], ['perspective', perspective], ['tilted', tilted]] as const) {
      let found = 0;
      for (let sx = 150; sx <= 650; sx += 50) {
        for (let sy = 50; sy <= 550; sy += 50) {
          const screen: ScreenPoint = [sx, sy];
          for (const radius of radii) {
            const near = (i: number) => screenDistanceToPolyline(polylines[i], project, screen).dist <= radius;
            const scan = polylines.map((_, i) => i).filter(near);
            const viaIndex = index.near(project, screen, radius).filter(near);
            expect(viaIndex, `${name} at ${sx}, ${sy} within ${radius}`).toEqual(scan);
            found += scan.length;
          }
        }
      }
      // The grid runs through the items, not beside them.
      expect(found, name).toBeGreaterThan(200);
    }
  });

  it('keeps finding exactly what a full scan finds while items come and go one at a time', () => {
    const polylines = scatteredPolylines(400);
    const boxes = boxesOf(polylines);
    const live = new Set<number>();
    let index = new PickIndex();
    const steps: [string, () => void][] = [
      ['built from the first hundred', () => {
        const first = Array.from({ length: 100 }, (_, i) => i);
        index = PickIndex.build(boxes, first);
        first.forEach((i) => live.add(i));
      }],
      ['three hundred added one by one', () => {
        for (let i = 100; i < 400; i++) {
          index.insert(i, boxes, i);
          live.add(i);
        }
      }],
      ['every third taken out', () => {
        for (let i = 0; i < 400; i += 3) {
          index.remove(i);
          live.delete(i);
        }
      }],
      ['some put back, others taken out twice', () => {
        for (let i = 0; i < 400; i += 9) {
          index.insert(i, boxes, i);
          live.add(i);
        }
        for (let i = 1; i < 400; i += 7) {
          index.remove(i);
          index.remove(i);
          live.delete(i);
        }
      }],
      ['all but a few taken out', () => {
        for (const i of [...live].slice(5)) {
          index.remove(i);
          live.delete(i);
        }
      }],
      ['everything taken out, then one added', () => {
        for (const i of [...live]) index.remove(i);
        live.clear();
        index.insert(42, boxes, 42);
        live.add(42);
      }],
    ];
    for (const [step, run] of steps) {
      run();
      for (const [name, project] of [['top', top], ['perspective', perspective], ['tilted', tilted]] as const) {
        for (let sx = 150; sx <= 650; sx += 100) {
          for (let sy = 50; sy <= 550; sy += 100) {
            const screen: ScreenPoint = [sx, sy];
            for (const radius of [3, 25]) {
              const near = (i: number) => screenDistanceToPolyline(polylines[i], project, screen).dist <= radius;
              const scan = [...live].sort((a, b) => a - b).filter(near);
              const viaIndex = index.near(project, screen, radius);
              expect(viaIndex.filter(near), `${step}: ${name} at ${sx}, ${sy} within ${radius}`).toEqual(scan);
              expect(viaIndex.every((i) => live.has(i)), step).toBe(true);
            }
          }
        }
      }
    }
  });

  it('lets through what a scan of every item lets through, also when built in slices and edited afterwards', () => {
    // More items than a slice's unit of work takes, so that every stage of the build is cut.
    const count = 20_000;
    const polylines = scatteredPolylines(count);
    const boxes = boxesOf(polylines);
    // Some items without a box, and some of them in one spot, so that the grid puts several in one cell.
    for (let i = 7; i < count; i += 97) boxes.set([Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity], 6 * i);
    for (let i = 11; i < count; i += 53) boxes.set([4, 4, 0, 5, 5, 0], 6 * i);
    const all = Array.from({ length: count }, (_, i) => i);
    const live = new Set(all);
    const whole = PickIndex.build(boxes, all);
    const realNow = performance.now;
    let t = 0;
    // A clock past every slice: each slice does one unit of the build.
    performance.now = () => (t += 1);
    let sliced: PickIndex | null = null;
    let slices = 0;
    try {
      const build = new PickIndexBuild(boxes, all);
      while (!(sliced = build.step(performance.now()))) slices++;
    } finally {
      performance.now = realNow;
    }
    expect(slices).toBeGreaterThan(5);
    const compare = (label: string) => {
      let found = 0;
      for (const [name, project] of [['top', top], ['perspective', perspective], ['tilted', tilted]] as const) {
        const scan = scanOf(boxes, project);
        for (let sx = 100; sx <= 700; sx += 53) {
          for (let sy = 20; sy <= 580; sy += 59) {
            for (const radius of [0, 4, 20]) {
              const expected = scan(live, [sx, sy], radius);
              const at = `${label}: ${name} at ${sx}, ${sy} within ${radius}`;
              expect(whole.near(project, [sx, sy], radius), at).toEqual(expected);
              expect((sliced as PickIndex).near(project, [sx, sy], radius), at).toEqual(expected);
              found += expected.length;
            }
          }
        }
      }
      // The pointer positions run through the items, not beside them.
      expect(found, label).toBeGreaterThan(10_000);
    };
    compare('built');
    for (const index of [whole, sliced as PickIndex]) {
      for (let i = 0; i < count; i += 5) index.remove(i);
      for (let i = 0; i < count; i += 15) index.insert(i, boxes, i);
    }
    for (let i = 0; i < count; i += 5) live.delete(i);
    for (let i = 0; i < count; i += 15) live.add(i);
    compare('edited');
  });
});
