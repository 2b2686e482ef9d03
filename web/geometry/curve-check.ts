// Soundness of geometry that comes from outside (imported files, transfers): every number finite,
// no curve collapsed to a point, nothing so far out that the display's 32-bit buffers or later
// arithmetic overflow. Readers skip what fails and count it, so that a corrupt entity never
// reaches the document, where it would be drawn as nothing, exported as "NaN" and dropped on the
// next open.
import type { Curve2D, PolyCurveSegment } from './curve';
import type { Plane } from './plane';
import type { Vec2 } from './vec';

/** The largest coordinate or size, in millimetres, that outside geometry may bring (1,000 km). */
export const maxCoordinateMm = 1e9;

/** Below this a length or radius counts as collapsed. */
const collapsedMm = 1e-9;

function inRange(v: number): boolean {
  return Number.isFinite(v) && Math.abs(v) <= maxCoordinateMm;
}

function isAngle(v: number): boolean {
  // Angles may be any finite value, but one large enough to lose every fraction of a turn
  // carries no direction any more.
  return Number.isFinite(v) && Math.abs(v) < 1e12;
}

function isPoint(p: Vec2): boolean {
  return inRange(p[0]) && inRange(p[1]);
}

/** True when the points are all usable and not all within the collapse distance of the first. */
function spreadPoints(points: readonly Vec2[]): boolean {
  if (!points.every(isPoint)) return false;
  const [x0, y0] = points[0];
  return points.some((p) => Math.hypot(p[0] - x0, p[1] - y0) > collapsedMm);
}

/**
 * Checks one segment. `strict` (outside geometry) also refuses a segment collapsed to a point;
 * otherwise (the program's own stored drawings, which may hold a pencil dot) only numbers that are
 * not finite or out of range fail.
 */
function checkSegment(c: PolyCurveSegment, strict: boolean): boolean {
  const size = (v: number) => inRange(v) && v > (strict ? collapsedMm : 0);
  const points = (list: readonly Vec2[]) => (strict ? spreadPoints(list) : list.every(isPoint));
  const turning = (sweep: number) => isAngle(sweep) && (!strict || Math.abs(sweep) > 1e-12);
  switch (c.type) {
    case 'line':
      return isPoint(c.a) && isPoint(c.b) && (!strict || Math.hypot(c.b[0] - c.a[0], c.b[1] - c.a[1]) > collapsedMm);
    case 'polyline':
      return c.points.length >= 2 && points(c.points);
    case 'circle':
      return isPoint(c.center) && size(c.radius);
    case 'arc':
      return isPoint(c.center) && size(c.radius) && isAngle(c.start) && turning(c.sweep);
    case 'ellipse':
      return isPoint(c.center) && size(c.rx) && size(c.ry) && isAngle(c.rotation) && isAngle(c.start) && turning(c.sweep);
    case 'nurbs': {
      const { degree, knots, weights } = c;
      if (!Number.isInteger(degree) || degree < 1 || c.points.length < degree + 1) return false;
      if (knots.length !== c.points.length + degree + 1 || !knots.every(Number.isFinite)) return false;
      for (let i = 1; i < knots.length; i++) if (knots[i] < knots[i - 1]) return false;
      if (strict && !(knots[knots.length - 1 - degree] > knots[degree])) return false;
      if (weights && (weights.length !== c.points.length || !weights.every((w) => Number.isFinite(w) && w > 0))) return false;
      return points(c.points);
    }
  }
}

function checkCurve(curve: Curve2D, strict: boolean): boolean {
  if (curve.type !== 'polycurve') return checkSegment(curve, strict);
  // A chain may hold a tiny joining piece; only the chain as a whole must not collapse.
  if (curve.segments.length === 0 || !curve.segments.every((s) => checkSegment(s, false))) return false;
  return !strict || curve.segments.some((s) => checkSegment(s, true));
}

/** True for outside geometry that the document can hold and draw: see the module comment. */
export function isSoundCurve(curve: Curve2D): boolean {
  return checkCurve(curve, true);
}

/** True for a stored curve whose numbers are all finite and within range (collapsed ones pass). */
export function isCurveInRange(curve: Curve2D): boolean {
  return checkCurve(curve, false);
}

/** True for a plane whose offset and placement are finite and in range. */
export function isSoundPlane(plane: Plane): boolean {
  if (!inRange(plane.offset)) return false;
  return plane.xf === undefined || plane.xf.every(inRange);
}

/** True for a flat list of 3D positions (x, y, z, ...) that are all finite and in range. */
export function areSoundPositions(positions: ArrayLike<number>): boolean {
  for (let i = 0; i < positions.length; i++) if (!inRange(positions[i])) return false;
  return true;
}
