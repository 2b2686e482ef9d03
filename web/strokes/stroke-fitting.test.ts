import { describe, expect, it } from 'vitest';
import type { Nurbs2D } from '../geometry/curve';
import { nurbsDomain, nurbsPoint } from '../geometry/nurbs';
import type { Vec2 } from '../geometry/vec';
import { fitCircle, fitEllipse } from './shape-fits';
import { ellipseStroke, polygonStroke, wobble } from './testing/stroke-fixtures';
import { fitBSpline, fitStrokeCurve, gaussianSmooth, solveLeastSquares } from './stroke-fitting';

const wave = (length: number): Vec2[] =>
  Array.from({ length: length + 1 }, (_, i) => [i, 20 * Math.sin((i / length) * Math.PI * 2)] as Vec2);

describe('fitStrokeCurve without smoothing', () => {
  it('makes a nearly straight open stroke a line from end to end', () => {
    const stroke = wobble(polygonStroke([[0, 0], [80, 10]], 1, false), 0.004);
    const curve = fitStrokeCurve(stroke, 0);
    expect(curve?.type).toBe('line');
    if (curve?.type !== 'line') return;
    expect(curve.a).toEqual(stroke[0]);
    expect(curve.b).toEqual(stroke[stroke.length - 1]);
  });

  it('makes a zig-zag an open polyline of its corners', () => {
    const corners: Vec2[] = [[0, 0], [20, 15], [40, 0], [60, 15]];
    const curve = fitStrokeCurve(polygonStroke(corners, 0.5, false), 0);
    expect(curve?.type).toBe('polyline');
    if (curve?.type !== 'polyline') return;
    expect(curve.closed).toBe(false);
    expect(curve.points).toHaveLength(4);
    curve.points.forEach((p, i) => expect(Math.hypot(p[0] - corners[i][0], p[1] - corners[i][1])).toBeLessThan(1e-9));
  });

  it('makes a stroke whose ends nearly meet a closed polyline', () => {
    const stroke = polygonStroke([[0, 0], [40, 0], [40, 30], [0, 30], [0, 2]], 0.5, false);
    const curve = fitStrokeCurve(stroke, 0);
    expect(curve?.type).toBe('polyline');
    if (curve?.type !== 'polyline') return;
    expect(curve.closed).toBe(true);
    // the corners survive (a sampled corner may leave two vertices a sample apart)
    expect(curve.points.length).toBeLessThanOrEqual(8);
    for (const c of [[0, 0], [40, 0], [40, 30], [0, 30]]) {
      expect(Math.min(...curve.points.map((p) => Math.hypot(p[0] - c[0], p[1] - c[1])))).toBeLessThan(0.5);
    }
    expect(curve.points[0]).toEqual([0, 0]);
  });
});

describe('fitStrokeCurve with smoothing', () => {
  it('gives a 300 mm open stroke at smoothing 1 a cubic with 4 control points through its ends', () => {
    const stroke = wave(300);
    const curve = fitStrokeCurve(stroke, 1) as Nurbs2D;
    expect(curve.type).toBe('nurbs');
    expect(curve.degree).toBe(3);
    expect(curve.points).toHaveLength(4);
    expect(curve.points[0]).toEqual(stroke[0]);
    expect(curve.points[3]).toEqual(stroke[300]);
  });

  it('gives smoothing 0.5 round(4 + 0.125·n·0.4) control points for n samples', () => {
    const curve = fitStrokeCurve(wave(300), 0.5) as Nurbs2D;
    expect(curve.points).toHaveLength(Math.round(4 + 0.125 * 301 * 0.4));
  });

  it('gives a closed loop a closed cubic whose ends meet', () => {
    const loop = ellipseStroke([10, 10], 40, 25, 0.3, 0, 2 * Math.PI * 0.98, 200);
    const curve = fitStrokeCurve(loop, 0.3) as Nurbs2D;
    expect(curve.type).toBe('nurbs');
    const [t0, t1] = nurbsDomain(curve);
    const a = nurbsPoint(curve, t0);
    const b = nurbsPoint(curve, t1);
    expect(Math.hypot(a[0] - b[0], a[1] - b[1])).toBeLessThan(1e-9);
  });

  it('follows the stroke closely at light smoothing', () => {
    const stroke = wave(300);
    const curve = fitStrokeCurve(stroke, 0.1) as Nurbs2D;
    const [t0, t1] = nurbsDomain(curve);
    for (let i = 0; i <= 50; i++) {
      const p = nurbsPoint(curve, t0 + ((t1 - t0) * i) / 50);
      expect(Math.abs(p[1] - 20 * Math.sin((p[0] / 300) * Math.PI * 2))).toBeLessThan(0.3);
    }
  });

  it('gives null for a stroke without length', () => {
    expect(fitStrokeCurve([[3, 3], [3, 3]], 0.5)).toBeNull();
    expect(fitStrokeCurve([[3, 3]], 0)).toBeNull();
    expect(fitStrokeCurve([], 1)).toBeNull();
  });
});

