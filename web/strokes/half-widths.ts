// Width of a stroke along its length: pressure, tapered ends and the angle of a
// calligraphy nib.

import { hypot2, type Vec2 } from '../geometry/vec';
import { strokeBrushDef } from './brushes';
import { cumulativeLengths, pressureOf, type PlanarPoint, type StrokeShapeStyle } from './stroke-point';

/**
 * Unit tangent at point i: the direction from the previous to the next point
 * (one-sided at the ends); [1, 0] where those two coincide.
 */
export function tangentAt(points: readonly PlanarPoint[], i: number): Vec2 {
  const n = points.length;
  const a = points[Math.max(0, i - 1)];
  const b = points[Math.min(n - 1, i + 1)];
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len = hypot2(dx, dy);
  return len < 1e-15 ? [1, 0] : [dx / len, dy / len];
}

/** Unit tangent at each point (see tangentAt). */
export function strokeTangents(points: readonly PlanarPoint[]): Vec2[] {
  const n = points.length;
  const out: Vec2[] = new Array(n);
  for (let i = 0; i < n; i++) out[i] = tangentAt(points, i);
  return out;
}

/** What the half width of a stroke depends on besides its points. */
export interface HalfWidthRule {
  /** How strongly pressure changes the width. */
  readonly influence: number;
  readonly width: number;
  /** Length over which tapered ends thin out (mm). */
  readonly taperLength: number;
  readonly taper: boolean;
  readonly nib: number | undefined;
}

export function halfWidthRule(style: StrokeShapeStyle): HalfWidthRule {
  const def = strokeBrushDef(style.brush);
  const w = style.width;
  return { influence: def.pressure, width: w, taperLength: Math.max(3 * w, 1.5), taper: !!def.taper, nib: def.nib };
}

/** Whether a stroke of this total length thins out at both ends. */
export function isTapered(rule: HalfWidthRule, total: number): boolean {
  return rule.taper && total > 2 * rule.taperLength;
}

/**
 * The half width at one point from its pressure, its arc length, the stroke's
 * total length and (for a nib) its tangent.
 */
export function halfWidthAt(
  rule: HalfWidthRule,
  point: PlanarPoint,
  along: number,
  total: number,
  tapered: boolean,
  tangent: Vec2 | null,
): number {
  const influence = rule.influence;
  let f = 1 - influence + influence * pressureOf(point) * 1.6;
  f = Math.min(1.3, Math.max(0.15, f));
  if (tapered) {
    const e = Math.min(along / rule.taperLength, (total - along) / rule.taperLength, 1);
    f *= 0.25 + 0.75 * Math.sqrt(e);
  }
  if (tangent && rule.nib !== undefined) {
    const phi = Math.atan2(tangent[1], tangent[0]);
    f *= 0.15 + 0.85 * Math.abs(Math.sin(phi - rule.nib));
  }
  return (rule.width * f) / 2;
}

/** Half width (mm) at every stroke point. */
export function strokeHalfWidths(points: readonly PlanarPoint[], style: StrokeShapeStyle): number[] {
  const rule = halfWidthRule(style);
  const n = points.length;
  const along = cumulativeLengths(points);
  const total = n > 0 ? along[n - 1] : 0;
  const tapered = isTapered(rule, total);
  const useNib = rule.nib !== undefined && n >= 2;
  const out = new Array<number>(n);
  for (let i = 0; i < n; i++) out[i] = halfWidthAt(rule, points[i], along[i], total, tapered, useNib ? tangentAt(points, i) : null);
  return out;
}
