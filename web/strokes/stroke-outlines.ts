// Closed outlines of a stroke's parts, for writers that fill shapes (the sketch
// export). Round caps close every ribbon.

import type { Vec2 } from '../geometry/vec';
import { strokeTangents } from './half-widths';
import { strokeParts } from './stroke-parts';
import type { RibbonPart } from './stroke-part';
import type { PlanarPoint, StrokeShapeStyle } from './stroke-point';

/** Triangles of a half-round cap; a full dot has twice as many. */
export const capSegments = 8;

/** One closed polygon per part, in painting order. */
export function strokeOutlines(points: readonly PlanarPoint[], style: StrokeShapeStyle): Vec2[][] {
  return strokeParts(points, style).map((part) => (part.kind === 'blob' ? part.ring.slice() : ribbonOutline(part)));
}

/** The outline of one band: left side, end cap, right side backwards, start cap. */
export function ribbonOutline(ribbon: RibbonPart): Vec2[] {
  const { pts, hw } = ribbon;
  const n = pts.length;
  if (n === 0) return [];
  if (n === 1) {
    const [cx, cy] = pts[0];
    const out: Vec2[] = [];
    for (let k = 0; k < 2 * capSegments; k++) {
      const a = (k / (2 * capSegments)) * 2 * Math.PI;
      out.push([cx + Math.cos(a) * hw[0], cy + Math.sin(a) * hw[0]]);
    }
    return out;
  }
  const t = strokeTangents(pts);
  const out: Vec2[] = [];
  for (let i = 0; i < n; i++) out.push([pts[i][0] - t[i][1] * hw[i], pts[i][1] + t[i][0] * hw[i]]);
  pushCap(out, pts[n - 1], t[n - 1], hw[n - 1]);
  for (let i = n - 1; i >= 0; i--) out.push([pts[i][0] + t[i][1] * hw[i], pts[i][1] - t[i][0] * hw[i]]);
  pushCap(out, pts[0], [-t[0][0], -t[0][1]], hw[0]);
  return out;
}

/** The 7 inner points of a half circle from the left of direction to its right. */
function pushCap(out: Vec2[], centre: Vec2, direction: Vec2, radius: number): void {
  const a = Math.atan2(direction[0], -direction[1]);
  for (let k = 1; k < capSegments; k++) {
    const angle = a - (k / capSegments) * Math.PI;
    out.push([centre[0] + Math.cos(angle) * radius, centre[1] + Math.sin(angle) * radius]);
  }
}
