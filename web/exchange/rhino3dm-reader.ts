// Rhino 3DM through rhino3dm: layers, curves lying in a plane parallel to a
// base plane, meshes and the stored render meshes of surfaces. Everything else
// is counted as skipped.
import type { RhinoModule } from 'rhino3dm';
import type { Curve2D } from '../geometry/curve';
import { isSoundCurve, isSoundPlane } from '../geometry/curve-check';
import { dropUnsoundTriangles } from '../kernel/stl';
import type { Plane, PlaneKind } from '../geometry/plane';
import type { Vec2, Vec3 } from '../geometry/vec';
import type { TriangleMesh } from '../document/body';
import { releaseRhino } from './rhino3dm-writer';

export const rhinoUnreadableText = 'Die Datei ist keine lesbare 3DM-Datei.';

export interface Rhino3dmLayer {
  readonly name: string;
  /** "#rrggbb" */
  readonly color: string;
  readonly index: number;
}

export interface Rhino3dmResult {
  readonly layers: Rhino3dmLayer[];
  readonly curves: { curve: Curve2D; plane: Plane; layer: number }[];
  readonly meshes: { mesh: TriangleMesh; layer: number; name: string }[];
  readonly skipped: number;
}

/** Library enums arrive as objects carrying `value`; the declarations call them numbers. */
function enumValue(v: unknown): number {
  if (typeof v === 'number') return v;
  const value = (v as { value?: unknown } | null)?.value;
  return typeof value === 'number' ? value : -1;
}

function unitScale(rh: RhinoModule, unit: unknown): number {
  const u = enumValue(unit);
  const U = rh.UnitSystem;
  const table: [unknown, number][] = [
    [U.Millimeters, 1],
    [U.Centimeters, 10],
    [U.Meters, 1000],
    [U.Inches, 25.4],
    [U.Feet, 304.8],
    [U.Kilometers, 1_000_000],
  ];
  for (const [e, mm] of table) if (enumValue(e) === u) return mm;
  return 1;
}

const hex = (n: number) =>
  Math.max(0, Math.min(255, Math.round(n)))
    .toString(16)
    .padStart(2, '0');

const planeTolerance = 1e-6;

/** The base plane (and offset) that holds all points, checked as xy, xz, yz; null when none does. */
function basePlaneOf(points: readonly Vec3[]): Plane | null {
  const axes: [PlaneKind, number][] = [
    ['xy', 2],
    ['xz', 1],
    ['yz', 0],
  ];
  for (const [kind, axis] of axes) {
    const v0 = points[0][axis];
    if (points.every((p) => Math.abs(p[axis] - v0) <= planeTolerance)) return { kind, offset: v0 };
  }
  return null;
}

function planeCoords(kind: PlaneKind, p: Vec3): Vec2 {
  return kind === 'xy' ? [p[0], p[1]] : kind === 'xz' ? [p[0], p[2]] : [p[1], p[2]];
}

type RhinoNurbs = InstanceType<RhinoModule['NurbsCurve']>;

function readCurve(n: RhinoNurbs, k: number): { curve: Curve2D; plane: Plane } | null {
  const count = n.points().count;
  const degree = n.order - 1;
  if (count < 2 || degree < 1) return null;
  const points: Vec3[] = [];
  const weights: number[] = [];
  for (let i = 0; i < count; i++) {
    const h = n.points().get(i);
    const w = h.length > 3 && Number.isFinite(h[3]) && h[3] !== 0 ? h[3] : 1;
    const rational = n.isRational;
    // Rational control points come back in homogeneous form.
    points.push(rational ? [(h[0] / w) * k, (h[1] / w) * k, (h[2] / w) * k] : [h[0] * k, h[1] * k, h[2] * k]);
    weights.push(rational ? w : 1);
  }
  const plane = basePlaneOf(points);
  if (!plane) return null;
  const inner: number[] = [];
  for (let i = 0; i < n.knots().count; i++) inner.push(Number(n.knots().get(i)));
  if (inner.length !== count + degree - 1) return null;
  const knots = [inner[0], ...inner, inner[inner.length - 1]];
  const pts = points.map((p) => planeCoords(plane.kind, p));
  const curve: Curve2D = weights.some((w) => Math.abs(w - 1) > 1e-12)
    ? { type: 'nurbs', degree, points: pts, knots, weights }
    : { type: 'nurbs', degree, points: pts, knots };
  return { curve, plane };
}

type RhinoMesh = InstanceType<RhinoModule['Mesh']>;

/** Appends a library mesh (quads split in two) to flat arrays, scaled to mm. */
function appendMesh(mesh: RhinoMesh, k: number, positions: number[], indices: number[]): void {
  const base = positions.length / 3;
  const vertices = mesh.vertices();
  for (let i = 0; i < vertices.count; i++) {
    const v = vertices.get(i);
    positions.push(v[0] * k, v[1] * k, v[2] * k);
  }
  const faces = mesh.faces();
  for (let i = 0; i < faces.count; i++) {
    const [a, b, c, d] = faces.get(i);
    indices.push(base + a, base + b, base + c);
    if (d !== undefined && d !== c) indices.push(base + a, base + c, base + d);
  }
}

