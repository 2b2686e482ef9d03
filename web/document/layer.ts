// Drawing layers: the stacking order of a drawing (first = bottom).
import type { PerspectiveGuide } from '../strokes/perspective';

export interface DrawingLayer {
  readonly id: string;
  readonly name: string;
  /** "#rrggbb" */
  readonly color: string;
  readonly visible: boolean;
  readonly locked: boolean;
  readonly kind: 'cad';
  readonly guide?: PerspectiveGuide;
  /** In [0, 1); absent means fully opaque, 1 itself is never stored. */
  readonly opacity?: number;
}

/** Colours of new layers, by the layer's number. */
export const layerColors: readonly string[] = [
  '#ffffff',
  '#ff6b5e',
  '#4fb0ff',
  '#6ad08a',
  '#ffd84d',
  '#c58cff',
  '#ff9f43',
  '#8d939c',
];

/** The fields a caller may change with `updateLayer`. */
export type LayerPatch = Partial<Pick<DrawingLayer, 'name' | 'color' | 'visible' | 'locked'>>;

/** Rebuilds a layer with its fields in the stored order, dropping absent
 * optional fields (the project file stores layers as the document holds them). */
export function orderedLayer(layer: DrawingLayer): DrawingLayer {
  const out: { -readonly [K in keyof DrawingLayer]: DrawingLayer[K] } = {
    id: layer.id,
    name: layer.name,
    color: layer.color,
    visible: layer.visible,
    locked: layer.locked,
    kind: 'cad',
  };
  if (layer.guide) out.guide = layer.guide;
  if (layer.opacity !== undefined && layer.opacity < 1) out.opacity = layer.opacity;
  return out;
}

/** Whether the records on the layer can be selected: it is shown and not locked. */
export function isSelectableLayer(l: DrawingLayer): boolean {
  return l.visible && !l.locked;
}

/** The ids of the layers that pass the test. */
export function layerIdsWhere(layers: readonly DrawingLayer[], test: (l: DrawingLayer) => boolean): Set<string> {
  return new Set(layers.filter(test).map((l) => l.id));
}
