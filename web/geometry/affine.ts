// In-plane affine maps. [a, b, c, d, e, f] maps (x, y) to
// (a·x + c·y + e, b·x + d·y + f): (a, b) is the image of the x axis,
// (c, d) that of the y axis, (e, f) the translation.
import type { Vec2 } from './vec';

export type Affine2D = [number, number, number, number, number, number];

export const affineIdentity: Affine2D = [1, 0, 0, 1, 0, 0];

export function affineApply(m: Affine2D, p: Vec2): Vec2 {
  return [m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]];
}

/** The linear part only, for direction vectors. */
export function affineApplyVector(m: Affine2D, v: Vec2): Vec2 {
  return [m[0] * v[0] + m[2] * v[1], m[1] * v[0] + m[3] * v[1]];
}

/** The map that applies n first, then m. */
export function affineMultiply(m: Affine2D, n: Affine2D): Affine2D {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

export function affineTranslation(t: Vec2): Affine2D {
  return [1, 0, 0, 1, t[0], t[1]];
}

/** Counter-clockwise turn by angle (radians) about pivot. */
export function affineRotation(angle: number, pivot: Vec2 = [0, 0]): Affine2D {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const [px, py] = pivot;
  return [c, s, -s, c, px - c * px + s * py, py - s * px - c * py];
}

export function affineScaling(s: number, pivot: Vec2 = [0, 0]): Affine2D {
  return [s, 0, 0, s, pivot[0] * (1 - s), pivot[1] * (1 - s)];
}

/** Reflection about the line through point along direction. */
export function affineMirror(point: Vec2, direction: Vec2): Affine2D {
  const len = Math.hypot(direction[0], direction[1]);
  const dx = len > 0 ? direction[0] / len : 1;
  const dy = len > 0 ? direction[1] / len : 0;
  const a = 2 * dx * dx - 1;
  const b = 2 * dx * dy;
  const d = 2 * dy * dy - 1;
  const [px, py] = point;
  return [a, b, b, d, px - a * px - b * py, py - b * px - d * py];
}

/** Negative means the map mirrors. */
export function affineDeterminant(m: Affine2D): number {
  return m[0] * m[3] - m[1] * m[2];
}

/**
 * The scale factor when the linear part is a similarity (rotation, uniform
 * scaling, possibly mirrored), else null.
 */
export function affineUniformScale(m: Affine2D): number | null {
  const t = Math.hypot(m[0], m[1]);
  const n = Math.hypot(m[2], m[3]);
  const r = m[0] * m[2] + m[1] * m[3];
  if (Math.abs(t - n) > 1e-9 * Math.max(1, t) || Math.abs(r) > 1e-9 * Math.max(1, t * n)) return null;
  return t;
}
