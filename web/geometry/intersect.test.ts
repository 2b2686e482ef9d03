import { describe, expect, it } from 'vitest';
import { sampledDistance } from './testing/curve-oracles';
import { closestPointOnCurve, prepareClosest } from './closest';
import type { Arc2D, Curve2D, Ellipse2D, Line2D } from './curve';
import { curveDomain as curveDomainOf, curvePointAt } from './curve';
import { curveToNurbs } from './curve-transform';
import { curvePieces, intersectCurves, intersectCurvesWhere, intersectLineArc, intersectLines, intersectSegments, prepareIntersections, type Box, type CurveIntersection } from './intersect';
import { keptTessellation, tessellateCurve } from './tessellate';
import { nurbsBasisAt, nurbsPoint } from './nurbs';
import { seededRandom, sketchCurve, svgPath, svgPathThrough } from './testing/curve-fixtures';
import { curveSegments } from './pieces';
import { curveSnapPoints, perpendicularFeet } from '../snapping/snap-points';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

const line = (a: Vec2, b: Vec2): Line2D => ({ type: 'line', a, b });
const circle = (center: Vec2, radius: number): Curve2D => ({ type: 'circle', center, radius });
const arc = (center: Vec2, radius: number, start: number, sweep: number): Arc2D => ({ type: 'arc', center, radius, start, sweep });
const ellipse: Ellipse2D = { type: 'ellipse', center: [0, 0], rx: 8, ry: 3, rotation: 0, start: 0, sweep: 2 * Math.PI };
const ex = Math.sqrt(25 - 351 / 55);
const ey = Math.sqrt(351 / 55);

function points(c1: Curve2D, c2: Curve2D): Vec2[] {
  return intersectCurves(c1, c2).map((h) => h.point);
}

function expectPoints(found: Vec2[], expected: Vec2[]) {
  expect(found.length).toBe(expected.length);
  for (const e of expected) expect(Math.min(...found.map((p) => vecDist(p, e)))).toBeLessThan(1e-6);
}

describe('intersectCurves', () => {
  it.each<[string, Curve2D, Curve2D, Vec2[]]>([
    ['line × circle', line([-10, 0], [10, 0]), circle([0, 0], 5), [[-5, 0], [5, 0]]],
    ['arc × arc', arc([0, 0], 5, 0, Math.PI), arc([6, 0], 5, Math.PI / 2, Math.PI), [[3, 4]]],
    ['arc × ellipse', arc([0, 0], 5, 0, 2 * Math.PI - 0.01), ellipse, [[ex, ey], [-ex, ey], [-ex, -ey], [ex, -ey]]],
    [
      'nurbs × nurbs',
      curveToNurbs({ type: 'circle', center: [0, 0], radius: 5 }),
      curveToNurbs(line([-10, 1], [10, 1])),
      [[-Math.sqrt(24), 1], [Math.sqrt(24), 1]],
    ],
    [
      'polycurve × line',
      { type: 'polycurve', segments: [line([0, 0], [10, 0]), arc([10, 5], 5, -Math.PI / 2, Math.PI), line([10, 10], [0, 10])] },
      line([12, -5], [12, 15]),
      [[12, 5 - Math.sqrt(21)], [12, 5 + Math.sqrt(21)]],
    ],
    ['a line tangent to a circle', line([-10, 5], [10, 5]), circle([0, 0], 5), [[0, 5]]],
    ['concentric circles', circle([1, 1], 5), circle([1, 1], 3), []],
    ['overlapping lines', line([0, 0], [10, 0]), line([5, 0], [15, 0]), []],
    ['a line far from an ellipse', line([-10, 9], [10, 9]), ellipse, []],
    ['a closed polyline crossed at a vertex', { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true }, line([5, -5], [15, 5]), [[10, 0]]],
  ])('%s', (_name, c1, c2, expected) => {
    expectPoints(points(c1, c2), expected);
  });

  it('sorts hits by the parameter on the first curve and maps piece parameters to the whole curve', () => {
    const poly: Curve2D = { type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: false };
    const hits = intersectCurves(poly, line([5, 5], [15, 5]));
    expect(hits.map((h) => h.t1)).toEqual([1.5]);
    const c = intersectCurves(line([10, 0], [-10, 0]), circle([0, 0], 5));
    expect(c.map((h) => h.t1)).toEqual([0.25, 0.75]);
    expect(c[0].t2).toBeCloseTo(0, 12);
    expect(c[1].t2).toBeCloseTo(0.5, 12);
  });

  it('clamps parameters of lines meeting at their ends to exactly 0 or 1', () => {
    const hit = intersectLines(line([0, 0], [10, 0]), line([10 + 1e-9, -5], [10 + 1e-9, 5]));
    expect(hit).not.toBeNull();
    expect(hit![0]).toBe(1);
    expect(hit![1]).toBe(0.5);
  });

  it('reports arc parameter 0 for a hit just before the arc start', () => {
    const a = arc([0, 0], 5, 1e-10, Math.PI / 2);
    const hits = intersectLineArc(line([0, 0], [10, 0]), a);
    expect(hits).toEqual([[0.5, 0]]);
  });

  // Tangency is exact only for lines and arcs. On sampled pairs Newton accepts
  // any pair closer than 1e-6 mm, so a touching contact yields a small cluster
  // of hits along the tangent, all at the contact point within 1e-2 mm.
  it('keeps sampled hits at a tangent contact of a line and an ellipse at the contact point', () => {
    const touching = points(line([-10, 3], [10, 3]), ellipse);
    expect(touching.length).toBeGreaterThan(0);
    for (const p of touching) expect(vecDist(p, [0, 3])).toBeLessThan(1e-2);
  });
});

