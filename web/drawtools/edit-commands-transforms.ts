// Moving, copying and rotating drawing objects in 3D: shared by the edit
// commands, the gumball and the object-info box, so that every way of moving
// an object lands the same records in the document.
import type { Curve2D } from '../geometry/curve';
import { transformCurve } from '../geometry/curve-transform';
import { type Plane, transformPlane } from '../geometry/plane';
import { type Transform3D, xfTranslation } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import { type Entity, type EntityRequest, paintOf } from '../document/entity';
import { newId } from '../document/ids';

/** Reference distances, mirror axes, corner radii and setbacks below this are
 * refused; a scale factor must exceed it. */
export const editEpsilon = 1e-6;

export interface TransformedEntity {
  readonly curve: Curve2D;
  readonly plane: Plane;
}

const isIdentity2D = (m: readonly number[]): boolean =>
  m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1 && m[4] === 0 && m[5] === 0;

/** The entity's curve and plane under m, or nothing when m flattens its plane. */
export function transformEntity(entity: Entity, m: Transform3D): TransformedEntity | null {
  const mapping = transformPlane(entity.plane, m);
  if (!mapping) return null;
  const curve = isIdentity2D(mapping.m) ? entity.curve : transformCurve(entity.curve, mapping.m);
  return { curve, plane: mapping.plane };
}

/** One new group id per source group, shared by everything copied in one go. */
export function mappedGroup(group: string | undefined, groupMap: Map<string, string>): string | undefined {
  if (!group) return undefined;
  let mapped = groupMap.get(group);
  if (!mapped) {
    mapped = newId();
    groupMap.set(group, mapped);
  }
  return mapped;
}

/** A new entity like the source (layer, stroke style, dimension kind, paint,
 * text, group mapped) with new geometry. */
export function copyRequest(
  source: Entity,
  geometry: TransformedEntity,
  groupMap: Map<string, string>,
  sketch = source.sketch,
): EntityRequest {
  return {
    curve: geometry.curve,
    plane: geometry.plane,
    layerId: source.layerId,
    sketch,
    dim: source.dim,
    group: mappedGroup(source.group, groupMap),
    paint: paintOf(source),
    text: source.text,
  };
}

/** Moves entities (in any plane) and bodies by the vector in one step and
 * selects them; nothing for the zero vector. An entity whose plane cannot
 * take the move stays where it is. */
export function moveObjects(
  document: DrawingDocument,
  entities: readonly Entity[],
  bodies: readonly Body[],
  vector: Vec3,
  label = 'Verschieben',
): void {
  if (vector[0] === 0 && vector[1] === 0 && vector[2] === 0) return;
  transformObjects(document, entities, bodies, xfTranslation(vector), label);
}

/** Applies `m` to entities and bodies in one undoable step and selects them. Returns how many
 * entities could not take it; those stay where they are. */
export function transformObjects(
  document: DrawingDocument,
  entities: readonly Entity[],
  bodies: readonly Body[],
  m: Transform3D,
  label: string,
): number {
  let failed = 0;
  document.transact(label, () => {
    const updates = new Map<string, TransformedEntity>();
    for (const e of entities) {
      const t = transformEntity(e, m);
      if (t) updates.set(e.id, t);
      else failed++;
    }
    document.updateGeometry(updates, label);
    if (bodies.length > 0) document.transformBodies(bodies.map((b) => b.id), m, false, label);
    document.select([...entities.map((e) => e.id), ...bodies.map((b) => b.id)]);
  });
  return failed;
}

/** Adds transformed copies of the entities and bodies in one step, with one
 * new group id per source group, and selects them. Returns the number of
 * entity copies. */
export function copyObjects(
  document: DrawingDocument,
  entities: readonly Entity[],
  bodies: readonly Body[],
  m: Transform3D,
  label = 'Kopieren',
  groupMap: Map<string, string> = new Map(),
): number {
  return document.transact(label, () => {
    const requests: EntityRequest[] = [];
    for (const e of entities) {
      const t = transformEntity(e, m);
      if (t) requests.push(copyRequest(e, t, groupMap));
    }
    const added = requests.length > 0 ? document.addEntities(requests, label) : [];
    const copies = bodies.length > 0 ? document.transformBodies(bodies.map((b) => b.id), m, true, label, groupMap) : [];
    const ids = [...added.map((e) => e.id), ...copies.map((b) => b.id)];
    if (ids.length > 0) document.select(ids);
    return added.length;
  });
}

export type WorldAxis = 'x' | 'y' | 'z';

/** The rotation by angle (radians, counter-clockwise seen from the positive
 * axis) about the world axis through the centre. */
export function axisRotationMatrix(axis: WorldAxis, angle: number, centre: Vec3): Transform3D {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const r: number[][] =
    axis === 'x'
      ? [
          [1, 0, 0],
          [0, c, -s],
          [0, s, c],
        ]
      : axis === 'y'
        ? [
            [c, 0, s],
            [0, 1, 0],
            [-s, 0, c],
          ]
        : [
            [c, -s, 0],
            [s, c, 0],
            [0, 0, 1],
          ];
  const out = new Array<number>(12) as Transform3D;
  for (let i = 0; i < 3; i++) {
    let t = centre[i];
    for (let k = 0; k < 3; k++) {
      out[i * 4 + k] = r[i][k];
      t -= r[i][k] * centre[k];
    }
    out[i * 4 + 3] = t;
  }
  return out;
}

/** Rotates entities (keeping their stroke style) and bodies about a world axis
 * in one step and selects them. Returns how many entities could not be
 * rotated; nothing happens for an angle below 1e-12. */
export function rotateObjects(
  document: DrawingDocument,
  entities: readonly Entity[],
  bodies: readonly Body[],
  axis: WorldAxis,
  angle: number,
  centre: Vec3,
  label = 'Drehen',
): number {
  if (Math.abs(angle) < 1e-12) return 0;
  return transformObjects(document, entities, bodies, axisRotationMatrix(axis, angle, centre), label);
}
