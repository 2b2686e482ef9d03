// 2D entities: one curve on one sketch plane, plus the optional style of a
// free-hand stroke, a dimension kind, a group, paint and a text source.
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import { newId } from './ids';

/** The kinds of dimension entities. */
export type DimensionKind = 'linear' | 'aligned' | 'angle' | 'radius' | 'diameter';

/** The style of a free-hand stroke; `pressure` has one value per curve point. */
export interface SketchStroke {
  readonly brush: string;
  /** "#rrggbb" */
  readonly color: string;
  readonly opacity: number;
  /** Millimetres. */
  readonly width: number;
  readonly pressure: readonly number[];
}

/** The source text of text outlines, kept on the first outline entity. */
export interface EntityText {
  readonly value: string;
  readonly font: string;
  readonly height: number;
  readonly align: 'left' | 'center' | 'right';
  readonly spacing?: number;
}

/** Fill and outline of an entity. Only fields that carry a value are present. */
export interface Paint {
  /** "#rrggbb" */
  readonly fill?: string;
  /** 0…1 */
  readonly fillOpacity?: number;
  /** "#rrggbb" or "none" */
  readonly stroke?: string;
  readonly hole?: true;
}

export interface Entity extends Paint {
  readonly id: string;
  readonly layerId: string;
  readonly plane: Plane;
  readonly curve: Curve2D;
  readonly sketch?: SketchStroke;
  readonly dim?: DimensionKind;
  readonly group?: string;
  readonly text?: EntityText;
}

export interface EntityRequest {
  readonly curve: Curve2D;
  readonly plane: Plane;
  readonly layerId?: string;
  readonly sketch?: SketchStroke;
  readonly dim?: DimensionKind;
  readonly group?: string;
  readonly paint?: Paint;
  readonly text?: EntityText;
}

/** Copies the paint fields that carry a value (empty colour texts and an unset
 * hole flag are left out). */
export function paintOf(source: Paint): Paint {
  const out: { -readonly [K in keyof Paint]: Paint[K] } = {};
  if (source.fill) out.fill = source.fill;
  if (source.fillOpacity !== undefined) out.fillOpacity = source.fillOpacity;
  if (source.stroke) out.stroke = source.stroke;
  if (source.hole) out.hole = true;
  return out;
}

/** Rebuilds an entity with its fields in the stored order:
 * id, layerId, plane, curve, sketch, dim, group, fill, fillOpacity, stroke, hole, text. */
export function orderedEntity(e: Entity): Entity {
  const out: { -readonly [K in keyof Entity]: Entity[K] } = {
    id: e.id,
    layerId: e.layerId,
    plane: e.plane,
    curve: e.curve,
  };
  if (e.sketch) out.sketch = e.sketch;
  if (e.dim) out.dim = e.dim;
  if (e.group) out.group = e.group;
  Object.assign(out, paintOf(e));
  if (e.text) out.text = e.text;
  return out;
}

/**
 * A new record for a request, on the request's layer or the given one, with a fresh id: what
 * `DrawingDocument.addEntities` appends. An import makes its records in slices with this before
 * the step that adds them, so that the step itself only appends.
 */
export function newEntity(r: EntityRequest, layerId: string): Entity {
  const out: { -readonly [K in keyof Entity]: Entity[K] } = { id: newId(), layerId: r.layerId ?? layerId, plane: r.plane, curve: r.curve };
  if (r.sketch) out.sketch = r.sketch;
  if (r.dim) out.dim = r.dim;
  if (r.group) out.group = r.group;
  if (r.paint) Object.assign(out, paintOf(r.paint));
  if (r.text) out.text = r.text;
  return out;
}

/** True for free-hand strokes. */
export function isSketchStroke(e: Entity): boolean {
  return e.sketch !== undefined;
}

/** True for plain construction geometry: neither a stroke nor a dimension. */
export function isGeometryEntity(e: Entity): boolean {
  return e.sketch === undefined && e.dim === undefined;
}