describe('snap points', () => {
  it('gives a circle a center and four quadrants, no end or mid points', () => {
    const s = curveSnapPoints(circle([1, 2], 3));
    expect(s.end).toEqual([]);
    expect(s.mid).toEqual([]);
    expect(s.center).toEqual([[1, 2]]);
    expect(s.quadrant.length).toBe(4);
  });

  it('gives an arc from 10° to 100° two ends, its middle, the center and the quadrant at 90°', () => {
    const d = Math.PI / 180;
    const s = curveSnapPoints(arc([0, 0], 2, 10 * d, 90 * d));
    expect(s.end.length).toBe(2);
    expect(s.mid.length).toBe(1);
    expect(vecDist(s.mid[0], [2 * Math.cos(55 * d), 2 * Math.sin(55 * d)])).toBeLessThan(1e-12);
    expect(s.center).toEqual([[0, 0]]);
    expect(s.quadrant.length).toBe(1);
    expect(vecDist(s.quadrant[0], [0, 2])).toBeLessThan(1e-12);
  });

  it('lists polyline joints twice and an ellipse arc with the quadrants inside its sweep', () => {
    const s = curveSnapPoints({ type: 'polyline', points: [[0, 0], [4, 0], [4, 4]], closed: false });
    expect(s.end).toEqual([[0, 0], [4, 0], [4, 0], [4, 4]]);
    expect(s.mid).toEqual([[2, 0], [4, 2]]);
    const half = curveSnapPoints({ ...ellipse, rotation: Math.PI / 2, start: 0, sweep: Math.PI });
    expect(half.end.length).toBe(2);
    expect(half.quadrant.length).toBe(3);
    expect(vecDist(half.quadrant[1], [-3, 0])).toBeLessThan(1e-12);
    expect(curveSnapPoints(ellipse).end).toEqual([]);
  });

  it('drops the foot on a line beyond the segment but keeps nearest points on other kinds', () => {
    expect(perpendicularFeet(line([0, 0], [10, 0]), [5, 3])).toEqual([[5, 0]]);
    expect(perpendicularFeet(line([0, 0], [10, 0]), [12, 3])).toEqual([]);
    const feet = perpendicularFeet({ type: 'polycurve', segments: [line([0, 0], [10, 0]), ...curveSegments(circle([20, 0], 5))] }, [20, 9]);
    expect(feet.length).toBe(1);
    expect(vecDist(feet[0], [20, 5])).toBeLessThan(1e-9);
    expect(curvePointAt(line([0, 0], [1, 1]), 0.5)).toEqual([0.5, 0.5]);
  });
});

/** Every piece of one curve against every piece of the other, each pair worked out afresh. */
function everyPiecePair(c1: Curve2D, c2: Curve2D): CurveIntersection[] {
  const hits: CurveIntersection[] = [];
  const whole = (range: [number, number], dom: [number, number], s: number) =>
    dom[1] === dom[0] ? range[0] : range[0] + ((s - dom[0]) / (dom[1] - dom[0])) * (range[1] - range[0]);
  for (const p1 of curvePieces(c1)) {
    for (const p2 of curvePieces(c2)) {
      for (const [s, t] of intersectSegments(p1.curve, p2.curve)) {
        const point = curvePointAt(p1.curve, s);
        if (hits.some((h) => vecDist(h.point, point) < 1e-6)) continue;
        hits.push({ t1: whole(p1.range, curveDomainOf(p1.curve), s), t2: whole(p2.range, curveDomainOf(p2.curve), t), point });
      }
    }
  }
  return hits.sort((a, b) => a.t1 - b.t1);
}

