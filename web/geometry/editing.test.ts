import { describe, expect, it } from 'vitest';
import type { Arc2D, Curve2D, Line2D, PolyCurve2D, Polyline2D } from './curve';
import { curveDomain, curveEnd, curvePointAt, curveStart, isCurveClosed } from './curve';
import { curveSegments } from './pieces';
import { curveEditMessages } from './curve-edit-error';
import { chamferLines, filletCurves } from './fillet';
import { explodeCurve, joinCurves } from './join';
import { offsetCurve, offsetSide } from './offset';
import { roundPolylineCorners } from './round-corners';
import { extendCurve, trimCurve } from './trim';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

const line = (a: Vec2, b: Vec2): Line2D => ({ type: 'line', a, b });
const square = (size: number): Polyline2D => ({ type: 'polyline', points: [[0, 0], [size, 0], [size, size], [0, size]], closed: true });
const near = (p: Vec2, q: Vec2, tol = 1e-9) => expect(vecDist(p, q)).toBeLessThan(tol);

describe('offset', () => {
  const ccw: Arc2D = { type: 'arc', center: [0, 0], radius: 10, start: 0, sweep: Math.PI / 2 };

  it.each<[number, number | null]>([
    [3, 7],
    [-3, 13],
    [10, null],
  ])('offsets a counter-clockwise arc of radius 10 by %s to radius %s', (d, r) => {
    const o = offsetCurve(ccw, d);
    if (r === null) expect(o).toBeNull();
    else expect((o as Arc2D).radius).toBe(r);
  });

  it('lets a circle vanish and names the side towards a point', () => {
    expect(offsetCurve({ type: 'circle', center: [0, 0], radius: 5 }, 5)).toBeNull();
    expect(offsetSide({ type: 'circle', center: [0, 0], radius: 5 }, [1, 1])).toBe(1);
    expect(offsetSide(ccw, [20, 20])).toBe(-1);
    expect(offsetSide(line([0, 0], [10, 0]), [5, 3])).toBe(1);
    expect(offsetSide(line([0, 0], [10, 0]), [5, -3])).toBe(-1);
  });

  const L: Polyline2D = { type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: false };

  it('shortens both legs of a left-turning L to their meeting point when offset inwards', () => {
    const o = offsetCurve(L, 1) as Polyline2D;
    expect(o.type).toBe('polyline');
    expect(o.points.length).toBe(3);
    near(o.points[0], [0, 1]);
    near(o.points[1], [9, 1]);
    near(o.points[2], [9, 10]);
  });

  it('extends the legs to a sharp corner outwards, or inserts a quarter arc with a round join', () => {
    const sharp = offsetCurve(L, -1, 'sharp') as Polyline2D;
    near(sharp.points[1], [11, -1]);
    const round = offsetCurve(L, -1, 'round') as PolyCurve2D;
    expect(round.segments.map((s) => s.type)).toEqual(['line', 'arc', 'line']);
    near((round.segments[0] as Line2D).b, [10, -1]);
    const arc = round.segments[1] as Arc2D;
    expect(arc.radius).toBe(1);
    near(arc.center, [10, 0]);
    expect(Math.abs(arc.sweep)).toBeCloseTo(Math.PI / 2, 12);
  });

  it('keeps every point of an offset at the offset distance, whichever way its corners face', () => {
    // An L turned in steps of 45° and a zigzag, offset both ways: a join arc drawn the long way
    // round passes closer to the curve than the distance.
    const turned = (points: Vec2[], angle: number): Polyline2D => ({
      type: 'polyline',
      points: points.map(([x, y]) => [3 + x * Math.cos(angle) - y * Math.sin(angle), -2 + x * Math.sin(angle) + y * Math.cos(angle)]),
      closed: false,
    });
    const distanceToPolyline = (p: Vec2, c: Polyline2D) =>
      Math.min(
        ...c.points.slice(1).map((b, i) => {
          const a = c.points[i];
          const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
          const t = Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)));
          return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
        }),
      );
    const shapes: Vec2[][] = [
      [[0, 10], [0, 0], [10, 0]],
      [[0, 0], [6, 4], [12, 0], [18, 4]],
    ];
    for (const shape of shapes) {
      for (let step = 0; step < 8; step++) {
        const c = turned(shape, (step * Math.PI) / 4);
        for (const d of [1, -1]) {
          const o = offsetCurve(c, d, 'round');
          expect(o).not.toBeNull();
          for (const piece of curveSegments(o as Curve2D)) {
            const [t0, t1] = curveDomain(piece);
            for (let k = 0; k <= 40; k++) {
              const p = curvePointAt(piece, t0 + ((t1 - t0) * k) / 40);
              expect(distanceToPolyline(p, c), `${shape.length} points turned ${step * 45}°, offset ${d}, ${piece.type}`).toBeCloseTo(1, 9);
            }
          }
        }
      }
    }
  });

  it('offsets a closed square outwards with round joins into four lines and four arcs', () => {
    const o = offsetCurve(square(10), -2, 'round') as PolyCurve2D;
    expect(o.type).toBe('polycurve');
    expect(o.segments.filter((s) => s.type === 'line').length).toBe(4);
    expect(o.segments.filter((s) => s.type === 'arc').length).toBe(4);
    expect(isCurveClosed(o)).toBe(true);
  });

  it('offsets an ellipse by a curve at the offset distance', () => {
    const e: Curve2D = { type: 'ellipse', center: [0, 0], rx: 10, ry: 5, rotation: 0, start: 0, sweep: Math.PI };
    const o = offsetCurve(e, 1)!;
    expect(o.type).toBe('nurbs');
    near(curveStart(o), [9, 0], 1e-9);
    near(curvePointAt(o, 0.5), [0, 4], 1e-3);
  });
});

