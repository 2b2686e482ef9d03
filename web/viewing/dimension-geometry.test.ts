import { describe, expect, it } from 'vitest';
import type { Vec2 } from '../geometry/vec';
import { arrowSize, circlePointToward, dimensionGeometry, normalizeLabelAngle } from './dimension-geometry';

const deg = Math.PI / 180;
const polar = (a: number, r: number, c: Vec2 = [0, 0]): Vec2 => [c[0] + Math.cos(a * deg) * r, c[1] + Math.sin(a * deg) * r];
const segLength = ([a, b]: readonly [Vec2, Vec2]) => Math.hypot(b[0] - a[0], b[1] - a[1]);

describe('linear and aligned dimensions', () => {
  it('measures horizontally with the third point above the middle and vertically when dragged to the side', () => {
    const p1: Vec2 = [0, 0];
    const p2: Vec2 = [40, 30];
    const above = dimensionGeometry('linear', [p1, p2, [20, 50]]);
    expect(above?.value).toBeCloseTo(40, 12);
    expect(above?.pick).toEqual([[0, 50], [40, 50]]);
    expect(above?.textAngle).toBe(0);
    const side = dimensionGeometry('linear', [p1, p2, [90, 16]]);
    expect(side?.value).toBeCloseTo(30, 12);
    expect(side?.pick).toEqual([[90, 0], [90, 30]]);
    expect(side?.textAngle).toBeCloseTo(Math.PI / 2, 12);
  });

  it('measures the true distance of an aligned dimension, offset towards the third point', () => {
    const g = dimensionGeometry('aligned', [[0, 0], [30, 40], [-8, 6]]);
    expect(g?.value).toBeCloseTo(50, 12);
    const [a, b] = g!.pick;
    expect(a[0]).toBeCloseTo(-8, 12);
    expect(a[1]).toBeCloseTo(6, 12);
    expect(b[0]).toBeCloseTo(22, 12);
    expect(b[1]).toBeCloseTo(46, 12);
  });

  it('draws extension lines with a gap at the object and an overshoot, then the line and two arrowheads', () => {
    const g = dimensionGeometry('linear', [[0, 0], [100, 0], [50, 20]])!;
    // 2 extension lines + dimension line + 2 × 2 arrowhead strokes
    expect(g.segments).toHaveLength(7);
    const s = arrowSize(100); // 6
    expect(g.segments[0][0]).toEqual([0, 0.4 * s]);
    expect(g.segments[0][1]).toEqual([0, 20 + 0.6 * s]);
    expect(g.segments[2]).toEqual([[0, 20], [100, 20]]);
    const head = g.segments[3];
    expect(head[0]).toEqual([0, 20]);
    expect(head[1][0]).toBeCloseTo(s, 12);
    expect(Math.abs(head[1][1] - 20)).toBeCloseTo(0.36 * s, 12);
  });

  it('draws no dimension line for coincident points', () => {
    const g = dimensionGeometry('aligned', [[5, 5], [5, 5], [5, 9]])!;
    expect(g.value).toBe(0);
    expect(g.segments.length).toBeLessThan(3);
  });
});

describe('angle dimensions', () => {
  it('reports 60° with the arc between the legs and 300° with it on the other side', () => {
    const c: Vec2 = [10, 10];
    const legs: Vec2[] = [polar(0, 30, c), polar(60, 30, c)];
    const inner = dimensionGeometry('angle', [c, ...legs, polar(30, 20, c)])!;
    expect(inner.value).toBeCloseTo(60, 9);
    const outer = dimensionGeometry('angle', [c, ...legs, polar(200, 20, c)])!;
    expect(outer.value).toBeCloseTo(300, 9);
    // the arc runs at the radius of the arc point, through n + 1 pick points
    for (const p of outer.pick) expect(Math.hypot(p[0] - c[0], p[1] - c[1])).toBeCloseTo(20, 9);
    expect(outer.pick).toHaveLength(Math.ceil((300 * deg) / 0.08) + 1);
  });

  it('adds extension lines only for legs shorter than the arc radius', () => {
    const c: Vec2 = [0, 0];
    const g = dimensionGeometry('angle', [c, polar(0, 5, c), polar(90, 50, c), polar(45, 20, c)])!;
    const arcSegments = g.pick.length - 1;
    expect(g.segments.length).toBe(arcSegments + 1 + 4);
  });
});

describe('radius and diameter dimensions', () => {
  it.each([
    [200, 6],
    [50, 6],
    [20, 2.4],
    [5, 1],
  ])('gives radius %s arrowheads of %s mm', (r, size) => {
    const g = dimensionGeometry('radius', [[0, 0], [r, 0]])!;
    expect(g.value).toBe(r);
    expect(g.segments).toHaveLength(3);
    expect(segLength(g.segments[1])).toBeCloseTo(Math.hypot(size, 0.36 * size), 12);
    expect(g.text).toEqual([r / 2, 0]);
  });

  it('runs a diameter through the centre with arrowheads at both ends', () => {
    const g = dimensionGeometry('diameter', [[1, 1], [1, 11]])!;
    expect(g.value).toBe(20);
    expect(g.pick[0][0]).toBeCloseTo(1, 12);
    expect(g.pick[0][1]).toBeCloseTo(-9, 12);
    expect(g.text).toEqual([1, 1]);
    expect(g.segments).toHaveLength(5);
    expect(g.textAngle).toBeCloseTo(Math.PI / 2, 12);
  });
});

describe('dimension helpers', () => {
  it.each([
    [100, -80],
    [-90, 90],
    [90, 90],
    [270, 90],
    [-100, 80],
    [181, 1],
    [0, 0],
  ])('shows a label angle of %s° at %s°', (a, b) => {
    expect(normalizeLabelAngle(a * deg) / deg).toBeCloseTo(b, 9);
  });

  it('refuses too few points', () => {
    expect(dimensionGeometry('linear', [[0, 0], [1, 1]])).toBeNull();
    expect(dimensionGeometry('angle', [[0, 0], [1, 1], [2, 0]])).toBeNull();
    expect(dimensionGeometry('radius', [[0, 0]])).toBeNull();
  });

  it('puts a point at a radius towards another', () => {
    expect(circlePointToward([1, 1], 5, [1, 30])).toEqual([1, 6]);
    expect(circlePointToward([1, 1], 5, [1, 1])).toEqual([6, 1]);
  });
});
