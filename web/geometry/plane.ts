// Sketch planes: every 2D entity lives in the 2D coordinates of its plane.
// An axis plane (xy, xz, yz) sits at an offset along its normal; a tilted
// plane is the axis plane of its kind placed by a rigid transform `xf`.
import type { Affine2D } from './affine';
import { affineApply } from './affine';
import type { Transform3D } from './transform';
import { xfApply, xfApplyInverse } from './transform';
import type { Vec2, Vec3 } from './vec';
import { vec3Cross, vec3Dot, vec3Length, vec3Scale, vec3Sub } from './vec';

export type { Transform3D } from './transform';

export type PlaneKind = 'xy' | 'xz' | 'yz';

export const planeKinds: readonly PlaneKind[] = ['xy', 'xz', 'yz'];

export interface Plane {
  kind: PlaneKind;
  /** Millimetres along the axis normal (0 on every tilted plane). */
  offset: number;
  /** Rigid placement of a tilted plane; absent for axis planes. */
  xf?: Transform3D;
}

export const xyPlane: Plane = { kind: 'xy', offset: 0 };

/** World origin and world images of the unit u and v axes; n = u × v. */
export interface PlaneFrame {
  o: Vec3;
  u: Vec3;
  v: Vec3;
  n: Vec3;
}

/** A new plane and the 2D map that carries an entity's coordinates onto it. */
export interface PlaneMapping {
  m: Affine2D;
  plane: Plane;
}

export const axisPlaneBases: Readonly<Record<PlaneKind, { u: Vec3; v: Vec3; n: Vec3 }>> = {
  xy: { u: [1, 0, 0], v: [0, 1, 0], n: [0, 0, 1] },
  xz: { u: [1, 0, 0], v: [0, 0, 1], n: [0, -1, 0] },
  yz: { u: [0, 1, 0], v: [0, 0, 1], n: [1, 0, 0] },
};

export const planeNames: Readonly<Record<PlaneKind, string>> = {
  xy: 'Draufsicht (XY)',
  xz: 'Front (XZ)',
  yz: 'Seite (YZ)',
};

export function planeLabel(plane: Plane): string {
  return plane.xf ? 'Schräge Ebene' : planeNames[plane.kind];
}

export function isPlaneKind(value: unknown): value is PlaneKind {
  return value === 'xy' || value === 'xz' || value === 'yz';
}

export function axisPlanePoint(kind: PlaneKind, offset: number, p: Vec2): Vec3 {
  switch (kind) {
    case 'xy':
      return [p[0], p[1], offset];
    case 'xz':
      return [p[0], offset, p[1]];
    case 'yz':
      return [offset, p[0], p[1]];
  }
}

/** The in-plane coordinates of a world point; the normal coordinate is dropped. */
export function axisPlaneCoords(kind: PlaneKind, p: Vec3): Vec2 {
  switch (kind) {
    case 'xy':
      return [p[0], p[1]];
    case 'xz':
      return [p[0], p[2]];
    case 'yz':
      return [p[1], p[2]];
  }
}

/** The world coordinate along the axis normal: z, y or x. */
export function axisPlaneOffset(kind: PlaneKind, p: Vec3): number {
  switch (kind) {
    case 'xy':
      return p[2];
    case 'xz':
      return p[1];
    case 'yz':
      return p[0];
  }
}

export function planeToWorld(plane: Plane, p: Vec2): Vec3 {
  const q = axisPlanePoint(plane.kind, plane.offset, p);
  return plane.xf ? xfApply(plane.xf, q) : q;
}

/**
 * planeToWorld written into out, which is returned: for loops over many
 * points (the plane point is read from p[0], p[1], so that no number is
 * handed over, which could make a number object per call).
 */
