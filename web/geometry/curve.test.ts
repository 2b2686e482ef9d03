import { describe, expect, it } from 'vitest';
import { affineMirror, affineRotation } from './affine';
import { closestPointOnCurve } from './closest';
import { domainByDefinition, pointByDefinition, sampledDistance } from './testing/curve-oracles';
import { seededRandom, sketchCurve, svgPath } from './testing/curve-fixtures';
import { moveControlPoint, controlPointsOf } from './control-points';
import type { Curve2D, Line2D, PolyCurveSegment, Polyline2D } from './curve';
import {
  curveDerivativeAt,
  curveDerivativeInto,
  curveDisplayName,
  curveDomain,
  curveDomainEnd,
  curveDomainStart,
  curvePointAt,
  curvePointInto,
  curveTangentAt,
  isCurveClosed,
} from './curve';
import { curveToNurbs, transformCurve } from './curve-transform';
import { interpolateNurbs, openNurbs } from './nurbs';
import { curveSegments, reverseCurve, subCurve, subCurveWrapped } from './pieces';
import { arcFromCenter, arcThroughPoints, regularPolygon, starPolygon } from './shapes';
import { simplifyCurve } from './simplify';
import { arcSegmentCount, curveBounds, curveLength, tessellateCurve } from './tessellate';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

const A: Vec2 = [0, 0];
const B: Vec2 = [10, 0];
const C: Vec2 = [10, 10];
const D: Vec2 = [0, 10];
const square: Polyline2D = { type: 'polyline', points: [A, B, C, D], closed: true };

const samples: Record<string, PolyCurveSegment> = {
  line: { type: 'line', a: [1, 2], b: [7, -3] },
  polyline: { type: 'polyline', points: [[0, 0], [4, 1], [6, 5]], closed: false },
  closedPolyline: square,
  arc: { type: 'arc', center: [2, 3], radius: 5, start: 0.3, sweep: -2.2 },
  circle: { type: 'circle', center: [-1, 4], radius: 3 },
  ellipse: { type: 'ellipse', center: [5, 5], rx: 8, ry: 3, rotation: 0.6, start: 0.2, sweep: 4 },
  nurbs: openNurbs([[0, 0], [3, 6], [7, -2], [10, 4], [12, 0]], 3),
};

function expectNear(p: Vec2, q: Vec2, tol = 1e-9) {
  expect(vecDist(p, q)).toBeLessThan(tol);
}

/** Points of a lie on b: compares shapes whatever their parametrisations. */
function expectOnCurve(a: Curve2D, b: Curve2D, tol: number) {
  const [t0, t1] = curveDomain(a);
  for (let i = 0; i <= 64; i++) {
    const p = curvePointAt(a, t0 + ((t1 - t0) * i) / 64);
    expect(closestPointOnCurve(b, p).dist).toBeLessThan(tol);
  }
}

