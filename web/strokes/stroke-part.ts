// The pieces a stroke is painted from: bands along the stroke and small dots.

import type { Vec2 } from '../geometry/vec';

/** A band along a line of points with a half width (mm) at each point. */
export interface RibbonPart {
  readonly kind: 'ribbon';
  readonly pts: readonly Vec2[];
  readonly hw: readonly number[];
}

/** A small dot: its centre and outline. */
export interface BlobPart {
  readonly kind: 'blob';
  readonly c: Vec2;
  readonly ring: readonly Vec2[];
}

export type StrokePart = RibbonPart | BlobPart;
