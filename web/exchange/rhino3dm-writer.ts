// Rhino 3DM through rhino3dm: the drawing layers, every curve as exact NURBS
// in world millimetres and the bodies as meshes.
import type { RhinoModule } from 'rhino3dm';
import type { Curve2D } from '../geometry/curve';
import { curveToNurbs } from '../geometry/curve-transform';
import { nurbsWeights } from '../geometry/nurbs';
import { curveSegments } from '../geometry/pieces';
import type { Plane } from '../geometry/plane';
import { planeToWorld } from '../geometry/plane';
import type { DrawingLayer } from '../document/layer';
import type { ExportMesh } from './export-mesh';

export interface Rhino3dmInput {
  readonly layers: readonly DrawingLayer[];
  readonly curves: readonly { readonly curve: Curve2D; readonly plane: Plane; readonly layerId: string }[];
  readonly meshes: readonly { readonly mesh: ExportMesh; readonly layerId: string; readonly name: string }[];
}

/** Frees the WebAssembly side of a library object once the model holds its copy. */
export function releaseRhino(value: unknown): void {
  const v = value as { delete?: () => void } | null;
  if (v && typeof v.delete === 'function') v.delete();
}

function rgb(color: string): { r: number; g: number; b: number; a: number } {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  const [r, g, b] = m ? [m[1], m[2], m[3]].map((h) => parseInt(h, 16)) : [0, 0, 0];
  return { r, g, b, a: 255 };
}

type RhinoCurve = InstanceType<RhinoModule['NurbsCurve']> | InstanceType<RhinoModule['PolyCurve']>;

function rhinoCurve(rh: RhinoModule, curve: Curve2D, plane: Plane): RhinoCurve | null {
  const pieces = curveSegments(curve).map((seg) => {
    const n = curveToNurbs(seg);
    const weights = nurbsWeights(n);
    const rational = weights.some((w) => Math.abs(w - 1) > 1e-12);
    const out = new rh.NurbsCurve(3, rational, n.degree + 1, n.points.length);
    const points = out.points();
    n.points.forEach((p, i) => {
      const [x, y, z] = planeToWorld(plane, p);
      const w = weights[i];
      // The library takes rational control points in homogeneous form.
      points.set(i, rational ? [x * w, y * w, z * w, w] : [x, y, z, 1]);
    });
    const knots = out.knots();
    // openNURBS leaves out the first and the last knot.
    for (let i = 1; i < n.knots.length - 1; i++) knots.set(i - 1, n.knots[i]);
    return out;
  });
  if (pieces.length === 0) return null;
  if (pieces.length === 1) return pieces[0];
  const poly = new rh.PolyCurve();
  for (const p of pieces) {
    poly.appendSegment(p);
    releaseRhino(p);
  }
  return poly;
}

export function write3dm(rh: RhinoModule, input: Rhino3dmInput): Uint8Array {
  const model = new rh.File3dm();
  try {
    model.settings().modelUnitSystem = rh.UnitSystem.Millimeters;
    const layerIndex = new Map<string, number>();
    for (const l of input.layers) {
      const layer = new rh.Layer();
      layer.name = l.name;
      layer.color = rgb(l.color);
      layer.visible = l.visible;
      layer.locked = l.locked;
      layerIndex.set(l.id, model.layers().add(layer));
      releaseRhino(layer);
    }
    const attributes = (layerId: string, name?: string) => {
      const a = new rh.ObjectAttributes();
      a.layerIndex = layerIndex.get(layerId) ?? 0;
      if (name !== undefined) a.name = name;
      return a;
    };
    for (const c of input.curves) {
      const curve = rhinoCurve(rh, c.curve, c.plane);
      if (!curve) continue;
      const a = attributes(c.layerId);
      model.objects().add(curve, a);
      releaseRhino(curve);
      releaseRhino(a);
    }
    for (const m of input.meshes) {
      const mesh = new rh.Mesh();
      const vertices = mesh.vertices();
      const p = m.mesh.positions;
      for (let i = 0; i + 2 < p.length; i += 3) vertices.add(p[i], p[i + 1], p[i + 2]);
      const faces = mesh.faces();
      const t = m.mesh.indices;
      for (let i = 0; i + 2 < t.length; i += 3) faces.addTriFace(t[i], t[i + 1], t[i + 2]);
      mesh.normals().computeNormals();
      mesh.compact();
      const a = attributes(m.layerId, m.name);
      model.objects().add(mesh, a);
      releaseRhino(mesh);
      releaseRhino(a);
    }
    return model.toByteArray();
  } finally {
    releaseRhino(model);
  }
}
