// A free-hand stroke as it is recorded and stored: points in the stroke's plane
// with the pen pressure at each.

import { hypot2 } from '../geometry/vec';

/** [x, y, pressure]: x, y in mm in the stroke's plane, pressure 0…1 (0.5 when none was recorded). */
export type StrokePoint = readonly [number, number, number];

/** Anything with x and y first: plain plane points or stroke points. */
export type PlanarPoint = readonly [number, number, ...number[]];

/** The part of a stroke's style that decides its shape (the document's stroke style carries more). */
export interface StrokeShapeStyle {
  /** Brush id; unknown ids are drawn with the felt pen. */
  readonly brush: string;
  /** Stroke width in mm. */
  readonly width: number;
}

/** Pressure assumed where none was recorded. */
export const defaultPressure = 0.5;

/** Total length of the polyline through the points (x, y only), mm. */
export function polylineLength(points: readonly PlanarPoint[]): number {
  let total = 0;
  for (let i = 1; i < points.length; i++) {
    total += hypot2(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
  }
  return total;
}

/** Arc length at every point, from 0. */
export function cumulativeLengths(points: readonly PlanarPoint[]): number[] {
  const along = new Array<number>(points.length);
  let total = 0;
  for (let i = 0; i < points.length; i++) {
    if (i > 0) total += hypot2(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
    along[i] = total;
  }
  return along;
}

/** A recorded pressure clamped to 0…1; a missing or broken value counts as the default. */
export function pressureOf(point: PlanarPoint): number {
  const c = point[2];
  if (c === undefined || !Number.isFinite(c)) return defaultPressure;
  return c < 0 ? 0 : c > 1 ? 1 : c;
}
