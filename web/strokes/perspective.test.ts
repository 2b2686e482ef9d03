import { describe, expect, it } from 'vitest';
import type { PerspectiveGuide } from './perspective';
import {
  changePerspectiveType,
  createPerspectiveGuide,
  maxGridLinesPerDirection,
  moveVanishingPoint,
  nearestVanishingPoint,
  perspectiveGuideLines,
  readPerspectiveGuide,
  snapToPerspective,
} from './perspective';

const deg = Math.PI / 180;

describe('guide layout and editing', () => {
  it('lays out default points on the work area', () => {
    const g = createPerspectiveGuide(2, 300, 200);
    expect(g.vps).toEqual([[24, 120], [276, 120]]);
    expect(g.size).toBeCloseTo(360.5551, 4);
    expect(g.visible).toBe(true);
    expect(createPerspectiveGuide(1, 0, 0)).toEqual({ type: 1, vps: [[0, 0]], visible: true, size: 100 });
    expect(createPerspectiveGuide(3, 300, 200).vps[2]).toEqual([150, 12]);
  });

  it('changes type 3 to 1 at the midpoint and back to the default third point', () => {
    const three = moveVanishingPoint(createPerspectiveGuide(3, 300, 200), 0, [0, 100]);
    const one = changePerspectiveType(three, 1, 300, 200);
    expect(one.vps).toEqual([[138, 100]]);
    const back = changePerspectiveType(one, 3, 300, 200);
    expect(back.vps).toEqual([[24, 100], [276, 100], [150, 12]]);
    expect(changePerspectiveType(back, 3, 300, 200)).toBe(back);
  });

  it('keeps old points between types 2 and 3 and the other fields always', () => {
    const two = { ...createPerspectiveGuide(2, 300, 200), vps: [[5, 7], [9, 7]], visible: false, size: 42 } as PerspectiveGuide;
    const three = changePerspectiveType(two, 3, 300, 200);
    expect(three).toEqual({ type: 3, vps: [[5, 7], [9, 7], [150, 12]], visible: false, size: 42 });
    expect(changePerspectiveType(three, 2, 300, 200).vps).toEqual([[5, 7], [9, 7]]);
  });

  it('keeps the horizon level when moving one of the first two points', () => {
    const moved = moveVanishingPoint(createPerspectiveGuide(2, 300, 200), 1, [500, 50]);
    expect(moved.vps).toEqual([[24, 50], [500, 50]]);
    const three = moveVanishingPoint(createPerspectiveGuide(3, 300, 200), 2, [1, 2]);
    expect(three.vps).toEqual([[24, 120], [276, 120], [1, 2]]);
    const g = createPerspectiveGuide(1, 300, 200);
    expect(moveVanishingPoint(g, 1, [0, 0])).toBe(g);
  });

  it('finds the nearest vanishing point, the first on ties', () => {
    const g = createPerspectiveGuide(2, 300, 200);
    expect(nearestVanishingPoint(g, [250, 0])).toBe(1);
    expect(nearestVanishingPoint(g, [150, 120])).toBe(0);
  });
});

describe('guide lines', () => {
  const count = (g: PerspectiveGuide, kind: string) => perspectiveGuideLines(g).filter((l) => l.kind === kind).length;

  it('draws 34 rays and a mark per point, a horizon and the grid for type 1', () => {
    const g = createPerspectiveGuide(1, 300, 200);
    const lines = perspectiveGuideLines(g);
    expect(lines[0].kind).toBe('horizon');
    expect(count(g, 'ray')).toBe(34);
    expect(count(g, 'mark')).toBe(2);
    expect(count(g, 'horizon')).toBe(1);
    const grid = lines.filter((l) => l.kind === 'grid');
    expect(grid.some((l) => l.a[0] === l.b[0])).toBe(true);
    expect(grid.some((l) => l.a[1] === l.b[1])).toBe(true);
    // No ray runs along the horizon.
    for (const l of lines.filter((x) => x.kind === 'ray')) expect(Math.abs(l.b[1] - l.a[1])).toBeGreaterThan(1);
  });

  it('gives type 3 no grid and type 2 only vertical grid lines', () => {
    expect(count(createPerspectiveGuide(3, 300, 200), 'grid')).toBe(0);
    const two = perspectiveGuideLines(createPerspectiveGuide(2, 300, 200)).filter((l) => l.kind === 'grid');
    expect(two.length).toBeGreaterThan(0);
    expect(two.every((l) => l.a[0] === l.b[0])).toBe(true);
  });

  it('spaces the grid n/7 apart on multiples of n/14 around the mean x', () => {
    const g: PerspectiveGuide = { type: 1, vps: [[100, 50]], visible: true, size: 140 };
    const xs = perspectiveGuideLines(g)
      .filter((l) => l.kind === 'grid' && l.a[0] === l.b[0])
      .map((l) => l.a[0]);
    expect(xs).toContain(100);
    expect(xs[1] - xs[0]).toBeCloseTo(20, 9);
  });

  it('caps the grid of a vanishing point absurdly far away', () => {
    const g: PerspectiveGuide = { type: 1, vps: [[1e9, 0]], visible: true, size: 300 };
    const lines = perspectiveGuideLines(g);
    expect(lines.length).toBeLessThan(3 * maxGridLinesPerDirection);
    const huge: PerspectiveGuide = { type: 2, vps: [[-1e300, 0], [1e300, 0]], visible: true, size: 1 };
    expect(perspectiveGuideLines(huge).length).toBeLessThan(3 * maxGridLinesPerDirection);
  });
});

