// Conditioning of raw pointer strokes on the way in: thinning, smoothing and
// straightening. Every function returns new points and keeps the pressure with
// its point.

import { hypot2, type Vec2 } from '../geometry/vec';
import type { StrokePoint } from './stroke-point';

/** Angles of straight strokes snap to multiples of this many degrees… */
export const straightAngleStep = 15;
/** …when they lie within this many degrees of one. */
export const straightAngleTolerance = 3;

/** Most pieces of a straightened stroke (it then has one point more). */
const maxStraightPieces = 2000;

/**
 * Drops points closer than minDistance (mm) to the last kept one; the stroke
 * still ends where the pen lifted. With smooth, inner points get a light
 * 1-2-1 filter from their unsmoothed neighbours.
 */
export function thinStroke(points: readonly StrokePoint[], minDistance: number, smooth = true): StrokePoint[] {
  if (points.length === 0) return [];
  const kept: StrokePoint[] = [points[0]];
  let lastIndex = 0;
  for (let i = 1; i < points.length; i++) {
    const last = kept[kept.length - 1];
    if (hypot2(points[i][0] - last[0], points[i][1] - last[1]) >= minDistance) {
      kept.push(points[i]);
      lastIndex = i;
    }
  }
  if (kept.length > 1 && lastIndex !== points.length - 1) kept[kept.length - 1] = points[points.length - 1];
  if (kept.length < 3 || !smooth) return kept;
  const out: StrokePoint[] = new Array(kept.length);
  out[0] = kept[0];
  out[kept.length - 1] = kept[kept.length - 1];
  for (let i = 1; i < kept.length - 1; i++) {
    const a = kept[i - 1];
    const b = kept[i];
    const c = kept[i + 1];
    out[i] = [(a[0] + 2 * b[0] + c[0]) / 4, (a[1] + 2 * b[1] + c[1]) / 4, (a[2] + 2 * b[2] + c[2]) / 4];
  }
  return out;
}

/**
 * Moving-average smoothing. strength 0…1; strong is the stabiliser of the fine
 * brushes: a much wider window and up to three passes.
 */
export function smoothStroke(points: readonly StrokePoint[], strength: number, strong = false): StrokePoint[] {
  let out: StrokePoint[] = points.slice();
  for (const half of smoothingPasses(strength, strong)) out = movingAverage(out, half);
  return out;
}

/**
 * One pass of a symmetric moving average over x, y and pressure. The window
 * shrinks towards the ends so the first and last point stay put; prefix sums
 * keep the pass linear in the number of points.
 */
export function movingAverage(points: readonly StrokePoint[], half: number): StrokePoint[] {
  const n = points.length;
  if (half <= 0 || n < 3) return points.slice();
  const sx = new Float64Array(n + 1);
  const sy = new Float64Array(n + 1);
  const sp = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) {
    sx[i + 1] = sx[i] + points[i][0];
    sy[i + 1] = sy[i] + points[i][1];
    sp[i + 1] = sp[i] + points[i][2];
  }
  const out: StrokePoint[] = new Array(n);
  out[0] = points[0];
  out[n - 1] = points[n - 1];
  for (let i = 1; i < n - 1; i++) {
    const k = Math.min(half, i, n - 1 - i);
    const lo = i - k;
    const hi = i + k + 1;
    const count = hi - lo;
    out[i] = [(sx[hi] - sx[lo]) / count, (sy[hi] - sy[lo]) / count, (sp[hi] - sp[lo]) / count];
  }
  return out;
}

/** Gives the end point a straight stroke should snap to, or nothing. */
export type StraightSnap = (start: Vec2, end: Vec2) => Vec2 | null | undefined;

/**
 * Replaces a stroke by evenly spaced points on the straight line from its first
 * point towards its end (snapped by the callback, or else turned onto the
 * nearest 15° direction when within 3°). spacing in mm.
 */
export function straightenStroke(
  points: readonly StrokePoint[],
  spacing: number,
  snap?: StraightSnap,
): StrokePoint[] {
  const n = points.length;
  if (n < 2) return points.slice();
  const first = points[0];
  const last = points[n - 1];
  let end: Vec2 = [last[0], last[1]];
  let snapped = false;
  if (snap) {
    const target = snap([first[0], first[1]], [last[0], last[1]]);
    if (target) {
      end = target;
      snapped = true;
    }
  }
  const length = hypot2(end[0] - first[0], end[1] - first[1]);
  if (length < 1e-9) return [first];
  let dx = end[0] - first[0];
  let dy = end[1] - first[1];
  if (!snapped) {
    const degrees = (Math.atan2(dy, dx) * 180) / Math.PI;
    const nearest = Math.round(degrees / straightAngleStep) * straightAngleStep;
    if (Math.abs(degrees - nearest) <= straightAngleTolerance) {
      // The length stays; only the direction turns onto the step.
      const angle = (nearest * Math.PI) / 180;
      dx = Math.cos(angle) * length;
      dy = Math.sin(angle) * length;
    }
  }
  const pieces = Math.max(1, Math.min(maxStraightPieces, Math.ceil(length / Math.max(spacing, 0.001))));
  const out: StrokePoint[] = new Array(pieces + 1);
  for (let i = 0; i <= pieces; i++) {
    const f = i / pieces;
    out[i] = [first[0] + dx * f, first[1] + dy * f, points[Math.round(f * (n - 1))][2]];
  }
  return out;
}

/** How a raw stroke is conditioned on the way in. */
export interface ConditioningSettings {
  /** Thinning distance (mm). */
  readonly minDistance: number;
  /** The light filter of thinning. */
  readonly thinSmooth: boolean;
  /** Straight-line mode: the spacing of the points and the snap of the end; null draws free-hand. */
  readonly straight: { readonly spacing: number; readonly snap?: StraightSnap } | null;
  /** Smoothing strength 0…1 and the strong stabiliser of the fine brushes (free-hand only). */
  readonly strength: number;
  readonly strong: boolean;
}

/** Thins the raw stroke, then straightens it (straight mode) or smooths it. */
export function conditionStroke(points: readonly StrokePoint[], settings: ConditioningSettings): StrokePoint[] {
  const thinned = thinStroke(points, settings.minDistance, settings.thinSmooth);
  if (settings.straight) return straightenStroke(thinned, settings.straight.spacing, settings.straight.snap);
  return smoothStroke(thinned, settings.strength, settings.strong);
}

/** The moving-average passes smoothStroke makes: their half windows. */
export function smoothingPasses(strength: number, strong: boolean): number[] {
  const s = Math.min(1, Math.max(0, Number.isFinite(strength) ? strength : 0));
  if (!strong) return [Math.round(s * 8)];
  const half = Math.round(Math.pow(s, 1.3) * 40);
  return new Array<number>(s >= 0.85 ? 3 : s >= 0.5 ? 2 : 1).fill(half);
}
