// What the command engine needs of the views. The workspace builds it over the
// viewport; the engine never reaches the viewport itself.
import type { Vec3 } from '../geometry/vec';
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';
import type { ScreenPoint } from '../viewing/viewport';
import type { PreviewItem } from './command-types';

export type { ViewPointer } from '../viewing/viewport';

/** A body edge under the pointer; `point` in world coordinates. */
export interface EdgePick {
  readonly bodyId: string;
  readonly edge: number;
  readonly point: Vec3;
}

/** A body face under the pointer; point and normal in world coordinates. */
export interface FacePick {
  readonly bodyId: string;
  readonly face: number;
  readonly point: Vec3;
  readonly normal: Vec3;
}

export interface CommandViewAdapter {
  /** Replaces the preview items; an empty list clears. */
  setPreview(items: readonly PreviewItem[]): void;
  /** Entities under a screen point of a view slot, nearest first (radius 8 px by default). */
  pick(slot: number, screen: ScreenPoint, radius?: number): Entity[];
  /** Bodies under the point, nearest first. */
  pickBodies(slot: number, screen: ScreenPoint): Body[];
  pickEdge(slot: number, screen: ScreenPoint, filter: (body: Body) => boolean): EdgePick | null;
  pickFace?(slot: number, screen: ScreenPoint, filter: (body: Body) => boolean): FacePick | null;
  requestRender(): void;
  setCursorHint(hint: string | null): void;
  /** The freeform overlay, for the freeform commands. */
  readonly freeform?: unknown;
  /** Projection facts of the maximised or active view slot, for sketch-to-3D. */
  viewFrame?(): unknown;
}