describe('fitting helpers', () => {
  it.each([
    [4, [0, 30, 60, 90]],
    // control points of a straight line sit at the knot averages
    [6, [0, 10, 30, 60, 80, 90]],
  ])('reproduces evenly sampled straight data exactly with %s control points', (count, xs) => {
    const pts = Array.from({ length: 91 }, (_, i) => [i, 0] as Vec2);
    const curve = fitBSpline(pts, count);
    expect(curve.degree).toBe(3);
    curve.points.forEach((p, i) => {
      expect(p[0]).toBeCloseTo(xs[i], 9);
      expect(p[1]).toBeCloseTo(0, 12);
    });
  });

  it('fits an arch symmetrically through its ends', () => {
    const pts = Array.from({ length: 101 }, (_, i) => [i, 0.01 * i * (100 - i)] as Vec2);
    const curve = fitBSpline(pts, 4);
    expect(curve.points[0]).toEqual([0, 0]);
    expect(curve.points[3]).toEqual([100, 0]);
    expect(curve.points[1][1]).toBeCloseTo(curve.points[2][1], 9);
    expect(curve.points[1][0] + curve.points[2][0]).toBeCloseTo(100, 9);
  });

  it('falls back to a straight degree-1 curve for too few points or control points', () => {
    expect(fitBSpline([[0, 0], [1, 1]], 4)).toEqual({ type: 'nurbs', degree: 1, points: [[0, 0], [1, 1]], knots: [0, 0, 1, 1] });
    expect(fitBSpline([[0, 0], [1, 1], [2, 0]], 2).degree).toBe(1);
  });

  it('solves a system with a zero pivot to finite numbers', () => {
    expect(solveLeastSquares([[2, 1], [4, 3]], [3, 7])).toEqual([1, 1]);
    expect(solveLeastSquares([[0, 0], [0, 1]], [0, 2]).every(Number.isFinite)).toBe(true);
  });

  it('smooths open strokes keeping their ends and closed ones around the seam', () => {
    const pts = Array.from({ length: 20 }, (_, i) => [i, i % 2] as Vec2);
    const open = gaussianSmooth(pts, 2, false);
    expect(open[0]).toEqual(pts[0]);
    expect(open[19]).toEqual(pts[19]);
    expect(Math.abs(open[10][1] - 0.5)).toBeLessThan(0.05);
    const closed = gaussianSmooth(pts, 2, true);
    expect(closed[0][0]).toBeGreaterThan(5); // pulled towards the far end of the ring
    expect(gaussianSmooth(pts, 0.29, false)).toEqual(pts);
  });
});

describe('circle and ellipse fits', () => {
  it('finds an exact circle and refuses collinear points', () => {
    const fit = fitCircle(ellipseStroke([5, -3], 12, 12, 0, 0.4, 2, 40));
    expect(fit?.center[0]).toBeCloseTo(5, 9);
    expect(fit?.center[1]).toBeCloseTo(-3, 9);
    expect(fit?.radius).toBeCloseTo(12, 9);
    expect(fit?.rms).toBeLessThan(1e-9);
    expect(fitCircle([[0, 0], [1, 1], [2, 2], [3, 3]])).toBeNull();
    expect(fitCircle([[0, 0], [1, 1]])).toBeNull();
  });

  it('finds the axes of a turned ellipse and refuses a line', () => {
    const fit = fitEllipse(ellipseStroke([1, 2], 30, 10, 0.5, 0, 2 * Math.PI, 360).slice(0, -1));
    expect(fit?.rx).toBeCloseTo(30, 6);
    expect(fit?.ry).toBeCloseTo(10, 6);
    expect(fit?.rotation).toBeCloseTo(0.5, 6);
    expect(fit?.rms).toBeLessThan(1e-6);
    expect(fitEllipse(Array.from({ length: 10 }, (_, i) => [i, 2 * i] as Vec2))).toBeNull();
  });
});
