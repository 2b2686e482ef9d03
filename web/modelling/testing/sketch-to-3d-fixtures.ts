// Drawn-looking point lists for the sketch-to-3D tests.
import type { Vec2 } from '../../geometry/vec';

/** A closed loop of n points around a centre, radius by angle; the first point repeated at the end. */
export function loop(center: Vec2, radius: (t: number) => number, n = 72, squash = 1): Vec2[] {
  const pts: Vec2[] = [];
  for (let i = 0; i <= n; i++) {
    const t = (2 * Math.PI * (i % n)) / n;
    pts.push([center[0] + radius(t) * Math.cos(t), center[1] + squash * radius(t) * Math.sin(t)]);
  }
  return pts;
}

export const circleStroke = (center: Vec2, r: number): Vec2[] => loop(center, () => r);

export function square(x: number, y: number, w: number, h = w): Vec2[] {
  return [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
    [x, y],
  ];
}

