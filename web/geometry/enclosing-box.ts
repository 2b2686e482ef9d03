// A box that holds a curve, from the curve's own numbers: no tessellation and no value made per
// curve, so that a drawing of 200,000 curves is boxed in a few milliseconds. It is exact for
// lines, polylines, circles and arcs; a NURBS gets its control points' box (the curve lies in
// their hull), an elliptic arc its whole ellipse's box, and a curve on a tilted plane the box of
// its plane box's corners carried into the world. For fitting views to a drawing, not for measuring.
import type { Curve2D } from './curve';
import type { Plane } from './plane';

/** A box in world millimetres: min x, y, z, then max x, y, z. */
export type Box6 = [number, number, number, number, number, number];

export const emptyBox6 = (): Box6 => [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];

// The plane box being made, written here instead of into a new value.
let u0 = 0;
let v0 = 0;
let u1 = 0;
let v1 = 0;

function take(u: number, v: number): void {
  if (u < u0) u0 = u;
  if (u > u1) u1 = u;
  if (v < v0) v0 = v;
  if (v > v1) v1 = v;
}

function takeCircle(cu: number, cv: number, ru: number, rv: number): void {
  take(cu - ru, cv - rv);
  take(cu + ru, cv + rv);
}

/** Widens u0…v1 by the curve; gives whether that box is the curve's exact plane box. */
function widenPlaneBox(c: Curve2D): boolean {
  switch (c.type) {
    case 'line':
      take(c.a[0], c.a[1]);
      take(c.b[0], c.b[1]);
      return true;
    case 'polyline':
      for (const p of c.points) take(p[0], p[1]);
      return true;
    case 'circle':
      takeCircle(c.center[0], c.center[1], c.radius, c.radius);
      return true;
    case 'arc': {
      const { center, radius: r, start, sweep } = c;
      if (Math.abs(Math.abs(sweep) - 2 * Math.PI) <= 1e-12 || Math.abs(sweep) > 2 * Math.PI) {
        takeCircle(center[0], center[1], r, r);
        return true;
      }
      // The end points and every axis point inside the sweep.
      take(center[0] + r * Math.cos(start), center[1] + r * Math.sin(start));
      take(center[0] + r * Math.cos(start + sweep), center[1] + r * Math.sin(start + sweep));
      const lo = Math.min(start, start + sweep);
      const hi = Math.max(start, start + sweep);
      const step = Math.PI / 2;
      for (let k = Math.ceil((lo - 1e-12) / step); k * step <= hi + 1e-12; k++) take(center[0] + r * Math.cos(k * step), center[1] + r * Math.sin(k * step));
      return true;
    }
    case 'ellipse': {
      const cos = Math.cos(c.rotation);
      const sin = Math.sin(c.rotation);
      takeCircle(c.center[0], c.center[1], Math.hypot(c.rx * cos, c.ry * sin), Math.hypot(c.rx * sin, c.ry * cos));
      return false;
    }
    case 'nurbs':
      for (const p of c.points) take(p[0], p[1]);
      return false;
    case 'polycurve': {
      let exact = true;
      for (const s of c.segments) exact = widenPlaneBox(s) && exact;
      return exact;
    }
  }
}

/**
 * Sets out (u0, v0, u1, v1) to a box holding the curve in its plane; gives whether it is the
 * curve's exact box (lines, polylines, circles, arcs and polycurves of them).
 */
export function planeBoxInto(c: Curve2D, out: number[]): boolean {
  u0 = v0 = Infinity;
  u1 = v1 = -Infinity;
  const exact = widenPlaneBox(c);
  out[0] = u0;
  out[1] = v0;
  out[2] = u1;
  out[3] = v1;
  return exact;
}

const plane4 = [0, 0, 0, 0];

function widen(box: Box6, x: number, y: number, z: number): void {
  if (x < box[0]) box[0] = x;
  if (y < box[1]) box[1] = y;
  if (z < box[2]) box[2] = z;
  if (x > box[3]) box[3] = x;
  if (y > box[4]) box[4] = y;
  if (z > box[5]) box[5] = z;
}

function widenByPlanePoint(box: Box6, plane: Plane, u: number, v: number): void {
  const o = plane.offset;
  const x = plane.kind === 'yz' ? o : u;
  const y = plane.kind === 'xy' ? v : plane.kind === 'xz' ? o : u;
  const z = plane.kind === 'xy' ? o : v;
  const m = plane.xf;
  if (m) widen(box, m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7], m[8] * x + m[9] * y + m[10] * z + m[11]);
  else widen(box, x, y, z);
}

/** Widens the world box by a box holding the curve on its plane. */
export function widenByCurve(box: Box6, c: Curve2D, plane: Plane): void {
  planeBoxInto(c, plane4);
  const [a, b, c1, d] = plane4;
  if (!(a <= c1 && b <= d)) return;
  widenByPlanePoint(box, plane, a, b);
  widenByPlanePoint(box, plane, c1, d);
  if (plane.xf) {
    // A tilted plane turns the plane box: all four corners.
    widenByPlanePoint(box, plane, a, d);
    widenByPlanePoint(box, plane, c1, b);
  }
}
