// Arc length of the smooth kinds (ellipses and NURBS) by adaptive Gauss–Legendre quadrature of the
// exact speed |C'(t)|. A chord polyline falls short of the length by a share that adds up over many
// curves (more than a millimetre over ten thousand Béziers at 5e-4 mm) and costs hundreds of
// points per curve; the quadrature agrees with the true length to about 1e-11 relative at a few
// dozen derivatives per piece. The derivative is exact (the curve's own, not a difference
// quotient), else the quadrature would chase its noise.
import type { Ellipse2D, Nurbs2D } from './curve';
import { nurbsDomain } from './nurbs';

// Five-point Gauss–Legendre nodes and weights on [-1, 1].
const nodes = [-0.906179845938664, -0.5384693101056831, 0, 0.5384693101056831, 0.906179845938664];
const weights = [0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665, 0.2369268850561891];

/** Halvings of a piece at the most: 2^-16 of a knot span is far below what a drawing can tell. */
const maxDepth = 16;

type Speed = (t: number) => number;

function gauss(speed: Speed, a: number, b: number): number {
  const half = (b - a) / 2;
  const mid = (a + b) / 2;
  let sum = 0;
  for (let k = 0; k < 5; k++) sum += weights[k] * speed(mid + half * nodes[k]);
  return sum * half;
}

function adaptive(speed: Speed, a: number, b: number, whole: number, tol: number, depth: number): number {
  const m = (a + b) / 2;
  const left = gauss(speed, a, m);
  const right = gauss(speed, m, b);
  if (depth >= maxDepth || Math.abs(left + right - whole) <= tol) return left + right;
  // The tolerance is not halved with the piece: it stays above the rounding of the sums, which
  // would otherwise be chased to the last halving.
  return adaptive(speed, a, m, left, tol, depth + 1) + adaptive(speed, m, b, right, tol, depth + 1);
}

function integrate(speed: Speed, a: number, b: number): number {
  const whole = gauss(speed, a, b);
  return adaptive(speed, a, b, whole, 1e-11 * Math.max(1, Math.abs(whole)), 0);
}

/** The point of a B-spline with control values of `dim` numbers each, on knot span `span`, by de Boor. */
function deBoor(degree: number, knots: readonly number[], ctrl: Float64Array, dim: number, span: number, t: number, out: Float64Array, d: Float64Array): void {
  for (let j = 0; j <= degree; j++) for (let c = 0; c < dim; c++) d[j * dim + c] = ctrl[(j + span - degree) * dim + c];
  for (let r = 1; r <= degree; r++) {
    for (let j = degree; j >= r; j--) {
      const lo = knots[j + span - degree];
      const hi = knots[j + 1 + span - r];
      const alpha = hi > lo ? (t - lo) / (hi - lo) : 0;
      for (let c = 0; c < dim; c++) d[j * dim + c] = (1 - alpha) * d[(j - 1) * dim + c] + alpha * d[j * dim + c];
    }
  }
  for (let c = 0; c < dim; c++) out[c] = d[degree * dim + c];
}

function nurbsLength(c: Nurbs2D): number {
  const p = c.degree;
  const n = c.points.length;
  if (p < 1 || n < 2) return 0;
  // Homogeneous control points (x·w, y·w, w) and those of their derivative, a B-spline of degree p − 1.
  const hom = new Float64Array(n * 3);
  for (let i = 0; i < n; i++) {
    const w = c.weights?.[i] ?? 1;
    hom.set([c.points[i][0] * w, c.points[i][1] * w, w], i * 3);
  }
  const der = new Float64Array((n - 1) * 3);
  for (let i = 0; i + 1 < n; i++) {
    const gap = c.knots[i + p + 1] - c.knots[i + 1];
    const f = gap > 0 ? p / gap : 0;
    for (let k = 0; k < 3; k++) der[i * 3 + k] = f * (hom[(i + 1) * 3 + k] - hom[i * 3 + k]);
  }
  const derKnots = c.knots.slice(1, -1);
  const [t0, t1] = nurbsDomain(c);
  const a = new Float64Array(3);
  const da = new Float64Array(3);
  const scratch = new Float64Array((p + 1) * 3);
  let total = 0;
  for (let span = p; span < n; span++) {
    const lo = Math.max(t0, c.knots[span]);
    const hi = Math.min(t1, c.knots[span + 1]);
    if (!(hi > lo)) continue;
    const speed = (t: number) => {
      deBoor(p, c.knots, hom, 3, span, t, a, scratch);
      deBoor(p - 1, derKnots, der, 3, span - 1, t, da, scratch);
      // C = A / w, so C' = (A' − w' C) / w.
      const w = a[2];
      const x = (da[0] - (da[2] * a[0]) / w) / w;
      const y = (da[1] - (da[2] * a[1]) / w) / w;
      return Math.hypot(x, y);
    };
    total += integrate(speed, lo, hi);
  }
  return total;
}

function ellipseLength(c: Ellipse2D): number {
  const speed = (t: number) => {
    const th = c.start + c.sweep * t;
    return Math.abs(c.sweep) * Math.hypot(c.rx * Math.sin(th), c.ry * Math.cos(th));
  };
  // Quarter turns at the most, on each of which the speed is a smooth hump.
  const pieces = Math.max(1, Math.ceil(Math.abs(c.sweep) / (Math.PI / 2)));
  let total = 0;
  for (let i = 0; i < pieces; i++) total += integrate(speed, i / pieces, (i + 1) / pieces);
  return total;
}

/** The length of an ellipse or NURBS to about 1e-11 relative. */
export function smoothCurveLength(c: Ellipse2D | Nurbs2D): number {
  return c.type === 'ellipse' ? ellipseLength(c) : nurbsLength(c);
}
