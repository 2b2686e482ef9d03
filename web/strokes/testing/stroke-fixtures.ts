// Free-hand stroke fixtures for the fitting and recognition tests: exact shapes
// with a small deterministic wobble, as a steady hand draws them.

import type { Vec2 } from '../../geometry/vec';

/** A wobble of at most amp mm that never repeats exactly. */
export function wobble(points: readonly Vec2[], amp: number): Vec2[] {
  return points.map(([x, y], i) => [x + amp * Math.sin(i * 1.7 + 0.3), y + amp * Math.cos(i * 2.3 + 1.1)]);
}

/** Points every step mm along the polygon through corners (closed adds the way back). */
export function polygonStroke(corners: readonly Vec2[], step: number, closed: boolean): Vec2[] {
  const out: Vec2[] = [];
  const ring = closed ? [...corners, corners[0]] : corners;
  for (let i = 0; i + 1 < ring.length; i++) {
    const [ax, ay] = ring[i];
    const [bx, by] = ring[i + 1];
    const n = Math.max(1, Math.round(Math.hypot(bx - ax, by - ay) / step));
    for (let k = 0; k < n; k++) out.push([ax + ((bx - ax) * k) / n, ay + ((by - ay) * k) / n]);
  }
  out.push(ring[ring.length - 1]);
  return out;
}

/** Points on an ellipse (a circle when rx = ry) from angle a0 over sweep. */
export function ellipseStroke(c: Vec2, rx: number, ry: number, rotation: number, a0: number, sweep: number, count: number): Vec2[] {
  const cos = Math.cos(rotation);
  const sin = Math.sin(rotation);
  return Array.from({ length: count + 1 }, (_, i) => {
    const a = a0 + (sweep * i) / count;
    const x = rx * Math.cos(a);
    const y = ry * Math.sin(a);
    return [c[0] + x * cos - y * sin, c[1] + x * sin + y * cos] as Vec2;
  });
}

/** The points turned by angle about pivot. */
export function rotated(points: readonly Vec2[], angle: number, pivot: Vec2 = [0, 0]): Vec2[] {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return points.map(([x, y]) => {
    const dx = x - pivot[0];
    const dy = y - pivot[1];
    return [pivot[0] + dx * c - dy * s, pivot[1] + dx * s + dy * c];
  });
}
