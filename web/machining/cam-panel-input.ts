// What an operation machines, gathered from the drawing: the curves of its
// targets on the top-view plane (2D kinds) or the triangle meshes of its
// bodies (3D kinds), and the object serials that make the recomputation key.
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { Curve2D } from '../geometry/curve';
import { xfIsIdentity } from '../geometry/transform';
import type { ShapeMesh } from '../kernel/protocol';
import type { ShapeCache } from '../kernel/shape-cache';
import { transformMesh } from '../kernel/stl';
import type { CamOperation } from './cam-job';
import { is3dKind } from './cam-job';
import type { KernelCall } from './kernel-offset';
import type { Mesh3D } from './milling-3d';
import { countText } from '../base/german-count';

/** Curves, sketch strokes and dimensions aside: the entities a CAM operation can use. */
export function isMachinableEntity(entity: Entity): boolean {
  return !entity.sketch && !entity.dim;
}

/** Model bodies (solids and meshes), not placed images. */
export function isMachinableBody(body: Body): boolean {
  return body.kind !== 'image';
}

export interface CurveInput {
  curves: Curve2D[];
  /** Targets that no longer exist, or are strokes or dimensions. */
  missing: number;
  /** Targets on another plane than the top view. */
  offPlane: number;
}

export function curvesOf(op: CamOperation, cad: DrawingDocument): CurveInput {
  const curves: Curve2D[] = [];
  let missing = 0;
  let offPlane = 0;
  for (const id of op.targets) {
    const entity = cad.entity(id);
    if (!entity || !isMachinableEntity(entity)) missing++;
    else if (entity.plane.kind !== 'xy' || (entity.plane.xf !== undefined && !xfIsIdentity(entity.plane.xf))) offPlane++;
    else curves.push(entity.curve);
  }
  return { curves, missing, offPlane };
}

/** The warnings that follow a 2D computation for targets left out. */
export function targetWarnings(input: CurveInput): string[] {
  const out: string[] = [];
  if (input.missing > 0) out.push(`${countText(input.missing, 'Kurve fehlt', 'Kurven fehlen')} (gelöscht?).`);
  if (input.offPlane > 0) out.push(`${countText(input.offPlane, 'Kurve liegt', 'Kurven liegen')} nicht in der Draufsicht – übersprungen.`);
  return out;
}

/** Linear and angular deflection of the meshes that 3D milling reads from solids. */
const meshDeflection = 0.02;
const meshAngle = 0.2;

/**
 * The world meshes of the operation's bodies: a mesh body moved by its
 * placement, a solid meshed by the kernel from its placed shape. Images and
 * missing ids are left out.
 */
export async function meshesOf(op: CamOperation, cad: DrawingDocument, cache: ShapeCache | null, call: KernelCall): Promise<Mesh3D[]> {
  const meshes: Mesh3D[] = [];
  for (const id of op.targets) {
    const body = cad.body(id);
    if (!body || !isMachinableBody(body)) continue;
    if (body.kind === 'mesh') {
      if (body.mesh) meshes.push(body.xf ? transformMesh(body.mesh, body.xf) : body.mesh);
      continue;
    }
    if (!cache) throw new Error('Der 3D-Kern ist hier nicht verfügbar.');
    const shape = await cache.shapeOf(body);
    const mesh = await call('mesh', shape, meshDeflection, meshAngle);
    const m = mesh as ShapeMesh | null;
    if (m && m.positions && m.indices) meshes.push({ positions: m.positions, indices: m.indices });
  }
  return meshes;
}

const serials = new WeakMap<object, number>();
let nextSerial = 1;

/**
 * A number for an object record, the same for the same object for as long as
 * it lives. Document steps replace changed objects, so a new serial means the
 * object changed.
 */
export function objectSerial(record: object): number {
  let serial = serials.get(record);
  if (serial === undefined) {
    serial = nextSerial++;
    serials.set(record, serial);
  }
  return serial;
}

/** The serials of the operation's current target objects, 0 for a missing one. */
export function targetSerials(op: CamOperation, cad: DrawingDocument): number[] {
  return op.targets.map((id) => {
    const record = is3dKind(op.kind) ? cad.body(id) : cad.entity(id);
    return record ? objectSerial(record) : 0;
  });
}
