// The seven named view kinds: six orthographic views along the axes and one orbiting perspective.

export type ViewKind = 'top' | 'bottom' | 'front' | 'back' | 'right' | 'left' | 'perspective';
export type ViewPlaneKind = 'xy' | 'xz' | 'yz';

export interface ViewDefinition {
  readonly kind: ViewKind;
  readonly label: string;
  /** Direction from the target towards the eye (not normalised). */
  readonly eye: readonly [number, number, number];
  readonly up: readonly [number, number, number];
  /** Drawing plane of the view. */
  readonly plane: ViewPlaneKind;
  readonly ortho: boolean;
}

export const viewDefinitions: Readonly<Record<ViewKind, ViewDefinition>> = {
  top: { kind: 'top', label: 'Draufsicht', eye: [0, 0, 1], up: [0, 1, 0], plane: 'xy', ortho: true },
  bottom: { kind: 'bottom', label: 'Unten', eye: [0, 0, -1], up: [0, 1, 0], plane: 'xy', ortho: true },
  front: { kind: 'front', label: 'Front', eye: [0, -1, 0], up: [0, 0, 1], plane: 'xz', ortho: true },
  back: { kind: 'back', label: 'Hinten', eye: [0, 1, 0], up: [0, 0, 1], plane: 'xz', ortho: true },
  right: { kind: 'right', label: 'Seite rechts', eye: [1, 0, 0], up: [0, 0, 1], plane: 'yz', ortho: true },
  left: { kind: 'left', label: 'Seite links', eye: [-1, 0, 0], up: [0, 0, 1], plane: 'yz', ortho: true },
  perspective: {
    kind: 'perspective',
    label: 'Perspektive',
    eye: [0.55, -0.75, 0.55],
    up: [0, 0, 1],
    plane: 'xy',
    ortho: false,
  },
};

/** Order of the view kinds in the view menus. */
export const viewMenuOrder: readonly ViewKind[] = ['top', 'front', 'right', 'perspective', 'bottom', 'back', 'left'];

/** The four slots at start: upper left, upper right, lower left, lower right. */
export const initialViewKinds: readonly ViewKind[] = ['top', 'perspective', 'front', 'right'];

export function isViewKind(value: unknown): value is ViewKind {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(viewDefinitions, value);
}
