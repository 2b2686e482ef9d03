import { describe, expect, it } from 'vitest';
import { movingAverage, smoothStroke, straightenStroke, thinStroke } from './conditioning';
import type { StrokePoint } from './stroke-point';
import { polylineLength } from './stroke-point';

const line = (count: number, step: number): StrokePoint[] =>
  Array.from({ length: count }, (_, i) => [i * step, 0, i / count] as StrokePoint);

describe('thinStroke', () => {
  it('keeps every point at least minDistance from the last kept one and ends at the pen lift', () => {
    const pts = line(23, 0.011);
    const kept = thinStroke(pts, 0.05, false);
    expect(kept).toEqual([pts[0], pts[5], pts[10], pts[15], pts[22]]);
  });

  it('leaves a stroke that never leaves minDistance as its single first point', () => {
    const pts: StrokePoint[] = [[0, 0, 0.5], [0.01, 0, 0.5], [0, 0.02, 0.5]];
    expect(thinStroke(pts, 0.05)).toEqual([pts[0]]);
    expect(thinStroke([], 0.05)).toEqual([]);
  });

  it('smooths inner points 1-2-1 from their unsmoothed neighbours, pressure too', () => {
    const pts: StrokePoint[] = [[0, 0, 0], [1, 1, 1], [2, 0, 0], [3, 1, 1]];
    expect(thinStroke(pts, 0.1)).toEqual([
      [0, 0, 0],
      [1, 0.5, 0.5],
      [2, 0.5, 0.5],
      [3, 1, 1],
    ]);
  });
});

describe('smoothStroke', () => {
  const zigzag: StrokePoint[] = Array.from({ length: 200 }, (_, i) => [i, i % 2, (i % 3) / 2] as StrokePoint);

  it('returns the points unchanged at strength 0', () => {
    expect(smoothStroke(zigzag, 0)).toEqual(zigzag);
    expect(smoothStroke(zigzag, 0, true)).toEqual(zigzag);
  });

  it('runs three passes of half window 35 when strong at 0.9', () => {
    let expected = zigzag;
    for (let i = 0; i < 3; i++) expected = movingAverage(expected, 35);
    expect(smoothStroke(zigzag, 0.9, true)).toEqual(expected);
    expect(smoothStroke(zigzag, 0.9, true)).not.toEqual(movingAverage(movingAverage(zigzag, 35), 35));
  });

  it('averages over a window that shrinks symmetrically at the ends', () => {
    const out = movingAverage(zigzag, 5);
    const mean = (from: number, to: number, axis: number) => {
      let s = 0;
      for (let i = from; i <= to; i++) s += zigzag[i][axis];
      return s / (to - from + 1);
    };
    expect(out[0]).toEqual(zigzag[0]);
    expect(out[199]).toEqual(zigzag[199]);
    expect(out[2][1]).toBeCloseTo(mean(0, 4, 1), 12);
    expect(out[100][2]).toBeCloseTo(mean(95, 105, 2), 12);
    expect(out[198][0]).toBeCloseTo(mean(197, 199, 0), 12);
  });
});

describe('straightenStroke', () => {
  it('turns a stroke within 3° of a 15° step onto it, keeping its length', () => {
    const out = straightenStroke([[0, 0, 0.5], [4, 1, 0.5], [10, 0.5, 0.5]], 0.25);
    const last = out[out.length - 1];
    expect(last[1]).toBeCloseTo(0, 12);
    expect(last[0]).toBeCloseTo(10.0125, 4);
    expect(out.every((p) => Math.abs(p[1]) < 1e-12)).toBe(true);
  });

  it('keeps a direction that is farther than 3° from any step', () => {
    const a = (4 * Math.PI) / 180;
    const out = straightenStroke([[0, 0, 0.5], [Math.cos(a) * 50, Math.sin(a) * 50, 0.5]], 1);
    const last = out[out.length - 1];
    expect((Math.atan2(last[1], last[0]) * 180) / Math.PI).toBeCloseTo(4, 9);
  });

  it('spaces the points evenly and takes pressures from the nearest input index', () => {
    const out = straightenStroke([[0, 0, 0.1], [50, 0, 0.5], [100, 0, 0.9]], 0.25);
    expect(out).toHaveLength(401);
    expect(out[1][0]).toBeCloseTo(0.25, 12);
    // index round(i/400·2): halves go up
    expect([out[0][2], out[99][2], out[100][2], out[300][2], out[400][2]]).toEqual([0.1, 0.1, 0.5, 0.9, 0.9]);
    expect(polylineLength(out)).toBeCloseTo(100, 9);
  });

  it('uses the snapped end exactly and does not round its angle', () => {
    const out = straightenStroke([[0, 0, 0.5], [10, 0.4, 0.5]], 1, () => [10, 1]);
    expect(out[out.length - 1].slice(0, 2)).toEqual([10, 1]);
    const unsnapped = straightenStroke([[0, 0, 0.5], [10, 0.4, 0.5]], 1, () => null);
    expect(unsnapped[unsnapped.length - 1][1]).toBeCloseTo(0, 12);
  });

  it('gives the first point alone for a zero-length stroke and caps very long strokes at 2001 points', () => {
    expect(straightenStroke([[1, 1, 0.3], [1, 1, 0.7]], 1)).toEqual([[1, 1, 0.3]]);
    expect(straightenStroke([[0, 0, 0.5], [1e6, 0, 0.5]], 0.25)).toHaveLength(2001);
    expect(straightenStroke([[0, 0, 0.5], [1, 0, 0.5]], 0)).toHaveLength(1001);
  });
});