export function planeToWorldInto(plane: Plane, p: ArrayLike<number>, out: Vec3): Vec3 {
  const u = p[0];
  const v = p[1];
  const kind = plane.kind;
  const x = kind === 'yz' ? plane.offset : u;
  const y = kind === 'xy' ? v : kind === 'xz' ? plane.offset : u;
  const z = kind === 'xy' ? plane.offset : v;
  const m = plane.xf;
  if (m) {
    out[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
    out[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
    out[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
  } else {
    out[0] = x;
    out[1] = y;
    out[2] = z;
  }
  return out;
}

/** Plane coordinates of a world point; a point off the plane is projected along the normal. */
export function worldToPlane(plane: Plane, p: Vec3): Vec2 {
  const q = plane.xf ? xfApplyInverse(plane.xf, p) : p;
  return axisPlaneCoords(plane.kind, q);
}

export function planeFrame(plane: Plane): PlaneFrame {
  const o = planeToWorld(plane, [0, 0]);
  const u = vec3Sub(planeToWorld(plane, [1, 0]), o);
  const v = vec3Sub(planeToWorld(plane, [0, 1]), o);
  return { o, u, v, n: vec3Cross(u, v) };
}

export function planeBasis(plane: Plane): PlaneFrame {
  if (plane.xf) return planeFrame(plane);
  const b = axisPlaneBases[plane.kind];
  return { o: axisPlanePoint(plane.kind, plane.offset, [0, 0]), u: [...b.u], v: [...b.v], n: [...b.n] };
}

/** Two unit vectors x, y completing the unit normal n to a right-handed frame. */
export function normalBasis(n: Vec3): { x: Vec3; y: Vec3 } {
  const h: Vec3 = Math.abs(n[2]) > 0.9 ? [1, 0, 0] : [0, 0, 1];
  const d = vec3Sub(h, vec3Scale(n, vec3Dot(h, n)));
  const len = vec3Length(d);
  const x: Vec3 = len < 1e-15 ? [0, 0, 0] : vec3Scale(d, 1 / len);
  return { x, y: vec3Cross(n, x) };
}

/**
 * True when two planes coincide as point sets. It says nothing about their
 * 2D coordinates: two tilted planes can coincide while their frames are
 * turned, shifted or flipped against each other. Code that mixes the 2D
 * coordinates of two planes must use `samePlaneCoordinates` (or map through
 * world coordinates).
 */
export function samePlane(a: Plane, b: Plane): boolean {
  if (!!a.xf !== !!b.xf) return false;
  if (a.xf && b.xf) {
    const fa = planeFrame(a);
    const fb = planeFrame(b);
    if (Math.abs(Math.abs(vec3Dot(fa.n, fb.n)) - 1) > 1e-9) return false;
    return Math.abs(vec3Dot(vec3Sub(fb.o, fa.o), fa.n)) < 1e-6;
  }
  return a.kind === b.kind && Math.abs(a.offset - b.offset) < 1e-6;
}

/**
 * True when the two planes coincide and their 2D coordinates mean the same
 * world points (origin within 1e-6 mm, axes within 1e-9), so that points of
 * one may be used unchanged in the other.
 */
export function samePlaneCoordinates(a: Plane, b: Plane): boolean {
  if (!samePlane(a, b)) return false;
  if (!a.xf && !b.xf) return true;
  const fa = planeFrame(a);
  const fb = planeFrame(b);
  const near = (p: Vec3, q: Vec3, tol: number) => vec3Length(vec3Sub(p, q)) <= tol;
  return near(fa.o, fb.o, 1e-6) && near(fa.u, fb.u, 1e-9) && near(fa.v, fb.v, 1e-9);
}

/** A point in the coordinates of plane `from` written in those of plane `to`, through world space. */
export function planePointToPlane(from: Plane, to: Plane, p: Vec2): Vec2 {
  return worldToPlane(to, planeToWorld(from, p));
}

/** Cleans round-off from matrix entries: near 0, ±1 or a whole number. */
export function snapMatrixValue(x: number): number {
  if (Math.abs(x) < 1e-12) return 0;
  if (Math.abs(Math.abs(x) - 1) < 1e-12) return Math.sign(x);
  const r = Math.round(x);
  if (Math.abs(x - r) < 1e-9) return r;
  return x;
}

/**
 * Rewrites a 3D transform of planar drawing: the plane the image lies on and
 * the 2D map from the entity's own coordinates onto it. Null when the
 * transform flattens the plane.
 */
export function transformPlane(plane: Plane, m: Transform3D): PlaneMapping | null {
  const P = (q: Vec2) => xfApply(m, planeToWorld(plane, q));
  const O = P([0, 0]);
  const U = vec3Sub(P([1, 0]), O);
  const V = vec3Sub(P([0, 1]), O);
  const N = vec3Cross(U, V);
  const s = vec3Length(N);
  if (s < 1e-12) return null;
  const c = vec3Scale(N, 1 / s);

  for (const kind of planeKinds) {
    if (Math.abs(Math.abs(vec3Dot(axisPlaneBases[kind].n, c)) - 1) < 1e-9) {
      const [Uu, Uv] = axisPlaneCoords(kind, U);
      const [Vu, Vv] = axisPlaneCoords(kind, V);
      const [Ou, Ov] = axisPlaneCoords(kind, O);
      return {
        plane: { kind, offset: axisPlaneOffset(kind, O) },
        m: [snapMatrixValue(Uu), snapMatrixValue(Uv), snapMatrixValue(Vu), snapMatrixValue(Vv), Ou, Ov],
      };
    }
  }

  const u = vec3Scale(U, 1 / vec3Length(U));
  const fRaw = vec3Sub(V, vec3Scale(u, vec3Dot(V, u)));
  const f = vec3Scale(fRaw, 1 / vec3Length(fRaw));
  const p = vec3Cross(u, f);
  let best: PlaneKind = 'xy';
  let bestDot = Math.abs(vec3Dot(axisPlaneBases.xy.n, c));
  for (const kind of planeKinds) {
    const d = Math.abs(vec3Dot(axisPlaneBases[kind].n, c));
    if (d > bestDot) {
      best = kind;
      bestDot = d;
    }
  }
  const h = axisPlaneBases[best];
  const xf = new Array<number>(12) as Transform3D;
  for (let e = 0; e < 3; e++) {
    for (let k = 0; k < 3; k++) {
      xf[e * 4 + k] = snapMatrixValue(u[e] * h.u[k] + f[e] * h.v[k] + p[e] * h.n[k]);
    }
    xf[e * 4 + 3] = O[e];
  }
  return {
    plane: { kind: best, offset: 0, xf },
    m: [
      snapMatrixValue(vec3Dot(U, u)),
      snapMatrixValue(vec3Dot(U, f)),
      snapMatrixValue(vec3Dot(V, u)),
      snapMatrixValue(vec3Dot(V, f)),
      0,
      0,
    ],
  };
}

/**
 * A 2D map inside an axis plane as a 3D transform: the map acts in the plane,
 * distances from the plane are scaled by normalScale; the plane's own xf is
 * ignored.
 */
export function xfFromPlaneAffine(plane: Plane, m: Affine2D, normalScale = 1): Transform3D {
  const { kind, offset } = plane;
  const F = (r: Vec3): Vec3 =>
    axisPlanePoint(kind, offset + (axisPlaneOffset(kind, r) - offset) * normalScale, affineApply(m, axisPlaneCoords(kind, r)));
  const i = F([0, 0, 0]);
  const a = F([1, 0, 0]);
  const o = F([0, 1, 0]);
  const s = F([0, 0, 1]);
  const r = new Array<number>(12) as Transform3D;
  for (let e = 0; e < 3; e++) {
    r[e * 4] = a[e] - i[e];
    r[e * 4 + 1] = o[e] - i[e];
    r[e * 4 + 2] = s[e] - i[e];
    r[e * 4 + 3] = i[e];
  }
  return r;
}

/**
 * The 2D map that rewrites coordinates of plane `from` in those of plane `to`
 * (exact for points on both planes; points of `from` off `to` are projected).
 * For two coinciding planes it is rigid, possibly mirrored.
 */
export function planeToPlaneAffine(from: Plane, to: Plane): Affine2D {
  const o = planePointToPlane(from, to, [0, 0]);
  const u = planePointToPlane(from, to, [1, 0]);
  const v = planePointToPlane(from, to, [0, 1]);
  return [u[0] - o[0], u[1] - o[1], v[0] - o[0], v[1] - o[1], o[0], o[1]];
}