describe('intersectCurves skips far piece pairs and reuses tessellations without changing a result', () => {
  const rnd = seededRandom(4711);
  const paths = Array.from({ length: 6 }, (_, i) => svgPathThrough(rnd, 50, 50, 30));
  const strokes = Array.from({ length: 6 }, (_, i) => sketchCurve(rnd, 50, 50, 80, (i * Math.PI) / 6));
  const square: Curve2D = { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true };
  const cases: [string, Curve2D, Curve2D][] = [
    ['two SVG paths crossing many times', paths[0], paths[1]],
    ['an SVG path with itself', paths[2], paths[2]],
    ['an SVG path and a sketch curve', paths[3], strokes[0]],
    ['two sketch curves crossing', strokes[1], strokes[4]],
    ['a sketch curve and a circle', strokes[2], circle([50, 50], 20)],
    ['an SVG path and an ellipse', paths[4], { ...ellipse, center: [50, 50], rx: 30, ry: 12 }],
    ['curves far apart', paths[5], svgPath(rnd, 900, 900, 25)],
    ['a closed polyline crossed at a vertex', square, line([-5, -5], [15, 15])],
    ['lines overlapping along a stretch', line([0, 0], [10, 0]), line([5, 0], [15, 0])],
    ['lines meeting at their ends', line([0, 0], [10, 0]), line([10, 0], [10, 10])],
    ['nearly parallel long lines', line([-1000, 0], [1000, 0.001]), line([-1000, 0.0004], [1000, 0.0006])],
    ['a far line just tangent to a tiny circle', line([-1000, 0.03], [1000, 0.03]), circle([0, 0], 0.001)],
    ['a line touching a circle from outside', line([-10, 5], [10, 5]), circle([0, 0], 5)],
    ['arcs of touching circles', arc([0, 0], 5, 0, 2), arc([10, 0], 5, 2, 2.5)],
    // Forty corners on the line, each met by the pieces on both sides: more kept points than are compared one by one.
    ['a zigzag touching a line at forty corners', { type: 'polyline', points: Array.from({ length: 81 }, (_, i): Vec2 => [i * 0.7, i % 2 ? 1.5 : 0]), closed: false }, line([-1, 0], [60, 0])],
    ['a NURBS with a zero weight', { ...strokes[3], weights: strokes[3].points.map((_, i) => (i === 7 ? 0 : 1)) }, paths[0]],
  ];
  it.each(cases)('%s', (_name, c1, c2) => {
    const expected = everyPiecePair(c1, c2);
    expect(intersectCurves(c1, c2)).toEqual(expected);
    // A second call works from what the first one kept.
    expect(intersectCurves(c1, c2)).toEqual(expected);
    expect(intersectCurves(c2, c1)).toEqual(everyPiecePair(c2, c1));
  });

  it.each(cases)('%s, on fresh copies that nothing was kept of', (_name, c1, c2) => {
    // Fresh copies, so that what the cases above kept is not what is compared.
    const a = structuredClone(c1);
    const b = c1 === c2 ? a : structuredClone(c2);
    expect(intersectCurves(a, b)).toEqual(everyPiecePair(structuredClone(c1), structuredClone(c1 === c2 ? c1 : c2)));
    expect(intersectCurves(b, a)).toEqual(everyPiecePair(structuredClone(c1 === c2 ? c1 : c2), structuredClone(c1)));
  });

  it.each(cases)('%s, asked near one spot first', (_name, c1, c2) => {
    // Fresh copies, so that nothing is kept from the cases above.
    const a = structuredClone(c1);
    const b = c1 === c2 ? a : structuredClone(c2);
    const expected = everyPiecePair(a, b);
    const spot: Box = [45, 45, 55, 55];
    const inSpot = (p: Vec2) => p[0] >= spot[0] && p[0] <= spot[2] && p[1] >= spot[1] && p[1] <= spot[3];
    const there = intersectCurvesWhere(a, b, (box) => box[0] <= spot[2] && box[2] >= spot[0] && box[1] <= spot[3] && box[3] >= spot[1]);
    // Exactly the whole curves' hits, in order: all of those in the spot and maybe some beside it.
    expect(there).toEqual(expected.filter((h) => there.some((t) => t.t1 === h.t1 && t.t2 === h.t2)));
    expect(there.filter((h) => inSpot(h.point))).toEqual(expected.filter((h) => inSpot(h.point)));
    expect(intersectCurves(a, b)).toEqual(expected);
  });

  it('finds the many crossings of the real-drawing curves at all', () => {
    expect(intersectCurves(paths[0], paths[1]).length).toBeGreaterThan(3);
    expect(intersectCurves(strokes[1], strokes[4]).length).toBeGreaterThan(0);
  });
});

