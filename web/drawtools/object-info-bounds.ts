// Boxes and orientation for the object-info box: the world box of an entity
// and of a selection, and a body's placement as Euler angles and tilt.
import { curveBox } from '../geometry/curve-box';
import { planeToWorld } from '../geometry/plane';
import { tessellateCurve } from '../geometry/tessellate';
import type { Transform3D } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';

export { curveBox };

/** A box in world millimetres. */
export interface Bounds3 {
  readonly min: Vec3;
  readonly max: Vec3;
}

function box3Of(points: readonly Vec3[]): Bounds3 | null {
  if (points.length === 0) return null;
  const min: Vec3 = [Infinity, Infinity, Infinity];
  const max: Vec3 = [-Infinity, -Infinity, -Infinity];
  for (const p of points) {
    for (let i = 0; i < 3; i++) {
      min[i] = Math.min(min[i], p[i]);
      max[i] = Math.max(max[i], p[i]);
    }
  }
  return { min, max };
}

/** Boxes by record: records never change, and the gumball and the object info ask after every selection change. */
const entityBoxes = new WeakMap<Entity, Bounds3>();

/** The world box of an entity (kept per record; do not change it). */
export function entityBox(e: Entity): Bounds3 {
  let box = entityBoxes.get(e);
  if (!box) entityBoxes.set(e, (box = entityBoxOf(e)));
  return box;
}

function entityBoxOf(e: Entity): Bounds3 {
  if (e.plane.xf) {
    const pts = tessellateCurve(e.curve, 0.01).pts.map((p) => planeToWorld(e.plane, p));
    return box3Of(pts) ?? { min: [0, 0, 0], max: [0, 0, 0] };
  }
  const b = curveBox(e.curve);
  return box3Of([planeToWorld(e.plane, b.min), planeToWorld(e.plane, b.max)])!;
}

export function unionBoxes(boxes: readonly (Bounds3 | null | undefined)[]): Bounds3 | null {
  const present = boxes.filter((b): b is Bounds3 => !!b);
  return box3Of(present.flatMap((b) => [b.min, b.max]));
}

/** The box of a selection: its entities' boxes and the given body mesh boxes (empty ones skipped). */
export function selectionBox(entities: readonly Entity[], bodyBoxes: readonly (Bounds3 | null | undefined)[]): Bounds3 | null {
  const valid = bodyBoxes.filter((b) => b && b.min.every((v, i) => v <= b.max[i]));
  return unionBoxes([...entities.map(entityBox), ...valid]);
}

export const boxCenter = (b: Bounds3): Vec3 => [(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2];

/** Row-major 3x3 rotation. */
export type Rotation3 = [number, number, number, number, number, number, number, number, number];

/** The rotation part of a placement with each column normalised (identity without one).
 * A mirrored placement (negative determinant) is this rotation times the mirror
 * of the body's own X axis, whose column is turned back here: the angles then
 * describe a true rotation, and turning the body by a rotation keeps its
 * mirror. The body's X axis is the one chosen because mirrors across upright
 * planes, the usual ones, then leave the body upright with a tilt of 0. */
export function placementRotation(xf: Transform3D | undefined): Rotation3 {
  if (!xf) return [1, 0, 0, 0, 1, 0, 0, 0, 1];
  const r: Rotation3 = [xf[0], xf[1], xf[2], xf[4], xf[5], xf[6], xf[8], xf[9], xf[10]];
  for (let j = 0; j < 3; j++) {
    const l = Math.hypot(r[j], r[3 + j], r[6 + j]) || 1;
    r[j] /= l;
    r[3 + j] /= l;
    r[6 + j] /= l;
  }
  const det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) + r[2] * (r[3] * r[7] - r[4] * r[6]);
  if (det < 0) {
    r[0] = -r[0];
    r[3] = -r[3];
    r[6] = -r[6];
  }
  return r;
}

const deg = 180 / Math.PI;
const clean = (v: number): number => {
  const r = Math.round(v * 1e6) / 1e6;
  return Math.abs(r) < 1e-6 ? 0 : r;
};

/** Euler angles in degrees [about X, about Y, about Z] of R = Rz·Ry·Rx. */
export function eulerAngles(r: Rotation3): Vec3 {
  const r31 = Math.max(-1, Math.min(1, r[6]));
  const y = Math.asin(-r31);
  let x: number;
  let z: number;
  if (Math.abs(r31) > 0.99999) {
    x = 0;
    z = Math.atan2(-r[1], r[4]);
  } else {
    x = Math.atan2(r[7], r[8]);
    z = Math.atan2(r[3], r[0]);
  }
  return [clean(x * deg), clean(y * deg), clean(z * deg)];
}

/** The angle in degrees between the body's own Z axis and world Z. */
export function tiltDegrees(r: Rotation3): number {
  const t = Math.acos(Math.min(1, Math.abs(r[8]))) * deg;
  return t < 1e-6 ? 0 : t;
}

/** R = Rz(z)·Ry(y)·Rx(x) of angles in degrees. */
export function rotationFromEuler(angles: Vec3): Rotation3 {
  const [a, b, c] = angles.map((v) => v / deg);
  const ca = Math.cos(a);
  const sa = Math.sin(a);
  const cb = Math.cos(b);
  const sb = Math.sin(b);
  const cc = Math.cos(c);
  const sc = Math.sin(c);
  return [
    cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa,
    sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa,
    -sb, cb * sa, cb * ca,
  ];
}

export interface BodyOrientation {
  readonly angles: Vec3;
  readonly tilt: number;
}

export function bodyOrientation(body: Body): BodyOrientation {
  const r = placementRotation(body.xf);
  return { angles: eulerAngles(r), tilt: tiltDegrees(r) };
}
