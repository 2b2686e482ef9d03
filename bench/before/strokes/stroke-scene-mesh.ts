// The stroke meshes of the drawing scene as they were built before the live
// stroke was extended piece by piece: the whole stroke meshed from its points.

import { BufferGeometry, Float32BufferAttribute } from 'three';
import { planeFrame, type Plane } from '../../../web/geometry/plane';
import { strokeBrushDef } from '../../../web/strokes/brushes';
import type { StrokePoint } from '../../../web/strokes/stroke-point';
import type { StrokeSceneStyle } from '../../../web/viewing/stroke-scene-mesh';
import { strokeTriangles, strokeVertexStreams } from './stroke-mesh';

/** Flat plane x, y pairs → flat world x, y, z triples. */
function placeOnPlane(xy: ArrayLike<number>, plane: Plane): Float32Array {
  const { o, u, v } = planeFrame(plane);
  const count = xy.length / 2;
  const out = new Float32Array(count * 3);
  for (let i = 0; i < count; i++) {
    const x = xy[2 * i];
    const y = xy[2 * i + 1];
    out[3 * i] = o[0] + u[0] * x + v[0] * y;
    out[3 * i + 1] = o[1] + u[1] * x + v[1] * y;
    out[3 * i + 2] = o[2] + u[2] * x + v[2] * y;
  }
  return out;
}

/**
 * The geometry of a stroke on its plane. Pencil brushes carry the shading
 * attributes aUv (plane position, so the grain stays fixed on the sheet),
 * aPress, aAcross (−1 … 1, signed by side) and aAlong (mm along the stroke).
 */
export function strokeGeometry(points: readonly StrokePoint[], style: StrokeSceneStyle, plane: Plane): BufferGeometry {
  const geometry = new BufferGeometry();
  if (strokeBrushDef(style.brush).texture !== 'pencil') {
    geometry.setAttribute('position', new Float32BufferAttribute(placeOnPlane(strokeTriangles(points, style), plane), 3));
    return geometry;
  }
  const streams = strokeVertexStreams(points, style);
  const across = Float32Array.from(streams.across);
  // Each segment writes 6 vertices of the left side, then 6 of the right side.
  const segmentVertices = points.length > 1 ? 12 * (points.length - 1) : 0;
  for (let v = 6; v < segmentVertices; v += 12) for (let k = v; k < v + 6; k++) across[k] = -across[k];
  geometry.setAttribute('position', new Float32BufferAttribute(placeOnPlane(streams.uv, plane), 3));
  geometry.setAttribute('aUv', new Float32BufferAttribute(Float32Array.from(streams.uv), 2));
  geometry.setAttribute('aPress', new Float32BufferAttribute(Float32Array.from(streams.press), 1));
  geometry.setAttribute('aAcross', new Float32BufferAttribute(across, 1));
  geometry.setAttribute('aAlong', new Float32BufferAttribute(Float32Array.from(streams.along), 1));
  return geometry;
}
