// Sketch strokes as three.js meshes: the stroke engine's 2D triangles (or the
// pencil vertex streams) placed on the stroke's plane, and the stroke material.

import { BufferGeometry, DoubleSide, Float32BufferAttribute, MeshBasicMaterial } from 'three';
import type { Curve2D } from '../geometry/curve';
import { planeFrame, type Plane } from '../geometry/plane';
import { isLayeredBrush, strokeBrushDef } from '../strokes/brushes';
import { strokeTriangles, strokeVertexStreams } from '../strokes/stroke-mesh';
import { defaultPressure, type StrokePoint } from '../strokes/stroke-point';
import { applyPencilShader } from './pencil-shader';
import { useStrokeStencil } from './stroke-stencil';

/** What a stroke mesh needs of a stroke's style (the document's stroke style has it all). */
export interface StrokeSceneStyle {
  readonly brush: string;
  readonly color: string;
  readonly opacity: number;
  readonly width: number;
}

/** The stroke points of a stroke entity: its polyline points (a line's ends) with their pressures (0.5 where missing). */
export function strokePointsOf(curve: Curve2D, pressure: readonly number[]): StrokePoint[] {
  const pts = curve.type === 'polyline' ? curve.points : curve.type === 'line' ? [curve.a, curve.b] : [];
  return pts.map((p, i) => {
    const c = pressure[i];
    return [p[0], p[1], typeof c === 'number' && Number.isFinite(c) ? c : defaultPressure] as StrokePoint;
  });
}

/** Flat plane x, y pairs → flat world x, y, z triples. */
export function placeOnPlane(xy: ArrayLike<number>, plane: Plane): Float32Array {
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

/**
 * The material of one stroke: its colour and opacity, drawn over everything
 * below without writing depth. Brushes painted as one shape blend each pixel
 * once (stencil); graded pencils get the pencil shading.
 */
export function strokeMaterial(style: StrokeSceneStyle): MeshBasicMaterial {
  const material = new MeshBasicMaterial({
    color: style.color,
    transparent: true,
    opacity: style.opacity,
    depthWrite: false,
    side: DoubleSide,
  });
  // A flat mesh needs no separate back and front pass.
  material.forceSinglePass = true;
  if (!isLayeredBrush(style.brush)) useStrokeStencil(material);
  const def = strokeBrushDef(style.brush);
  if (def.texture === 'pencil' && def.grade) applyPencilShader(material, def.grade, style.width || def.width);
  return material;
}
