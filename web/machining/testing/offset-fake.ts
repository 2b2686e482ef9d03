// A pure-TS stand-in for the kernel's camOffset, for tests and benchmarks:
// exact offsets of lines and circular arcs with round joins. Nested profiles
// form faces with holes as the kernel does, but where an island's ring would
// run into the outline's ring the face simply ends (the kernel would merge
// them), which is enough for the shapes the tests use.
import type { Curve2D } from '../../geometry/curve';
import { isCurveClosed } from '../../geometry/curve';
import { offsetCurve } from '../../geometry/offset';
import { pointInPolygon, polygonSignedArea } from '../../geometry/polygon';
import { pointsBounds, tessellateCurve } from '../../geometry/tessellate';
import type { CamOffsetFn, CamProfile, OffsetOutcome, OffsetWire } from '../cam-offset';
import { curveToContour } from '../contours';

function signedArea(c: Curve2D): number {
  return polygonSignedArea(tessellateCurve(c, 0.05).pts);
}

/** The curve grown by d (shrunk for negative d), whatever its direction. */
function grow(c: Curve2D, d: number): Curve2D | null {
  const ccw = signedArea(c) > 0;
  return offsetCurve(c, ccw ? -d : d, 'round');
}

interface Face {
  outer: Curve2D;
  holes: Curve2D[];
}

function facesOf(curves: Curve2D[], separate: boolean): Face[] {
  if (separate) return curves.map((outer) => ({ outer, holes: [] }));
  const polys = curves.map((c) => tessellateCurve(c, 0.05).pts);
  const depth = curves.map((c, i) => polys.filter((poly, j) => j !== i && pointInPolygon(polys[i][0], poly)).length);
  const faces: Face[] = [];
  const faceOf = new Map<number, Face>();
  curves.forEach((c, i) => {
    if (depth[i] % 2 === 0) {
      const f = { outer: c, holes: [] };
      faces.push(f);
      faceOf.set(i, f);
    }
  });
  curves.forEach((c, i) => {
    if (depth[i] % 2 === 0) return;
    const owner = curves.findIndex((_, j) => j !== i && depth[j] === depth[i] - 1 && pointInPolygon(polys[i][0], polys[j]));
    faceOf.get(owner)?.holes.push(c);
  });
  return faces;
}

function inside(inner: Curve2D, outer: Curve2D): boolean {
  const a = pointsBounds(tessellateCurve(inner, 0.05).pts);
  const b = pointsBounds(tessellateCurve(outer, 0.05).pts);
  return a.min[0] > b.min[0] && a.min[1] > b.min[1] && a.max[0] < b.max[0] && a.max[1] < b.max[1];
}

function wiresOf(c: Curve2D): OffsetWire {
  return curveToContour(c).segs;
}

export const fakeCamOffset: CamOffsetFn = async (profiles: CamProfile[], distances: number[], separate: boolean) => {
  const closed = profiles.map((p) => p.curve).filter((c) => isCurveClosed(c));
  const faces = facesOf(closed, separate);
  return distances.map((d): OffsetOutcome => {
    const wires: OffsetWire[] = [];
    for (const face of faces) {
      if (Math.abs(d) < 1e-9) {
        wires.push(wiresOf(face.outer), ...face.holes.map(wiresOf));
        continue;
      }
      const outer = grow(face.outer, d);
      if (!outer) continue;
      const holes = face.holes.map((h) => grow(h, -d)).filter((h): h is Curve2D => h !== null);
      if (holes.some((h) => !inside(h, outer))) continue;
      wires.push(wiresOf(outer), ...holes.map(wiresOf));
    }
    return wires;
  });
};
