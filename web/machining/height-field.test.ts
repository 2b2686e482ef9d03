import { describe, expect, it } from 'vitest';
import { cutterDisc, HeightField } from './height-field';
import { makeTool } from './tools';

const endmill = makeTool('endmill', 'em', 1);
const ball = makeTool('ballnose', 'bn', 2);

describe('height field grid', () => {
  it('covers the rectangle with nodes on both borders and grows the cell until the node limit fits', () => {
    const f = HeightField.over(0, 0, 10, 5, 0.5, -1);
    expect([f.nx, f.ny, f.cell]).toEqual([21, 11, 0.5]);
    expect(f.z.every((h) => h === -1)).toBe(true);
    const small = HeightField.over(0, 0, 100, 100, 0.1, 0, 10_000);
    expect(small.nx * small.ny).toBeLessThanOrEqual(10_000);
    expect(small.cell).toBeCloseTo(0.1 * 1.25 ** Math.round(Math.log(small.cell / 0.1) / Math.log(1.25)), 9);
    expect(small.xAt(small.nx - 1)).toBeGreaterThanOrEqual(100 - 1e-9);
  });

  it('samples the nearest node and is negative infinity outside', () => {
    const f = HeightField.over(0, 0, 2, 2, 1, 0);
    f.z[1 * f.nx + 2] = 7;
    expect(f.get(2, 1)).toBe(7);
    expect(f.sample(1.8, 1.2)).toBe(7);
    expect(f.sample(2.4, 1)).toBe(7);
    expect(f.sample(2.6, 1)).toBe(-Infinity);
    expect(f.sample(-0.6, 0)).toBe(-Infinity);
    // A field that starts left of and below the origin, as a stock centred on it does.
    const g = HeightField.over(-3, -5, 3, 5, 1, 0);
    g.z[2 * g.nx + 4] = 7; // the node at x 1, y −3
    expect([g.xAt(4), g.yAt(2)]).toEqual([1, -3]);
    expect(g.sample(1.2, -3.3)).toBe(7);
    expect(g.sample(0.7, -2.6)).toBe(7);
    expect(g.sample(1, -2.4)).toBe(0);
    expect(g.sample(1, 5.4)).toBe(0);
    expect(g.sample(1, -5.6)).toBe(-Infinity);
    expect(g.sample(-3.6, 0)).toBe(-Infinity);
  });
});

describe('rasterising triangles', () => {
  it('keeps the highest interpolated point over each node, edges included, and skips degenerate triangles', () => {
    const f = HeightField.over(0, 0, 4, 4, 1, -5);
    // A sloped triangle: z = x over the lower-left half, and a vertical (degenerate) one that would be high.
    const positions = [0, 0, 0, 4, 0, 4, 0, 4, 0, 1, 1, 50, 3, 3, 90, 2, 2, 70];
    f.rasterize(positions, [0, 1, 2, 3, 4, 5]);
    expect(f.get(3, 0)).toBeCloseTo(3);
    expect(f.get(2, 2)).toBeCloseTo(2); // on the hypotenuse
    expect(f.get(3, 3)).toBe(-5); // outside
    // A second, lower triangle over the same nodes changes nothing.
    f.rasterize([0, 0, -1, 4, 0, -1, 0, 4, -1], [0, 1, 2]);
    expect(f.get(3, 0)).toBeCloseTo(3);
  });
});

describe('cutter footprints', () => {
  it('holds every offset within the radius with the edge height there', () => {
    const disc = cutterDisc(endmill, 1);
    // Radius 3 on a 1 mm grid: offsets with i² + j² ≤ 9.
    expect(disc.h.length).toBe(29);
    expect(disc.h.every((h) => h === 0)).toBe(true);
    const b = cutterDisc(ball, 0.5);
    const rim = b.h[[...b.di].findIndex((di, k) => di === 3 && b.dj[k] === 0)];
    expect(rim).toBeCloseTo(1.5); // R − √(R² − r²) at r = R
  });

  it('grows by the allowance: wider reach and a bottom the allowance below the tip', () => {
    const disc = cutterDisc(endmill, 1, 1);
    const centre = [...disc.di].findIndex((di, k) => di === 0 && disc.dj[k] === 0);
    expect(disc.h[centre]).toBe(-1);
    expect([...disc.di].some((di, k) => di === 4 && disc.dj[k] === 0)).toBe(true);
  });
});

