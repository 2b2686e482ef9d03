// The characteristic points of a curve that the object snap offers.
import { closestPointOnCurve } from '../geometry/closest';
import type { Curve2D } from '../geometry/curve';
import { curvePointAt, isFullTurn } from '../geometry/curve';
import { arcParamAt } from '../geometry/intersect';
import { curveSegments } from '../geometry/pieces';
import type { Vec2 } from '../geometry/vec';
import { normalizeAngle } from '../geometry/vec';

/** Snap points of one curve in plane coordinates, in the order of its segments. */
export interface SnapPoints {
  end: Vec2[];
  mid: Vec2[];
  center: Vec2[];
  quadrant: Vec2[];
}

export function curveSnapPoints(curve: Curve2D): SnapPoints {
  const out: SnapPoints = { end: [], mid: [], center: [], quadrant: [] };
  const closedWhole = curve.type === 'circle' || (curve.type === 'ellipse' && isFullTurn(curve.sweep));
  for (const s of curveSegments(curve)) {
    if (!closedWhole) {
      out.end.push(curvePointAt(s, s.type === 'nurbs' ? s.knots[s.degree] : 0));
      out.end.push(curvePointAt(s, s.type === 'nurbs' ? s.knots[s.knots.length - s.degree - 1] : 1));
    }
    switch (s.type) {
      case 'line':
        out.mid.push(curvePointAt(s, 0.5));
        break;
      case 'arc':
        if (!isFullTurn(s.sweep)) out.mid.push(curvePointAt(s, 0.5));
        out.center.push([s.center[0], s.center[1]]);
        for (let k = 0; k < 4; k++) {
          const angle = (k * Math.PI) / 2;
          if (arcParamAt(s, angle) !== null) {
            out.quadrant.push([s.center[0] + s.radius * Math.cos(angle), s.center[1] + s.radius * Math.sin(angle)]);
          }
        }
        break;
      case 'nurbs': {
        const t0 = s.knots[s.degree];
        const t1 = s.knots[s.knots.length - s.degree - 1];
        out.mid.push(curvePointAt(s, (t0 + t1) / 2));
        break;
      }
      case 'ellipse': {
        out.center.push([s.center[0], s.center[1]]);
        const sigma = s.sweep < 0 ? -1 : 1;
        for (let n = 0; n < 4; n++) {
          const a = normalizeAngle(((n * Math.PI) / 2 - s.start) * sigma);
          if (a > Math.abs(s.sweep) + 1e-9) continue;
          const r = n % 2 === 0 ? s.rx : s.ry;
          const phi = s.rotation + (n % 2 === 0 ? 0 : Math.PI / 2) + (n >= 2 ? Math.PI : 0);
          out.quadrant.push([s.center[0] + r * Math.cos(phi), s.center[1] + r * Math.sin(phi)]);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

/** Feet of the perpendiculars from p: on lines only within the segment; other segments give their nearest point. */
export function perpendicularFeet(curve: Curve2D, p: Vec2): Vec2[] {
  const feet: Vec2[] = [];
  for (const s of curveSegments(curve)) {
    if (s.type === 'line') {
      const d: Vec2 = [s.b[0] - s.a[0], s.b[1] - s.a[1]];
      const len = Math.hypot(d[0], d[1]);
      if (len === 0) continue;
      const along = ((p[0] - s.a[0]) * d[0] + (p[1] - s.a[1]) * d[1]) / len;
      if (along >= -1e-9 && along <= len + 1e-9) feet.push([s.a[0] + (d[0] * along) / len, s.a[1] + (d[1] * along) / len]);
    } else {
      feet.push(closestPointOnCurve(s, p).point);
    }
  }
  return feet;
}
