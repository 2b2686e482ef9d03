// The snapped point under the cursor: the settings in effect (Alt switches snapping off, end points
// always snap unless switched off), the drawing's candidates and the owner's extra end points weighed
// as they are found, and the grid as the fallback. The view hands in where the cursor is and how it
// projects; what the point is then used for (constraints, the marker, the owner) stays with the view.
import type { ScreenPoint, ScreenProjector } from '../geometry/pick-index';
import type { PickItem, PickScene } from '../geometry/picking';
import type { Vec3 } from '../geometry/vec';
import { offerSnapCandidates } from './snap-candidates';
import { applyEndAlways, snapRadiusPx, type GridPlane, type SnapChooser, type SnapPick, type SnapSettings } from './snap-rules';

/** What the view's owner adds to the drawing's candidates (the view's interaction satisfies it). */
export interface CursorSnapOwner {
  /** Where the running command's rubber band starts, for perpendicular feet; asked only with a scene. */
  basePoint?(): Vec3 | null;
  /** Further points that snap as end points (say, a gumball's handles). */
  extraSnaps?(): readonly Vec3[];
}

export interface CursorSnapRequest<I extends PickItem = PickItem> {
  /** The snap settings as the user set them. */
  readonly settings: SnapSettings;
  /** Alt held: nothing snaps, not even the grid. */
  readonly alt: boolean;
  /** The drawing whose items offer candidates, if the view shows one. */
  readonly scene: PickScene<I> | null | undefined;
  readonly project: ScreenProjector;
  /** The cursor in the view's pixels, as project gives them. */
  readonly cursor: ScreenPoint;
  /** The cursor's own point on the drawing plane. */
  readonly free: Vec3;
  /** What the view's owner adds: asked on every move. */
  readonly owner?: CursorSnapOwner;
  readonly grid: { readonly spacing: number; readonly plane: GridPlane };
}

export interface CursorSnap extends SnapPick {
  /** The capture radius in pixels that was used. */
  readonly radius: number;
  /** Intersection snaps were looked for in the scene: idle time may work out the crossings around the cursor. */
  readonly wantsIntersections: boolean;
}

/**
 * The snapped point for the cursor. The chooser is the caller's, used again on every move: a move over
 * a dense drawing finds hundreds of candidates, and they are weighed as they are found, none is kept.
 */
export function snapCursor<I extends PickItem>(chooser: SnapChooser, request: CursorSnapRequest<I>): CursorSnap {
  const snap: SnapSettings = request.alt ? { ...request.settings, enabled: false } : applyEndAlways(request.settings);
  const radius = snapRadiusPx(snap);
  const { scene, project, cursor, owner } = request;
  chooser.start(cursor, snap, radius);
  if (scene) offerSnapCandidates(scene, project, cursor, snap, owner?.basePoint?.() ?? null, radius, chooser.offer);
  const wantsIntersections = !!scene && snap.enabled && snap.kinds.intersection;
  if (snap.enabled && snap.kinds.end && owner?.extraSnaps) {
    for (const p of owner.extraSnaps()) {
      const sp = project(p);
      if (sp && Math.hypot(sp[0] - cursor[0], sp[1] - cursor[1]) <= radius) chooser.offer('end', p, sp);
    }
  }
  const picked = chooser.pick(request.free, request.grid);
  return { point: picked.point, kind: picked.kind, radius, wantsIntersections };
}
