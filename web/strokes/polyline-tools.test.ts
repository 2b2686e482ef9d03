import { describe, expect, it } from 'vitest';
import { isClosedStroke, resamplePolyline, simplifyPolyline } from './polyline-tools';

describe('resamplePolyline', () => {
  it('places a point every spacing, carrying the remainder across vertices', () => {
    const out = resamplePolyline([[0, 0], [2.5, 0], [2.5, 2.5]], 1);
    expect(out).toEqual([[0, 0], [1, 0], [2, 0], [2.5, 0.5], [2.5, 1.5], [2.5, 2.5]]);
  });

  it('lets the last input point replace a placed point nearer than 0.3·spacing, but never the first', () => {
    expect(resamplePolyline([[0, 0], [3.2, 0]], 1)).toEqual([[0, 0], [1, 0], [2, 0], [3.2, 0]]);
    expect(resamplePolyline([[0, 0], [3.4, 0]], 1).slice(-2)).toEqual([[3, 0], [3.4, 0]]);
    expect(resamplePolyline([[0, 0], [0.2, 0]], 1)).toEqual([[0, 0], [0.2, 0]]);
  });

  it('returns the points unchanged for fewer than two points or a spacing that is not positive', () => {
    expect(resamplePolyline([[1, 2, 0.5]], 1)).toEqual([[1, 2]]);
    expect(resamplePolyline([[0, 0], [5, 0]], 0)).toEqual([[0, 0], [5, 0]]);
    expect(resamplePolyline([[0, 0], [5, 0]], Number.NaN)).toEqual([[0, 0], [5, 0]]);
  });
});

describe('simplifyPolyline', () => {
  it('keeps the ends and every point strictly farther than tol from its chord', () => {
    const pts: [number, number][] = [[0, 0], [1, 0.1], [2, 0], [3, 1], [4, 0]];
    expect(simplifyPolyline(pts, 0.2)).toEqual([[0, 0], [2, 0], [3, 1], [4, 0]]);
    expect(simplifyPolyline(pts, 1)).toEqual([[0, 0], [4, 0]]);
    // exactly at the tolerance is not enough
    expect(simplifyPolyline([[0, 0], [1, 0.5], [2, 0]], 0.5)).toEqual([[0, 0], [2, 0]]);
  });

  it('measures to the segment, not the infinite line', () => {
    expect(simplifyPolyline([[0, 0], [5, 0], [1, 0]], 0.5)).toEqual([[0, 0], [5, 0], [1, 0]]);
  });
});

describe('isClosedStroke', () => {
  it.each([
    ['ends 0.7 apart on a 10 mm stroke', [[0, 0], [3, 0], [3, 3], [0, 3], [0, 0.7]], 0.08, true],
    ['ends 0.9 apart', [[0, 0], [3, 0], [3, 3], [0, 3], [0, 0.9]], 0.08, false],
    ['with a larger fraction', [[0, 0], [3, 0], [3, 3], [0, 3], [0, 0.9]], 0.15, true],
    ['three points', [[0, 0], [1, 0], [0, 0]], 0.08, false],
    ['no length', [[0, 0], [0, 0], [0, 0], [0, 0]], 0.08, false],
  ] as const)('%s', (_name, pts, fraction, closed) => {
    expect(isClosedStroke(pts.map((p) => [p[0], p[1]]), fraction)).toBe(closed);
  });
});
