import { describe, expect, it } from 'vitest';
import type { ContourPath } from '../geometry/contour';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { curveToContour, nestingDepths, orderContours } from './contours';
import { nestingDepthsAllPairs, orderContoursAllPairs } from './testing/contours-reference';

/** A repeatable sequence of numbers in [0, 1). */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const square = (x: number, y: number, w: number): Curve2D => ({
  type: 'polyline',
  points: [[x, y], [x + w, y], [x + w, y + w], [x, y + w]],
  closed: true,
});
const ring = (x: number, y: number, r: number): Curve2D => ({ type: 'circle', center: [x, y], radius: r });
const line = (a: Vec2, b: Vec2): Curve2D => ({ type: 'line', a, b });

/** Letters on a sign: each an outline with a counter inside, in rows. */
function sign(n: number): Curve2D[] {
  const out: Curve2D[] = [];
  for (let i = 0; i < n; i++) {
    const x = (i % 40) * 12;
    const y = Math.floor(i / 40) * 16;
    out.push(square(x, y, 10), ring(x + 5, y + 5, 2));
  }
  return out;
}

/** Parts nested on a sheet, holes in the parts, the sheet around all. */
function sheet(n: number, rnd: () => number): Curve2D[] {
  const out: Curve2D[] = [square(-5, -5, 1010)];
  for (let i = 0; i < n; i++) {
    const x = rnd() * 950;
    const y = rnd() * 950;
    out.push(square(x, y, 40), ring(x + 20, y + 20, 5 + rnd() * 10));
  }
  return out;
}

const cases: [string, () => Curve2D[], Vec2][] = [
  ['a sign of 160 letters', () => sign(160), [0, 0]],
  ['a sheet of overlapping nested parts', () => sheet(160, random(7)), [0, 0]],
  ['concentric rings six deep', () => [1, 2, 3, 4, 5, 6].map((r) => ring(0, 0, r * 10)), [0, 0]],
  [
    'a drill plate on a whole-number grid, every start equally far from the centre',
    () => Array.from({ length: 400 }, (_, i) => ring((i % 20) * 10, Math.floor(i / 20) * 10, 1)),
    [95, 95],
  ],
  ['the same circle many times', () => Array.from({ length: 80 }, () => ring(5, 5, 3)), [0, 0]],
  [
    'open lines among closed curves',
    () => {
      const rnd = random(3);
      return Array.from({ length: 300 }, (_, i) =>
        i % 3 === 0 ? line([rnd() * 500, rnd() * 500], [rnd() * 500, rnd() * 500]) : ring(rnd() * 500, rnd() * 500, 1 + rnd() * 30),
      );
    },
    [0, 0],
  ],
  ['parts far from the start point', () => sheet(150, random(11)).map((c) => (c.type === 'circle' ? ring(c.center[0] + 5e4, c.center[1], c.radius) : c)), [-1e5, 3e4]],
  ['one curve', () => [square(0, 0, 5)], [0, 0]],
  ['nothing', () => [], [0, 0]],
];

describe('nesting and order of contours', () => {
  it.each(cases)('match the all-pairs forms exactly: %s', (_name, curves, start) => {
    const paths: ContourPath[] = curves().map(curveToContour);
    paths.push({ segs: [], closed: true });
    expect(nestingDepths(paths)).toEqual(nestingDepthsAllPairs(paths));
    expect(orderContours(paths, start)).toEqual(orderContoursAllPairs(paths, start));
  });

});
