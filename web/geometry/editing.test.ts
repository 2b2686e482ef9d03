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
