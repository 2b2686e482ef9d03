// Perspective guides: one to three vanishing points on the untilted XY plane,
// the horizon, rays and grid drawn to help free-hand perspective sketching,
// and the snapping of straight strokes onto guide directions.
import type { Vec2 } from '../geometry/vec';

export type PerspectiveType = 1 | 2 | 3;

export interface PerspectiveGuide {
  type: PerspectiveType;
  /** Exactly `type` vanishing points, XY-plane millimetres. */
  vps: Vec2[];
  visible: boolean;
  /** Scale of the guide (mm): reach of the lines and spacing of the grid. */
  size: number;
}

export type GuideLineKind = 'horizon' | 'ray' | 'mark' | 'grid';

export interface GuideLine {
  a: Vec2;
  b: Vec2;
  kind: GuideLineKind;
}

export const perspectiveTypeLabels: Readonly<Record<PerspectiveType, string>> = {
  1: '1 Fluchtpunkt',
  2: '2 Fluchtpunkte',
  3: '3 Fluchtpunkte',
};

/** Rays per vanishing point, one every 10°. */
export const guideRayCount = 36;

/**
 * Bound on the half-range m of the grid index (so at most m + 1 lines in each direction). The grid is laid out around the
 * vanishing points and reaches three times their distance from the origin; a
 * point absurdly far away (from a file or a peer) would otherwise ask for
 * millions of lines. Normal guides stay far below this.
 */
export const maxGridLinesPerDirection = 1000;

const defaultStoredSize = 300;
const snapAngle = (14 * Math.PI) / 180;

function defaultPoints(type: PerspectiveType, width: number, height: number): Vec2[] {
  const horizon = 0.6 * height;
  if (type === 1) return [[width / 2, horizon]];
  const two: Vec2[] = [
    [0.08 * width, horizon],
    [0.92 * width, horizon],
  ];
  return type === 2 ? two : [...two, [width / 2, 0.06 * height]];
}

/** A new visible guide laid out on a work area of width × height. */
export function createPerspectiveGuide(type: PerspectiveType, width: number, height: number): PerspectiveGuide {
  const diagonal = Math.hypot(width, height);
  return { type, vps: defaultPoints(type, width, height), visible: true, size: diagonal === 0 ? 100 : diagonal };
}

/** The guide with another number of vanishing points; the horizon and existing points stay where they can. */
export function changePerspectiveType(
  guide: PerspectiveGuide,
  type: PerspectiveType,
  width: number,
  height: number,
): PerspectiveGuide {
  if (guide.type === type) return guide;
  let vps: Vec2[];
  if (type === 1) {
    const [p, q] = guide.vps;
    vps = [q ? [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2] : [p[0], p[1]]];
  } else if (guide.type === 1) {
    const y = guide.vps[0][1];
    vps = defaultPoints(type, width, height).map((p, i): Vec2 => (i < 2 ? [p[0], y] : p));
  } else {
    vps = defaultPoints(type, width, height).map((p, i): Vec2 => {
      const old = guide.vps[i];
      return old ? [old[0], old[1]] : p;
    });
  }
  return { ...guide, type, vps };
}

/** The guide with one point moved; the first two points of types 2 and 3 share one y so the horizon stays level. */
export function moveVanishingPoint(guide: PerspectiveGuide, index: number, point: Vec2): PerspectiveGuide {
  if (!Number.isInteger(index) || index < 0 || index >= guide.vps.length) return guide;
  const vps = guide.vps.map((p, i): Vec2 => (i === index ? [point[0], point[1]] : [p[0], p[1]]));
  if (guide.type >= 2 && index < 2) {
    const other = 1 - index;
    vps[other] = [vps[other][0], point[1]];
  }
  return { ...guide, vps };
}

/** Index of the vanishing point nearest to point (the first on ties). */
export function nearestVanishingPoint(guide: PerspectiveGuide, point: Vec2): number {
  let best = 0;
  let bestDist = Infinity;
  guide.vps.forEach((v, i) => {
    const d = Math.hypot(v[0] - point[0], v[1] - point[1]);
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  });
  return best;
}

