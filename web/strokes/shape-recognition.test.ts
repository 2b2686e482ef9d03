import { describe, expect, it } from 'vitest';
import type { Polyline2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { cornerAngle, fitRectangle, recognizeShape } from './shape-recognition';
import { ellipseStroke, polygonStroke, rotated, wobble } from './testing/stroke-fixtures';

const deg = Math.PI / 180;

describe('recognizeShape', () => {
  it('recognises a roughly straight stroke as a line from its first to its last point', () => {
    const stroke = wobble(polygonStroke([[0, 0], [50, 3], [100, 1]], 1, false), 0.2);
    const shape = recognizeShape(stroke);
    expect(shape?.label).toBe('Linie');
    expect(shape?.curve).toEqual({ type: 'line', a: stroke[0], b: stroke[stroke.length - 1] });
  });

  it('recognises a half circle as an arc through its ends', () => {
    const stroke = wobble(ellipseStroke([0, 0], 50, 50, 0, 0, Math.PI, 150), 0.3);
    const shape = recognizeShape(stroke);
    expect(shape?.kind).toBe('arc');
    expect(shape?.label).toBe('Bogen');
    if (shape?.curve.type !== 'arc') return;
    expect(shape.curve.radius).toBeCloseTo(50, 0);
    expect(Math.abs(shape.curve.sweep)).toBeCloseTo(Math.PI, 1);
  });

  it.each([
    ['an almost closed round stroke', ellipseStroke([10, 20], 30, 30, 0, 0.2, 1.95 * Math.PI, 200)],
    ['an arc whose gap is below 15 % of its length', ellipseStroke([10, 20], 30, 30, 0, 0, 320 * deg, 200)],
    ['a wobbly round', wobble(ellipseStroke([10, 20], 30, 30, 0, 0, 2 * Math.PI, 200), 1)],
  ])('recognises %s as a circle', (_name, stroke) => {
    const shape = recognizeShape(stroke);
    expect(shape?.label).toBe('Kreis');
    if (shape?.curve.type !== 'circle') throw new Error('kein Kreis');
    expect(shape.curve.center[0]).toBeCloseTo(10, 0);
    expect(shape.curve.radius).toBeCloseTo(30, 0);
  });

  it('recognises a four-cornered closed stroke with right angles as an axis-parallel rectangle when tilted below 7°', () => {
    const drawn = rotated(wobble(polygonStroke([[0, 0], [80, 0], [80, 40], [0, 40], [0, 3]], 1, false), 0.3), 5 * deg, [40, 20]);
    const shape = recognizeShape(drawn);
    expect(shape?.label).toBe('Rechteck');
    const points = (shape?.curve as Polyline2D).points;
    expect(points).toHaveLength(4);
    expect(points[0][1]).toBeCloseTo(points[1][1], 12);
    expect(points[1][0]).toBeCloseTo(points[2][0], 12);
    expect(points[1][0] - points[0][0]).toBeCloseTo(80, -0.5);
    expect(points[2][1] - points[1][1]).toBeCloseTo(40, -0.5);
  });

  it('keeps a rectangle tilted by 20° turned', () => {
    const drawn = rotated(polygonStroke([[0, 0], [80, 0], [80, 40], [0, 40], [0, 3]], 1, false), 20 * deg);
    const shape = recognizeShape(drawn);
    expect(shape?.kind).toBe('rectangle');
    const [a, b] = (shape?.curve as Polyline2D).points;
    expect(Math.atan2(b[1] - a[1], b[0] - a[0]) / deg).toBeCloseTo(20, 0);
  });

  it('recognises a closed three-cornered stroke as a triangle of its corners', () => {
    const corners: Vec2[] = [[0, 0], [60, 5], [25, 45]];
    const shape = recognizeShape(wobble(polygonStroke([...corners, [2, 2]], 1, false), 0.3));
    expect(shape?.label).toBe('Dreieck');
    const points = (shape?.curve as Polyline2D).points;
    expect(points).toHaveLength(3);
    for (const c of corners) expect(points.some((p) => Math.hypot(p[0] - c[0], p[1] - c[1]) < 3)).toBe(true);
  });

  it('recognises an elongated closed oval as an ellipse and a slightly squashed one as a circle', () => {
    const oval = recognizeShape(ellipseStroke([0, 0], 60, 30, 0.4, 0, 1.97 * Math.PI, 240));
    expect(oval?.label).toBe('Ellipse');
    if (oval?.curve.type !== 'ellipse') throw new Error('keine Ellipse');
    expect(oval.curve.rx).toBeCloseTo(60, -0.5);
    expect(oval.curve.ry).toBeCloseTo(30, -0.5);
    expect(oval.curve.sweep).toBe(2 * Math.PI);
    const round = recognizeShape(ellipseStroke([0, 0], 31, 29, 0.4, 0, 1.97 * Math.PI, 240));
    expect(round?.label).toBe('Kreis');
  });

  it('gives null for a closed stroke with five clear corners and for scribbles', () => {
    const house = polygonStroke([[0, 0], [60, 0], [60, 40], [30, 75], [0, 40], [0, 3]], 1, false);
    expect(recognizeShape(house)).toBeNull();
    const scribble = Array.from({ length: 100 }, (_, i) => [i, 15 * Math.sin(i / 3)] as Vec2);
    expect(recognizeShape(scribble)).toBeNull();
  });

  it.each([
    ['a circle of 1.35 turns', ellipseStroke([10, 20], 30, 30, 0, 0.4, 1.35 * 2 * Math.PI, 270)],
    ['a wobbly circle of 1.2 turns, drawn clockwise', wobble(ellipseStroke([10, 20], 30, 30, 0, 1, -1.2 * 2 * Math.PI, 240), 0.8)],
    ['a circle that overshoots its start by a quarter turn', ellipseStroke([10, 20], 30, 30, 0, 0, 2.5 * Math.PI, 250)],
  ])('closes %s where it passes its start and finds the circle', (_name, stroke) => {
    const shape = recognizeShape(stroke);
    expect(shape?.label).toBe('Kreis');
    if (shape?.curve.type !== 'circle') return;
    expect(shape.curve.radius).toBeCloseTo(30, 0);
    expect(shape.curve.center[0]).toBeCloseTo(10, 0);
    expect(shape.curve.center[1]).toBeCloseTo(20, 0);
  });

  it('closes a rectangle drawn on past its first corner, and leaves an arc of 234° an arc', () => {
    const ring: Vec2[] = [[0, 0], [80, 0], [80, 50], [0, 50], [0, 0], [40, 0]];
    const rect = recognizeShape(wobble(polygonStroke(ring, 1, false), 0.3));
    expect(rect?.kind).toBe('rectangle');
    const arc = recognizeShape(ellipseStroke([0, 0], 40, 40, 0, 0, 234 * deg, 150));
    expect(arc?.kind).toBe('arc');
  });

  it('gives null for too few points or no length', () => {
    expect(recognizeShape([[0, 0], [10, 0]])).toBeNull();
    expect(recognizeShape([[1, 1], [1, 1], [1, 1], [1, 1]])).toBeNull();
  });
});

describe('rectangle helpers', () => {
  it('measures corner angles cyclically', () => {
    const square: Vec2[] = [[0, 0], [1, 0], [1, 1], [0, 1]];
    expect([0, 1, 2, 3].map((i) => cornerAngle(square, i))).toEqual([90, 90, 90, 90]);
    expect(cornerAngle([[0, 0], [1, 0], [2, 0]], 1)).toBeCloseTo(180, 12);
  });

  it('averages opposite edges and swaps width and height when the first edge is steep', () => {
    const r = fitRectangle([0, 0], [0, 10], [-4, 10], [-4, 0]);
    const expected = [[-4, 0], [0, 0], [0, 10], [-4, 10]];
    r.points.forEach((p, i) => {
      expect(p[0]).toBeCloseTo(expected[i][0], 12);
      expect(p[1]).toBeCloseTo(expected[i][1], 12);
    });
    expect(r.closed).toBe(true);
  });
});
