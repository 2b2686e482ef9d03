import { describe, expect, it } from 'vitest';
import { closestPointOnCurve } from './closest';
import type { Nurbs2D } from './curve';
import {
  arcToNurbs,
  clampNurbs,
  clampedUniformKnots,
  closedNurbs,
  insertKnot,
  nurbsBasisAt,
  nurbsBezierPieces,
  nurbsDomain,
  nurbsFindSpan,
  nurbsIsRational,
  nurbsPoint,
  nurbsSubCurve,
  openNurbs,
  solveLinear,
  splitNurbs,
} from './nurbs';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

const wavy = openNurbs([[0, 0], [2, 5], [5, -1], [8, 6], [11, 2], [13, 0]], 3);
const rational = arcToNurbs([1, 2], 4, 0.3, 4.5);
const unclamped: Nurbs2D = {
  type: 'nurbs',
  degree: 2,
  points: [[0, 0], [3, 4], [6, 0], [9, 4], [12, 0]],
  knots: [0, 1, 2, 3, 4, 5, 6, 7],
};

function sameCurve(a: Nurbs2D, b: Nurbs2D, tol = 1e-9) {
  const [t0, t1] = nurbsDomain(a);
  expect(nurbsDomain(b)[0]).toBeCloseTo(t0, 12);
  expect(nurbsDomain(b)[1]).toBeCloseTo(t1, 12);
  for (let i = 0; i <= 50; i++) {
    const t = t0 + ((t1 - t0) * i) / 50;
    expect(vecDist(nurbsPoint(a, t), nurbsPoint(b, t))).toBeLessThan(tol);
  }
}

describe('knots and spans', () => {
  it('builds clamped uniform knots', () => {
    expect(clampedUniformKnots(4, 3)).toEqual([0, 0, 0, 0, 1, 1, 1, 1]);
    expect(clampedUniformKnots(6, 2)).toEqual([0, 0, 0, 1, 2, 3, 4, 4, 4]);
  });

  it('finds spans, the last one at the domain end', () => {
    expect(nurbsFindSpan(wavy, 0)).toBe(3);
    expect(nurbsFindSpan(wavy, 1.5)).toBe(4);
    expect(nurbsFindSpan(wavy, 3)).toBe(5);
  });

  it('has basis values summing to one', () => {
    for (const t of [0, 0.4, 1, 2.7, 3]) {
      const sum = nurbsBasisAt(wavy, t).reduce((a, b) => a + b, 0);
      expect(sum).toBeCloseTo(1, 12);
    }
  });
});

describe('arcs as NURBS', () => {
  it.each([
    [Math.PI / 2, 1],
    [Math.PI / 2 + 1e-10, 1],
    [Math.PI / 2 + 1e-8, 2],
    [2 * Math.PI, 4],
    [-Math.PI, 2],
  ])('a sweep of %s takes %s pieces', (sweep, pieces) => {
    const n = arcToNurbs([0, 0], 1, 0, sweep);
    expect(n.points.length).toBe(2 * pieces + 1);
    expect(nurbsDomain(n)).toEqual([0, pieces]);
  });

  it('lies on the circle', () => {
    expect(nurbsIsRational(rational)).toBe(true);
    for (let i = 0; i <= 40; i++) {
      const p = nurbsPoint(rational, (i / 40) * nurbsDomain(rational)[1]);
      expect(vecDist(p, [1, 2])).toBeCloseTo(4, 12);
    }
  });
});

