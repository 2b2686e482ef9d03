// The exact axis-aligned box of a curve in its plane: lines, polylines, circles and arcs (with
// the axis points inside an arc's sweep) from their own numbers, other kinds from their
// tessellation at 0.01 mm.
import type { Bounds2D, Curve2D } from './curve';
import { curveBounds, pointsBounds } from './tessellate';
import type { Vec2 } from './vec';

function arcBox(center: Vec2, r: number, start: number, sweep: number): Bounds2D {
  if (Math.abs(Math.abs(sweep) - 2 * Math.PI) <= 1e-12 || Math.abs(sweep) > 2 * Math.PI) {
    return { min: [center[0] - r, center[1] - r], max: [center[0] + r, center[1] + r] };
  }
  const at = (t: number): Vec2 => [center[0] + r * Math.cos(t), center[1] + r * Math.sin(t)];
  const lo = Math.min(start, start + sweep);
  const hi = Math.max(start, start + sweep);
  const pts: Vec2[] = [at(start), at(start + sweep)];
  const step = Math.PI / 2;
  for (let k = Math.ceil((lo - 1e-12) / step); k * step <= hi + 1e-12; k++) pts.push(at(k * step));
  return pointsBounds(pts);
}

/** The 2D box of a curve in its plane coordinates. */
export function curveBox(c: Curve2D): Bounds2D {
  switch (c.type) {
    case 'line':
      return pointsBounds([c.a, c.b]);
    case 'polyline':
      return pointsBounds(c.points);
    case 'circle':
      return { min: [c.center[0] - c.radius, c.center[1] - c.radius], max: [c.center[0] + c.radius, c.center[1] + c.radius] };
    case 'arc':
      return arcBox(c.center, c.radius, c.start, c.sweep);
    case 'polycurve': {
      const boxes = c.segments.map(curveBox);
      return pointsBounds(boxes.flatMap((b) => [b.min, b.max]));
    }
    default: {
      const b = curveBounds(c);
      return { min: [b.min[0], b.min[1]], max: [b.max[0], b.max[1]] };
    }
  }
}
