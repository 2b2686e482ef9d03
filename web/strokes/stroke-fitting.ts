// Turning a free-hand stroke into one exact curve: a line or polyline of its
// corners without smoothing, a least-squares B-spline (or a closed one) with it.

import type { Curve2D, Nurbs2D } from '../geometry/curve';
import { clampedUniformKnots, closedNurbs, nurbsBasisAt } from '../geometry/nurbs';
import type { Vec2 } from '../geometry/vec';
import { dropRepeatedPoints, isClosedStroke, resamplePolyline, simplifyPolyline } from './polyline-tools';
import { polylineLength, type PlanarPoint } from './stroke-point';

/**
 * The curve for a stroke. smoothing 0 keeps every corner, 1 is very smooth;
 * closed is decided from the stroke's ends when not given. null for a stroke
 * without length.
 */
export function fitStrokeCurve(points: readonly PlanarPoint[], smoothing: number, closed?: boolean): Curve2D | null {
  const pts = dropRepeatedPoints(points);
  if (pts.length < 2) return null;
  const length = polylineLength(pts);
  if (length < 1e-6) return null;
  const isClosed = closed ?? isClosedStroke(pts, 0.08);
  const spacing = Math.min(5, Math.max(0.1, length / 300));
  const samples = resamplePolyline(pts, spacing);
  if (isClosed && samples.length > 2) {
    const a = samples[0];
    const b = samples[samples.length - 1];
    if (Math.hypot(a[0] - b[0], a[1] - b[1]) < 1.5 * spacing) samples.pop();
  }
  const c = Math.min(1, Math.max(0, Number.isFinite(smoothing) ? smoothing : 0));
  if (c <= 0.001) {
    const corners = simplifyPolyline(isClosed ? [...samples, samples[0]] : samples, Math.max(0.01, 0.05 * spacing));
    if (isClosed) corners.pop();
    if (!isClosed && corners.length === 2) return { type: 'line', a: corners[0], b: corners[1] };
    return { type: 'polyline', points: corners, closed: isClosed };
  }
  const n = samples.length;
  const smoothed = gaussianSmooth(samples, Math.pow(c, 1.5) * n * 0.06, isClosed);
  const count = Math.min(n, Math.max(4, Math.round(4 + Math.pow(1 - c, 3) * n * 0.4)));
  if (isClosed && n >= 3) {
    const ctrl: Vec2[] = [];
    for (let k = 0; k < count; k++) ctrl.push(smoothed[Math.floor((k * n) / count)]);
    return closedNurbs(ctrl, 3);
  }
  return fitBSpline(smoothed, count);
}

/**
 * Gaussian smoothing with standard deviation sigma (in samples). A closed ring
 * wraps around; an open one uses the neighbours it has and keeps its ends.
 */
export function gaussianSmooth(points: readonly Vec2[], sigma: number, closed: boolean): Vec2[] {
  const n = points.length;
  if (!(sigma >= 0.3) || n < 3) return points.slice();
  const r = Math.ceil(3 * sigma);
  const weights = new Float64Array(2 * r + 1);
  for (let k = -r; k <= r; k++) weights[k + r] = Math.exp(-(k * k) / (2 * sigma * sigma));
  const out: Vec2[] = new Array(n);
  for (let i = 0; i < n; i++) {
    if (!closed && (i === 0 || i === n - 1)) {
      out[i] = points[i];
      continue;
    }
    let x = 0;
    let y = 0;
    let sum = 0;
    for (let k = -r; k <= r; k++) {
      let j = i + k;
      if (closed) j = ((j % n) + n) % n;
      else if (j < 0 || j >= n) continue;
      const w = weights[k + r];
      x += points[j][0] * w;
      y += points[j][1] * w;
      sum += w;
    }
    out[i] = [x / sum, y / sum];
  }
  return out;
}

/**
 * Least-squares B-spline with count control points (degree up to 3), fixed to
 * the first and last point, parameters by chord length.
 */
export function fitBSpline(points: readonly Vec2[], count: number): Nurbs2D {
  const n = points.length - 1;
  const r = Math.max(2, Math.min(count, n + 1)) - 1;
  const p = Math.min(3, r);
  const first: Vec2 = [points[0][0], points[0][1]];
  const last: Vec2 = [points[n][0], points[n][1]];
  if (r < 2 || n < 2) return { type: 'nurbs', degree: 1, points: [first, last], knots: [0, 0, 1, 1] };
  const knots = clampedUniformKnots(r + 1, p);
  const span = knots[knots.length - 1];
  const chords = new Float64Array(n + 1);
  for (let i = 1; i <= n; i++) {
    chords[i] = chords[i - 1] + Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
  }
  const total = chords[n] > 0 ? chords[n] : 1;
  const basisCurve: Nurbs2D = { type: 'nurbs', degree: p, points: new Array(r + 1).fill(first), knots };
  const inner = r - 1;
  const NtN = Array.from({ length: inner }, () => new Array<number>(inner).fill(0));
  const rhsX = new Array<number>(inner).fill(0);
  const rhsY = new Array<number>(inner).fill(0);
  for (let i = 1; i < n; i++) {
    const N = nurbsBasisAt(basisCurve, (chords[i] / total) * span);
    const resX = points[i][0] - N[0] * first[0] - N[r] * last[0];
    const resY = points[i][1] - N[0] * first[1] - N[r] * last[1];
    for (let a = 0; a < inner; a++) {
      const Na = N[a + 1];
      if (Na === 0) continue;
      rhsX[a] += Na * resX;
      rhsY[a] += Na * resY;
      for (let b = 0; b < inner; b++) NtN[a][b] += Na * N[b + 1];
    }
  }
  const xs = solveLeastSquares(NtN, rhsX);
  const ys = solveLeastSquares(NtN, rhsY);
  const ctrl: Vec2[] = [first];
  for (let a = 0; a < inner; a++) ctrl.push([xs[a], ys[a]]);
  ctrl.push(last);
  return { type: 'nurbs', degree: p, points: ctrl, knots };
}

/**
 * Solves the square system A·x = b by Gaussian elimination with partial
 * pivoting; a zero pivot is replaced by 1e-12 so a control point that no sample
 * reaches still gets a finite value.
 */
export function solveLeastSquares(A: readonly (readonly number[])[], b: readonly number[]): number[] {
  const n = b.length;
  const M = A.map((row) => row.slice());
  const x = b.slice();
  for (let col = 0; col < n; col++) {
    let best = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(M[r][col]) > Math.abs(M[best][col])) best = r;
    if (best !== col) {
      [M[best], M[col]] = [M[col], M[best]];
      [x[best], x[col]] = [x[col], x[best]];
    }
    if (M[col][col] === 0) M[col][col] = 1e-12;
    const pivot = M[col][col];
    for (let r = col + 1; r < n; r++) {
      const f = M[r][col] / pivot;
      if (f === 0) continue;
      for (let k = col; k < n; k++) M[r][k] -= f * M[col][k];
      x[r] -= f * x[col];
    }
  }
  const out = new Array<number>(n).fill(0);
  for (let r = n - 1; r >= 0; r--) {
    let sum = x[r];
    for (let k = r + 1; k < n; k++) sum -= M[r][k] * out[k];
    out[r] = sum / M[r][r];
  }
  return out;
}
