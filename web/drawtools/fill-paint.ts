// Painting entities: fill and outline colours on closed plain curves, and
// the rings that the pathfinder and the scene make of filled areas.
import { type Curve2D, isCurveClosed } from '../geometry/curve';
import { tessellateCurve } from '../geometry/tessellate';
import { type Vec2, vecDist } from '../geometry/vec';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity, Paint } from '../document/entity';

/** A closed curve that is neither a stroke nor a dimension. */
export function isFillableArea(e: Entity): boolean {
  return e.sketch === undefined && e.dim === undefined && isCurveClosed(e.curve);
}

/** The curve as an open ring (0.02 mm tolerance; the closing point is not repeated). */
export function areaRing(curve: Curve2D): Vec2[] {
  const pts = tessellateCurve(curve, 0.02).pts.map((p): Vec2 => [p[0], p[1]]);
  if (pts.length > 1 && vecDist(pts[0], pts[pts.length - 1]) <= 1e-9) pts.pop();
  return pts;
}

type MutableEntity = { -readonly [K in keyof Entity]: Entity[K] };

/** The entity with the paint merged over it, keeping only paint it can carry:
 * no empty colours, no fill on open curves or holes, no opacity on holes, and
 * no opacity of 1 or more (opaque is the absence of the field). */
export function paintedEntity(e: Entity, paint: Paint): Entity {
  const out: MutableEntity = { ...e, ...paint };
  const closed = isCurveClosed(e.curve);
  if (!out.fill || !closed || out.hole) delete out.fill;
  if (out.fillOpacity === undefined || out.hole || !out.fill || !(out.fillOpacity < 1)) delete out.fillOpacity;
  if (!out.stroke) delete out.stroke;
  if (!out.hole) delete out.hole;
  return out;
}

/** Paints the entities in one step and selects them; returns how many. */
export function applyPaint(document: DrawingDocument, entities: readonly Entity[], paint: Paint, label: string): number {
  if (entities.length === 0) return 0;
  document.transact(label, () => {
    document.replaceEntities(new Map(entities.map((e) => [e.id, paintedEntity(e, paint)])), label);
    document.select(entities.map((e) => e.id));
  });
  return entities.length;
}
