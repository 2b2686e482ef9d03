// Curves under 2D affine maps, and every kind but the polycurve as a NURBS.
import type { Affine2D } from './affine';
import { affineApply, affineApplyVector, affineDeterminant, affineUniformScale } from './affine';
import type { Curve2D, Nurbs2D, PolyCurveSegment } from './curve';
import { arcToNurbs, openNurbs } from './nurbs';
import type { Plane } from './plane';
import { planeToPlaneAffine, samePlaneCoordinates } from './plane';
import type { Vec2 } from './vec';

/**
 * The curve mapped by m. Circles, arcs and ellipses stay what they are under
 * similarities (mirrored ones included) and become rational NURBS otherwise.
 */
export function transformCurve<C extends Curve2D>(c: C, m: Affine2D): C extends PolyCurveSegment ? PolyCurveSegment : Curve2D;
export function transformCurve(c: Curve2D, m: Affine2D): Curve2D {
  const map = (p: Vec2) => affineApply(m, p);
  const mirroring = affineDeterminant(m) < 0;
  const s = affineUniformScale(m);
  switch (c.type) {
    case 'line':
      return { type: 'line', a: map(c.a), b: map(c.b) };
    case 'polyline':
      return { type: 'polyline', points: c.points.map(map), closed: c.closed };
    case 'nurbs':
      return mapNurbs(c, m);
    case 'polycurve':
      return { type: 'polycurve', segments: c.segments.map((seg) => transformCurve(seg, m)) };
    case 'circle':
      if (s === null) return mapNurbs(curveToNurbs(c), m);
      return { type: 'circle', center: map(c.center), radius: c.radius * s };
    case 'arc': {
      if (s === null) return mapNurbs(curveToNurbs(c), m);
      const d = affineApplyVector(m, [Math.cos(c.start), Math.sin(c.start)]);
      return {
        type: 'arc',
        center: map(c.center),
        radius: c.radius * s,
        start: Math.atan2(d[1], d[0]),
        sweep: mirroring ? -c.sweep : c.sweep,
      };
    }
    case 'ellipse': {
      if (s === null) return mapNurbs(curveToNurbs(c), m);
      const d = affineApplyVector(m, [Math.cos(c.rotation), Math.sin(c.rotation)]);
      return {
        type: 'ellipse',
        center: map(c.center),
        rx: c.rx * s,
        ry: c.ry * s,
        rotation: Math.atan2(d[1], d[0]),
        start: mirroring ? -c.start : c.start,
        sweep: mirroring ? -c.sweep : c.sweep,
      };
    }
  }
}

function mapNurbs(c: Nurbs2D, m: Affine2D): Nurbs2D {
  const out: Nurbs2D = {
    type: 'nurbs',
    degree: c.degree,
    points: c.points.map((p) => affineApply(m, p)),
    knots: c.knots.slice(),
  };
  if (c.weights) out.weights = c.weights.slice();
  return out;
}

/**
 * The exact NURBS form of a curve (its parametrisation may differ). A
 * polycurve has none as a whole; convert its segments one by one.
 */
export function curveToNurbs(c: PolyCurveSegment): Nurbs2D {
  switch (c.type) {
    case 'line':
      return openNurbs([c.a, c.b], 1);
    case 'polyline':
      return openNurbs(c.closed ? [...c.points, c.points[0]] : c.points, 1);
    case 'arc':
      return arcToNurbs(c.center, c.radius, c.start, c.sweep);
    case 'circle':
      return arcToNurbs(c.center, c.radius, 0, 2 * Math.PI);
    case 'ellipse': {
      const unit = arcToNurbs([0, 0], 1, c.start, c.sweep);
      const cr = Math.cos(c.rotation);
      const sr = Math.sin(c.rotation);
      return mapNurbs(unit, [c.rx * cr, c.rx * sr, -c.ry * sr, c.ry * cr, c.center[0], c.center[1]]);
    }
    case 'nurbs':
      return c;
  }
}

/**
 * A curve given in the coordinates of plane `from`, written in those of plane
 * `to`. Use it before meeting, trimming or extending curves of two planes that
 * `samePlane` calls equal: coinciding tilted planes may have turned, shifted
 * or flipped 2D frames.
 */
export function curveToPlane(c: Curve2D, from: Plane, to: Plane): Curve2D {
  if (samePlaneCoordinates(from, to)) return c;
  return transformCurve(c, planeToPlaneAffine(from, to));
}
