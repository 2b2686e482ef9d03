import { describe, expect, it } from 'vitest';
import {
  categoryRing,
  labelPushOut,
  categoryRows,
  evenRows,
  insideBy,
  itemArc,
  wheelCentre,
  wheelPointAt,
  wheelScale,
  wrapDegrees,
  type WheelFrame,
  type WheelScreen,
} from './wheel-layout';

const big: WheelScreen = { width: 1440, height: 900 };

function frameAt(x: number, y: number, screen: WheelScreen = big, rot = 0): WheelFrame {
  const scale = wheelScale(screen, true);
  return { centre: wheelCentre({ x, y }, screen, scale), scale, rot, screen };
}

const drawItems = ['line', 'polyline', 'curve', 'arc', 'freehand', '|', 'rectangle', 'circle', 'ellipse', 'polygon', 'star', '|', 'text', 'textEdit', 'textToCurves'];

describe('wheel placement', () => {
  it.each([
    [big, true, 0.86],
    [big, false, 1],
    [{ width: 400, height: 120 }, false, (60 - 4) / 88],
    [{ width: 400, height: 120 }, true, ((60 - 4) / 88) * 0.86],
  ])('scale on %o (tool mode %s) is %f', (screen, tool, scale) => {
    expect(wheelScale(screen, tool)).toBeCloseTo(scale, 9);
  });

  it('moves the centre inwards so that 88 × scale stays free to every edge', () => {
    expect(wheelCentre({ x: 0, y: 899 }, big, 0.86)).toEqual({ x: 88 * 0.86, y: 900 - 88 * 0.86 });
    expect(wheelCentre({ x: 700, y: 450 }, big, 0.86)).toEqual({ x: 700, y: 450 });
  });
});

describe('category ring', () => {
  it('stands ten categories evenly on one circle of 114 in the middle of a large screen, the first at the top', () => {
    const ring = categoryRing(10, frameAt(720, 450));
    expect(ring.ringRadius).toBe(114);
    expect(ring.spots.map((s) => s.radius)).toEqual(Array(10).fill(114));
    ring.spots.forEach((s, i) => expect(s.angle).toBeCloseTo(-90 + 36 * i, 9));
  });

  it('fills the part of the rings 114, 172, 230 … that lies inside the screen when opened in a corner', () => {
    const frame = frameAt(0, 0);
    const ring = categoryRing(10, frame);
    expect(ring.spots).toHaveLength(10);
    const radii = ring.spots.map((s) => s.radius);
    expect(new Set(radii).size).toBeGreaterThan(1);
    for (let i = 1; i < radii.length; i++) expect(radii[i]).toBeGreaterThanOrEqual(radii[i - 1]);
    for (const r of radii) expect((r - 114) % 58).toBe(0);
    expect(ring.ringRadius).toBe(Math.max(...radii));
    // Every category stays more than 28 px inside the screen.
    for (const s of ring.spots) expect(insideBy(wheelPointAt(frame, s.angle, s.radius), big)).toBeGreaterThan(28);
  });

  it('tests the screen in the turned frame', () => {
    // Turned by 90°, the wheel's "right" points down; near the bottom edge that direction is cut.
    const frame = frameAt(720, 900, big, 90);
    const ring = categoryRing(4, frame);
    for (const s of ring.spots) expect(insideBy(wheelPointAt(frame, s.angle, s.radius), big)).toBeGreaterThan(28);
  });
});

describe('rows of a category', () => {
  it('follows the separators: the draw category unfolds as rows of 5, 5 and 3', () => {
    expect(categoryRows(drawItems, () => true).map((r) => r.length)).toEqual([5, 5, 3]);
  });

  it('cuts evenly into rows of at most 6 when a command of a group is missing', () => {
    const rows = categoryRows(drawItems, (id) => id !== 'star');
    expect(rows.map((r) => r.length)).toEqual([6, 6]);
    expect(rows.flat()).not.toContain('star');
  });

  it.each([
    [13, 6, [5, 5, 3]],
    [7, 6, [4, 3]],
    [6, 6, [6]],
    [11, 5, [4, 4, 3]],
    [0, 6, []],
  ])('%i items at most %i per row give %o', (count, per, sizes) => {
    const items = Array.from({ length: count }, (_, i) => `c${i}`);
    expect(evenRows(items, per).map((r) => r.length)).toEqual(sizes);
    expect(categoryRows(items, () => true, per).map((r) => r.length)).toEqual(sizes);
  });
});