describe('shape-preserving operations', () => {
  it.each<[string, Nurbs2D, number]>([
    ['polynomial', wavy, 1.3],
    ['rational', rational, 2.2],
    ['on an existing knot', wavy, 1],
  ])('knot insertion keeps the %s curve', (_name, c, t) => {
    const d = insertKnot(c, t);
    expect(d.knots.length).toBe(c.knots.length + 1);
    expect(d.points.length).toBe(c.points.length + 1);
    sameCurve(c, d);
  });

  it('clamps an unclamped curve without changing it', () => {
    const d = clampNurbs(unclamped);
    expect(d.knots.slice(0, 3)).toEqual([2, 2, 2]);
    expect(d.knots.slice(-3)).toEqual([5, 5, 5]);
    sameCurve(unclamped, d);
    const [t0, t1] = nurbsDomain(d);
    expect(vecDist(d.points[0], nurbsPoint(d, t0))).toBeLessThan(1e-12);
    expect(vecDist(d.points[d.points.length - 1], nurbsPoint(d, t1))).toBeLessThan(1e-12);
  });

  it('closes a periodic curve over [0, points]', () => {
    const pts: Vec2[] = [[0, 0], [10, 0], [10, 10], [0, 10]];
    const c = closedNurbs(pts, 3);
    expect(nurbsDomain(c)).toEqual([0, 4]);
    expect(vecDist(nurbsPoint(c, 0), nurbsPoint(c, 4))).toBeLessThan(1e-12);
  });

  it('splits into two parts that keep their parameters', () => {
    expect(splitNurbs(wavy, 0)).toEqual([null, wavy]);
    expect(splitNurbs(wavy, 3)).toEqual([wavy, null]);
    const [l, r] = splitNurbs(rational, 1.7);
    expect(nurbsDomain(l!)).toEqual([0, 1.7]);
    expect(nurbsDomain(r!)).toEqual([1.7, 3]);
    for (const t of [0, 0.5, 1.7]) expect(vecDist(nurbsPoint(l!, t), nurbsPoint(rational, t))).toBeLessThan(1e-12);
    for (const t of [1.7, 2.4, 3]) expect(vecDist(nurbsPoint(r!, t), nurbsPoint(rational, t))).toBeLessThan(1e-12);
  });

  it('gives the whole curve for the whole domain and a point for an empty range at the end', () => {
    expect(nurbsSubCurve(wavy, 0, 3)).toBe(wavy);
    const end = nurbsSubCurve(wavy, 3, 3);
    expect(vecDist(nurbsPoint(end, nurbsDomain(end)[0]), nurbsPoint(wavy, 3))).toBeLessThan(1e-12);
  });

  it.each<[string, Nurbs2D]>([
    ['polynomial', wavy],
    ['rational', rational],
    ['unclamped', unclamped],
  ])('splits the %s curve into Bézier pieces that trace it', (_name, c) => {
    const pieces = nurbsBezierPieces(c);
    const p = c.degree;
    const [t0, t1] = nurbsDomain(c);
    const distinct = new Set(c.knots.filter((k) => k > t0 && k < t1)).size;
    expect(pieces.length).toBe(distinct + 1);
    for (const piece of pieces) {
      const bezier: Nurbs2D = {
        type: 'nurbs',
        degree: p,
        points: piece.points,
        weights: piece.weights,
        knots: [...new Array(p + 1).fill(0), ...new Array(p + 1).fill(1)],
      };
      for (const u of [0.25, 0.5, 0.8]) expect(closestPointOnCurve(c, nurbsPoint(bezier, u)).dist).toBeLessThan(1e-9);
    }
    for (let i = 1; i < pieces.length; i++) {
      expect(vecDist(pieces[i - 1].points[p], pieces[i].points[0])).toBeLessThan(1e-12);
    }
    expect(vecDist(pieces[0].points[0], nurbsPoint(c, t0))).toBeLessThan(1e-9);
  });
});

describe('solveLinear', () => {
  it('solves with pivoting and stays finite on a singular system', () => {
    const x = solveLinear([[0, 2], [3, 1]], [4, 5]);
    expect(x[0]).toBeCloseTo(1, 12);
    expect(x[1]).toBeCloseTo(2, 12);
    for (const v of solveLinear([[1, 1], [1, 1]], [2, 3])) expect(Number.isFinite(v)).toBe(true);
  });
});
