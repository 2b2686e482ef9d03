// The seven curve kinds of a 2D entity, in the coordinates of its plane, and
// evaluation by parameter. Curves are immutable values.
import { nurbsDerivativeInto, nurbsDomain, nurbsPointInto } from './nurbs';
import type { Vec2 } from './vec';
import { joinTolerance, vecDist, vecLength } from './vec';

export interface Line2D {
  type: 'line';
  a: Vec2;
  b: Vec2;
}

export interface Polyline2D {
  type: 'polyline';
  /** At least two points. */
  points: Vec2[];
  /** A closed polyline has a segment from the last point back to the first. */
  closed: boolean;
}

export interface Arc2D {
  type: 'arc';
  center: Vec2;
  radius: number;
  /** Angle of the start point, radians. */
  start: number;
  /** Signed; positive runs counter-clockwise. */
  sweep: number;
}

export interface Circle2D {
  type: 'circle';
  center: Vec2;
  radius: number;
}

export interface Ellipse2D {
  type: 'ellipse';
  center: Vec2;
  rx: number;
  ry: number;
  /** Angle of the rx axis. */
  rotation: number;
  /** Signed parameter angles. */
  start: number;
  sweep: number;
}

export interface Nurbs2D {
  type: 'nurbs';
  degree: number;
  points: Vec2[];
  /** Non-decreasing, exactly points + degree + 1 values. */
  knots: number[];
  /** One per point; absent means all 1. */
  weights?: number[];
}

/** Segments never hold a polycurve. */
export type PolyCurveSegment = Line2D | Polyline2D | Arc2D | Circle2D | Ellipse2D | Nurbs2D;

export interface PolyCurve2D {
  type: 'polycurve';
  segments: PolyCurveSegment[];
}

export type Curve2D = PolyCurveSegment | PolyCurve2D;
export type CurveType = Curve2D['type'];

/** Points along a curve and the parameter of each. */
export interface Tessellation {
  pts: Vec2[];
  ts: number[];
}

export interface Bounds2D {
  min: Vec2;
  max: Vec2;
}

export interface ClosestPoint {
  t: number;
  point: Vec2;
  dist: number;
}

/** One rational Bézier piece of a NURBS: degree + 1 points and weights. */
export interface BezierPiece {
  points: Vec2[];
  weights: number[];
}

export const fullTurn = 2 * Math.PI;

export function isFullTurn(sweep: number): boolean {
  return Math.abs(Math.abs(sweep) - fullTurn) < 1e-9;
}

export const curveTypeNames: Readonly<Record<CurveType, string>> = {
  line: 'Linie',
  polyline: 'Polylinie',
  arc: 'Bogen',
  circle: 'Kreis',
  ellipse: 'Ellipse',
  nurbs: 'Kurve',
  polycurve: 'Polykurve',
};

export function curveDisplayName(c: Curve2D): string {
  if (c.type === 'polyline' && c.closed) return 'Polylinie (geschlossen)';
  if (c.type === 'ellipse' && !isFullTurn(c.sweep)) return 'Ellipsenbogen';
  return curveTypeNames[c.type];
}

export function polylineSegmentCount(c: Polyline2D): number {
  return c.closed ? c.points.length : c.points.length - 1;
}

export function curveDomain(c: Curve2D): [number, number] {
  switch (c.type) {
    case 'polyline':
      return [0, polylineSegmentCount(c)];
    case 'nurbs':
      return nurbsDomain(c);
    case 'polycurve':
      return [0, c.segments.length];
    default:
      return [0, 1];
  }
}

/** Index of the piece that parameter t falls in, for polylines and polycurves. */
function pieceIndex(t: number, count: number): number {
  return Math.min(Math.max(Math.floor(t), 0), count - 1);
}

/** The start of curveDomain, without the array. */
export function curveDomainStart(c: Curve2D): number {
  return c.type === 'nurbs' ? c.knots[c.degree] : 0;
}

/** The end of curveDomain, without the array. */
export function curveDomainEnd(c: Curve2D): number {
  switch (c.type) {
    case 'polyline':
      return polylineSegmentCount(c);
    case 'nurbs':
      return c.knots[c.knots.length - c.degree - 1];
    case 'polycurve':
      return c.segments.length;
    default:
      return 1;
  }
}

function ellipsePointInto(c: Ellipse2D, theta: number, out: Vec2): Vec2 {
  const x = c.rx * Math.cos(theta);
  const y = c.ry * Math.sin(theta);
  const cr = Math.cos(c.rotation);
  const sr = Math.sin(c.rotation);
  out[0] = c.center[0] + cr * x - sr * y;
  out[1] = c.center[1] + sr * x + cr * y;
  return out;
}

