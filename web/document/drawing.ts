// The immutable snapshot of a drawing. A change builds a new snapshot that
// shares every unchanged record with the old one.
import type { Body } from './body';
import type { Entity } from './entity';
import { newId } from './ids';
import type { DrawingLayer } from './layer';

export interface Drawing {
  /** Stacking order: the first layer is the bottom one. */
  readonly layers: readonly DrawingLayer[];
  /** Drawing order: later entities are drawn over earlier ones. */
  readonly entities: readonly Entity[];
  readonly bodies: readonly Body[];
  readonly currentLayerId: string;
  /** Free-hand strokes go to the current layer; there is no layer of their own. */
  readonly currentSketchLayerId: null;
}

/** One white layer "Ebene 1", current, and nothing on it. */
export function emptyDrawing(): Drawing {
  const layer: DrawingLayer = {
    id: newId(),
    name: 'Ebene 1',
    color: '#ffffff',
    visible: true,
    locked: false,
    kind: 'cad',
  };
  return { layers: [layer], entities: [], bodies: [], currentLayerId: layer.id, currentSketchLayerId: null };
}

/** Sorts items bottom layer first by the index of their layer (an unknown
 * layer counts as 0); items of the same layer keep their order. */
export function sortByLayerOrder<T extends { readonly layerId: string }>(
  items: readonly T[],
  layers: readonly DrawingLayer[],
): T[] {
  const rank = new Map<string, number>();
  layers.forEach((l, i) => rank.set(l.id, i));
  return items
    .map((item, i) => ({ item, i, r: rank.get(item.layerId) ?? 0 }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((x) => x.item);
}