describe('evaluation', () => {
  it('gives the points of each kind by its definition and their derivatives, also written into a given array', () => {
    const rnd = seededRandom(31);
    // A rational piece on a domain other than [0, 1], so that the polycurve maps its parameters.
    const rational: PolyCurveSegment = { type: 'nurbs', degree: 2, points: [[0, 0], [1, 2], [3, 1]], knots: [0.5, 0.5, 0.5, 5, 5, 5], weights: [1, 0.3, 2] };
    const curves: Curve2D[] = [
      ...Object.values(samples),
      { type: 'circle', center: [0, 0], radius: 0 },
      curveToNurbs(samples.arc),
      { type: 'nurbs', degree: 9, points: Array.from({ length: 12 }, (_, i): Vec2 => [i, Math.sin(i)]), knots: [...Array(10).fill(0), 0.5, 0.7, ...Array(10).fill(1)] },
      rational,
      sketchCurve(rnd, 0, 0, 40, 0.7),
      svgPath(rnd, 3, 3, 25),
      { type: 'polycurve', segments: [samples.line, samples.arc, rational, samples.ellipse, samples.polyline] },
    ];
    const into: Vec2 = [NaN, NaN];
    for (const c of curves) {
      const [t0, t1] = curveDomain(c);
      expect([t0, t1]).toEqual(domainByDefinition(c));
      expect([curveDomainStart(c), curveDomainEnd(c)]).toEqual([t0, t1]);
      const inside = [t0, t1, (t0 + t1) / 2, ...Array.from({ length: 40 }, () => t0 + rnd() * (t1 - t0))];
      // Knot values and piece joints, where the span search decides.
      if (c.type === 'nurbs') inside.push(...c.knots.filter((k) => k >= t0 && k <= t1));
      if (c.type === 'polycurve') inside.push(1, 2, 3, 4, 2.5, 1 - 1e-15);
      // Beyond the domain only the kinds that run on past their ends.
      const ts = c.type === 'nurbs' || c.type === 'polycurve' ? inside : [...inside, t0 - 0.5, t1 + 0.25];
      for (const t of ts) {
        const what = `${c.type} at ${t}`;
        const p = curvePointAt(c, t);
        expect(vecDist(p, pointByDefinition(c, t)), what).toBeLessThan(1e-9);
        expect(curvePointInto(c, t, into), what).toEqual(p);
        expect(curveDerivativeInto(c, t, into), what).toEqual(curveDerivativeAt(c, t));
      }
      // The derivative against a central difference of the defined points, away from knots and joints.
      for (let k = 0; k < 20; k++) {
        const t = t0 + (t1 - t0) * (0.05 + 0.9 * rnd());
        const h = 1e-6 * Math.max(1, t1 - t0);
        const [a, b] = [pointByDefinition(c, t - h), pointByDefinition(c, t + h)];
        const difference: Vec2 = [(b[0] - a[0]) / (2 * h), (b[1] - a[1]) / (2 * h)];
        const d = curveDerivativeAt(c, t);
        const kink = c.type === 'polyline' || c.type === 'polycurve' ? Math.abs(t - Math.round(t)) < 2 * h : false;
        if (!kink) expect(vecDist(d, difference), `${c.type} derivative at ${t}`).toBeLessThan(1e-4 * (1 + Math.hypot(...difference)));
      }
    }
  });

  it('runs a closed polyline over its closing segment', () => {
    expect(curveDomain(square)).toEqual([0, 4]);
    expectNear(curvePointAt(square, 3.5), [0, 5]);
    expectNear(curvePointAt(square, 4), A);
  });

  it('extends lines and arcs beyond their domain', () => {
    expectNear(curvePointAt({ type: 'line', a: A, b: B }, 1.5), [15, 0]);
    expectNear(curvePointAt({ type: 'arc', center: A, radius: 1, start: 0, sweep: Math.PI / 2 }, 2), [-1, 0]);
  });

  it.each(Object.entries(samples))('derivative of the %s matches a difference quotient', (_name, c) => {
    const [t0, t1] = curveDomain(c);
    const t = t0 + (t1 - t0) * 0.37;
    const h = (t1 - t0) * 1e-6;
    const fd = curvePointAt(c, t + h).map((v, i) => (v - curvePointAt(c, t - h)[i]) / (2 * h));
    const d = curveDerivativeAt(c, t);
    expect(Math.hypot(d[0] - fd[0], d[1] - fd[1])).toBeLessThan(1e-4 * Math.max(1, Math.hypot(d[0], d[1])));
  });

  it('gives a unit tangent, and [1, 0] for a degenerate line', () => {
    expectNear(curveTangentAt({ type: 'line', a: [0, 0], b: [0, -5] }, 0.5), [0, -1]);
    expect(curveTangentAt({ type: 'line', a: [2, 2], b: [2, 2] }, 0.5)).toEqual([1, 0]);
  });

  it('names the kinds in German', () => {
    expect(curveDisplayName(square)).toBe('Polylinie (geschlossen)');
    expect(curveDisplayName(samples.ellipse)).toBe('Ellipsenbogen');
    expect(curveDisplayName({ ...samples.ellipse, sweep: -2 * Math.PI } as Curve2D)).toBe('Ellipse');
    expect(curveDisplayName(samples.nurbs)).toBe('Kurve');
  });

  it('decides closedness per kind', () => {
    expect(isCurveClosed(samples.circle)).toBe(true);
    expect(isCurveClosed({ ...samples.arc, sweep: -2 * Math.PI } as Curve2D)).toBe(true);
    expect(isCurveClosed(samples.arc)).toBe(false);
    expect(isCurveClosed({ type: 'polycurve', segments: curveSegments(square) })).toBe(true);
    expect(isCurveClosed(openNurbs([[0, 0], [5, 5], [0, 0.005]], 2))).toBe(true);
  });
});

