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

describe('chaining segments given in any order and direction', () => {
  // A slot: two lines and two half circles, counter-clockwise, with an area of 20 · 10 + π · 25.
  const slot: ContourSegment[] = [
    seg([0, 0], [20, 0]),
    { type: 'arc', a: [20, 0], b: [20, 10], c: [20, 5], cw: false },
    seg([20, 10], [0, 10]),
    { type: 'arc', a: [0, 10], b: [0, 0], c: [0, 5], cw: false },
  ];
  const flip = (s: ContourSegment): ContourSegment => (s.type === 'line' ? seg(s.b, s.a) : { type: 'arc', a: s.b, b: s.a, c: s.c, cw: !s.cw });

  it('gives one closed path through every segment, joined end to start, whichever order and direction they come in', () => {
    const orders: [string, ContourSegment[]][] = [
      ['in order', slot],
      ['the last first', [slot[3], slot[0], slot[1], slot[2]]],
      ['every other one reversed', slot.map((s, i) => (i % 2 ? flip(s) : s))],
      ['backwards and reversed', [...slot].reverse().map(flip)],
      ['shuffled, two reversed', [slot[2], flip(slot[0]), slot[3], flip(slot[1])]],
      ['a piece that attaches before the start, reversed', [slot[1], slot[2], flip(slot[0]), slot[3]]],
      ['pieces that attach before the start', [slot[1], slot[0], slot[2], slot[3]]],
    ];
    for (const [name, segs] of orders) {
      const paths = chainSegments(segs);
      expect({ name, paths: paths.length, closed: paths[0].closed, segments: paths[0].segs.length }).toEqual({ name, paths: 1, closed: true, segments: 4 });
      const path = paths[0];
      path.segs.forEach((s, i) => expect(vecDist(s.b, path.segs[(i + 1) % 4].a), name).toBeLessThan(1e-9));
      expect(pathLength(path), name).toBeCloseTo(40 + 10 * Math.PI, 9);
      // The area of the flattened slot: below the true one by at most the 0.05 mm chord error
      // along the 10π of arcs.
      const short = 200 + 25 * Math.PI - Math.abs(pathSignedArea(path));
      expect(short > 0 && short < 0.05 * 10 * Math.PI, `${name}: ${short}`).toBe(true);
    }
  });

  it('keeps an open chain open and apart from a closed one', () => {
    const open = [seg([50, 0], [60, 0]), seg([70, 5], [60, 0]), seg([70, 5], [80, 0])];
    const paths = chainSegments([open[1], ...slot, open[2], open[0]]);
    expect(paths.map((p) => [p.closed, p.segs.length]).sort()).toEqual([[false, 3], [true, 4]]);
    const chain = paths.find((p) => !p.closed) as ContourPath;
    const ends = [chain.segs[0].a, chain.segs[2].b].map((p) => p.join()).sort();
    expect(ends).toEqual(['50,0', '80,0']);
    // Two rings that touch where the first closes stay two rings: a closed path takes nothing more.
    const touching = [seg([0, 0], [-10, 0]), seg([-10, 0], [-10, -10]), seg([-10, -10], [0, -10]), seg([0, -10], [0, 0])];
    const rings = chainSegments([...slot, ...touching]);
    expect(rings.map((p) => [p.closed, p.segs.length])).toEqual([[true, 4], [true, 4]]);
    // A piece that ends where the chain starts goes in front of it as it is.
    expect(chainSegments([seg([10, 0], [20, 5]), seg([0, 0], [10, 0])])).toEqual([{ segs: [seg([0, 0], [10, 0]), seg([10, 0], [20, 5])], closed: false }]);
  });
});