describe('item arc', () => {
  it('puts rows at ring + 68 + 60 k, columns 54 px apart on the first row, centred on the category', () => {
    const frame = frameAt(720, 450, big);
    const arc = itemArc([5, 5, 3], -90, 114, frame, true);
    expect(arc.columns).toHaveLength(5);
    const step = (54 / 182) * (180 / Math.PI);
    arc.columns.forEach((c, i) => expect(c).toBeCloseTo(-90 + (i - 2) * step, 9));
    expect(arc.slots.map((s) => s.radius)).toEqual([182, 182, 182, 182, 182, 242, 242, 242, 242, 242, 302, 302, 302]);
    // The short last row sits in the middle columns.
    expect(arc.slots.slice(10).map((s) => s.angle)).toEqual(arc.columns.slice(1, 4));
    expect(arc.outerRadius).toBe(302);
  });

  it('swings an arc that would leave the screen in 5° steps until every item is visible', () => {
    // Centre near the top edge; the category points straight up.
    const frame = frameAt(720, 120, big);
    const plain = itemArc([5, 5, 3], -90, 114, frame, false);
    expect(plain.nearEdge).toBeGreaterThan(0);
    const swung = itemArc([5, 5, 3], -90, 114, frame, true);
    expect(swung.nearEdge).toBe(0);
    expect(Math.abs(swung.direction + 90) % 5).toBe(0);
    expect(swung.direction).not.toBe(-90);
    for (const s of swung.slots) expect(insideBy(wheelPointAt(frame, s.angle, s.radius), big)).toBeGreaterThanOrEqual(22);
  });

  it('narrows the columns to the allowed range at a screen edge and splits long rows', () => {
    const small: WheelScreen = { width: 360, height: 360 };
    const frame = frameAt(180, 180, small);
    const arc = itemArc([6], -45, 114, frame, false);
    expect(arc.columns.length).toBeLessThan(6);
    const perRow = arc.columns.length;
    const rows = new Map<number, number>();
    for (const s of arc.slots) rows.set(s.row, (rows.get(s.row) ?? 0) + 1);
    for (const n of rows.values()) expect(n).toBeLessThanOrEqual(perRow);
    expect(arc.slots).toHaveLength(6);
    expect(rows.size).toBeGreaterThan(1);
    // The first row's columns stay inside the range where the points are more than 30 px inside.
    for (const s of arc.slots.filter((x) => x.row === 0)) expect(insideBy(wheelPointAt(frame, s.angle, s.radius), small)).toBeGreaterThan(30);
  });
});

it.each([
  [190, -170],
  [-190, 170],
  [90, 90],
  [540, 180],
])('wraps %i° into ± 180 as %i°', (d, w) => {
  expect(wrapDegrees(d)).toBe(w);
});

describe('labelPushOut', () => {
  /** The least distance of the box's points from the centre, sampled on a fine grid (brute force). */
  const nearestSampled = (cx: number, cy: number, w: number, h: number) => {
    let best = Infinity;
    for (let i = 0; i <= 200; i++) {
      for (let j = 0; j <= 40; j++) best = Math.min(best, Math.hypot(cx - w / 2 + (w * i) / 200, cy - h / 2 + (h * j) / 40));
    }
    return best;
  };

  it.each([0, 30, 45, 90, 135, 180, 225, 300])('at %s° moves a 110 × 30 name just far enough to clear 120 px', (deg) => {
    const a = (deg * Math.PI) / 180;
    const chip = { x: 99 * Math.cos(a), y: 99 * Math.sin(a) };
    const t = labelPushOut(chip, { width: 110, height: 30 }, 120);
    const at = (s: number) => nearestSampled(chip.x + s * Math.cos(a), chip.y + s * Math.sin(a), 110, 30);
    expect(at(t)).toBeGreaterThanOrEqual(120 - 1e-6);
    expect(at(t - 1)).toBeLessThan(120);
  });

  it('leaves a small box far out where it is', () => {
    expect(labelPushOut({ x: 0, y: 200 }, { width: 20, height: 20 }, 120)).toBe(0);
  });
});
