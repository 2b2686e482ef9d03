// The all-pairs forms of nesting and ordering: every path against every other. Kept as
// the reference that the grid-based forms in contours.ts must match exactly, and as the
// baseline the machining benchmark measures them against.
import type { ContourPath } from '../../geometry/contour';
import { pathEnd, pathStart, rotatePathStart } from '../../geometry/contour';
import { pointInPolygon } from '../../geometry/polygon';
import type { Vec2 } from '../../geometry/vec';
import { vecDist } from '../../geometry/vec';
import { contourPolygon } from '../contours';

export function nestingDepthsAllPairs(paths: readonly ContourPath[]): number[] {
  const polygons = paths.map((p) => (p.closed ? contourPolygon(p) : null));
  return paths.map((p, i) => {
    if (p.segs.length === 0) return 0;
    const first = pathStart(p);
    let depth = 0;
    polygons.forEach((poly, j) => {
      if (j !== i && poly && pointInPolygon(first, poly)) depth++;
    });
    return depth;
  });
}

export function orderContoursAllPairs(paths: readonly ContourPath[], start: Vec2 = [0, 0]): ContourPath[] {
  const depths = nestingDepthsAllPairs(paths);
  const levels = Array.from(new Set(depths)).sort((a, b) => b - a);
  const out: ContourPath[] = [];
  let current = start;
  for (const level of levels) {
    const group = paths.filter((p, i) => depths[i] === level && p.segs.length > 0);
    while (group.length > 0) {
      let best = 0;
      let bestDist = Infinity;
      group.forEach((p, i) => {
        const d = vecDist(pathStart(p), current);
        if (d < bestDist) {
          best = i;
          bestDist = d;
        }
      });
      const [chosen] = group.splice(best, 1);
      const path = chosen.closed ? rotatePathStart(chosen, current) : chosen;
      out.push(path);
      current = pathEnd(path);
    }
  }
  return out;
}