describe('fillet and chamfer', () => {
  const h = line([0, 0], [10, 0]);
  const v = line([0, 0], [0, 10]);

  it('fillets two perpendicular lines with a quarter arc 2 mm from the corner', () => {
    const r = filletCurves(h, [8, 0], v, [0, 8], 2);
    const arc = r.bridge as Arc2D;
    expect(arc.radius).toBe(2);
    near(arc.center, [2, 2]);
    expect(Math.abs(arc.sweep)).toBeCloseTo(Math.PI / 2, 12);
    near(curvePointAt(arc, 0), [2, 0]);
    near(curvePointAt(arc, 1), [0, 2]);
    expect(r.first).toEqual(line([2, 0], [10, 0]));
    expect(r.second).toEqual(line([0, 2], [0, 10]));
  });

  it('bridges a right-angled corner with a quarter arc, whichever way the corner faces', () => {
    for (let step = 0; step < 8; step++) {
      const angle = (step * Math.PI) / 4;
      const at = (x: number, y: number): Vec2 => [x * Math.cos(angle) - y * Math.sin(angle), x * Math.sin(angle) + y * Math.cos(angle)];
      const r = filletCurves(line(at(0, 0), at(10, 0)), at(8, 0), line(at(0, 0), at(0, 10)), at(0, 8), 2);
      const arc = r.bridge as Arc2D;
      expect(Math.abs(arc.sweep), `turned ${step * 45}°`).toBeCloseTo(Math.PI / 2, 12);
      near(curvePointAt(arc, 0.5), at(2 - Math.SQRT2, 2 - Math.SQRT2));
      const rounded = roundPolylineCorners({ type: 'polyline', points: [at(0, 0), at(10, 0), at(10, 10), at(0, 10)], closed: true }, 2) as PolyCurve2D;
      for (const s of rounded.segments) if (s.type === 'arc') expect(Math.abs(s.sweep), `rounded, turned ${step * 45}°`).toBeCloseTo(Math.PI / 2, 12);
    }
  });

  it('extends lines that stop short of their corner', () => {
    const r = filletCurves(line([3, 0], [10, 0]), [8, 0], line([0, 4], [0, 10]), [0, 8], 1);
    expect(r.first).toEqual(line([1, 0], [10, 0]));
    expect(r.second).toEqual(line([0, 1], [0, 10]));
  });

  it('fillets a line and an arc tangentially', () => {
    const arc: Arc2D = { type: 'arc', center: [0, 10], radius: 5, start: -Math.PI, sweep: Math.PI };
    const r = filletCurves(line([-20, 0], [20, 0]), [10, 0], arc, [5, 10], 3);
    const b = r.bridge as Arc2D;
    expect(vecDist(b.center, [0, 10])).toBeCloseTo(8, 9);
    expect(b.center[1]).toBeCloseTo(3, 12);
    expect(b.center[0]).toBeCloseTo(Math.sqrt(15), 9);
    // The trimmed curves end where the bridge starts and ends.
    near((r.first as Line2D).a, [Math.sqrt(15), 0]);
    expect((r.first as Line2D).b).toEqual([20, 0]);
    const touches = (c: Curve2D, p: Vec2) => Math.min(vecDist(curveStart(c), p), vecDist(curveEnd(c), p));
    expect(touches(r.first, curvePointAt(b, 0))).toBeLessThan(1e-9);
    expect(touches(r.second, curvePointAt(b, 1))).toBeLessThan(1e-9);
  });

  it.each<[string, () => unknown, string]>([
    ['parallel lines with a radius', () => filletCurves(line([0, 0], [10, 0]), [5, 0], line([0, 5], [10, 5]), [5, 5], 1), curveEditMessages.filletImpossible],
    ['parallel lines with radius 0', () => filletCurves(line([0, 0], [10, 0]), [5, 0], line([0, 5], [10, 5]), [5, 5], 0), curveEditMessages.noMeeting],
    ['a polyline', () => chamferLines(square(5), [1, 0], line([0, 0], [0, 9]), [0, 4], 1, 1), curveEditMessages.linesAndArcsOnly],
    ['a chamfer with an arc', () => chamferLines(line([0, 0], [9, 0]), [5, 0], { type: 'arc', center: [0, 5], radius: 5, start: 0, sweep: 1 }, [4, 8], 1, 1), curveEditMessages.chamferLinesOnly],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it('chamfers two lines, a sharp corner for zero distances', () => {
    const r = chamferLines(h, [8, 0], v, [0, 8], 2, 3);
    expect(r.bridge).toEqual(line([2, 0], [0, 3]));
    expect(r.first).toEqual(line([2, 0], [10, 0]));
    const sharp = chamferLines(line([2, 0], [10, 0]), [8, 0], line([0, 2], [0, 10]), [0, 8], 0, 0);
    expect(sharp.bridge).toBeNull();
    expect(sharp.first).toEqual(line([0, 0], [10, 0]));
  });
});

describe('roundPolylineCorners', () => {
  it('rounds a square of side 10 with r = 5 and refuses r = 5.1', () => {
    const r = roundPolylineCorners(square(10), 5);
    expect(r.type).toBe('polycurve');
    expect(() => roundPolylineCorners(square(10), 5.1)).toThrow(curveEditMessages.cornerRadiusTooLarge);
  });

  it('rounds every corner of a closed polyline tangentially and closes the result', () => {
    const r = roundPolylineCorners(square(10), 2) as PolyCurve2D;
    expect(r.segments.map((s) => s.type)).toEqual(['line', 'arc', 'line', 'arc', 'line', 'arc', 'line', 'arc']);
    near((r.segments[0] as Line2D).a, [2, 0]);
    near((r.segments[1] as Arc2D).center, [8, 2]);
    expect(isCurveClosed(r)).toBe(true);
  });

  it('chamfers only the inner corners of an open polyline', () => {
    const r = roundPolylineCorners({ type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: false }, 2, true);
    expect(r).toEqual({ type: 'polyline', points: [[0, 0], [8, 0], [10, 2], [10, 10]], closed: false });
  });
});

describe('trim and extend', () => {
  const cutA = line([3, -5], [3, 5]);
  const cutB = line([7, -5], [7, 5]);
  const l = line([0, 0], [10, 0]);

  it('trims a line between two cutters into two pieces, beyond the last cut into one, without cut to null', () => {
    expect(trimCurve(l, [cutA, cutB], [5, 0])).toEqual([line([0, 0], [3, 0]), line([7, 0], [10, 0])]);
    expect(trimCurve(l, [cutA, cutB], [9, 0])).toEqual([line([0, 0], [7, 0])]);
    expect(trimCurve(l, [line([20, -5], [20, 5])], [5, 0])).toBeNull();
  });

  it('removes the picked arc of a circle cut by one line and keeps the other', () => {
    const circle: Curve2D = { type: 'circle', center: [0, 0], radius: 5 };
    const [rest] = trimCurve(circle, [line([-10, 0], [10, 0])], [0, 5])!;
    expect(rest.type).toBe('arc');
    near(curvePointAt(rest, 0.5), [0, -5]);
    expect(trimCurve(circle, [line([-10, 5], [10, 5])], [0, -5])).toBeNull();
  });

  it('trims a closed polyline over its seam', () => {
    const [rest] = trimCurve(square(10), [line([5, -5], [5, 15])], [0, 5])!;
    expect(rest).toEqual({ type: 'polyline', points: [[5, 0], [10, 0], [10, 10], [5, 10]], closed: false });
  });

  it('extends a line to the first boundary ahead, not to one behind or parallel', () => {
    const r = extendCurve(l, [line([15, -5], [15, 5]), line([30, -5], [30, 5]), line([-5, -5], [-5, 5])], [9, 0]);
    expect(r).toEqual(line([0, 0], [15, 0]));
    const back = extendCurve(l, [line([-5, -5], [-5, 5])], [1, 0]);
    expect(back).toEqual(line([-5, 0], [10, 0]));
    expect(extendCurve(l, [line([0, 5], [10, 5])], [9, 0])).toBeNull();
  });

  it('extends an arc along its circle and refuses an almost full turn', () => {
    const arc: Arc2D = { type: 'arc', center: [0, 0], radius: 5, start: 0, sweep: Math.PI / 2 };
    const r = extendCurve(arc, [line([-10, 0], [0, 0])], [0, 5]) as Arc2D;
    expect(r.type).toBe('arc');
    expect(r.sweep).toBeCloseTo(Math.PI, 9);
    const almost: Arc2D = { ...arc, sweep: (359.9999 * Math.PI) / 180 };
    expect(extendCurve(almost, [line([-10, -1], [10, -1])], curveEnd(almost))).toBeNull();
  });

  it('keeps an extended polyline a polyline', () => {
    const poly: Polyline2D = { type: 'polyline', points: [[0, 0], [5, 0], [5, 5]], closed: false };
    expect(extendCurve(poly, [line([0, 8], [10, 8])], [5, 5])).toEqual({
      type: 'polyline', points: [[0, 0], [5, 0], [5, 8]], closed: false,
    });
  });
});

describe('join and explode', () => {
  const A: Vec2 = [0, 0];
  const B: Vec2 = [10, 0];
  const C: Vec2 = [10, 10];
  const D: Vec2 = [0, 10];

  it('joins A–B, C–B, C–D into the polyline A, B, C, D', () => {
    expect(joinCurves([line(A, B), line(C, B), line(C, D)])).toEqual([{ type: 'polyline', points: [A, B, C, D], closed: false }]);
  });

  it('closes a square whose ends are 0.005 mm apart', () => {
    const r = joinCurves([line(A, B), line(B, C), line(C, D), line(D, [0.004, 0.003])]);
    expect(r).toEqual([{ type: 'polyline', points: [A, B, C, D], closed: true }]);
  });

  it('passes closed curves first, joins a line to an arc and keeps strangers apart', () => {
    const circle: Curve2D = { type: 'circle', center: [50, 50], radius: 1 };
    const arc: Arc2D = { type: 'arc', center: [10, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI };
    const r = joinCurves([line(A, B), line([100, 0], [110, 0]), circle, arc]);
    expect(r[0]).toBe(circle);
    expect(r[1].type).toBe('polycurve');
    near(curveEnd(r[1]), C);
    expect(r[2]).toEqual(line([100, 0], [110, 0]));
  });

  it('explodes chains into segments', () => {
    expect(explodeCurve(square(1)).length).toBe(4);
    const c: Curve2D = { type: 'circle', center: A, radius: 1 };
    expect(explodeCurve(c)).toEqual([c]);
  });
});

describe('offset of chains with arcs, judged by distances and areas', () => {
  const arc = (center: Vec2, radius: number, start: number, sweep: number): Arc2D => ({ type: 'arc', center, radius, start, sweep });
  const chain = (...segments: PolyCurve2D['segments']): PolyCurve2D => ({ type: 'polycurve', segments });
  /** Points along each piece on its own, so that a gap between pieces is not bridged. */
  const samples = (c: Curve2D, per = 200): Vec2[] =>
    curveSegments(c).flatMap((piece) => {
      const [t0, t1] = curveDomain(piece);
      return Array.from({ length: per + 1 }, (_, k) => curvePointAt(piece, t0 + ((t1 - t0) * k) / per));
    });
  const distanceTo = (p: Vec2, dense: Vec2[]) => {
    let best = Infinity;
    for (let i = 0; i + 1 < dense.length; i++) {
      const [a, b] = [dense[i], dense[i + 1]];
      const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
      const len = dx * dx + dy * dy;
      const t = len === 0 ? 0 : Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len));
      best = Math.min(best, Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
    }
    return best;
  };
  /** Shoelace area of the closed curve's samples: counter-clockwise positive. */
  const area = (c: Curve2D) => {
    const pts = samples(c, 2000);
    let s = 0;
    for (let i = 0; i < pts.length; i++) {
      const [a, b] = [pts[i], pts[(i + 1) % pts.length]];
      s += a[0] * b[1] - b[0] * a[1];
    }
    return s / 2;
  };
  const gaps = (c: Curve2D) => {
    const pieces = curveSegments(c);
    return pieces.slice(1).map((p, i) => vecDist(curveEnd(pieces[i]), curveStart(p)));
  };

  // Counter-clockwise closed shapes with their area and perimeter; each convex.
  const stadium = chain(line([0, 0], [20, 0]), arc([20, 5], 5, -Math.PI / 2, Math.PI), line([20, 10], [0, 10]), arc([0, 5], 5, Math.PI / 2, Math.PI));
  const halfDisc = chain(line([0, 10], [0, -10]), arc([0, 0], 10, -Math.PI / 2, Math.PI));
  const lensStart = Math.atan2(-8, 6);
  const lensSweep = 2 * Math.atan2(8, 6);
  const lens = chain(arc([-6, 0], 10, lensStart, lensSweep), arc([6, 0], 10, Math.PI + lensStart, lensSweep));
  /** Area of the overlap of two discs of radius r whose centres are c apart. */
  const lensArea = (r: number, c: number) => 2 * (r * r * Math.acos(c / (2 * r)) - (c / 2) * Math.sqrt(r * r - (c * c) / 4));
  /** Area of the part of a disc of radius r beyond a chord at h from its centre. */
  const segmentArea = (r: number, h: number) => r * r * Math.acos(h / r) - h * Math.sqrt(r * r - h * h);

  const shapes: [string, PolyCurve2D, number, number][] = [
    ['a stadium', stadium, 200 + 25 * Math.PI, 40 + 10 * Math.PI],
    ['a half disc (line–arc corners)', halfDisc, 50 * Math.PI, 20 + 10 * Math.PI],
    ['a lens (arc–arc corners)', lens, lensArea(10, 12), 2 * 10 * lensSweep],
  ];

  it('grows a convex shape by a round offset to the area Steiner’s formula gives: A + P·d + π·d²', () => {
    for (const [name, shape, A, P] of shapes) {
      expect(area(shape), name).toBeCloseTo(A, 2);
      for (const d of [0.5, 2]) {
        const o = offsetCurve(shape, -d, 'round') as Curve2D;
        expect({ name, d, closed: isCurveClosed(o), gaps: Math.max(...gaps(o)) < 1e-9 }).toEqual({ name, d, closed: true, gaps: true });
        expect(area(o), `${name} grown by ${d}`).toBeCloseTo(A + P * d + Math.PI * d * d, 1);
      }
    }
  });

  it('shrinks a convex shape by a positive offset to the inner parallel shape, cutting the pieces at their corners', () => {
    const inner: [PolyCurve2D, number, number][] = [
      // The stadium of radius 5 becomes that of radius 3.
      [stadium, 2, 20 * 6 + 9 * Math.PI],
      // The half disc of radius 10 becomes the part of the disc of radius 8 beyond x = 2.
      [halfDisc, 2, segmentArea(8, 2)],
      // The lens of two radius-10 discs becomes that of two radius-9 discs.
      [lens, 1, lensArea(9, 12)],
    ];
    for (const [shape, d, expected] of inner) {
      for (const join of ['sharp', 'round'] as const) {
        const o = offsetCurve(shape, d, join) as Curve2D;
        expect(Math.max(...gaps(o)), join).toBeLessThan(1e-9);
        expect(area(o), `${join}, ${d}`).toBeCloseTo(expected, 1);
      }
    }
  });

  it('keeps every point of an offset chain with arcs at the offset distance, on the side the sign asks for', () => {
    // Round joins and inward offsets: no corner point lies farther from the curve than the distance.
    const concave = chain(line([0, 0], [20, 0]), line([20, 0], [20, 10]), arc([10, 20], Math.hypot(10, 10), -Math.PI / 4, -Math.PI / 2), line([0, 10], [0, 0]));
    const open = chain(line([-10, 0], [0, 0]), arc([0, 5], 5, -Math.PI / 2, Math.PI * 0.75), line(curveEnd(arc([0, 5], 5, -Math.PI / 2, Math.PI * 0.75)), [-8, 12]));
    const cases: [string, Curve2D, number, 'sharp' | 'round'][] = [
      ['a half disc grown', halfDisc, -1.5, 'round'],
      ['a half disc shrunk', halfDisc, 1.5, 'sharp'],
      ['a lens grown', lens, -1, 'round'],
      ['a lens shrunk', lens, 1, 'sharp'],
      ['a rectangle with a hollow top, grown', concave, -1, 'round'],
      ['a rectangle with a hollow top, shrunk', concave, 1, 'round'],
      ['an open line and arc, left', open, 1, 'round'],
      ['an open line and arc, right', open, -1, 'round'],
    ];
    for (const [name, c, d, join] of cases) {
      const o = offsetCurve(c, d, join) as Curve2D;
      expect(o, name).not.toBeNull();
      const dense = samples(c, 400);
      const worst = Math.max(...samples(o, 60).map((p) => Math.abs(distanceTo(p, dense) - Math.abs(d))));
      expect({ name, worst: worst < 1e-3 }).toEqual({ name, worst: true });
      if (isCurveClosed(c)) expect(Math.sign(area(o) - area(c)), name).toBe(-Math.sign(d));
    }
  });

  it('moves a curve towards the point offsetSide names, for arcs and circles from inside, outside and on them', () => {
    const curves: [string, Curve2D][] = [
      ['a counter-clockwise arc', arc([0, 0], 10, 0, Math.PI / 2)],
      ['a clockwise arc', arc([0, 0], 10, Math.PI / 2, -Math.PI / 2)],
      ['a circle', { type: 'circle', center: [0, 0], radius: 10 }],
      ['a stadium', stadium],
    ];
    const points: Vec2[] = [[3, 4], [12, 9], [30, 2], [-1, -1], [7, 7.2], [10, 0.5]];
    for (const [name, c] of curves) {
      for (const p of points) {
        // A step smaller than any point's distance, so that moving towards the point means nearer.
        const o = offsetCurve(c, offsetSide(c, p) * 0.005, 'round') as Curve2D;
        const before = distanceTo(p, samples(c, 400));
        const after = distanceTo(p, samples(o, 400));
        // A point on the curve's extension (beyond an arc's ends) sees no change.
        if (Math.abs(before - after) > 1e-6) expect(after, `${name}, towards ${p}`).toBeLessThan(before);
      }
    }
  });

  it('gives nothing for an arc or circle offset by its radius or more, and the curve itself for no distance', () => {
    const ccwArc = arc([0, 0], 10, 0, 1);
    const cwArc = arc([0, 0], 10, 1, -1);
    const circle: Curve2D = { type: 'circle', center: [0, 0], radius: 10 };
    expect([offsetCurve(ccwArc, 10), offsetCurve(ccwArc, 12), offsetCurve(cwArc, -10), offsetCurve(circle, 10), offsetCurve(circle, 11)]).toEqual([null, null, null, null, null]);
    expect((offsetCurve(cwArc, 3) as Arc2D).radius).toBe(13);
    expect(offsetCurve(circle, 1e-13)).toBe(circle);
    // An arc of the chain that vanishes takes the chain with it.
    expect(offsetCurve(halfDisc, 10)).toBeNull();
  });
});

describe('fillets and chamfers at corners of any angle, judged by tangency and the picked sides', () => {
  const arcOf = (center: Vec2, radius: number, start: number, sweep: number): Arc2D => ({ type: 'arc', center, radius, start, sweep });
  const along = (c: Vec2, e: Vec2, t0: number, t1: number): Line2D => line([c[0] + e[0] * t0, c[1] + e[1] * t0], [c[0] + e[0] * t1, c[1] + e[1] * t1]);
  const at = (c: Vec2, e: Vec2, t: number): Vec2 => [c[0] + e[0] * t, c[1] + e[1] * t];
  const unit = (deg: number): Vec2 => [Math.cos((deg * Math.PI) / 180), Math.sin((deg * Math.PI) / 180)];
  /** Distance from p to the curve taken whole: the infinite line, or the arc's full circle. */
  const toFull = (c: Line2D | Arc2D, p: Vec2) => {
    if (c.type === 'arc') return Math.abs(vecDist(p, c.center) - c.radius);
    const [dx, dy] = [c.b[0] - c.a[0], c.b[1] - c.a[1]];
    return Math.abs(dx * (p[1] - c.a[1]) - dy * (p[0] - c.a[0])) / Math.hypot(dx, dy);
  };
  /** Which side of the whole curve p lies on: left of the line, or inside the circle. */
  const sideOf = (c: Line2D | Arc2D, p: Vec2) =>
    c.type === 'arc' ? vecDist(p, c.center) < c.radius : (c.b[0] - c.a[0]) * (p[1] - c.a[1]) - (c.b[1] - c.a[1]) * (p[0] - c.a[0]) > 0;
  /** Distance from p to the piece itself: the segment, or the arc between its ends. */
  const distToCurve = (c: Curve2D, p: Vec2) => {
    if (c.type === 'line') {
      const [dx, dy] = [c.b[0] - c.a[0], c.b[1] - c.a[1]];
      const t = Math.max(0, Math.min(1, ((p[0] - c.a[0]) * dx + (p[1] - c.a[1]) * dy) / (dx * dx + dy * dy)));
      return Math.hypot(p[0] - c.a[0] - t * dx, p[1] - c.a[1] - t * dy);
    }
    const a = c as Arc2D;
    // Turned from the start in the arc's own direction, in [0, 2π).
    const turn = (((Math.atan2(p[1] - a.center[1], p[0] - a.center[0]) - a.start) * Math.sign(a.sweep)) % (2 * Math.PI) + 2 * Math.PI) % (2 * Math.PI);
    if (turn <= Math.abs(a.sweep)) return Math.abs(vecDist(p, a.center) - a.radius);
    return Math.min(vecDist(p, curveStart(a)), vecDist(p, curveEnd(a)));
  };
  const endsAt = (c: Curve2D, p: Vec2) => Math.min(vecDist(curveStart(c), p), vecDist(curveEnd(c), p));

  const C: Vec2 = [3, -2];
  // [name, first curve, its pick, second curve, its pick]
  const corners: [string, Line2D | Arc2D, Vec2, Line2D | Arc2D, Vec2][] = [
    ['lines at 60° crossing each other', along(C, unit(20), -4, 10), at(C, unit(20), 6), along(C, unit(80), -5, 9), at(C, unit(80), 5)],
    ['the same lines, picked on the short sides', along(C, unit(20), -4, 10), at(C, unit(20), -3), along(C, unit(80), -5, 9), at(C, unit(80), -4)],
    ['lines at 135° stopping short of their corner', along(C, unit(-10), 3, 12), at(C, unit(-10), 9), along(C, unit(125), 2, 10), at(C, unit(125), 8)],
    ['lines at 30°', along(C, unit(200), 0, 12), at(C, unit(200), 10), along(C, unit(230), 0, 12), at(C, unit(230), 10)],
    ['a line through an arc', line([-20, 1], [20, 3]), [12, 2.6], arcOf([0, 8], 9, -Math.PI, Math.PI), [-8.9, 8]],
    ['two crossing arcs', arcOf([0, 0], 10, -0.5, 2), [10 * Math.cos(-0.3), 10 * Math.sin(-0.3)], arcOf([12, 0], 8, 1.6, 2.2), [12 + 8 * Math.cos(2.9), 8 * Math.sin(2.9)]],
    ['two crossing arcs, the second clockwise', arcOf([0, 0], 10, -0.5, 2), [10 * Math.cos(-0.3), 10 * Math.sin(-0.3)], arcOf([12, 0], 8, 3.8, -2.2), [12 + 8 * Math.cos(2.9), 8 * Math.sin(2.9)]],
    ['a clockwise arc and a line', arcOf([0, 8], 9, 0, -Math.PI), [-8.9, 8], line([20, 3], [-20, 1]), [12, 2.6]],
  ];

  it('makes the bridge a short arc of the radius, tangent to both curves, centred on the picked sides, with the curves trimmed to it', () => {
    for (const [name, c1, pick1, c2, pick2] of corners) {
      for (const radius of [0.5, 1.5]) {
        const what = `${name}, radius ${radius}`;
        const r = filletCurves(c1, pick1, c2, pick2, radius);
        const b = r.bridge as Arc2D;
        expect(b.radius, what).toBe(radius);
        expect(Math.abs(b.sweep), what).toBeLessThanOrEqual(Math.PI);
        // The centre lies the radius from both curves, on the side of each towards the other's pick.
        expect(toFull(c1, b.center), what).toBeCloseTo(radius, 9);
        expect(toFull(c2, b.center), what).toBeCloseTo(radius, 9);
        expect(sideOf(c1, b.center), what).toBe(sideOf(c1, pick2));
        expect(sideOf(c2, b.center), what).toBe(sideOf(c2, pick1));
        // The bridge starts on the first curve and ends on the second, where they were trimmed.
        expect(toFull(c1, curveStart(b)), what).toBeLessThan(1e-9);
        expect(toFull(c2, curveEnd(b)), what).toBeLessThan(1e-9);
        expect(endsAt(r.first, curveStart(b)), what).toBeLessThan(1e-9);
        expect(endsAt(r.second, curveEnd(b)), what).toBeLessThan(1e-9);
        // The picked parts are kept: each pick is as near its trimmed curve as to the whole one.
        expect(distToCurve(r.first, pick1), what).toBeLessThan(toFull(c1, pick1) + 1e-9);
        expect(distToCurve(r.second, pick2), what).toBeLessThan(toFull(c2, pick2) + 1e-9);
      }
    }
  });

  it('trims or extends both curves to their meeting point nearest the picks for radius 0', () => {
    for (const [name, c1, pick1, c2, pick2] of corners) {
      const r = filletCurves(c1, pick1, c2, pick2, 0);
      expect(r.bridge, name).toBeNull();
      // The corner: the end the trimmed curves share lies on both whole curves.
      const shared = [curveStart(r.first), curveEnd(r.first)].find((p) => endsAt(r.second, p) < 1e-9) as Vec2;
      expect(shared, name).toBeDefined();
      expect(toFull(c1, shared) + toFull(c2, shared), name).toBeLessThan(1e-9);
      expect(distToCurve(r.first, pick1), name).toBeLessThan(toFull(c1, pick1) + 1e-9);
      expect(distToCurve(r.second, pick2), name).toBeLessThan(toFull(c2, pick2) + 1e-9);
    }
    // The corner of the lines crossing at 60° is C, whichever sides are picked.
    for (const [, c1, pick1, c2, pick2] of corners.slice(0, 4)) {
      const r = filletCurves(c1, pick1, c2, pick2, 0);
      expect(endsAt(r.first, C)).toBeLessThan(1e-9);
    }
  });

  it('chamfers lines by the two distances from the corner towards the picks', () => {
    for (const [name, c1, pick1, c2, pick2] of corners.slice(0, 4)) {
      for (const [d1, d2] of [[1, 2], [2.5, 0.5], [0, 1]]) {
        const what = `${name}, ${d1} and ${d2}`;
        const r = chamferLines(c1, pick1, c2, pick2, d1, d2);
        const { a: u, b: w } = r.bridge as Line2D;
        expect(vecDist(u, C), what).toBeCloseTo(d1, 9);
        expect(vecDist(w, C), what).toBeCloseTo(d2, 9);
        expect(toFull(c1, u) + toFull(c2, w), what).toBeLessThan(1e-9);
        // Measured from the corner towards each pick.
        if (d1 > 0) expect((u[0] - C[0]) * (pick1[0] - C[0]) + (u[1] - C[1]) * (pick1[1] - C[1]), what).toBeGreaterThan(0);
        expect((w[0] - C[0]) * (pick2[0] - C[0]) + (w[1] - C[1]) * (pick2[1] - C[1]), what).toBeGreaterThan(0);
        expect(endsAt(r.first, u), what).toBeLessThan(1e-9);
        expect(endsAt(r.second, w), what).toBeLessThan(1e-9);
        expect(distToCurve(r.first, pick1), what).toBeLessThan(1e-9);
      }
    }
  });
});

describe('rounding and joining polylines of any corner angles', () => {
  const segDist = (p: Vec2, a: Vec2, b: Vec2) => {
    const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
    const t = Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  };
  /** Interior angle at corner i of the points, from the definition of the angle between the edges. */
  const angleAt = (pts: Vec2[], i: number) => {
    const n = pts.length;
    const [o, a, c] = [pts[(i - 1 + n) % n], pts[i], pts[(i + 1) % n]];
    return Math.abs(Math.atan2((o[0] - a[0]) * (c[1] - a[1]) - (o[1] - a[1]) * (c[0] - a[0]), (o[0] - a[0]) * (c[0] - a[0]) + (o[1] - a[1]) * (c[1] - a[1])));
  };
  // A triangle with corners of about 27°, 63° and 90°, a pentagon with a reflex corner and a straight point.
  const triangle: Polyline2D = { type: 'polyline', points: [[0, 0], [20, 0], [20, 10]], closed: true };
  const pentagon: Polyline2D = { type: 'polyline', points: [[0, 0], [10, 0], [20, 0], [20, 12], [10, 4], [0, 12]], closed: true };

  it('puts an arc of radius r tangent to both edges into every corner, the edges shortened to its ends', () => {
    for (const [name, poly, r] of [['a triangle', triangle, 1.5], ['a pentagon with a reflex corner', pentagon, 1]] as const) {
      const rounded = roundPolylineCorners(poly, r) as PolyCurve2D;
      const pts = poly.points;
      const corners = pts.map((_, i) => i).filter((i) => Math.abs(angleAt(pts, i) - Math.PI) > 1e-6);
      const arcs = rounded.segments.filter((s): s is Arc2D => s.type === 'arc');
      expect(arcs.length, name).toBe(corners.length);
      for (const i of corners) {
        const n = pts.length;
        const [o, a, c] = [pts[(i - 1 + n) % n], pts[i], pts[(i + 1) % n]];
        // The arc of this corner: the one whose centre is r from both of its edges' lines.
        const arc = arcs.find((s) => Math.abs(segDist(s.center, o, a) - r) < 1e-9 && Math.abs(segDist(s.center, a, c) - r) < 1e-9);
        expect(arc, `${name}, corner ${i}`).toBeDefined();
        // Its ends lie on the edges, the setback r / tan(f / 2) from the corner.
        const setback = r / Math.tan(angleAt(pts, i) / 2);
        for (const end of [curveStart(arc as Arc2D), curveEnd(arc as Arc2D)]) {
          expect(Math.min(segDist(end, o, a), segDist(end, a, c)), `${name}, corner ${i}`).toBeLessThan(1e-9);
          expect(vecDist(end, a), `${name}, corner ${i}`).toBeCloseTo(setback, 9);
        }
        expect(Math.abs((arc as Arc2D).sweep), `${name}, corner ${i}`).toBeCloseTo(Math.PI - angleAt(pts, i), 9);
      }
      // One closed chain without gaps.
      const pieces = rounded.segments;
      pieces.forEach((s, k) => expect(vecDist(curveEnd(s), curveStart(pieces[(k + 1) % pieces.length])), name).toBeLessThan(1e-9));
    }
  });

  it('refuses a radius whose setback passes half of either edge at any corner, and takes the largest that fits', () => {
    // The largest radius at a corner: half its shorter edge times tan(f / 2); the triangle's is at
    // its 27° corner. Run both ways round, so that the edge before and the edge after bind.
    for (const poly of [triangle, { ...triangle, points: [...triangle.points].reverse() }]) {
      const pts = poly.points;
      const largest = Math.min(
        ...pts.map((a, i) => {
          const n = pts.length;
          const shorter = Math.min(vecDist(a, pts[(i - 1 + n) % n]), vecDist(a, pts[(i + 1) % n]));
          return (shorter / 2) * Math.tan(angleAt(pts, i) / 2);
        }),
      );
      expect(() => roundPolylineCorners(poly, largest * 0.999)).not.toThrow();
      expect(() => roundPolylineCorners(poly, largest * 1.001)).toThrow(curveEditMessages.cornerRadiusTooLarge);
    }
    // A chamfer's setback is its distance itself: half the shortest edge beside a corner.
    expect(() => roundPolylineCorners(triangle, 5, true)).not.toThrow();
    expect(() => roundPolylineCorners(triangle, 5.01, true)).toThrow(curveEditMessages.cornerRadiusTooLarge);
    // A straight point and a point where the polyline turns back are left as they are.
    const turning: Polyline2D = { type: 'polyline', points: [[0, 0], [10, 0], [20, 0], [5, 0]], closed: false };
    expect(roundPolylineCorners(turning, 1)).toEqual(turning);
    expect(roundPolylineCorners(triangle, 0)).toBe(triangle);
  });

  it('joins pieces given in any order and direction into one chain through every piece', () => {
    const A: Vec2 = [0, 0];
    const B: Vec2 = [10, 0];
    const C: Vec2 = [10, 10];
    const D: Vec2 = [0, 10];
    const E: Vec2 = [-5, 15];
    const cases: [string, Curve2D[], Vec2[]][] = [
      ['the middle piece first', [line(B, C), line(A, B), line(C, D)], [A, B, C, D]],
      ['pieces that attach at the start, turned round', [line(C, D), line(B, C), line(B, A)], [A, B, C, D]],
      ['a piece ending at the chain start', [line(B, C), line(A, B)], [A, B, C]],
      ['the last piece reversed at the end', [line(A, B), line(B, C), line(D, C), line(E, D)], [A, B, C, D, E]],
    ];
    for (const [name, pieces, through] of cases) {
      const [joined] = joinCurves(pieces);
      const points = joined.type === 'polyline' ? joined.points : [];
      const forward = points.map((p) => p.join());
      const wanted = through.map((p) => p.join());
      expect({ name, points: forward.join(' ') === wanted.join(' ') || forward.reverse().join(' ') === wanted.join(' ') }).toEqual({ name, points: true });
    }
    // Lines that meet within the tolerance are made to meet exactly, before an arc too, and a ring
    // of lines whose ends are that close is closed.
    const arc: Arc2D = { type: 'arc', center: [20, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI };
    const [mixed] = joinCurves([line([0, 0], [10, 0]), line([10.004, 0.003], [20, 0]), arc]) as [PolyCurve2D];
    expect(mixed.segments.map((s) => s.type)).toEqual(['line', 'line', 'arc']);
    expect((mixed.segments[1] as Line2D).a).toEqual([10, 0]);
    const ring = joinCurves([line(A, B), line([10.003, 0.004], C), line(C, D), line(D, [0.004, -0.003])]);
    expect(ring).toEqual([{ type: 'polyline', points: [A, B, C, D], closed: true }]);
  });
});

describe('trim and extend judged by where the cutters and boundaries cross', () => {
  const arcOf = (center: Vec2, radius: number, start: number, sweep: number): Arc2D => ({ type: 'arc', center, radius, start, sweep });
  /** Points along every piece on its own. */
  const along = (pieces: Curve2D[], per = 400): Vec2[] =>
    pieces.flatMap((c) => curveSegments(c)).flatMap((piece) => {
      const [t0, t1] = curveDomain(piece);
      return Array.from({ length: per + 1 }, (_, k) => curvePointAt(piece, t0 + ((t1 - t0) * k) / per));
    });
  const nearest = (p: Vec2, pts: Vec2[]) => Math.min(...pts.map((q) => vecDist(p, q)));
  /** Distance from p to the cutter segment. */
  const onLine = (p: Vec2, l: Line2D) => {
    const [dx, dy] = [l.b[0] - l.a[0], l.b[1] - l.a[1]];
    const t = Math.max(0, Math.min(1, ((p[0] - l.a[0]) * dx + (p[1] - l.a[1]) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(p[0] - l.a[0] - t * dx, p[1] - l.a[1] - t * dy);
  };

  it('removes exactly the picked stretch between neighbouring cuts, of open and closed curves, over the seam too', () => {
    const square: Polyline2D = { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true };
    const circle: Curve2D = { type: 'circle', center: [0, 0], radius: 5 };
    const wave: PolyCurve2D = { type: 'polycurve', segments: [line([-10, 0], [0, 0]), arcOf([5, 0], 5, Math.PI, -Math.PI), line([10, 0], [20, 0])] };
    // [name, curve, cutters, pick, the number of pieces left]
    const cases: [string, Curve2D, Line2D[], Vec2, number][] = [
      ['a square cut through its start corner, picked beside it', square, [line([-1, -1], [3, 3]), line([6, -1], [6, 11])], [2, 0], 1],
      ['the same square picked on the far side', square, [line([-1, -1], [3, 3]), line([6, -1], [6, 11])], [10, 5], 1],
      ['a square cut by three lines, picked across its seam', square, [line([3, -1], [3, 11]), line([7, -1], [7, 11]), line([-1, 4], [11, 4])], [0, 2], 1],
      ['a circle cut by two chords, picked on the short side', circle, [line([-10, 3], [10, 3]), line([-10, -4], [10, -4])], [0, 5], 1],
      ['a circle cut by two chords, picked between them', circle, [line([-10, 3], [10, 3]), line([-10, -4], [10, -4])], [-5, 0], 1],
      ['a line and arc chain cut in its arc and its first line', wave, [line([-5, -3], [-5, 3]), line([5, 2], [8, 7])], [1, 3], 2],
      ['the chain picked before its first cut', wave, [line([-5, -3], [-5, 3]), line([5, 2], [8, 7])], [-8, 0], 1],
      ['the chain picked after its last cut', wave, [line([-5, -3], [-5, 3]), line([5, 2], [8, 7])], [15, 0], 1],
      ['a line cut by three cutters listed out of order, picked between two', line([0, 0], [10, 0]), [line([7, -1], [7, 1]), line([3, -1], [3, 1]), line([5, -1], [5, 1])], [4, 0], 2],
    ];
    for (const [name, curve, cutters, pick, count] of cases) {
      const rest = trimCurve(curve, cutters, pick) as Curve2D[];
      expect({ name, pieces: rest?.length }).toEqual({ name, pieces: count });
      const kept = along(rest, 4000);
      // The pick is gone; every end of a remaining piece lies on a cutter or is an end of the curve.
      expect(nearest(pick, kept), name).toBeGreaterThan(0.1);
      for (const piece of rest) {
        for (const end of [curveStart(piece), curveEnd(piece)]) {
          const onCutter = cutters.some((c) => onLine(end, c) < 1e-7);
          const curveEndPoint = !isCurveClosed(curve) && Math.min(vecDist(end, curveStart(curve)), vecDist(end, curveEnd(curve))) < 1e-9;
          expect(onCutter || curveEndPoint, `${name}: end ${end}`).toBe(true);
        }
      }
      // Everything else is kept: each point of the curve is kept, or lies on the removed stretch,
      // which holds the pick and no cut.
      const original = along([curve]);
      const removed = original.filter((p) => nearest(p, kept) > 5e-3);
      for (const p of removed) for (const c of cutters) expect(onLine(p, c), `${name}: a cut removed at ${p}`).toBeGreaterThan(1e-3);
      expect(nearest(pick, removed), name).toBeLessThan(0.05);
    }
  });

  it('extends a chain ending in an arc along its circle, either way round, to the nearest boundary ahead', () => {
    // [name, curve, boundaries, pick, the point the extended end must reach]
    const hook = (cw: boolean): PolyCurve2D => ({
      type: 'polycurve',
      segments: cw
        ? [line([-10, 10], [0, 10]), arcOf([0, 0], 10, Math.PI / 2, -Math.PI / 4)]
        : [line([10, -10], [10, 0]), arcOf([0, 0], 10, 0, Math.PI / 4)],
    });
    const cases: [string, Curve2D, Line2D[], Vec2, Vec2][] = [
      ['a clockwise hook to the X axis', hook(true), [line([-20, 0], [20, 0]), line([-20, -3], [20, -3])], curveEnd(hook(true)), [10, 0]],
      ['a counter-clockwise hook to the Y axis, past a boundary behind it', hook(false), [line([0, -20], [0, 20]), line([8, -20], [8, -1])], curveEnd(hook(false)), [0, 10]],
      ['a lone arc from its start, backwards', arcOf([0, 0], 10, 0, Math.PI / 4), [line([5, -20], [5, 20])], [10, 0], [5, -Math.sqrt(75)]],
    ];
    for (const [name, curve, boundaries, pick, reach] of cases) {
      const r = extendCurve(curve, boundaries, pick) as Curve2D;
      expect(r, name).not.toBeNull();
      const moved = vecDist(curveStart(r), curveStart(curve)) > 1e-9 ? curveStart(r) : curveEnd(r);
      expect(vecDist(moved, reach), name).toBeLessThan(1e-7);
      // The extension stays on the arc's circle: every point of the result lies on the curve's pieces or the circle.
      const pieces = curveSegments(r);
      const arc = pieces.find((p) => p.type === 'arc') as Arc2D;
      expect(Math.abs(vecDist(moved, arc.center) - arc.radius), name).toBeLessThan(1e-7);
      expect(pieces.length, name).toBe(curveSegments(curve).length);
    }
  });
});
