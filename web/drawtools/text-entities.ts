// Text outlines as drawing entities: one closed polyline per outer ring and
// per hole, all in one group; the first outline carries the text's source.
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity, EntityRequest, EntityText, Paint } from '../document/entity';
import { newId } from '../document/ids';
import type { TextOutline } from './glyph-outlines';

const ring = (points: readonly Vec2[]) => ({ type: 'polyline' as const, points: points.map((p): Vec2 => [p[0], p[1]]), closed: true });

/** Entity requests of the outlines; holes get {stroke of the text, hole}. */
export function textEntities(
  outlines: readonly TextOutline[],
  plane: Plane,
  text: EntityText,
  paint: Paint,
  layerId: string | undefined,
  groupId: string = newId(),
): EntityRequest[] {
  const out: EntityRequest[] = [];
  const holePaint: Paint = paint.stroke ? { stroke: paint.stroke, hole: true } : { hole: true };
  outlines.forEach((o, i) => {
    out.push({ curve: ring(o.outer), plane, layerId, group: groupId, paint, ...(i === 0 ? { text } : {}) });
    for (const h of o.holes) out.push({ curve: ring(h), plane, layerId, group: groupId, paint: holePaint });
  });
  return out;
}

/** The entity itself when it carries a text, else the entity of its group that does. */
export function textSourceOf(doc: DrawingDocument, entity: Entity): Entity | null {
  if (entity.text) return entity;
  if (!entity.group) return null;
  return sourcesByGroup(doc.state.entities).get(entity.group) ?? null;
}

// Filters ask for every entity of a drawing; the entity list is a new array
// after each change, so one index per list answers them all.
const groupIndex = new WeakMap<readonly Entity[], Map<string, Entity>>();

function sourcesByGroup(entities: readonly Entity[]): Map<string, Entity> {
  let index = groupIndex.get(entities);
  if (!index) {
    index = new Map();
    for (const e of entities) if (e.text && e.group && !index.has(e.group)) index.set(e.group, e);
    groupIndex.set(entities, index);
  }
  return index;
}

export function moveOutlines(outlines: readonly TextOutline[], map: (p: Vec2) => Vec2): TextOutline[] {
  return outlines.map((o) => ({ outer: o.outer.map(map), holes: o.holes.map((h) => h.map(map)) }));
}
