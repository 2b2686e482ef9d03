// The edits the object-info box makes: scaling about a point along the world
// axes, turning bodies to given angles, and moving the selection to a layer
// (the layers panel uses that one too).
import type { Affine2D } from '../geometry/affine';
import { transformCurve } from '../geometry/curve-transform';
import { axisPlaneCoords, axisPlaneOffset, type PlaneKind, worldToPlane } from '../geometry/plane';
import type { Transform3D } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import { toast } from '../base/toast';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { transformEntity, transformObjects, type TransformedEntity } from './edit-commands-transforms';
import { boxCenter, placementRotation, rotationFromEuler, type Bounds3, type Rotation3 } from './object-info-bounds';
import { countText } from '../base/german-count';

export const bodiesScaleUniformText = 'Körper lassen sich nur proportional (in alle Richtungen gleich) skalieren.';

/** World axis index of a plane kind's u, v and normal coordinates. */
const axisIndex: Readonly<Record<PlaneKind, readonly [number, number, number]>> = {
  xy: [0, 1, 2],
  xz: [0, 2, 1],
  yz: [1, 2, 0],
};

function scalingMatrix(anchor: Vec3, f: Vec3): Transform3D {
  return [
    f[0], 0, 0, anchor[0] * (1 - f[0]),
    0, f[1], 0, anchor[1] * (1 - f[1]),
    0, 0, f[2], anchor[2] * (1 - f[2]),
  ];
}

function scaleInAxisPlane(e: Entity, anchor: Vec3, f: Vec3): TransformedEntity {
  const [iu, iv, ino] = axisIndex[e.plane.kind];
  const fu = f[iu];
  const fv = f[iv];
  // A tilted plane is scaled in its own coordinates; an axis plane also moves along its normal.
  const c = e.plane.xf ? worldToPlane(e.plane, anchor) : axisPlaneCoords(e.plane.kind, anchor);
  const m: Affine2D = [fu, 0, 0, fv, c[0] * (1 - fu), c[1] * (1 - fv)];
  const curve = transformCurve(e.curve, m);
  if (e.plane.xf) return { curve, plane: e.plane };
  const a = axisPlaneOffset(e.plane.kind, anchor);
  return { curve, plane: { kind: e.plane.kind, offset: a + (e.plane.offset - a) * f[ino] } };
}

/** Scales entities and bodies about the anchor along the world axes in one step and selects them. */
export function resizeObjects(
  document: DrawingDocument,
  entities: readonly Entity[],
  bodies: readonly Body[],
  anchor: Vec3,
  factors: Vec3,
  label = 'Größe ändern',
): void {
  const uniform = Math.abs(factors[0] - factors[1]) <= 1e-12 && Math.abs(factors[0] - factors[2]) <= 1e-12;
  if (bodies.length > 0 && !uniform) throw new Error(bodiesScaleUniformText);
  const m = scalingMatrix(anchor, factors);
  document.transact(label, () => {
    const updates = new Map<string, TransformedEntity>();
    for (const e of entities) {
      const tilted = e.plane.xf ? transformEntity(e, m) : null;
      updates.set(e.id, tilted ?? scaleInAxisPlane(e, anchor, factors));
    }
    document.updateGeometry(updates, label);
    if (bodies.length > 0) document.transformBodies(bodies.map((b) => b.id), m, false, label);
    document.select([...entities.map((e) => e.id), ...bodies.map((b) => b.id)]);
  });
}

/** The rotation r about the centre as a placement. */
function rotationAbout(r: Rotation3, c: Vec3): Transform3D {
  const out = new Array<number>(12) as Transform3D;
  for (let i = 0; i < 3; i++) {
    let t = c[i];
    for (let k = 0; k < 3; k++) {
      out[i * 4 + k] = r[i * 3 + k];
      t -= r[i * 3 + k] * c[k];
    }
    out[i * 4 + 3] = t;
  }
  return out;
}

function multiplyTransposed(a: Rotation3, b: Rotation3): Rotation3 {
  const out = new Array<number>(9) as Rotation3;
  for (let i = 0; i < 3; i++) {
    for (let j = 0; j < 3; j++) {
      let s = 0;
      for (let k = 0; k < 3; k++) s += a[i * 3 + k] * b[j * 3 + k];
      out[i * 3 + j] = s;
    }
  }
  return out;
}

/**
 * Turns the selection so that the first body gets the target Euler angles
 * (degrees): the delta R1·R0ᵀ about the centre of the box, applied to every
 * selected entity and body in one step. False when there is no body.
 */
export function setBodyAngles(
  document: DrawingDocument,
  entities: readonly Entity[],
  bodies: readonly Body[],
  box: Bounds3,
  angles: Vec3,
  label: string,
): boolean {
  const first = bodies[0];
  if (!first) return false;
  const delta = multiplyTransposed(rotationFromEuler(angles), placementRotation(first.xf));
  transformObjects(document, entities, bodies, rotationAbout(delta, boxCenter(box)), label);
  return true;
}

/** Puts every selected entity and body on the layer and keeps them selected. */
export function moveSelectionToLayer(document: DrawingDocument, layer: DrawingLayer): void {
  const ids = [...document.selectedEntities().map((e) => e.id), ...document.selectedBodies().map((b) => b.id)];
  if (ids.length === 0) {
    toast('Erst Objekte wählen.', 'error');
    return;
  }
  document.moveToLayer(ids, layer.id);
  document.select(ids);
  toast(`${countText(ids.length, 'Objekt', 'Objekte')} auf „${layer.name}“ gelegt`);
}