/** Horizon, rays and marks per vanishing point, then the vertical and horizontal grid, in drawing order. */
export function perspectiveGuideLines(guide: PerspectiveGuide): GuideLine[] {
  const n = Math.max(guide.size, 1);
  let extent = 0;
  for (const v of guide.vps) extent = Math.max(extent, Math.abs(v[0]), Math.abs(v[1]));
  const R = 3 * (n + extent);
  const h = guide.vps[0];
  const xm = guide.vps.reduce((sum, v) => sum + v[0], 0) / guide.vps.length;
  const lines: GuideLine[] = [{ a: [xm - R, h[1]], b: [xm + R, h[1]], kind: 'horizon' }];

  const e = 0.025 * n;
  for (const v of guide.vps) {
    for (let k = 1; k < guideRayCount; k++) {
      if (k === guideRayCount / 2) continue;
      const theta = (k * Math.PI) / 18;
      lines.push({ a: [v[0], v[1]], b: [v[0] + R * Math.cos(theta), v[1] + R * Math.sin(theta)], kind: 'ray' });
    }
    lines.push({ a: [v[0] - e, v[1] - e], b: [v[0] + e, v[1] + e], kind: 'mark' });
    lines.push({ a: [v[0] - e, v[1] + e], b: [v[0] + e, v[1] - e], kind: 'mark' });
  }

  if (guide.type === 3) return lines;
  const g = n / 14;
  // k runs over every second integer of −m … m: at most maxGridLinesPerDirection + 1 lines each way.
  const m = Math.min(Math.ceil(R / g), maxGridLinesPerDirection);
  const x0 = Math.round(xm / g) * g;
  for (let k = -m; k <= m; k += 2) {
    const x = x0 + k * g;
    lines.push({ a: [x, h[1] - R], b: [x, h[1] + R], kind: 'grid' });
  }
  if (guide.type === 1) {
    for (let k = -m; k <= m; k += 2) {
      if (k === 0) continue;
      const y = h[1] + k * g;
      lines.push({ a: [xm - R, y], b: [xm + R, y], kind: 'grid' });
    }
  }
  return lines;
}

/**
 * A straight stroke from start towards point, turned onto the nearest guide
 * direction when that lies within 14°: the point projected onto it. Null when
 * no direction is close enough or the stroke has no length.
 */
export function snapToPerspective(guide: PerspectiveGuide, start: Vec2, point: Vec2): Vec2 | null {
  const d: Vec2 = [point[0] - start[0], point[1] - start[1]];
  const len = Math.hypot(d[0], d[1]);
  if (len < 1e-9) return null;
  const candidates: Vec2[] = [];
  for (const v of guide.vps) {
    const dx = v[0] - start[0];
    const dy = v[1] - start[1];
    const dist = Math.hypot(dx, dy);
    if (dist > 1e-6) candidates.push([dx / dist, dy / dist]);
  }
  if (guide.type <= 2) candidates.push([0, 1]);
  if (guide.type === 1) candidates.push([1, 0]);
  let best: Vec2 | null = null;
  let threshold = Math.cos(snapAngle);
  for (const e of candidates) {
    const t = (d[0] * e[0] + d[1] * e[1]) / len;
    if (Math.abs(t) >= threshold) {
      best = t >= 0 ? e : [-e[0], -e[1]];
      threshold = Math.abs(t);
    }
  }
  if (!best) return null;
  const along = d[0] * best[0] + d[1] * best[1];
  return [start[0] + best[0] * along, start[1] + best[1] * along];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Largest guide size read from a file or a peer, in mm (a kilometre). The
 * guide lines reach three times the size past the vanishing points and end up
 * in 32-bit float buffers; a size near 1e38 would overflow them, 1e308 already
 * overflows the reach itself. */
export const maxStoredGuideSize = 1e6;

/** Largest distance of a stored vanishing point from the origin along either
 * axis, in mm: far enough to stand for parallel lines, near enough to draw. */
export const maxStoredVanishingCoordinate = 1e9;

const clampCoordinate = (v: number) => Math.max(-maxStoredVanishingCoordinate, Math.min(maxStoredVanishingCoordinate, v));

/** A stored guide, or undefined when the value is not a valid one. Sizes that
 * are not finite and positive become 300; larger sizes than maxStoredGuideSize
 * and vanishing points farther out than maxStoredVanishingCoordinate are
 * brought back to those limits. */
export function readPerspectiveGuide(value: unknown): PerspectiveGuide | undefined {
  if (!isRecord(value)) return undefined;
  const type = value.type;
  if (type !== 1 && type !== 2 && type !== 3) return undefined;
  if (!Array.isArray(value.vps)) return undefined;
  const vps: Vec2[] = [];
  for (const entry of value.vps as unknown[]) {
    if (!Array.isArray(entry)) continue;
    const [x, y] = entry as unknown[];
    if (typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y)) {
      vps.push([clampCoordinate(x), clampCoordinate(y)]);
    }
  }
  if (vps.length !== type) return undefined;
  const size =
    typeof value.size === 'number' && Number.isFinite(value.size) && value.size > 0
      ? Math.min(value.size, maxStoredGuideSize)
      : defaultStoredSize;
  return { type, vps, visible: value.visible !== false, size };
}
