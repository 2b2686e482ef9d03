import { describe, expect, it } from 'vitest';
import type { Vec2 } from '../geometry/vec';
import { analyseSketch, chainStrokes, formatDimension, sketchSummary } from './sketch-to-3d-recognition';
import { circleStroke, loop, square } from './testing/sketch-to-3d-fixtures';

const line = (a: Vec2, b: Vec2): Vec2[] => [a, b];

describe('analyseSketch', () => {
  it('a square with a circle inside is one plate with a hole and a suggested height', () => {
    const a = analyseSketch([square(0, 0, 40), circleStroke([20, 20], 8)], 'auto');
    expect(a.parts).toHaveLength(1);
    const plate = a.parts[0];
    expect(plate.kind).toBe('extrude');
    expect(plate.label).toBe('Rechteck 40 × 40 mm');
    expect(plate.kind === 'extrude' && plate.outlines.map((c) => c.type)).toEqual(['polyline', 'circle']);
    expect([a.needsHeight, a.suggestedHeight, a.unused]).toEqual([true, 20, 0]);
  });

  it.each([
    ['auto', 'sphere', 'Kugel Ø 20 mm'],
    ['flat', 'extrude', 'Scheibe Ø 20 mm'],
  ] as const)('a circle in %s mode is a %s "%s"', (mode, kind, label) => {
    const [part] = analyseSketch([circleStroke([0, 0], 10)], mode).parts;
    expect([part.kind, part.label]).toEqual([kind, label]);
  });

  it('an ellipse with two parallel side lines is a lying cylinder; the far arc is absorbed', () => {
    const farArc = loop([0, -40], () => 10, 72, 0.4).filter((p) => p[1] <= -40);
    const strokes = [loop([0, 0], () => 10, 72, 0.4), line([10, 0], [10, -40]), line([-10, 0], [-10, -40]), farArc];
    const a = analyseSketch(strokes, 'auto');
    expect(a.parts).toHaveLength(1);
    const c = a.parts[0];
    expect(c.label).toBe('Zylinder Ø 20 × 40 mm');
    expect(c.kind === 'cylinder' && c.dir.map((x) => Math.round(x * 1e6) / 1e6)).toEqual([0, -1]);
    expect(a.unused).toBe(0);
  });

  it('edges in three directions make a box; two directions do not', () => {
    const slant = (p: Vec2): Vec2 => [p[0] + 20 * Math.cos(Math.PI / 6), p[1] + 20 * Math.sin(Math.PI / 6)];
    const front: Vec2[][] = [line([0, 0], [40, 0]), line([40, 0], [40, 30]), line([40, 30], [0, 30]), line([0, 30], [0, 0])];
    const back = [line(slant([0, 30]), slant([40, 30])), line(slant([40, 0]), slant([40, 30]))];
    const depth = [line([0, 30], slant([0, 30])), line([40, 30], slant([40, 30])), line([40, 0], slant([40, 0]))];
    const box = analyseSketch([...front, ...back, ...depth], 'auto').parts;
    expect(box.map((p) => p.label)).toEqual(['Quader 40 × 30 × 20 mm']);
    expect(box[0].kind === 'box' && box[0].corner).toEqual([0, 0]);

    const flat = analyseSketch([...front, line([0, 40], [40, 40]), line([50, 0], [50, 30])], 'auto').parts;
    expect(flat.some((p) => p.kind === 'box')).toBe(false);
  });

  it('a free closed blob is an inflated dome in auto mode', () => {
    const blob = loop([0, 0], (t) => 20 + 5 * Math.sin(3 * t) + 3 * Math.cos(5 * t), 180);
    const [part] = analyseSketch([blob], 'auto').parts;
    expect(part.kind).toBe('dome');
    expect(part.label).toMatch(/^Form .* mm \(aufgeblasen\)$/);
  });

  it('three rectangles are summed up by kind; an open stroke is counted as unused', () => {
    const a = analyseSketch([square(0, 0, 10), square(20, 0, 10), square(40, 0, 10), line([0, 50], [30, 70])], 'auto');
    expect(sketchSummary(a)).toBe('3× Platte');
    expect(a.unused).toBe(1);
    expect(sketchSummary(analyseSketch([], 'auto'))).toBe('nichts erkannt');
  });
});

describe('chainStrokes', () => {
  it('joins open strokes end to end, reversing where needed, into a closed chain', () => {
    const chains = chainStrokes([line([0, 0], [10, 0]), line([10, 10], [10, 0.1]), line([0, 10], [10, 10]), line([0, 0.2], [0, 10])], 1);
    expect(chains).toEqual([
      [
        [0, 0],
        [10, 0],
        [10, 0.1],
        [10, 10],
        [10, 10],
        [0, 10],
        [0, 10],
        [0, 0.2],
      ],
    ]);
  });
});

it.each([
  [12.34, '12,3'],
  [20.4, '20'],
  [0.05, '0,1'],
])('formatDimension(%d) is "%s"', (x, text) => {
  expect(formatDimension(x)).toBe(text);
});