describe('drop cutter and stamping', () => {
  // A step: the left part (x ≤ 5) at 0, the right part at −10.
  const stepField = () => {
    const f = HeightField.over(0, 0, 20, 10, 0.5, -10);
    for (let j = 0; j < f.ny; j++) for (let i = 0; i < f.nx; i++) if (f.xAt(i) <= 5) f.z[j * f.nx + i] = 0;
    return f;
  };

  it('keeps an end mill at the step top while any footprint node lies on the step', () => {
    const f = stepField();
    const disc = cutterDisc(endmill, f.cell);
    expect(f.dropCutter(disc, 7.9, 5)).toBe(0);
    expect(f.dropCutter(disc, 8, 5)).toBe(0); // the rim node at x = 5 still touches
    expect(f.dropCutter(disc, 8.5, 5)).toBe(-10);
    expect(f.dropCutter(disc, -50, 5)).toBe(-Infinity);
  });

  it('lets a ball nose sink beside the step by its rounding', () => {
    const f = stepField();
    const disc = cutterDisc(ball, f.cell);
    // 1 mm from the step edge the ball (R 1.5) touches it 1.5 − √(2.25 − 1) ≈ 0.382 above its tip.
    expect(f.dropCutter(disc, 6, 5)).toBeCloseTo(-(1.5 - Math.sqrt(2.25 - 1)), 6);
  });

  it('stamps the cutter shape into the field and reports whether anything went down', () => {
    const f = HeightField.over(0, 0, 10, 10, 0.5, 0);
    const disc = cutterDisc(ball, f.cell);
    expect(f.stamp(disc, 5, 5, -2)).toBe(true);
    expect(f.sample(5, 5)).toBeCloseTo(-2);
    expect(f.sample(6.5, 5)).toBeCloseTo(-0.5); // rim at h = 1.5
    expect(f.sample(7, 5)).toBe(0);
    expect(f.stamp(disc, 5, 5, -2)).toBe(false);
    expect(f.stamp(disc, 5, 5, -1)).toBe(false);
  });
});

