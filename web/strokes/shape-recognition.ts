// Recognition of what a free-hand stroke was meant to be: a line, an arc, a
// circle, a rectangle, a triangle or an ellipse, as that exact curve.

import type { Arc2D, Circle2D, Curve2D, Ellipse2D, Line2D, Polyline2D } from '../geometry/curve';
import { pointSegmentDistance } from '../geometry/polygon';
import { arcThroughPoints, circleCurve } from '../geometry/shapes';
import type { Vec2 } from '../geometry/vec';
import { dropRepeatedPoints, resamplePolyline, simplifyPolyline } from './polyline-tools';
import { fitCircle, fitEllipse } from './shape-fits';
import { polylineLength, type PlanarPoint } from './stroke-point';

export type RecognizedKind = 'line' | 'arc' | 'circle' | 'rectangle' | 'triangle' | 'ellipse';

export interface ShapeRecognition {
  readonly kind: RecognizedKind;
  /** The German name shown to the user. */
  readonly label: string;
  readonly curve: Curve2D;
}

export const recognizedLabels: Readonly<Record<RecognizedKind, string>> = {
  line: 'Linie',
  arc: 'Bogen',
  circle: 'Kreis',
  rectangle: 'Rechteck',
  triangle: 'Dreieck',
  ellipse: 'Ellipse',
};

function result(kind: RecognizedKind, curve: Curve2D): ShapeRecognition {
  return { kind, label: recognizedLabels[kind], curve };
}

/**
 * Where a stroke passes its start again: the sample nearest to the start in the first stretch
 * whose distance from the start is below fraction of the length drawn up to it, or -1. Near the
 * start that distance is about the length itself, so the stroke must have gone away first.
 */