describe('tessellation', () => {
  it.each([
    [100, 158],
    [10, 72],
    [0.01, 8],
    [1e6, 4096],
  ])('a circle of radius %s gives %s pieces at 0.02 mm', (r, pieces) => {
    const t = tessellateCurve({ type: 'circle', center: [0, 0], radius: r }, 0.02);
    expect(t.pts.length).toBe(pieces + 1);
    expect(arcSegmentCount(r, 2 * Math.PI, 0.02)).toBe(pieces);
  });

  it('repeats the first point of a closed polyline with parameter = point count', () => {
    const t = tessellateCurve(square);
    expect(t.pts).toEqual([A, B, C, D, A]);
    expect(t.ts).toEqual([0, 1, 2, 3, 4]);
  });

  it.each(['arc', 'ellipse', 'nurbs'])('keeps the chord error of the %s within the tolerance', (name) => {
    const c = samples[name];
    const tol = 0.02;
    const { pts, ts } = tessellateCurve(c, tol);
    expect(ts[0]).toBe(curveDomain(c)[0]);
    expect(ts[ts.length - 1]).toBe(curveDomain(c)[1]);
    for (let i = 0; i + 1 < ts.length; i++) {
      const mid = curvePointAt(c, (ts[i] + ts[i + 1]) / 2);
      const chordMid: Vec2 = [(pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2];
      expect(vecDist(mid, chordMid)).toBeLessThan(tol * 1.01);
    }
  });

  it('maps segment parameters of a polycurve to i + fraction and drops repeated joints', () => {
    const pc: Curve2D = {
      type: 'polycurve',
      segments: [{ type: 'line', a: A, b: B }, { type: 'arc', center: [10, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI }],
    };
    const t = tessellateCurve(pc, 0.02);
    expect(t.ts.slice(0, 2)).toEqual([0, 1]);
    expect(t.ts[t.ts.length - 1]).toBeCloseTo(2, 12);
    expect(t.pts.length).toBe(2 + arcSegmentCount(5, Math.PI, 0.02));
  });

  it('measures lengths and bounds', () => {
    expect(curveLength(square)).toBeCloseTo(40, 12);
    expect(curveLength({ type: 'circle', center: A, radius: 2 })).toBeCloseTo(4 * Math.PI, 12);
    // The smooth kinds against lengths known in closed form: a round ellipse, a quarter of an
    // ellipse of eccentricity 0 up to its whole turn, a rational quadratic quarter circle, a
    // straight cubic with its control points bunched (uneven speed) and a degree-1 spline.
    const r = Math.SQRT1_2;
    const cases: [string, Curve2D, number][] = [
      ['round ellipse', { type: 'ellipse', center: A, rx: 3, ry: 3, rotation: 0.4, start: 0, sweep: 2 * Math.PI }, 6 * Math.PI],
      ['round ellipse arc backwards', { type: 'ellipse', center: A, rx: 2, ry: 2, rotation: 0, start: 1, sweep: -2.5 }, 5],
      ['flat ellipse', { type: 'ellipse', center: A, rx: 5, ry: 1e-9, rotation: 0, start: 0, sweep: 2 * Math.PI }, 20],
      ['rational quarter circle', { type: 'nurbs', degree: 2, points: [[4, 0], [4, 4], [0, 4]], weights: [1, r, 1], knots: [0, 0, 0, 1, 1, 1] }, 2 * Math.PI],
      ['straight cubic, bunched', { type: 'nurbs', degree: 3, points: [[0, 0], [0.01, 0], [0.02, 0], [9, 0]], knots: [0, 0, 0, 0, 1, 1, 1, 1] }, 9],
      ['polyline spline', { type: 'nurbs', degree: 1, points: [[0, 0], [3, 4], [3, 10]], knots: [0, 0, 0.3, 1, 1] }, 11],
    ];
    for (const [name, c, length] of cases) expect(curveLength(c), name).toBeCloseTo(length, 9);
    const b = curveBounds({ type: 'circle', center: [1, 1], radius: 2 });
    expect(b.min[0]).toBeCloseTo(-1, 9);
    expect(b.max[1]).toBeCloseTo(3, 9);
  });
});

describe('closestPointOnCurve', () => {
  const quarter = { type: 'arc', center: A, radius: 1, start: 0, sweep: Math.PI / 2 } as const;

  it('falls to the nearer end outside an arc, to the start on a tie', () => {
    expect(closestPointOnCurve(quarter, [-1, 0]).t).toBe(1);
    expect(closestPointOnCurve(quarter, [-1, -1]).t).toBe(0);
    expect(closestPointOnCurve(quarter, [2, 2]).t).toBeCloseTo(0.5, 12);
    expect(closestPointOnCurve({ ...quarter, start: Math.PI / 2, sweep: -Math.PI / 2 }, [3, 0]).t).toBeCloseTo(1, 12);
  });

  it('gives circle parameters in [0, 1)', () => {
    expect(closestPointOnCurve({ type: 'circle', center: A, radius: 1 }, [0, -5]).t).toBeCloseTo(0.75, 12);
  });

  it('projects onto the nearest polyline segment', () => {
    const r = closestPointOnCurve(square, [-1, 7]);
    expect(r.t).toBeCloseTo(3.3, 12);
    expectNear(r.point, [0, 7]);
    expect(r.dist).toBeCloseTo(1, 12);
  });

  it.each(['ellipse', 'nurbs'])('finds the foot point on the %s to 1e-9', (name) => {
    const c = samples[name];
    const [t0, t1] = curveDomain(c);
    const t = t0 + (t1 - t0) * 0.61;
    const p = curvePointAt(c, t);
    const n = curveTangentAt(c, t);
    const off: Vec2 = [p[0] - n[1] * 0.3, p[1] + n[0] * 0.3];
    const r = closestPointOnCurve(c, off);
    expect(r.t).toBeCloseTo(t, 6);
    expect(r.dist).toBeCloseTo(0.3, 9);
  });

  it('finds no point farther than the nearest of a dense sampling, on sampled kinds and polylines', () => {
    const rnd = seededRandom(12);
    const curves: Curve2D[] = [
      samples.ellipse,
      samples.nurbs,
      sketchCurve(rnd, 0, 0, 30, 0.4),
      svgPath(rnd, 2, -1, 20),
      { type: 'polyline', points: Array.from({ length: 80 }, (_, i) => [i / 4 - 10, Math.sin(i / 5) * 4] as Vec2), closed: false },
      curveToNurbs({ type: 'arc', center: [1, 1], radius: 9, start: 0.5, sweep: 4 }),
      // A chain, as polycurves are: each piece starts where the one before ends.
      {
        type: 'polycurve',
        segments: [samples.line, { type: 'arc', center: [7, 2], radius: 5, start: -Math.PI / 2, sweep: Math.PI }, openNurbs([[7, 7], [3, 9], [0, 4], [-4, 6]], 3)],
      },      // One with gaps between its pieces, as a reader may hand over: no piece may be skipped.
      {
        type: 'polycurve',
        segments: [
          { type: 'line', a: [-12, -8], b: [-4, -8] },
          { type: 'arc', center: [4, -4], radius: 3, start: Math.PI, sweep: -Math.PI },
          openNurbs([[-6, 9], [-2, 2], [3, 8], [9, 3]], 3),
          { type: 'line', a: [12, -10], b: [12, 10] },
        ],
      },
    ];
    for (const c of curves) {
      for (let x = -16; x <= 16; x += 1.5) {
        for (let y = -12; y <= 12; y += 1.5) {
          const at = `${c.type} at ${x}, ${y}`;
          const r = closestPointOnCurve(c, [x, y]);
          expect(r.dist, at).toBeLessThanOrEqual(sampledDistance(c, [x, y], 2000) + 1e-9);
          expect(Math.abs(r.dist - vecDist(r.point, [x, y])), at).toBeLessThan(1e-12);
          expect(vecDist(r.point, pointByDefinition(c, r.t)), at).toBeLessThan(1e-9);
        }
      }
    }
  });
});

describe('reversal and pieces', () => {
  it('reverses a circle into a clockwise full arc', () => {
    expect(reverseCurve({ type: 'circle', center: A, radius: 2 })).toEqual({
      type: 'arc', center: A, radius: 2, start: 0, sweep: -2 * Math.PI,
    });
  });

  it.each(Object.entries(samples))('reverses the %s: same points in the opposite order', (_name, c) => {
    const r = reverseCurve(c);
    const [t0, t1] = curveDomain(c);
    const [r0, r1] = curveDomain(r);
    for (const f of [0, 0.25, 0.5, 0.9, 1]) {
      expectNear(curvePointAt(r, r0 + (r1 - r0) * f), curvePointAt(c, t1 - (t1 - t0) * f), 1e-9);
    }
  });

  it('keeps the first point when reversing a closed polyline', () => {
    expect((reverseCurve(square) as Polyline2D).points).toEqual([A, D, C, B]);
  });

  it('cuts a closed polyline over its closing segment', () => {
    expect(subCurve(square, 2.5, 4)).toEqual({ type: 'polyline', points: [[5, 10], D, A], closed: false });
    expect(subCurve(square, 0.5, 0.75)).toEqual({ type: 'line', a: [5, 0], b: [7.5, 0] });
  });

  it('runs a circle piece over the seam', () => {
    const arc = subCurveWrapped({ type: 'circle', center: A, radius: 1 }, 0.75, 0.25);
    expect(arc.type).toBe('arc');
    if (arc.type !== 'arc') return;
    expect(arc.start).toBeCloseTo((3 * Math.PI) / 2, 12);
    expect(arc.sweep).toBeCloseTo(Math.PI, 12);
  });

  it('runs a closed polyline piece over the seam', () => {
    expect(subCurveWrapped(square, 3.5, 0.5)).toEqual({
      type: 'polyline', points: [[0, 5], A, [5, 0]], closed: false,
    });
  });

  it('runs a closed NURBS piece over the seam as a polycurve', () => {
    const n = curveToNurbs({ type: 'circle', center: A, radius: 1 });
    const piece = subCurveWrapped(n, 3.5, 0.5);
    expect(piece.type).toBe('polycurve');
    expectNear(curvePointAt(piece, curveDomain(piece)[0]), curvePointAt(n, 3.5));
    expectNear(curvePointAt(piece, curveDomain(piece)[1]), curvePointAt(n, 0.5));
  });

  it('takes polycurve pieces whole or cut, and one piece by itself', () => {
    const pc: Curve2D = { type: 'polycurve', segments: curveSegments(square) };
    const piece = subCurve(pc, 0.5, 2);
    expect(piece.type).toBe('polycurve');
    if (piece.type !== 'polycurve') return;
    expect(piece.segments).toEqual([
      { type: 'line', a: [5, 0], b: B },
      { type: 'line', a: B, b: C },
    ]);
    expect(subCurve(pc, 1.25, 1.5)).toEqual({ type: 'line', a: [10, 2.5], b: [10, 5] });
    const point = subCurve(pc, 2, 2);
    expectNear(curvePointAt(point, 0), C);
  });

  it('cuts a NURBS and gives the curve itself for its whole domain', () => {
    const n = samples.nurbs;
    const [t0, t1] = curveDomain(n);
    expect(subCurve(n, t0, t1)).toBe(n);
    const piece = subCurve(n, 0.5, 1.5);
    expectNear(curvePointAt(piece, curveDomain(piece)[0]), curvePointAt(n, 0.5));
    expectNear(curvePointAt(piece, curveDomain(piece)[1]), curvePointAt(n, 1.5));
    expectOnCurve(piece, n, 1e-9);
  });
});

describe('affine mapping', () => {
  it('keeps an arc an arc under a mirror about the x axis', () => {
    const arc: Curve2D = { type: "arc", center: [0, 0], radius: 2, start: 0.4, sweep: 1.2 };
    const m = transformCurve(arc, affineMirror([0, 0], [1, 0]));
    expect(m.type).toBe('arc');
    if (m.type !== 'arc') return;
    expect(m.start).toBeCloseTo(-0.4, 12);
    expect(m.sweep).toBeCloseTo(-1.2, 12);
  });

  it('turns an arc into a rational NURBS under non-uniform scaling, on the mapped shape', () => {
    const arc = samples.arc;
    const m: [number, number, number, number, number, number] = [2, 0, 0, 0.5, 1, 1];
    const mapped = transformCurve(arc, m);
    expect(mapped.type).toBe('nurbs');
    for (const t of [0, 0.3, 1]) {
      const p = curvePointAt(arc, t);
      expect(closestPointOnCurve(mapped, [2 * p[0] + 1, 0.5 * p[1] + 1]).dist).toBeLessThan(1e-9);
    }
  });

  it.each(Object.entries(samples))('maps the %s point by point under a mirrored similarity', (_name, c) => {
    const m = [...affineRotation(0.8, [3, 1])] as [number, number, number, number, number, number];
    const mirror = affineMirror([1, 1], [0.3, 1]);
    const map = (p: Vec2): Vec2 => {
      const q = [m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]];
      return [mirror[0] * q[0] + mirror[2] * q[1] + mirror[4], mirror[1] * q[0] + mirror[3] * q[1] + mirror[5]];
    };
    const composed = [
      mirror[0] * m[0] + mirror[2] * m[1], mirror[1] * m[0] + mirror[3] * m[1],
      mirror[0] * m[2] + mirror[2] * m[3], mirror[1] * m[2] + mirror[3] * m[3],
      mirror[0] * m[4] + mirror[2] * m[5] + mirror[4], mirror[1] * m[4] + mirror[3] * m[5] + mirror[5],
    ] as [number, number, number, number, number, number];
    const out = transformCurve(c, composed);
    expect(out.type).toBe(c.type);
    const [t0, t1] = curveDomain(c);
    if (c.type === 'circle') {
      // A circle has no direction of its own: a mirrored one is the same shape.
      for (const f of [0, 0.2, 0.7]) expect(closestPointOnCurve(out, map(curvePointAt(c, f))).dist).toBeLessThan(1e-9);
      return;
    }
    for (const f of [0, 0.2, 0.7, 1]) {
      const t = t0 + (t1 - t0) * f;
      expectNear(curvePointAt(out, t), map(curvePointAt(c, t)), 1e-9);
    }
  });
});

describe('curveToNurbs', () => {
  it.each(Object.entries(samples))('traces the %s exactly (either way round)', (_name, c) => {
    const n = curveToNurbs(c);
    expectOnCurve(c, n, 1e-9);
    expectOnCurve(n, c, 1e-9);
    expectNear(curvePointAt(n, curveDomain(n)[0]), curvePointAt(c, curveDomain(c)[0]));
  });

  it('converts a polycurve segment by segment', () => {
    const pc: Curve2D = { type: 'polycurve', segments: [samples.line, samples.arc, samples.ellipse] };
    if (pc.type !== 'polycurve') return;
    for (const s of pc.segments) expectOnCurve(s, curveToNurbs(s), 1e-9);
  });
});

describe('control points', () => {
  it('moves a point of a circle and keeps the NURBS closed', () => {
    const circle = samples.circle;
    const grips = controlPointsOf(circle);
    expect(grips.length).toBe(9);
    const moved = moveControlPoint(circle, 0, [5, 4]);
    expect(moved.type).toBe('nurbs');
    expect(isCurveClosed(moved)).toBe(true);
    expectNear(curvePointAt(moved, curveDomain(moved)[1]), [5, 4]);
  });

  it('replaces line ends and polyline points, leaves polycurves alone', () => {
    expect(moveControlPoint({ type: 'line', a: A, b: B }, 1, C)).toEqual({ type: 'line', a: A, b: C });
    expect((moveControlPoint(square, 2, [9, 9]) as Polyline2D).points[2]).toEqual([9, 9]);
    const pc: Curve2D = { type: 'polycurve', segments: curveSegments(square) };
    expect(moveControlPoint(pc, 0, C)).toBe(pc);
    expect(controlPointsOf(pc)).toEqual([]);
  });
});

describe('simplifyCurve', () => {
  it('makes a closed polyline of a closed triangle of lines', () => {
    const tri: Line2D[] = [
      { type: 'line', a: A, b: B },
      { type: 'line', a: B, b: C },
      { type: 'line', a: C, b: A },
    ];
    expect(simplifyCurve({ type: 'polycurve', segments: tri })).toEqual({ type: 'polyline', points: [A, B, C], closed: true });
  });

  it('merges repeated points and turns two points into a line', () => {
    expect(simplifyCurve({ type: 'polyline', points: [A, A, B], closed: false })).toEqual({ type: 'line', a: A, b: B });
    expect(simplifyCurve({ type: 'polyline', points: [A, B, C, A], closed: true })).toEqual({
      type: 'polyline', points: [A, B, C], closed: true,
    });
    expect(simplifyCurve({ type: 'polycurve', segments: [samples.arc] })).toBe(samples.arc);
  });
});

describe('shape constructors', () => {
  it('brings arc sweeps into range, equal directions giving a full turn', () => {
    expect(arcFromCenter(A, [1, 0], [0, 1]).sweep).toBeCloseTo(Math.PI / 2, 15);
    expect(arcFromCenter(A, [1, 0], [0, 1], false).sweep).toBeCloseTo((-3 * Math.PI) / 2, 15);
    expect(arcFromCenter(A, [1, 0], [2, 0]).sweep).toBeCloseTo(2 * Math.PI, 15);
    expect(arcFromCenter(A, [1, 0], [2, 0], false).sweep).toBeCloseTo(-2 * Math.PI, 15);
  });

  it('passes an arc through three points, and refuses collinear ones', () => {
    const arc = arcThroughPoints([1, 0], [0, 1], [-1, 0])!;
    expectNear(arc.center, A);
    expect(arc.sweep).toBeCloseTo(Math.PI, 12);
    expectNear(curvePointAt(arc, 0.5), [0, 1]);
    const cw = arcThroughPoints([-1, 0], [0, 1], [1, 0])!;
    expect(cw.sweep).toBeCloseTo(-Math.PI, 12);
    expect(arcThroughPoints([0, 0], [1, 1], [2, 2])).toBeNull();
  });

  it('builds polygons and stars with at least three corners', () => {
    expect(regularPolygon(A, [1, 0], 2).points.length).toBe(3);
    const star = starPolygon(A, [0, 2], 1, 5);
    expect(star.points.length).toBe(10);
    expect(vecDist(star.points[1], A)).toBeCloseTo(1, 12);
    expectNear(star.points[0], [0, 2]);
  });

  it('interpolates through all points', () => {
    const pts: Vec2[] = [[0, 0], [1, 2], [3, 3], [6, 1], [8, 4]];
    const n = interpolateNurbs(pts);
    for (const p of pts) expect(closestPointOnCurve(n, p).dist).toBeLessThan(1e-9);
    expect(interpolateNurbs([[0, 0], [1, 1]]).degree).toBe(1);
    expect(() => interpolateNurbs([[0, 0]])).toThrow('Zu wenige Punkte');
  });
});
