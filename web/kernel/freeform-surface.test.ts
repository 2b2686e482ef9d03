import { describe, expect, it } from 'vitest';
import type { Vec2 } from '../geometry/vec';
import {
  bsplineBasis,
  clampedKnots,
  createFlatSurface,
  raisePoles,
  readFreeformSurface,
  setPoleHeights,
  surfacePoint,
  surfacePole,
  tessellateSurface,
} from './freeform-surface';

const rect = { x0: 0, y0: 0, x1: 100, y1: 50 };
const fan = (polygon: readonly Vec2[]) => {
  const out: number[] = [];
  for (let k = 1; k + 1 < polygon.length; k++) out.push(0, k, k + 1);
  return out;
};

describe('B-spline basis', () => {
  it('has clamped uniform knots and sums to one everywhere', () => {
    expect(clampedKnots(5, 2)).toEqual([0, 0, 0, 1 / 3, 2 / 3, 1, 1, 1]);
    const knots = clampedKnots(6, 3);
    for (const t of [-1, 0, 0.2, 1 / 3, 0.5, 0.99, 1, 2]) {
      const basis = bsplineBasis(6, 3, knots, t);
      expect(basis.length).toBe(6);
      expect(basis.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
    }
    expect(bsplineBasis(6, 3, knots, 0)[0]).toBe(1);
    expect(bsplineBasis(6, 3, knots, 1)[5]).toBe(1);
  });
});

describe('createFlatSurface', () => {
  it('chooses the degree from the pole counts and maps parameters linearly onto the rectangle', () => {
    expect(createFlatSurface(rect, 0, 4, 4).degree).toBe(3);
    expect(createFlatSurface(rect, 0, 2, 5).degree).toBe(1);
    const surface = createFlatSurface(rect, 7, 6, 5, [[0, 0], [100, 0], [50, 50]]);
    const p = surfacePoint(surface, 0.3, 0.8);
    expect(p[0]).toBeCloseTo(30, 9);
    expect(p[1]).toBeCloseTo(40, 9);
    expect(p[2]).toBeCloseTo(7, 9);
    expect(surface.trim).toEqual([[0, 0], [1, 0], [0.5, 1]]);
    expect(surfacePole(surface, 6 * 5 - 1)).toEqual([100, 50, 7]);
  });
});

describe('pole editing', () => {
  const grid = createFlatSurface(rect, 0, 7, 7);
  const heights = (s: typeof grid) => Array.from({ length: s.nu * s.nv }, (_, k) => s.poles[k * 3 + 2]);
  const centre = 3 * 7 + 3;

  it.each([
    [1, [[1, 0.5], [Math.SQRT2, 0.1972]]],
    [2, [[1, 0.75], [Math.SQRT2, 0.5449], [2, 0.25], [Math.sqrt(5), 0.1516]]],
  ])('falls off with radius %d as a cosine', (radius, expected) => {
    const raised = heights(raisePoles(grid, [centre], 1, radius));
    expect(raised[centre]).toBe(1);
    for (const [distance, weight] of expected) {
      const k = [centre + 1, centre + 8, centre + 2, centre + 9].find((index) => {
        const a = index % 7;
        const b = Math.floor(index / 7);
        return Math.abs(Math.hypot(a - 3, b - 3) - distance) < 1e-9;
      })!;
      expect(raised[k]).toBeCloseTo(weight, 4);
    }
  });

  it('moves only listed poles with radius 0, takes the larger weight, and leaves the input alone', () => {
    const only = heights(raisePoles(grid, [centre], 2));
    expect(only.filter((z) => z !== 0)).toEqual([2]);
    const both = heights(raisePoles(grid, [centre, centre + 2], 1, 1));
    expect(both[centre + 1]).toBeCloseTo(0.5, 12);
    expect(heights(grid).every((z) => z === 0)).toBe(true);
    const set = setPoleHeights(grid, [0, 48], 5);
    expect(surfacePole(set, 48)[2]).toBe(5);
    expect(surfacePole(grid, 48)[2]).toBe(0);
  });
});

describe('tessellateSurface', () => {
  it('gives 49 by 49 vertices and 2·48·48 triangles untrimmed at resolution 48', () => {
    const mesh = tessellateSurface(createFlatSurface(rect, 0, 4, 4), 48, fan);
    expect(mesh.positions.length / 3).toBe(49 * 49);
    expect(mesh.indices.length / 3).toBe(2 * 48 * 48);
  });

  it('cuts to the trim polygon, covering about its area', () => {
    const surface = createFlatSurface(rect, 0, 4, 4, [[10, 5], [90, 5], [90, 45], [10, 45]]);
    const mesh = tessellateSurface(surface, 20, fan);
    let area = 0;
    const p = mesh.positions;
    for (let t = 0; t < mesh.indices.length; t += 3) {
      const [a, b, c] = [mesh.indices[t] * 3, mesh.indices[t + 1] * 3, mesh.indices[t + 2] * 3];
      area += Math.abs((p[b] - p[a]) * (p[c + 1] - p[a + 1]) - (p[c] - p[a]) * (p[b + 1] - p[a + 1])) / 2;
    }
    expect(area).toBeCloseTo(80 * 40, 3);
    for (let k = 0; k < p.length; k += 3) {
      expect(p[k]).toBeGreaterThanOrEqual(10 - 1e-4);
      expect(p[k]).toBeLessThanOrEqual(90 + 1e-4);
    }
  });
});

describe('readFreeformSurface', () => {
  const valid = createFlatSurface(rect, 0, 3, 3, [[0, 0], [100, 0], [0, 50]]);
  it.each([
    ['65 poles along u', { ...valid, nu: 65 }],
    ['degree equal to the smaller count', { ...valid, degree: 3 }],
    ['a pole list one short', { ...valid, poles: valid.poles.slice(1) }],
    ['a non-finite pole', { ...valid, poles: [NaN, ...valid.poles.slice(1)] }],
    ['a fractional count', { ...valid, nu: 2.5 }],
    ['no record', [1, 2]],
  ])('rejects %s', (_name, value) => {
    expect(readFreeformSurface(value)).toBeNull();
  });

  it('normalises the trim and copies the poles', () => {
    const read = readFreeformSurface({ ...valid, trim: [[0, 0], ['x', 1], [1, 1, 7]], extra: 1 });
    expect(read).toEqual({ ...valid, trim: null });
    const kept = readFreeformSurface({ ...valid, trim: [[0, 0], [1, 0], [1, 1, 9], null] })!;
    expect(kept.trim).toEqual([[0, 0], [1, 0], [1, 1]]);
    expect(kept.poles).not.toBe(valid.poles);
    expect(readFreeformSurface({ ...valid, trim: 'x' })!.trim).toBeNull();
  });
});