/** The point at parameter t; outside the domain lines, polyline segments and arcs extend naturally. */
export function curvePointAt(c: Curve2D, t: number): Vec2 {
  return curvePointInto(c, t, [0, 0]);
}

function setPoint(out: Vec2, x: number, y: number): Vec2 {
  out[0] = x;
  out[1] = y;
  return out;
}

/** curvePointAt written into out, which is returned: for loops that evaluate many points. */
export function curvePointInto(c: Curve2D, t: number, out: Vec2): Vec2 {
  switch (c.type) {
    case 'line':
      return setPoint(out, c.a[0] + (c.b[0] - c.a[0]) * t, c.a[1] + (c.b[1] - c.a[1]) * t);
    case 'polyline': {
      const n = c.points.length;
      const i = pieceIndex(t, polylineSegmentCount(c));
      const a = c.points[i];
      const b = c.points[(i + 1) % n];
      const f = t - i;
      return setPoint(out, a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f);
    }
    case 'arc': {
      const th = c.start + c.sweep * t;
      return setPoint(out, c.center[0] + c.radius * Math.cos(th), c.center[1] + c.radius * Math.sin(th));
    }
    case 'circle': {
      const th = fullTurn * t;
      return setPoint(out, c.center[0] + c.radius * Math.cos(th), c.center[1] + c.radius * Math.sin(th));
    }
    case 'ellipse':
      return ellipsePointInto(c, c.start + c.sweep * t, out);
    case 'nurbs':
      return nurbsPointInto(c, t, out);
    case 'polycurve': {
      const i = pieceIndex(t, c.segments.length);
      const s = c.segments[i];
      const s0 = curveDomainStart(s);
      const s1 = curveDomainEnd(s);
      return curvePointInto(s, s0 + (t - i) * (s1 - s0), out);
    }
  }
}

/** d point / d t. */
export function curveDerivativeAt(c: Curve2D, t: number): Vec2 {
  return curveDerivativeInto(c, t, [0, 0]);
}

/** curveDerivativeAt written into out, which is returned. */
export function curveDerivativeInto(c: Curve2D, t: number, out: Vec2): Vec2 {
  switch (c.type) {
    case 'line':
      return setPoint(out, c.b[0] - c.a[0], c.b[1] - c.a[1]);
    case 'polyline': {
      const i = pieceIndex(t, polylineSegmentCount(c));
      const a = c.points[i];
      const b = c.points[(i + 1) % c.points.length];
      return setPoint(out, b[0] - a[0], b[1] - a[1]);
    }
    case 'arc': {
      const th = c.start + c.sweep * t;
      return setPoint(out, -Math.sin(th) * c.radius * c.sweep, Math.cos(th) * c.radius * c.sweep);
    }
    case 'circle': {
      const th = fullTurn * t;
      return setPoint(out, -Math.sin(th) * c.radius * fullTurn, Math.cos(th) * c.radius * fullTurn);
    }
    case 'ellipse': {
      const th = c.start + c.sweep * t;
      const x = -c.rx * Math.sin(th) * c.sweep;
      const y = c.ry * Math.cos(th) * c.sweep;
      const cr = Math.cos(c.rotation);
      const sr = Math.sin(c.rotation);
      return setPoint(out, cr * x - sr * y, sr * x + cr * y);
    }
    case 'nurbs':
      return nurbsDerivativeInto(c, t, out);
    case 'polycurve': {
      const i = pieceIndex(t, c.segments.length);
      const s = c.segments[i];
      const s0 = curveDomainStart(s);
      const s1 = curveDomainEnd(s);
      curveDerivativeInto(s, s0 + (t - i) * (s1 - s0), out);
      return setPoint(out, out[0] * (s1 - s0), out[1] * (s1 - s0));
    }
  }
}

/** Unit tangent; [1, 0] where the derivative vanishes. */
export function curveTangentAt(c: Curve2D, t: number): Vec2 {
  const d = curveDerivativeAt(c, t);
  const len = vecLength(d);
  if (len < 1e-15) return [1, 0];
  return [d[0] / len, d[1] / len];
}

export function curveStart(c: Curve2D): Vec2 {
  return curvePointAt(c, curveDomain(c)[0]);
}

export function curveEnd(c: Curve2D): Vec2 {
  return curvePointAt(c, curveDomain(c)[1]);
}

export function isCurveClosed(c: Curve2D): boolean {
  switch (c.type) {
    case 'line':
      return false;
    case 'polyline':
      return c.closed;
    case 'circle':
      return true;
    case 'arc':
    case 'ellipse':
      return isFullTurn(c.sweep);
    case 'nurbs':
    case 'polycurve':
      return vecDist(curveStart(c), curveEnd(c)) <= joinTolerance;
  }
}