describe('snapToPerspective', () => {
  const g: PerspectiveGuide = { type: 2, vps: [[-100, 0], [100, 0]], visible: true, size: 300 };
  const towards = (angleOff: number) => {
    // A 40 mm stroke from below the horizon, turned angleOff away from the direction towards vp 1.
    const start: [number, number] = [0, -50];
    const dir = Math.atan2(50, 100) + angleOff;
    return { start, point: [start[0] + 40 * Math.cos(dir), start[1] + 40 * Math.sin(dir)] as [number, number] };
  };

  it('snaps 10° off onto the direction towards the vanishing point, keeping the length along it', () => {
    const { start, point } = towards(10 * deg);
    const r = snapToPerspective(g, start, point)!;
    const e = [100 / Math.hypot(100, 50), 50 / Math.hypot(100, 50)];
    expect(Math.abs((r[0] - start[0]) * e[1] - (r[1] - start[1]) * e[0])).toBeLessThan(1e-9);
    expect(Math.hypot(r[0] - start[0], r[1] - start[1])).toBeCloseTo(40 * Math.cos(10 * deg), 9);
  });

  it('does not snap 15° off when no other direction is near', () => {
    const { start, point } = towards(-15 * deg);
    expect(snapToPerspective(g, start, point)).toBeNull();
  });

  it('snaps backwards strokes onto the opposite direction, and vertical strokes for type 2', () => {
    const r = snapToPerspective(g, [0, -50], [-20, -62])!;
    expect(r[0]).toBeLessThan(0);
    const v = snapToPerspective(g, [0, -50], [1, 0])!;
    expect(v[0]).toBeCloseTo(0, 12);
    expect(v[1]).toBeCloseTo(0, 12);
    expect(snapToPerspective(g, [3, 3], [3, 3])).toBeNull();
  });
});

describe('readPerspectiveGuide', () => {
  it.each<[unknown, Partial<PerspectiveGuide> | undefined]>([
    [{ type: 2, vps: [[0, 0]] }, undefined],
    [{ type: 1, vps: [[1, 2]], size: -5 }, { size: 300 }],
    [{ type: 1, vps: [[1, 2]], visible: null }, { visible: true }],
    [{ type: 1, vps: [[1, 2]], visible: false, size: 50 }, { visible: false, size: 50 }],
    [{ type: 1, vps: [[1, 2]], size: Infinity }, { size: 300 }],
    [{ type: 2, vps: [[1, 2], 'x', [NaN, 1], [3, 4, 5]] }, { vps: [[1, 2], [3, 4]] }],
    [{ type: '1', vps: [[1, 2]] }, undefined],
    [{ type: 4, vps: [] }, undefined],
    [{ type: 1, vps: 'none' }, undefined],
    [null, undefined],
    [[1], undefined],
  ])('reads %j', (stored, expected) => {
    const g = readPerspectiveGuide(stored);
    if (expected === undefined) expect(g).toBeUndefined();
    else expect(g).toMatchObject(expected);
  });

  it.each<[unknown, Partial<PerspectiveGuide>]>([
    [{ type: 2, vps: [[0, 0], [100, 0]], size: 1e308 }, { size: 1e6 }],
    [{ type: 1, vps: [[0, 0]], size: 1e39 }, { size: 1e6 }],
    [{ type: 1, vps: [[0, 0]], size: 5e5 }, { size: 5e5 }],
    [{ type: 2, vps: [[-1e300, 0], [1e300, 7]], size: 300 }, { vps: [[-1e9, 0], [1e9, 7]] }],
    [{ type: 3, vps: [[0, 0], [1, 0], [2, -1e40]], size: 1e20 }, { vps: [[0, 0], [1, 0], [2, -1e9]], size: 1e6 }],
  ])('brings %j into a range whose guide lines fit the scene buffers', (stored, expected) => {
    const g = readPerspectiveGuide(stored)!;
    expect(g).toMatchObject(expected);
    const lines = perspectiveGuideLines(g);
    expect(lines.length).toBeGreaterThan(30);
    for (const l of lines) for (const v of [...l.a, ...l.b]) expect(Number.isFinite(Math.fround(v))).toBe(true);
  });
});
