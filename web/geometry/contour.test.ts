import { describe, expect, it } from 'vitest';
import type { ContourPath, ContourSegment } from './contour';
import {
  arcSegmentSweep,
  chainSegments,
  flattenArcSegment,
  pathLength,
  pathSignedArea,
  reversePath,
  rotatePathStart,
  segmentPointAt,
} from './contour';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

const seg = (a: Vec2, b: Vec2): ContourSegment => ({ type: 'line', a, b });
const squarePath: ContourPath = {
  segs: [seg([0, 0], [10, 0]), seg([10, 0], [10, 10]), seg([10, 10], [0, 10]), seg([0, 10], [0, 0])],
  closed: true,
};

describe('contour segments', () => {
  it('measures arc sweeps in their own direction, coinciding ends as a full turn', () => {
    const quarter: ContourSegment = { type: 'arc', a: [1, 0], b: [0, 1], c: [0, 0], cw: false };
    expect(arcSegmentSweep(quarter)).toBeCloseTo(Math.PI / 2, 12);
    expect(arcSegmentSweep({ ...quarter, cw: true })).toBeCloseTo((3 * Math.PI) / 2, 12);
    expect(arcSegmentSweep({ type: 'arc', a: [1, 0], b: [1, 0], c: [0, 0], cw: true })).toBeCloseTo(2 * Math.PI, 12);
    const mid = segmentPointAt({ ...quarter, cw: true }, 1 / 3);
    expect(vecDist(mid, [0, -1])).toBeLessThan(1e-12);
  });

  it('flattens arcs ending exactly at b and gives signed areas', () => {
    const half: ContourSegment = { type: 'arc', a: [10, 0], b: [-10, 0], c: [0, 0], cw: false };
    const pts = flattenArcSegment(half, 0.01);
    expect(pts[pts.length - 1]).toEqual([-10, 0]);
    for (const p of pts) expect(vecDist(p, [0, 0])).toBeCloseTo(10, 9);
    const disc: ContourPath = { segs: [half, { type: 'arc', a: [-10, 0], b: [10, 0], c: [0, 0], cw: false }], closed: true };
    // The polygon of chords at 0.05 mm falls short of the disc by about 2 mm².
    expect(Math.abs(pathSignedArea(disc) - Math.PI * 100)).toBeLessThan(2.5);
    expect(pathSignedArea(squarePath)).toBe(100);
    expect(pathSignedArea(reversePath(squarePath))).toBe(-100);
    expect(pathLength(disc)).toBeCloseTo(20 * Math.PI, 9);
  });
});

describe('chaining and restarting paths', () => {
  it('closes a single arc whose ends coincide', () => {
    const paths = chainSegments([{ type: 'arc', a: [5, 0], b: [5, 0], c: [0, 0], cw: false }]);
    expect(paths.length).toBe(1);
    expect(paths[0].closed).toBe(true);
  });

  it('chains shuffled and reversed segments into one closed path and leaves strangers apart', () => {
    const paths = chainSegments([
      seg([10, 10], [10, 0]),
      seg([50, 50], [60, 50]),
      seg([0, 0], [10, 0]),
      seg([0, 10], [10, 10.0005]),
      seg([0, 0], [0, 10]),
    ]);
    expect(paths.length).toBe(2);
    expect(paths[0].closed).toBe(true);
    expect(paths[0].segs.length).toBe(4);
    expect(paths[1]).toEqual({ segs: [seg([50, 50], [60, 50])], closed: false });
  });

  it('restarts a closed square in the middle of its third edge with the second half of that edge', () => {
    const r = rotatePathStart(squarePath, [5, 10]);
    expect(r.segs[0]).toEqual(seg([5, 10], [0, 10]));
    expect(r.segs[r.segs.length - 1]).toEqual(seg([10, 10], [5, 10]));
    expect(r.segs.length).toBe(5);
    expect(rotatePathStart(squarePath, [10, 0]).segs[0]).toEqual(seg([10, 0], [10, 10]));
    const open = { ...squarePath, closed: false };
    expect(rotatePathStart(open, [5, 10])).toBe(open);
  });
});