describe('what intersections and nearest-point searches keep of a curve', () => {
  const rnd = seededRandom(99);
  it.each<[string, Curve2D]>([
    ['an SVG path', svgPath(rnd, 0, 0, 40)],
    ['a sketch curve', sketchCurve(rnd, 0, 0, 60, 0.3)],
    ['an ellipse arc', { ...ellipse, start: 0.4, sweep: 2 }],
    ['a closed polyline', { type: 'polyline', points: [[0, 0], [4, 0], [4, 3]], closed: true }],
    ['a polycurve of a line, an arc and a Bézier', { type: 'polycurve', segments: [line([0, 0], [5, 0]), arc([5, 2], 2, -Math.PI / 2, Math.PI), { type: 'nurbs', degree: 3, points: [[5, 4], [3, 6], [1, 3], [0, 5]], knots: [0, 0, 0, 0, 1, 1, 1, 1] }] }],
  ])('keeps the very tessellation of %s, pieces and whole alike', (_name, c) => {
    prepareIntersections(c);
    expect(keptTessellation(c, 0.05)).toEqual(tessellateCurve(c, 0.05));
    expect(keptTessellation(c, 0.05)).toBe(keptTessellation(c, 0.05));
    expect(keptTessellation(c, 0.01)).toEqual(tessellateCurve(c, 0.01));
    for (const s of curveSegments(c)) expect(keptTessellation(s, 0.05)).toEqual(tessellateCurve(s, 0.05));
  });

  it('finds the nearest points the search found on tessellations of its own, whether intersections or the search sampled the curve first', () => {
    const r = seededRandom(123);
    const kinds: [string, () => Curve2D][] = [
      ['an SVG path', () => svgPath(r, 0, 0, 40)],
      ['a sketch curve', () => sketchCurve(r, 0, 0, 60, 0.3)],
      ['an ellipse arc', () => ({ ...ellipse, start: 0.4, sweep: 2 })],
      ['a polycurve of a line, an arc and a Bézier', () => ({ type: 'polycurve', segments: [line([0, 0], [5, 0]), arc([5, 2], 2, -Math.PI / 2, Math.PI), { type: 'nurbs', degree: 3, points: [[5, 4], [3, 6], [1, 3], [0, 5]], knots: [0, 0, 0, 0, 1, 1, 1, 1] }] })],
    ];
    const spots: Vec2[] = [];
    for (let x = -30; x <= 30; x += 7.5) for (let y = -30; y <= 30; y += 7.5) spots.push([x, y]);
    for (const [name, make] of kinds) {
      const c = make();
      // The search on a copy of its own, which nothing was prepared for; its points are no farther
      // than the nearest of a dense sampling of the curve.
      const expected = spots.map((p) => closestPointOnCurve(structuredClone(c), p));
      spots.forEach((p, k) => expect(expected[k].dist, `${name} at ${p}`).toBeLessThanOrEqual(sampledDistance(c, p, 2000) + 1e-9));
      for (const [order, prepare] of [['intersections first', prepareIntersections], ['the search first', prepareClosest]] as const) {
        const copy = structuredClone(c);
        prepare(copy);
        expect(spots.map((p) => closestPointOnCurve(copy, p)), `${name}, ${order}`).toEqual(expected);
        expect(keptTessellation(copy, 0.05), `${name}, ${order}`).toEqual(tessellateCurve(copy, 0.05));
      }
    }
  });

  it('evaluates NURBS of any degree alike, one after the other', () => {
    const high = { type: 'nurbs' as const, degree: 9, points: Array.from({ length: 12 }, (_, i): Vec2 => [i, Math.sin(i)]), knots: [...Array(10).fill(0), 0.5, 0.7, ...Array(10).fill(1)] };
    const low = sketchCurve(rnd, 0, 0, 30, 1);
    for (const t of [0, 0.13, 0.5, 0.61, 0.99, 1]) {
      for (const c of [low, high, low]) {
        const basis = nurbsBasisAt(c, t);
        const expected = basis.reduce<Vec2>((acc, b, i) => [acc[0] + b * c.points[i][0], acc[1] + b * c.points[i][1]], [0, 0]);
        const p = nurbsPoint(c, t);
        expect(vecDist(p, expected)).toBeLessThan(1e-9);
      }
    }
  });
});

