// Curve evaluation as it was before points could be written into a given array: the baseline
// the intersections and nearest-point searches of bench/before evaluate with, and the reference
// the evaluation of today is checked against to the last bit.
import type { Curve2D, Ellipse2D, Nurbs2D } from '../../web/geometry/curve';
import type { Vec2 } from '../../web/geometry/vec';

const fullTurn = 2 * Math.PI;

function nurbsDomain(c: Nurbs2D): [number, number] {
  return [c.knots[c.degree], c.knots[c.knots.length - c.degree - 1]];
}

function nurbsFindSpan(c: Nurbs2D, t: number): number {
  const n = c.points.length - 1;
  const p = c.degree;
  const k = c.knots;
  if (t >= k[n + 1]) return n;
  if (t <= k[p]) return p;
  let lo = p;
  let hi = n + 1;
  let mid = Math.floor((lo + hi) / 2);
  while (t < k[mid] || t >= k[mid + 1]) {
    if (t < k[mid]) hi = mid;
    else lo = mid;
    mid = Math.floor((lo + hi) / 2);
  }
  return mid;
}

let rowX = new Float64Array(8);
let rowY = new Float64Array(8);
let rowW = new Float64Array(8);

export function nurbsPoint(c: Nurbs2D, t: number): Vec2 {
  const p = c.degree;
  const s = nurbsFindSpan(c, t);
  const k = c.knots;
  const w = c.weights;
  if (p + 1 > rowX.length) {
    rowX = new Float64Array(2 * (p + 1));
    rowY = new Float64Array(2 * (p + 1));
    rowW = new Float64Array(2 * (p + 1));
  }
  const dx = rowX;
  const dy = rowY;
  const dw = rowW;
  for (let j = 0; j <= p; j++) {
    const i = s - p + j;
    const wi = w ? w[i] : 1;
    dx[j] = c.points[i][0] * wi;
    dy[j] = c.points[i][1] * wi;
    dw[j] = wi;
  }
  for (let r = 1; r <= p; r++) {
    for (let j = p; j >= r; j--) {
      const i = s - p + j;
      const den = k[i + p - r + 1] - k[i];
      const a = den === 0 ? 0 : (t - k[i]) / den;
      dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
      dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
      dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
    }
  }
  return [dx[p] / dw[p], dy[p] / dw[p]];
}

export function nurbsDerivative(c: Nurbs2D, t: number): Vec2 {
  const [t0, t1] = nurbsDomain(c);
  const h = (t1 - t0) * 1e-6;
  const a = Math.max(t0, t - h);
  const b = Math.min(t1, t + h);
  if (b - a <= 0) return [0, 0];
  const pa = nurbsPoint(c, a);
  const pb = nurbsPoint(c, b);
  return [(pb[0] - pa[0]) / (b - a), (pb[1] - pa[1]) / (b - a)];
}

function polylineSegmentCount(c: { points: Vec2[]; closed: boolean }): number {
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

function pieceIndex(t: number, count: number): number {
  return Math.min(Math.max(Math.floor(t), 0), count - 1);
}

function ellipsePoint(c: Ellipse2D, theta: number): Vec2 {
  const x = c.rx * Math.cos(theta);
  const y = c.ry * Math.sin(theta);
  const cr = Math.cos(c.rotation);
  const sr = Math.sin(c.rotation);
  return [c.center[0] + cr * x - sr * y, c.center[1] + sr * x + cr * y];
}

export function curvePointAt(c: Curve2D, t: number): Vec2 {
  switch (c.type) {
    case 'line':
      return [c.a[0] + (c.b[0] - c.a[0]) * t, c.a[1] + (c.b[1] - c.a[1]) * t];
    case 'polyline': {
      const n = c.points.length;
      const i = pieceIndex(t, polylineSegmentCount(c));
      const a = c.points[i];
      const b = c.points[(i + 1) % n];
      const f = t - i;
      return [a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f];
    }
    case 'arc': {
      const th = c.start + c.sweep * t;
      return [c.center[0] + c.radius * Math.cos(th), c.center[1] + c.radius * Math.sin(th)];
    }
    case 'circle': {
      const th = fullTurn * t;
      return [c.center[0] + c.radius * Math.cos(th), c.center[1] + c.radius * Math.sin(th)];
    }
    case 'ellipse':
      return ellipsePoint(c, c.start + c.sweep * t);
    case 'nurbs':
      return nurbsPoint(c, t);
    case 'polycurve': {
      const i = pieceIndex(t, c.segments.length);
      const s = c.segments[i];
      const [s0, s1] = curveDomain(s);
      return curvePointAt(s, s0 + (t - i) * (s1 - s0));
    }
  }
}

export function curveDerivativeAt(c: Curve2D, t: number): Vec2 {
  switch (c.type) {
    case 'line':
      return [c.b[0] - c.a[0], c.b[1] - c.a[1]];
    case 'polyline': {
      const i = pieceIndex(t, polylineSegmentCount(c));
      const a = c.points[i];
      const b = c.points[(i + 1) % c.points.length];
      return [b[0] - a[0], b[1] - a[1]];
    }
    case 'arc': {
      const th = c.start + c.sweep * t;
      return [-Math.sin(th) * c.radius * c.sweep, Math.cos(th) * c.radius * c.sweep];
    }
    case 'circle': {
      const th = fullTurn * t;
      return [-Math.sin(th) * c.radius * fullTurn, Math.cos(th) * c.radius * fullTurn];
    }
    case 'ellipse': {
      const th = c.start + c.sweep * t;
      const x = -c.rx * Math.sin(th) * c.sweep;
      const y = c.ry * Math.cos(th) * c.sweep;
      const cr = Math.cos(c.rotation);
      const sr = Math.sin(c.rotation);
      return [cr * x - sr * y, sr * x + cr * y];
    }
    case 'nurbs':
      return nurbsDerivative(c, t);
    case 'polycurve': {
      const i = pieceIndex(t, c.segments.length);
      const s = c.segments[i];
      const [s0, s1] = curveDomain(s);
      const d = curveDerivativeAt(s, s0 + (t - i) * (s1 - s0));
      return [d[0] * (s1 - s0), d[1] * (s1 - s0)];
    }
  }
}
