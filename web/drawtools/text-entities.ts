// Text outlines as drawing entities: one closed polyline per outer ring and
// per hole, all in one group; the first outline carries the text's source.
import { type Plane, samePlane } from '../geometry/plane';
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

// Which outlines belong to which text. A stored drawing does not say: after
// `group` every member shares one group id and only a text's first outline
// carries `text`. But textEntities writes a text as one run in drawing order
// (the source, then its holes and further outlines with theirs), and nothing
// reorders entities afterwards (moves, layer changes, paint and grouping
// replace them in place; copies keep their order). So a text's own entities
// are the run that starts at its source: later members of its group that are
// closed polylines on its layer and plane, without a text of their own, holes
// or painted like the source, up to the first member that is not.

const isRing = (e: Entity) => e.curve.type === 'polyline' && e.curve.closed;

const samePaint = (a: Entity, b: Entity) =>
  (a.fill ?? '') === (b.fill ?? '') && a.fillOpacity === b.fillOpacity && (a.stroke ?? '') === (b.stroke ?? '');

/** Could e be one of the source's further outlines (judged by its record alone)? */
function looksLikeOutlineOf(source: Entity, e: Entity): boolean {
  return (
    e.text === undefined &&
    e.group === source.group &&
    e.layerId === source.layerId &&
    samePlane(e.plane, source.plane) &&
    isRing(e) &&
    (e.hole === true || samePaint(e, source))
  );
}

interface TextIndex {
  /** The source whose run holds the entity. */
  readonly owner: Map<string, Entity>;
  /** The first source of each group. */
  readonly firstOfGroup: Map<string, Entity>;
}

// Filters ask for every entity of a drawing; the entity list is a new array
// after each change, so one index per list answers them all.
const indexes = new WeakMap<readonly Entity[], TextIndex>();

function textIndex(entities: readonly Entity[]): TextIndex {
  let index = indexes.get(entities);
  if (index) return index;
  const owner = new Map<string, Entity>();
  const firstOfGroup = new Map<string, Entity>();
  const open = new Map<string, Entity>();
  for (const e of entities) {
    if (!e.group) continue;
    if (e.text) {
      owner.set(e.id, e);
      open.set(e.group, e);
      if (!firstOfGroup.has(e.group)) firstOfGroup.set(e.group, e);
      continue;
    }
    const source = open.get(e.group);
    if (!source) continue;
    if (looksLikeOutlineOf(source, e)) owner.set(e.id, source);
    else open.delete(e.group);
  }
  index = { owner, firstOfGroup };
  indexes.set(entities, index);
  return index;
}

/** The entity itself when it carries a text; else the text whose outlines it
 * is one of; else the first text of its group; else none. */
export function textSourceOf(doc: DrawingDocument, entity: Entity): Entity | null {
  if (entity.text) return entity;
  if (!entity.group) return null;
  const index = textIndex(doc.state.entities);
  return index.owner.get(entity.id) ?? index.firstOfGroup.get(entity.group) ?? null;
}

/**
 * The entities of the text whose source this is, the source first, in drawing
 * order. With the text's layout as it was made (its rings in the order
 * textEntities wrote them), every further member must also have the point
 * count and the hole flag of its ring, and the run ends after the last ring;
 * that separates a text from other grouped curves drawn right after it, and
 * finds the outlines of a text that is not grouped (any more). Without a
 * layout only grouped outlines are judged, by their records.
 */
export function textMembersOf(doc: DrawingDocument, source: Entity, layout?: readonly TextOutline[]): Entity[] {
  const entities = doc.state.entities;
  const start = entities.findIndex((e) => e.id === source.id);
  if (start < 0) return [];
  const rings = layout?.flatMap((o) => [{ count: o.outer.length, hole: false }, ...o.holes.map((h) => ({ count: h.length, hole: true }))]);
  const out = [entities[start]];
  if (!rings) {
    if (!source.group) return out;
    for (let i = start + 1; i < entities.length; i++) {
      const e = entities[i];
      if (e.group !== source.group) continue;
      if (!looksLikeOutlineOf(source, e)) break;
      out.push(e);
    }
    return out;
  }
  for (let i = start + 1; i < entities.length && out.length < rings.length; i++) {
    const e = entities[i];
    // Members of a group may have other records between them; a text without
    // a group is one unbroken run.
    if (source.group && e.group !== source.group) continue;
    const ring = rings[out.length];
    const fits =
      looksLikeOutlineOf(source, e) &&
      (e.hole === true) === ring.hole &&
      e.curve.type === 'polyline' &&
      e.curve.points.length === ring.count;
    if (!fits) break;
    out.push(e);
  }
  return out;
}

export function moveOutlines(outlines: readonly TextOutline[], map: (p: Vec2) => Vec2): TextOutline[] {
  return outlines.map((o) => ({ outer: o.outer.map(map), holes: o.holes.map((h) => h.map(map)) }));
}
