// The drawing of a dimension from its defining points: extension lines, the
// dimension line or arc with arrowheads, the measured value and where its label
// goes. Pure plane geometry; the drawing scene, the dimension commands, the
// labels and the exports all draw dimensions from this.

import type { DimensionKind } from '../document/entity';
import type { Vec2 } from '../geometry/vec';

export interface DimensionGeometry {
  /** Point pairs: extension lines, the dimension line or arc, arrowheads. */
  readonly segments: readonly (readonly [Vec2, Vec2])[];
  /** Length in mm, angle in degrees, radius or diameter in mm. */
  readonly value: number;
  /** Anchor of the label. */
  readonly text: Vec2;
  /** Direction of the label in radians, within (−π/2, π/2]. */
  readonly textAngle: number;
  /** Points along the dimension line or arc, for picking. */
  readonly pick: readonly Vec2[];
}

/** How many defining points each kind needs. */
export const dimensionPointCounts: Readonly<Record<DimensionKind, number>> = {
  linear: 3,
  aligned: 3,
  angle: 4,
  radius: 2,
  diameter: 2,
};

/** Names of the kinds, also the undo labels of the dimension commands. */
export const dimensionKindLabels: Readonly<Record<DimensionKind, string>> = {
  linear: 'Maß waagrecht/senkrecht',
  aligned: 'Maß schräg',
  angle: 'Winkelmaß',
  radius: 'Radiusmaß',
  diameter: 'Durchmessermaß',
};

type Segment = readonly [Vec2, Vec2];

const add = (a: Vec2, b: Vec2): Vec2 => [a[0] + b[0], a[1] + b[1]];
const sub = (a: Vec2, b: Vec2): Vec2 => [a[0] - b[0], a[1] - b[1]];
const scale = (v: Vec2, s: number): Vec2 => [v[0] * s, v[1] * s];
const perp = (v: Vec2): Vec2 => [-v[1], v[0]];
const dir = (a: number): Vec2 => [Math.cos(a), Math.sin(a)];
const len = (v: Vec2): number => Math.hypot(v[0], v[1]);
const mid = (a: Vec2, b: Vec2): Vec2 => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];

function unit(v: Vec2): Vec2 {
  const l = len(v);
  return l <= 1e-12 ? [1, 0] : [v[0] / l, v[1] / l];
}

/** Arrowhead size (mm) for a measured extent: 6 % of it, kept within 1…6 mm. */
export function arrowSize(extent: number): number {
  return Math.min(6, Math.max(1, 0.06 * extent));
}

/** A label direction turned so text never reads upside down: within (−π/2, π/2]. */
export function normalizeLabelAngle(angle: number): number {
  let a = angle % (2 * Math.PI);
  if (a <= -Math.PI) a += 2 * Math.PI;
  else if (a > Math.PI) a -= 2 * Math.PI;
  if (a > Math.PI / 2 + 1e-9) a -= Math.PI;
  else if (a <= -Math.PI / 2 + 1e-9) a += Math.PI;
  return a;
}

function arrowhead(out: Segment[], tip: Vec2, d: Vec2, s: number): void {
  const u = unit(d);
  const base = sub(tip, scale(u, s));
  const side = scale(perp(u), 0.36 * s);
  out.push([tip, add(base, side)], [tip, sub(base, side)]);
}

/** From just off the object at p to a little beyond the dimension line at q. */
function extensionLine(out: Segment[], p: Vec2, q: Vec2, s: number): void {
  const d = len(sub(q, p));
  if (d < 1e-9) return;
  const u = unit(sub(q, p));
  out.push([add(p, scale(u, Math.min(0.4 * s, 0.3 * d))), add(q, scale(u, 0.6 * s))]);
}

function dimensionLine(out: Segment[], a: Vec2, b: Vec2, s: number): void {
  out.push([a, b]);
  arrowhead(out, a, sub(a, b), s);
  arrowhead(out, b, sub(b, a), s);
}

function straightDimension(p1: Vec2, p2: Vec2, a: Vec2, b: Vec2): DimensionGeometry {
  const value = len(sub(b, a));
  const s = arrowSize(value);
  const segments: Segment[] = [];
  extensionLine(segments, p1, a, s);
  extensionLine(segments, p2, b, s);
  if (value > 1e-9) dimensionLine(segments, a, b, s);
  const d = sub(b, a);
  return { segments, value, text: mid(a, b), textAngle: normalizeLabelAngle(Math.atan2(d[1], d[0])), pick: [a, b] };
}

