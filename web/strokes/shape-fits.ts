// Least-squares circles and ellipses through stroke samples.

import type { Vec2 } from '../geometry/vec';
import type { PlanarPoint } from './stroke-point';

export interface CircleFit {
  readonly center: Vec2;
  readonly radius: number;
  /** Root-mean-square distance of the points from the circle, mm. */
  readonly rms: number;
}

export interface EllipseFit {
  readonly center: Vec2;
  readonly rx: number;
  readonly ry: number;
  /** Angle of the rx axis, radians. */
  readonly rotation: number;
  /** Root-mean-square deviation relative to the ellipse (no unit). */
  readonly rms: number;
}

function centroid(points: readonly PlanarPoint[]): Vec2 {
  let x = 0;
  let y = 0;
  for (const p of points) {
    x += p[0];
    y += p[1];
  }
  return [x / points.length, y / points.length];
}

/** The algebraic (Kåsa) circle; null for fewer than 3 points or collinear ones. */
export function fitCircle(points: readonly PlanarPoint[]): CircleFit | null {
  const N = points.length;
  if (N < 3) return null;
  const m = centroid(points);
  let Suu = 0;
  let Svv = 0;
  let Suv = 0;
  let Suuu = 0;
  let Svvv = 0;
  let Suvv = 0;
  let Svuu = 0;
  for (const p of points) {
    const u = p[0] - m[0];
    const v = p[1] - m[1];
    Suu += u * u;
    Svv += v * v;
    Suv += u * v;
    Suuu += u * u * u;
    Svvv += v * v * v;
    Suvv += u * v * v;
    Svuu += v * u * u;
  }
  const D = Suu * Svv - Suv * Suv;
  if (Math.abs(D) < 1e-12) return null;
  const A = (Suuu + Suvv) / 2;
  const B = (Svvv + Svuu) / 2;
  const uc = (A * Svv - B * Suv) / D;
  const vc = (Suu * B - Suv * A) / D;
  const center: Vec2 = [m[0] + uc, m[1] + vc];
  const radius = Math.sqrt(uc * uc + vc * vc + (Suu + Svv) / N);
  let sq = 0;
  for (const p of points) {
    const e = Math.hypot(p[0] - center[0], p[1] - center[1]) - radius;
    sq += e * e;
  }
  return { center, radius, rms: Math.sqrt(sq / N) };
}

/**
 * An ellipse on the principal axes of the points: centre the centroid, radii the
 * largest extents along and across the main axis. null for fewer than 5 points
 * or points on a line.
 */
export function fitEllipse(points: readonly PlanarPoint[]): EllipseFit | null {
  const N = points.length;
  if (N < 5) return null;
  const c = centroid(points);
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  for (const p of points) {
    const x = p[0] - c[0];
    const y = p[1] - c[1];
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  sxx /= N;
  syy /= N;
  sxy /= N;
  const half = (sxx + syy) / 2;
  const lambda = half - Math.sqrt(Math.max(0, half * half - (sxx * syy - sxy * sxy)));
  if (lambda <= 0) return null;
  const theta = 0.5 * Math.atan2(2 * sxy, sxx - syy);
  const cos = Math.cos(theta);
  const sin = Math.sin(theta);
  let rx = 0;
  let ry = 0;
  for (const p of points) {
    const x = p[0] - c[0];
    const y = p[1] - c[1];
    rx = Math.max(rx, Math.abs(x * cos + y * sin));
    ry = Math.max(ry, Math.abs(-x * sin + y * cos));
  }
  if (rx < 1e-9 || ry < 1e-9) return null;
  let sq = 0;
  for (const p of points) {
    const x = p[0] - c[0];
    const y = p[1] - c[1];
    const e = Math.hypot((x * cos + y * sin) / rx, (-x * sin + y * cos) / ry) - 1;
    sq += e * e;
  }
  return { center: c, rx, ry, rotation: theta, rms: Math.sqrt(sq / N) };
}