/** The mesh of the arrays without triangles whose corners are not finite or out of range. */
function triangleMesh(positions: number[], indices: number[]): TriangleMesh {
  return dropUnsoundTriangles({ positions: new Float32Array(positions), indices: new Uint32Array(indices) }).mesh;
}

type RhinoBrep = InstanceType<RhinoModule['Brep']>;

/** The render meshes stored with the faces of a Brep, joined; false when a face has none. */
function brepMeshes(rh: RhinoModule, brep: RhinoBrep, k: number, positions: number[], indices: number[]): boolean {
  const faces = brep.faces();
  let found = false;
  for (let i = 0; i < faces.count; i++) {
    const face = faces.get(i);
    const mesh = face.getMesh(rh.MeshType.Any);
    if (mesh) {
      appendMesh(mesh, k, positions, indices);
      found = true;
      releaseRhino(mesh);
    }
    releaseRhino(face);
  }
  return found;
}

export function read3dm(rh: RhinoModule, bytes: Uint8Array): Rhino3dmResult {
  let model: InstanceType<RhinoModule['File3dm']> | null = null;
  try {
    model = rh.File3dm.fromByteArray(bytes);
  } catch {
    model = null;
  }
  if (!model) throw new Error(rhinoUnreadableText);
  try {
    const k = unitScale(rh, model.settings().modelUnitSystem);
    const layers: Rhino3dmLayer[] = [];
    const layerTable = model.layers();
    for (let i = 0; i < layerTable.count; i++) {
      const l = layerTable.get(i);
      const c = l.color as { r?: number; g?: number; b?: number };
      layers.push({
        name: l.name ? l.name : `Ebene ${i + 1}`,
        color: `#${hex(c.r ?? 0)}${hex(c.g ?? 0)}${hex(c.b ?? 0)}`,
        index: typeof l.index === 'number' ? l.index : i,
      });
      releaseRhino(l);
    }
    const T = rh.ObjectType;
    const curves: Rhino3dmResult['curves'] = [];
    const meshes: Rhino3dmResult['meshes'] = [];
    let skipped = 0;
    const objects = model.objects();
    for (let i = 0; i < objects.count; i++) {
      const object = objects.get(i);
      const attributes = object.attributes();
      const layer = typeof attributes.layerIndex === 'number' && attributes.layerIndex >= 0 ? attributes.layerIndex : 0;
      const name = attributes.name ?? '';
      const geometry = object.geometry();
      const type = enumValue(geometry.objectType);
      let taken = false;
      if (type === enumValue(T.Curve)) {
        const nurbs = (geometry as unknown as { toNurbsCurve(): RhinoNurbs | null }).toNurbsCurve();
        const read = nurbs ? readCurve(nurbs, k) : null;
        releaseRhino(nurbs);
        if (read && isSoundCurve(read.curve) && isSoundPlane(read.plane)) {
          curves.push({ ...read, layer });
          taken = true;
        }
      } else if (type === enumValue(T.Mesh)) {
        const positions: number[] = [];
        const indices: number[] = [];
        appendMesh(geometry as unknown as RhinoMesh, k, positions, indices);
        const mesh = triangleMesh(positions, indices);
        if (mesh.indices.length > 0) {
          meshes.push({ mesh, layer, name: name || 'Netz' });
          taken = true;
        }
      } else if (type === enumValue(T.Brep) || type === enumValue(T.Extrusion)) {
        const positions: number[] = [];
        const indices: number[] = [];
        if (type === enumValue(T.Brep)) {
          brepMeshes(rh, geometry as unknown as RhinoBrep, k, positions, indices);
        } else {
          // An extrusion keeps its render mesh itself; its Brep form would not carry it.
          const ext = geometry as unknown as { getMesh(t: unknown): RhinoMesh | null; toBrep(split: boolean): RhinoBrep | null };
          const own = ext.getMesh(rh.MeshType.Any);
          if (own) {
            appendMesh(own, k, positions, indices);
            releaseRhino(own);
          } else {
            const brep = ext.toBrep(true);
            if (brep) brepMeshes(rh, brep, k, positions, indices);
            releaseRhino(brep);
          }
        }
        const mesh = triangleMesh(positions, indices);
        if (mesh.indices.length > 0) {
          meshes.push({ mesh, layer, name: name || 'Körper (Netz)' });
          taken = true;
        }
      }
      if (!taken) skipped++;
      releaseRhino(geometry);
      releaseRhino(attributes);
      releaseRhino(object);
    }
    return { layers, curves, meshes, skipped };
  } finally {
    releaseRhino(model);
  }
}