const wrap = (x: number): number => {
  const t = x % (2 * Math.PI);
  return t < 0 ? t + 2 * Math.PI : t;
};

function angleDimension(c: Vec2, p1: Vec2, p2: Vec2, p3: Vec2): DimensionGeometry {
  const r = Math.max(len(sub(p3, c)), 1e-6);
  const angleOf = (p: Vec2): number => Math.atan2(p[1] - c[1], p[0] - c[0]);
  const a1 = angleOf(p1);
  const a2 = angleOf(p2);
  const a3 = angleOf(p3);
  let start = a1;
  let sweep = wrap(a2 - a1);
  if (wrap(a3 - a1) > sweep) {
    start = a2;
    sweep = 2 * Math.PI - sweep;
  }
  const s = arrowSize(r * Math.max(sweep, 0.2));
  const n = Math.max(8, Math.ceil(sweep / 0.08));
  const arc: Vec2[] = [];
  for (let i = 0; i <= n; i++) arc.push(add(c, scale(dir(start + (sweep * i) / n), r)));
  const segments: Segment[] = [];
  for (let i = 0; i < n; i++) segments.push([arc[i], arc[i + 1]]);
  for (const [p, alpha] of [
    [p1, a1],
    [p2, a2],
  ] as const) {
    if (len(sub(p, c)) < r) extensionLine(segments, p, add(c, scale(dir(alpha), r)), s);
  }
  arrowhead(segments, arc[0], scale(perp(dir(start)), -1), s);
  arrowhead(segments, arc[n], perp(dir(start + sweep)), s);
  const m = start + sweep / 2;
  return {
    segments,
    value: (sweep * 180) / Math.PI,
    text: add(c, scale(dir(m), r + Math.max(1.6 * s, 0.22 * r))),
    textAngle: normalizeLabelAngle(m - Math.PI / 2),
    pick: arc,
  };
}

function radialDimension(c: Vec2, p: Vec2, diameter: boolean): DimensionGeometry {
  const r = len(sub(p, c));
  const u = unit(sub(p, c));
  const s = arrowSize(2 * r);
  const segments: Segment[] = [];
  const textAngle = normalizeLabelAngle(Math.atan2(u[1], u[0]));
  if (!diameter) {
    segments.push([c, p]);
    arrowhead(segments, p, u, s);
    return { segments, value: r, text: add(c, scale(u, r / 2)), textAngle, pick: [c, p] };
  }
  const far = sub(c, scale(u, r));
  dimensionLine(segments, far, p, s);
  return { segments, value: 2 * r, text: c, textAngle, pick: [far, p] };
}

/** The drawing of a dimension, or null when it has fewer points than its kind needs. */
export function dimensionGeometry(kind: DimensionKind, points: readonly Vec2[]): DimensionGeometry | null {
  if (points.length < dimensionPointCounts[kind]) return null;
  const [p1, p2, p3, p4] = points;
  switch (kind) {
    case 'linear': {
      const m = mid(p1, p2);
      const horizontal = Math.abs(p3[1] - m[1]) >= Math.abs(p3[0] - m[0]);
      return horizontal
        ? straightDimension(p1, p2, [p1[0], p3[1]], [p2[0], p3[1]])
        : straightDimension(p1, p2, [p3[0], p1[1]], [p3[0], p2[1]]);
    }
    case 'aligned': {
      const n = perp(unit(sub(p2, p1)));
      const k = (p3[0] - p1[0]) * n[0] + (p3[1] - p1[1]) * n[1];
      return straightDimension(p1, p2, add(p1, scale(n, k)), add(p2, scale(n, k)));
    }
    case 'angle':
      return angleDimension(p1, p2, p3, p4);
    case 'radius':
      return radialDimension(p1, p2, false);
    case 'diameter':
      return radialDimension(p1, p2, true);
  }
}

/** The point at radius from centre in the direction of point (+x when they coincide). */
export function circlePointToward(centre: Vec2, radius: number, point: Vec2): Vec2 {
  return add(centre, scale(unit(sub(point, centre)), radius));
}
