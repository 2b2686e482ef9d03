// 2D and 3D points and vectors as plain arrays of millimetres. Every function
// returns a new array; nothing is changed in place.

/** [x, y] in millimetres, in the coordinates of a sketch plane. */
export type Vec2 = [number, number];
/** [x, y, z] in millimetres, world coordinates, z up. */
export type Vec3 = [number, number, number];

/** Two points closer than this are the same point (mm). */
export const pointTolerance = 1e-6;
/** Curve ends closer than this join or close a curve (mm). */
export const joinTolerance = 0.01;

export function vecAdd(a: Vec2, b: Vec2): Vec2 {
  return [a[0] + b[0], a[1] + b[1]];
}

export function vecSub(a: Vec2, b: Vec2): Vec2 {
  return [a[0] - b[0], a[1] - b[1]];
}

export function vecScale(v: Vec2, s: number): Vec2 {
  return [v[0] * s, v[1] * s];
}

export function vecDot(a: Vec2, b: Vec2): number {
  return a[0] * b[0] + a[1] * b[1];
}

/** The z component of the 3D cross product. */
export function vecCross(a: Vec2, b: Vec2): number {
  return a[0] * b[1] - a[1] * b[0];
}

/**
 * Math.hypot(x, y) to the last bit, worked out the way the engine's own does
 * it: infinite before NaN, each magnitude divided by the larger one, the
 * squares summed (Kahan's compensation, which the engine applies, stays 0
 * over two terms) and the root scaled back. The built-in takes any number of
 * arguments and makes an array and a number object at every call, which in
 * loops over thousands of points per pointer move keeps the garbage
 * collector busy; this one is short enough for the compiler to inline.
 */
export function hypot2(x: number, y: number): number {
  const ax = Math.abs(x);
  const ay = Math.abs(y);
  const max = Math.max(ax, ay);
  // One path for every case, without early returns of constants, which can make the compiler box the result:
  // a zero, infinite or NaN larger magnitude is not divided by (the sum then gives 0, ∞ or NaN as the engine does).
  const scale = max > 0 && max < Infinity ? max : 1;
  const a = ax / scale;
  const b = ay / scale;
  const r = Math.sqrt(a * a + b * b) * scale;
  return ax === Infinity || ay === Infinity ? Infinity : r;
}

export function vecLength(v: Vec2): number {
  return hypot2(v[0], v[1]);
}

export function vecDist(a: Vec2, b: Vec2): number {
  return hypot2(a[0] - b[0], a[1] - b[1]);
}

/** a + (b − a)·t; t is not clamped. */
export function vecLerp(a: Vec2, b: Vec2, t: number): Vec2 {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
}

/** v turned a quarter turn counter-clockwise. */
export function vecPerp(v: Vec2): Vec2 {
  return [-v[1], v[0]];
}

/** Unit vector along v; [0, 0] when v is shorter than 1e-15. */
export function vecNormalize(v: Vec2): Vec2 {
  const len = vecLength(v);
  if (len < 1e-15) return [0, 0];
  return [v[0] / len, v[1] / len];
}

export function vecPolar(angle: number, length = 1): Vec2 {
  return [Math.cos(angle) * length, Math.sin(angle) * length];
}

/** atan2(y, x), in (−π, π]. */
export function vecAngle(v: Vec2): number {
  return Math.atan2(v[1], v[0]);
}

export function vecNear(a: Vec2, b: Vec2, tol = pointTolerance): boolean {
  return vecDist(a, b) <= tol;
}

/** p turned counter-clockwise by angle (radians) about pivot. */
export function vecRotate(p: Vec2, angle: number, pivot: Vec2 = [0, 0]): Vec2 {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const x = p[0] - pivot[0];
  const y = p[1] - pivot[1];
  return [pivot[0] + c * x - s * y, pivot[1] + s * x + c * y];
}

/** The same angle in [0, 2π). */
export function normalizeAngle(angle: number): number {
  const full = 2 * Math.PI;
  let r = angle % full;
  if (r < 0) r += full;
  // A tiny negative remainder can round up to exactly 2π.
  return r >= full ? 0 : r;
}

export function vec3Add(a: Vec3, b: Vec3): Vec3 {
  return [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
}

export function vec3Sub(a: Vec3, b: Vec3): Vec3 {
  return [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
}

export function vec3Scale(v: Vec3, s: number): Vec3 {
  return [v[0] * s, v[1] * s, v[2] * s];
}

export function vec3Dot(a: Vec3, b: Vec3): number {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

export function vec3Cross(a: Vec3, b: Vec3): Vec3 {
  return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}

export function vec3Length(v: Vec3): number {
  return Math.hypot(v[0], v[1], v[2]);
}

/** Unit vector along v; [0, 0, 0] when v is shorter than 1e-15. */
export function vec3Normalize(v: Vec3): Vec3 {
  const len = vec3Length(v);
  if (len < 1e-15) return [0, 0, 0];
  return [v[0] / len, v[1] / len, v[2] / len];
}