export function returnToStart(samples: readonly Vec2[], fraction: number): number {
  const [x0, y0] = samples[0];
  let drawn = 0;
  let best = -1;
  let bestDistance = Infinity;
  for (let i = 1; i < samples.length; i++) {
    drawn += Math.hypot(samples[i][0] - samples[i - 1][0], samples[i][1] - samples[i - 1][1]);
    const d = Math.hypot(samples[i][0] - x0, samples[i][1] - y0);
    if (d < fraction * drawn) {
      if (d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    } else if (best >= 0) {
      break;
    }
  }
  return best;
}

/** The shape a stroke was meant as, or null when it is none of them. */
export function recognizeShape(points: readonly PlanarPoint[]): ShapeRecognition | null {
  const pts = dropRepeatedPoints(points);
  if (pts.length < 3) return null;
  const length = polylineLength(pts);
  if (length < 1e-6) return null;
  const all = resamplePolyline(pts, length / 200);
  // A stroke is closed where it comes back to its start: at its end (the end gap below 15 % of
  // the length), or earlier when it passes its start and runs on (a circle drawn with
  // overlapping ends). What runs on past the start is dropped, so the overlap neither leaves a
  // wide end gap that makes it an arc nor adds corners.
  const closedAt = all.length >= 4 ? returnToStart(all, 0.15) : -1;
  const samples = closedAt > 0 ? all.slice(0, closedAt + 1) : all;
  const first = samples[0];
  const last = samples[samples.length - 1];

  if (closedAt <= 0) {
    let deviation = 0;
    for (const s of samples) deviation = Math.max(deviation, pointSegmentDistance(s, first, last));
    if (deviation < 0.04 * length) {
      const line: Line2D = { type: 'line', a: first, b: last };
      return result('line', line);
    }
    const circle = fitCircle(samples);
    if (circle && circle.rms / circle.radius < 0.04 && circle.radius < 2 * length) {
      const arc: Arc2D | null = arcThroughPoints(first, samples[Math.floor(samples.length / 2)], last);
      if (arc && Math.abs(arc.sweep) < 1.85 * Math.PI) return result('arc', arc);
    }
    return null;
  }

  const ring = samples.slice(0, -1);
  const circle = fitCircle(ring);
  if (circle && circle.rms / circle.radius < 0.06) return result('circle', circleCurve(circle.center, circle.radius));

  const corners = findCorners(ring, polylineLength(samples));
  if (corners.length === 4 && corners.every((_, i) => Math.abs(cornerAngle(corners, i) - 90) <= 20)) {
    return result('rectangle', fitRectangle(corners[0], corners[1], corners[2], corners[3]));
  }
  if (corners.length === 3) {
    const triangle: Polyline2D = { type: 'polyline', points: corners, closed: true };
    return result('triangle', triangle);
  }
  const ellipse = fitEllipse(ring);
  if (ellipse && ellipse.rms < 0.08) {
    const ratio = Math.max(ellipse.rx, ellipse.ry) / Math.min(ellipse.rx, ellipse.ry);
    if (ratio < 1.1) {
      const round: Circle2D = circleCurve(ellipse.center, (ellipse.rx + ellipse.ry) / 2);
      return result('circle', round);
    }
    const oval: Ellipse2D = {
      type: 'ellipse',
      center: ellipse.center,
      rx: ellipse.rx,
      ry: ellipse.ry,
      rotation: ellipse.rotation,
      start: 0,
      sweep: 2 * Math.PI,
    };
    return result('ellipse', oval);
  }
  return null;
}

/**
 * The corners of a closed ring: its simplification at 3.5 % of the stroke length,
 * without vertices that are nearly straight (within 30° of 180°).
 */
export function findCorners(ring: readonly Vec2[], length: number): Vec2[] {
  const vertices = simplifyPolyline([...ring, ring[0]], 0.035 * length);
  vertices.pop();
  while (vertices.length > 2) {
    let straight = -1;
    for (let i = 0; i < vertices.length; i++) {
      if (Math.abs(cornerAngle(vertices, i) - 180) < 30) {
        straight = i;
        break;
      }
    }
    if (straight < 0) break;
    vertices.splice(straight, 1);
  }
  return vertices;
}

/** The angle at vertex i (cyclic) between the directions to its neighbours, degrees 0…180. */
export function cornerAngle(vertices: readonly Vec2[], i: number): number {
  const n = vertices.length;
  const p = vertices[i];
  const a = vertices[(i - 1 + n) % n];
  const b = vertices[(i + 1) % n];
  const ux = a[0] - p[0];
  const uy = a[1] - p[1];
  const vx = b[0] - p[0];
  const vy = b[1] - p[1];
  const lens = Math.hypot(ux, uy) * Math.hypot(vx, vy);
  // A vertex on top of a neighbour has no corner: count it as straight.
  if (lens === 0) return 180;
  const cos = Math.min(1, Math.max(-1, (ux * vx + uy * vy) / lens));
  return (Math.acos(cos) * 180) / Math.PI;
}

/**
 * The rectangle that best matches four corners: mean edge lengths, the mean
 * direction of two opposite edges, made axis-parallel when tilted below 7°.
 */
export function fitRectangle(c0: Vec2, c1: Vec2, c2: Vec2, c3: Vec2): Polyline2D {
  const cx = (c0[0] + c1[0] + c2[0] + c3[0]) / 4;
  const cy = (c0[1] + c1[1] + c2[1] + c3[1]) / 4;
  const e0: Vec2 = [c1[0] - c0[0], c1[1] - c0[1]];
  const e1: Vec2 = [c2[0] - c1[0], c2[1] - c1[1]];
  const e2: Vec2 = [c3[0] - c2[0], c3[1] - c2[1]];
  const e3: Vec2 = [c0[0] - c3[0], c0[1] - c3[1]];
  let width = (Math.hypot(e0[0], e0[1]) + Math.hypot(e2[0], e2[1])) / 2;
  let height = (Math.hypot(e1[0], e1[1]) + Math.hypot(e3[0], e3[1])) / 2;
  let phi = Math.atan2(e0[1] - e2[1], e0[0] - e2[0]);
  while (phi > Math.PI / 4) {
    phi -= Math.PI / 2;
    [width, height] = [height, width];
  }
  while (phi <= -Math.PI / 4) {
    phi += Math.PI / 2;
    [width, height] = [height, width];
  }
  if (Math.abs(phi) < (7 * Math.PI) / 180) phi = 0;
  const ax = (Math.cos(phi) * width) / 2;
  const ay = (Math.sin(phi) * width) / 2;
  const bx = (-Math.sin(phi) * height) / 2;
  const by = (Math.cos(phi) * height) / 2;
  return {
    type: 'polyline',
    points: [
      [cx - ax - bx, cy - ay - by],
      [cx + ax - bx, cy + ay - by],
      [cx + ax + bx, cy + ay + by],
      [cx - ax + bx, cy - ay + by],
    ],
    closed: true,
  };
}
