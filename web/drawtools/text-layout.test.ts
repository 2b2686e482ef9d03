import { readFileSync } from 'node:fs';
import { parse, type Font } from 'opentype.js';
import { describe, expect, it } from 'vitest';
import { polygonSignedArea } from '../geometry/polygon';
import type { Vec2 } from '../geometry/vec';
import { contoursFromCommands, glyphOutlines } from './glyph-outlines';
import { textOutlines } from './text-layout';

function font(file: string): Font {
  const b = readFileSync(new URL(`../public/fonts/${file}`, import.meta.url));
  return parse(b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer);
}
const sans = font('DroidSans.ttf');

function bounds(pts: Vec2[]) {
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  return { x0: Math.min(...xs), x1: Math.max(...xs), y0: Math.min(...ys), y1: Math.max(...ys) };
}
const allPoints = (value: string, extra: object = {}) =>
  textOutlines(sans, { value, height: 10, align: 'left', ...extra }).flatMap((o) => [o.outer, ...o.holes].flat());

describe('text layout on the bundled fonts', () => {
  it.each(['DroidSans.ttf', 'DroidSans-Bold.ttf', 'DroidSerif-Regular.ttf', 'DroidSerif-Bold.ttf', 'DroidSansMono.ttf'])(
    'the letter H of height 10 in %s is 10 mm tall on the baseline',
    (file) => {
      const [h] = textOutlines(font(file), { value: 'H', height: 10, align: 'left' });
      const b = bounds(h.outer);
      expect(b.y0).toBeCloseTo(0, 6);
      expect(b.y1).toBeCloseTo(10, 6);
    },
  );

  it('the letter O is one outline with one hole, outer counter-clockwise and hole clockwise', () => {
    const outlines = textOutlines(sans, { value: 'O', height: 10, align: 'left' });
    expect(outlines).toHaveLength(1);
    expect(outlines[0].holes).toHaveLength(1);
    expect(polygonSignedArea(outlines[0].outer)).toBeGreaterThan(0);
    expect(polygonSignedArea(outlines[0].holes[0])).toBeLessThan(0);
    const o = outlines[0].outer;
    expect(o[0]).not.toEqual(o[o.length - 1]);
  });

  it('line spacing 2 doubles the distance of two lines; an empty middle line keeps its gap', () => {
    const bottom = (value: string, spacing?: number) => bounds(allPoints(value, { spacing })).y0;
    const one = bottom('H\nH');
    const two = bottom('H\nH', 2);
    expect(two).toBeCloseTo(2 * one, 6);
    expect(bottom('H\n\nH')).toBeCloseTo(2 * one, 6);
    expect(one).toBeLessThan(-10);
  });

  it('right alignment ends every line at the insertion point, centre alignment straddles it', () => {
    const right = textOutlines(sans, { value: 'Hallo\nHi', height: 10, align: 'right' });
    const firstLine = right.filter((o) => bounds(o.outer).y0 > -1).flatMap((o) => o.outer);
    const secondLine = right.filter((o) => bounds(o.outer).y0 < -1).flatMap((o) => o.outer);
    // Glyphs end a little before their advance; the line must end at x = 0, not beyond.
    for (const pts of [firstLine, secondLine]) {
      const b = bounds(pts);
      expect(b.x1).toBeLessThanOrEqual(1e-9);
      expect(b.x1).toBeGreaterThan(-2);
    }
    const centred = bounds(allPoints('HH', { align: 'center' }));
    expect(centred.x0 + centred.x1).toBeCloseTo(0, 0);
  });

  it('blanks give no outlines', () => {
    expect(textOutlines(sans, { value: '  \n ', height: 10, align: 'left' })).toEqual([]);
  });
});

describe('glyph outlines from contours', () => {
  const square = (x: number, y: number, s: number, ccw = true): Vec2[] => {
    const r: Vec2[] = [[x, y], [x + s, y], [x + s, y + s], [x, y + s]];
    return ccw ? r : r.reverse();
  };

  it('overlapping contours of one orientation are merged into one clean outline', () => {
    const outlines = glyphOutlines([square(0, 0, 10), square(5, 5, 10)]);
    expect(outlines).toHaveLength(1);
    expect(outlines[0].holes).toEqual([]);
    expect(polygonSignedArea(outlines[0].outer)).toBeCloseTo(175, 9);
  });

  it('a crossing contour of the other orientation is cut out', () => {
    const outlines = glyphOutlines([square(0, 0, 10), square(5, 5, 10, false)]);
    expect(outlines).toHaveLength(1);
    expect(polygonSignedArea(outlines[0].outer)).toBeCloseTo(75, 9);
  });

  it('nests by parity: a ring in a hole is its own outline; a hole without outer is dropped', () => {
    const outlines = glyphOutlines([square(0, 0, 30, false), square(5, 5, 20), square(10, 10, 10, false)]);
    expect(outlines).toHaveLength(2);
    expect(outlines.map((o) => o.holes.length)).toEqual([1, 0]);
    expect(outlines.every((o) => polygonSignedArea(o.outer) > 0)).toBe(true);
  });

  it('curve segments are flattened within the step limits and a closing point is dropped', () => {
    const contours = contoursFromCommands(
      [
        { type: 'M', x: 0, y: 0 },
        { type: 'Q', x1: 5, y1: 10, x: 10, y: 0 },
        { type: 'C', x1: 10, y1: -5, x2: 0, y2: -5, x: 0, y: 0 },
        { type: 'Z' },
        { type: 'M', x: 0, y: 0 },
        { type: 'L', x: 1, y: 0 },
        { type: 'Z' },
      ],
      0.01,
    );
    expect(contours).toHaveLength(1);
    // Q: d = 20 → ceil(sqrt(500)) = 23 steps; C: d = 3·|(10, 5)| → ceil(sqrt(838.5)) = 29, minus the closing point.
    expect(contours[0]).toHaveLength(1 + 23 + 29 - 1);
  });
});
