// What the viewport needs of the drawing scene and the body scene, and the picking calls it makes
// on them (snapping reads the same drawn items and their `snapsOf`: web/snapping/). The scenes
// satisfy these shapes structurally.
import type { Box3, Camera, Object3D, Ray } from 'three';
import type { Vec3 } from '../geometry/vec';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import type { DisplayMode } from './display-modes';
import {
  nearestItemWhere,
  pickFilledAt,
  pickInRect,
  pickItemsNear,
  type PickSceneChange,
  type ScreenPoint,
  type ScreenProjector,
  type ScreenRect,
} from '../geometry/picking';

export type { ScreenPoint, ScreenProjector, ScreenRect };

/** One drawn 2D item as picking and snapping see it. */
export interface ViewportDrawnItem {
  readonly entity: Entity;
  /** Flat x, y, z list of the drawn 3D polyline. */
  readonly pts: ArrayLike<number>;
  readonly layer: DrawingLayer;
  readonly fill?: { readonly visible: boolean; readonly renderOrder: number } | null;
}

export interface ViewportDrawingScene {
  readonly group: Object3D;
  onChange: (() => void) | null;
  readonly drawn: Iterable<ViewportDrawnItem>;
  /** The box (min x, y, z, max x, y, z) of everything the drawing shows, also what is still to be built; null for nothing. */
  contentBounds?(): readonly number[] | null;
  /** Resolves once every item of the drawing is built (some may be left to idle time after a large step). */
  whenBuilt?(): Promise<void>;
  /** Makes that box for about budgetMs in idle time; gives whether it is made. */
  prepareBounds?(budgetMs: number): boolean;
  /** Changes whenever the drawn items change (see PickScene). */
  readonly revision?: number;
  changesSince?(revision: number): readonly PickSceneChange<ViewportDrawnItem>[] | null;
  snapsOf(item: ViewportDrawnItem): readonly { kind: 'end' | 'mid' | 'center' | 'quadrant'; p: Vec3 }[];
  setHover(id: string | null): void;
  /** notify false: switched while a frame is drawn, so no new frame is wanted. */
  setPaper(flag: boolean, notify?: boolean): void;
  /** Called before each view is drawn with its camera. */
  prepareView?(camera: Camera, heightPx?: number): void;
  /** Called as each frame begins, before its views are readied. */
  beginFrame?(): void;
}

export interface EdgePickResult {
  readonly bodyId: string;
  readonly edge: number;
  readonly point: Vec3;
}

export interface FacePickResult {
  readonly bodyId: string;
  readonly face: number;
  readonly point: Vec3;
  readonly normal: Vec3;
}

export interface ViewportBodyScene {
  readonly group: Object3D;
  onChange: (() => void) | null;
  readonly bounds: Box3;
  applyMode(mode: DisplayMode): void;
  pick(ray: Ray, project: ScreenProjector, screen: ScreenPoint, radius: number): string[];
  pickEdge(
    project: ScreenProjector,
    screen: ScreenPoint,
    radius: number,
    filter?: (bodyId: string, edge: number) => boolean,
  ): EdgePickResult | null;
  pickFace(ray: Ray, filter?: (bodyId: string, face: number) => boolean): FacePickResult | null;
  inRect(project: ScreenProjector, rect: ScreenRect, windowMode: boolean): string[];
  hitDistance(ray: Ray): number | null;
  setHover(id: string | null): void;
  setHoverEdge(edge: EdgePickResult | null): void;
  setHoverFace(face: FacePickResult | null): void;
  /** Every shown body is ready for rays (see preparePicking). */
  readonly pickingPrepared: boolean;
  /** Readies the bodies for rays for about budgetMs, in idle time; true when all are. */
  preparePicking(budgetMs: number): boolean;
}

const unlocked = (item: ViewportDrawnItem) => !item.layer.locked;

/** Entities near the point (nearest first), then filled areas under it (top first); locked layers left out. */
export function pickEntitiesAt(
  scene: ViewportDrawingScene,
  project: ScreenProjector,
  screen: ScreenPoint,
  radius: number,
): string[] {
  const ids: string[] = [];
  for (const hit of pickItemsNear(scene, project, screen, radius)) {
    if (!hit.item.layer.locked) ids.push(hit.item.entity.id);
  }
  for (const item of pickFilledAt(scene, project, screen)) {
    if (!item.layer.locked && !ids.includes(item.entity.id)) ids.push(item.entity.id);
  }
  return ids;
}

/** The first of pickEntitiesAt, or null, without the list: what the pointer hovers over. */
export function pickEntityAt(scene: ViewportDrawingScene, project: ScreenProjector, screen: ScreenPoint, radius: number): string | null {
  const near = nearestItemWhere(scene, project, screen, radius, unlocked);
  if (near) return near.entity.id;
  for (const item of pickFilledAt(scene, project, screen)) if (!item.layer.locked) return item.entity.id;
  return null;
}

export function pickEntitiesInRect(
  scene: ViewportDrawingScene,
  project: ScreenProjector,
  rect: ScreenRect,
  windowMode: boolean,
): string[] {
  return pickInRect(scene, project, rect, windowMode);
}

/** The drawn point nearest to the screen point within the radius, or null. */
export function pickNearestDrawnPoint(
  scene: ViewportDrawingScene,
  project: ScreenProjector,
  screen: ScreenPoint,
  radius: number,
): Vec3 | null {
  const hit = pickItemsNear(scene, project, screen, radius)[0];
  return hit ? hit.approx : null;
}
