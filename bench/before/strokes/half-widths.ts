// As it was before the live stroke was extended piece by piece (the benchmarks' baseline).
// Width of a stroke along its length: pressure, tapered ends and the angle of a
// calligraphy nib.

import type { Vec2 } from '../../../web/geometry/vec';
import { strokeBrushDef } from '../../../web/strokes/brushes';
import { cumulativeLengths, pressureOf, type PlanarPoint, type StrokeShapeStyle } from '../../../web/strokes/stroke-point';

/**
 * Unit tangent at each point: the direction from the previous to the next point
 * (one-sided at the ends); [1, 0] where those two coincide.
 */
export function strokeTangents(points: readonly PlanarPoint[]): Vec2[] {
  const n = points.length;
  const out: Vec2[] = new Array(n);
  for (let i = 0; i < n; i++) {
    const a = points[Math.max(0, i - 1)];
    const b = points[Math.min(n - 1, i + 1)];
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const len = Math.hypot(dx, dy);
    out[i] = len < 1e-15 ? [1, 0] : [dx / len, dy / len];
  }
  return out;
}

/** Half width (mm) at every stroke point. */
export function strokeHalfWidths(points: readonly PlanarPoint[], style: StrokeShapeStyle): number[] {
  const def = strokeBrushDef(style.brush);
  const influence = def.pressure;
  const w = style.width;
  const n = points.length;
  const along = cumulativeLengths(points);
  const total = n > 0 ? along[n - 1] : 0;
  const taperLength = Math.max(3 * w, 1.5);
  const tapered = def.taper && total > 2 * taperLength;
  const tangents = def.nib !== undefined && n >= 2 ? strokeTangents(points) : null;
  const out = new Array<number>(n);
  for (let i = 0; i < n; i++) {
    let f = 1 - influence + influence * pressureOf(points[i]) * 1.6;
    f = Math.min(1.3, Math.max(0.15, f));
    if (tapered) {
      const e = Math.min(along[i] / taperLength, (total - along[i]) / taperLength, 1);
      f *= 0.25 + 0.75 * Math.sqrt(e);
    }
    if (tangents && def.nib !== undefined) {
      const phi = Math.atan2(tangents[i][1], tangents[i][0]);
      f *= 0.15 + 0.85 * Math.abs(Math.sin(phi - def.nib));
    }
    out[i] = (w * f) / 2;
  }
  return out;
}