describe('the height field against surfaces worked out by hand', () => {
  // A plane sloping up in x and y: z = 0.3 x + 0.1 y + 1, as two triangles over 0…20 × 0…20.
  const [a, b, c] = [0.3, 0.1, 1];
  const plane = (x: number, y: number) => a * x + b * y + c;
  const corners = [[0, 0], [20, 0], [20, 20], [0, 20]].flatMap(([x, y]) => [x, y, plane(x, y)]);

  it('rasterises a pyramid and a sloped plane to their heights at every node, whichever way the triangles wind', () => {
    // Apex (10, 10, 6) over the square 0…20: z = 6 · (1 − max(|x − 10|, |y − 10|) / 10).
    const pyramid = (x: number, y: number) => 6 * (1 - Math.max(Math.abs(x - 10), Math.abs(y - 10)) / 10);
    const base = [0, 0, 0, 20, 0, 0, 20, 20, 0, 0, 20, 0, 10, 10, 6];
    const cases: [string, number[], number[], (x: number, y: number) => number, number][] = [
      ['a pyramid wound counter-clockwise', base, [0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4], pyramid, 0.35],
      ['a pyramid wound clockwise', base, [1, 0, 4, 2, 1, 4, 3, 2, 4, 0, 3, 4], pyramid, 0.35],
      ['a pyramid listed apex first', base, [4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0], pyramid, 0.35],
      ['a sloped plane', corners, [0, 1, 2, 0, 2, 3], plane, 0.5],
    ];
    for (const [name, positions, indices, height, cell] of cases) {
      const f = HeightField.over(-2, -3, 22, 21, cell, -1);
      f.rasterize(positions, indices);
      for (let j = 0; j < f.ny; j++) {
        for (let i = 0; i < f.nx; i++) {
          const [x, y] = [f.xAt(i), f.yAt(j)];
          const inside = x >= -1e-9 && x <= 20 + 1e-9 && y >= -1e-9 && y <= 20 + 1e-9;
          expect(f.get(i, j), `${name} at ${x}, ${y}`).toBeCloseTo(inside ? height(x, y) : -1, 4);
        }
      }
    }
  });

  it('drops a ball and an end mill onto a sloped plane to the tip heights of their touching points', () => {
    const f = HeightField.over(0, 0, 20, 20, 0.1, -Infinity);
    f.rasterize(corners, [0, 1, 2, 0, 2, 3]);
    const slope = Math.hypot(a, b);
    // A ball of radius R rests with its centre R from the plane along the normal: the tip sits
    // R · (√(1 + slope²) − 1) above the plane under it. An end mill rests on its rim where the
    // plane is highest: R · slope above the plane under its axis.
    const R = ball.diameter / 2;
    const tools: [string, ReturnType<typeof makeTool>, number, number][] = [
      // The footprint stands on the node nearest the axis: off by up to half a cell times the slope.
      ['the ball', ball, R * (Math.sqrt(1 + slope * slope) - 1), (f.cell / 2) * slope * Math.SQRT2],
      ['the end mill', endmill, (endmill.diameter / 2) * slope, f.cell * slope * Math.SQRT2 + 0.02],
    ];
    for (const [name, tool, above, tolerance] of tools) {
      const disc = cutterDisc(tool, f.cell);
      for (const [x, y] of [[6.03, 7.71], [10, 10], [13.37, 5.52], [8.88, 14.14]]) {
        expect(Math.abs(f.dropCutter(disc, x, y) - (plane(x, y) + above)), `${name} at ${x}, ${y}`).toBeLessThan(tolerance);
      }
    }
  });

  it('stamps a ball between the nodes to its own shape, each node lowered to the ball surface over it', () => {
    const f = HeightField.over(0, 0, 10, 10, 0.25, 0);
    const disc = cutterDisc(ball, f.cell);
    const R = ball.diameter / 2;
    const [x, y, tip] = [4.37, 5.91, -1.2];
    f.stamp(disc, x, y, tip);
    for (let j = 0; j < f.ny; j++) {
      for (let i = 0; i < f.nx; i++) {
        // The ball's profile is kept in steps of a 32nd of a cell: the node lies between the
        // surface half a step nearer and half a step farther out.
        const d = Math.hypot(f.xAt(i) - x, f.yAt(j) - y);
        const half = f.cell / 64;
        const surface = (r: number) => (r <= R ? tip + R - Math.sqrt(R * R - Math.min(R, Math.max(0, r)) ** 2) : 0);
        const [lo, hi] = [Math.min(0, surface(d - half)), d - half > R ? 0 : Math.min(0, surface(Math.min(R, d + half)))];
        const h = f.get(i, j);
        expect(h >= lo - 1e-6 && h <= hi + 1e-6, `node ${f.xAt(i)}, ${f.yAt(j)}: ${h} not in ${lo}…${hi}`).toBe(true);
      }
    }
  });
});

describe('the height field at its borders', () => {
  it('lets a cutter rest on the first and last rows and columns, and ignores only what lies beyond them', () => {
    // A 10 × 6 field at 0 with one border raised to 5 at a time: [border, raised node, where the
    // end mill stands half inside, a point on the border, a point half a cell beyond it].
    type Raised = (f: HeightField, i: number, j: number) => boolean;
    const borders: [string, Raised, [number, number], [number, number], [number, number]][] = [
      ['the first column', (_f, i) => i === 0, [0.4, 3], [0, 3], [-0.3, 3]],
      ['the last column', (f, i) => i === f.nx - 1, [9.6, 3], [10, 3], [10.3, 3]],
      ['the first row', (_f, _i, j) => j === 0, [5, 0.4], [5, 0], [5, -0.3]],
      ['the last row', (f, _i, j) => j === f.ny - 1, [5, 5.6], [5, 6], [5, 6.3]],
    ];
    for (const [name, raised, [x, y], on, beyond] of borders) {
      const f = HeightField.over(0, 0, 10, 6, 0.5, 0);
      for (let j = 0; j < f.ny; j++) for (let i = 0; i < f.nx; i++) if (raised(f, i, j)) f.z[j * f.nx + i] = 5;
      expect(f.dropCutter(cutterDisc(endmill, f.cell), x, y), name).toBe(5);
      expect(f.sample(on[0], on[1]), name).toBe(5);
      expect(f.sample(beyond[0], beyond[1]), name).toBe(-Infinity);
    }
  });
});
