// Control-point grips: the editable points of shown curves, hit-tested on
// screen and dragged in each curve's own plane; a finished drag is one undo
// step.
import { controlPointsOf, moveControlPoint } from '../geometry/control-points';
import type { Curve2D } from '../geometry/curve';
import type { ScreenPoint } from '../geometry/pick-index';
import { planeToWorld, worldToPlane } from '../geometry/plane';
import type { Vec3 } from '../geometry/vec';
import type { DrawingDocument } from '../document/drawing-document';
import type { DrawingScene } from '../viewing/drawing-scene';

/** One control point of one shown curve. */
export interface GripHit {
  readonly entityId: string;
  readonly index: number;
}

/** What the grips need of the drawing scene. */
export type GripScene = Pick<DrawingScene, 'setGrips' | 'setHidden' | 'setPreview'>;

/** A world point seen in a view slot, or nothing when it is off screen. */
export type GripProjector = (slot: number, p: Vec3) => ScreenPoint | null;

interface Drag {
  readonly hit: GripHit;
  readonly original: Curve2D;
  readonly pressedAt: ScreenPoint;
  /** The pointer has left the click tolerance since the press. */
  moved: boolean;
  curve: Curve2D;
}

export const gripHitRadius = 9;

/** Screen pixels a press may wander and still count as a click (as in the views):
 * a click on a grip must not turn an exact circle into a NURBS curve, nor let
 * the snapped cursor pull the point somewhere else. */
export const gripClickTolerance = 4;

export class ControlPointGrips {
  private ids: string[] = [];
  private dragging: Drag | null = null;

  constructor(
    private readonly document: DrawingDocument,
    private readonly scene: GripScene,
    private readonly projector: GripProjector,
  ) {}

  /** True while curves are shown. */
  get active(): boolean {
    return this.ids.length > 0;
  }

  get isDragging(): boolean {
    return this.dragging !== null;
  }

  /** Shows the grips of those entities whose curve has editable points; returns their number. */
  show(ids: Iterable<string>): number {
    const kept: string[] = [];
    for (const id of new Set(ids)) {
      const e = this.document.entity(id);
      if (e && controlPointsOf(e.curve).length > 0) kept.push(id);
    }
    this.ids = kept;
    this.refresh();
    return kept.length;
  }

  hide(): void {
    if (this.dragging) this.cancelDrag();
    this.ids = [];
    this.scene.setGrips([]);
  }

  /** Forgets entities that no longer exist and redraws every grip. */
  refresh(): void {
    this.ids = this.ids.filter((id) => this.document.entity(id) !== undefined);
    if (this.dragging && !this.ids.includes(this.dragging.hit.entityId)) this.cancelDrag();
    this.scene.setGrips(this.points().map((p) => p.world));
  }

  /** The grip nearest to the screen point in that view, strictly within the radius. */
  hitTest(slot: number, screen: ScreenPoint, radius = gripHitRadius): GripHit | null {
    let best: GripHit | null = null;
    let bestDistance = radius;
    for (const p of this.points()) {
      const s = this.projector(slot, p.world);
      if (!s) continue;
      const d = Math.hypot(s[0] - screen[0], s[1] - screen[1]);
      if (d < bestDistance) {
        bestDistance = d;
        best = { entityId: p.entityId, index: p.index };
      }
    }
    return best;
  }

  /** Starts a drag at the pointer's screen position of the press. */
  startDrag(hit: GripHit, screen: ScreenPoint): void {
    const e = this.document.entity(hit.entityId);
    if (!e) return;
    this.dragging = { hit, original: e.curve, pressedAt: screen, moved: false, curve: e.curve };
    this.scene.setHidden([hit.entityId]);
  }

  /** Moves the point to the 3D cursor mapped into the curve's plane, once the
   * pointer (at screen) has left the click tolerance around the press. */
  drag(point: Vec3, screen: ScreenPoint): void {
    const d = this.dragging;
    const e = d && this.document.entity(d.hit.entityId);
    if (!d || !e) return;
    if (!d.moved) {
      if (Math.hypot(screen[0] - d.pressedAt[0], screen[1] - d.pressedAt[1]) <= gripClickTolerance) return;
      d.moved = true;
    }
    d.curve = moveControlPoint(d.original, d.hit.index, worldToPlane(e.plane, point));
    this.scene.setPreview([{ curve: d.curve, plane: e.plane }]);
    this.scene.setGrips(this.points().map((p) => p.world));
  }

  /** Ends the drag with the release; a release that never left the click
   * tolerance changes nothing and adds no step. */
  endDrag(point: Vec3, screen: ScreenPoint): void {
    const d = this.dragging;
    if (!d) return;
    this.drag(point, screen);
    if (!d.moved) {
      this.cancelDrag();
      return;
    }
    this.dragging = null;
    this.scene.setHidden([]);
    this.scene.setPreview([]);
    if (this.document.entity(d.hit.entityId)) {
      this.document.updateCurves(new Map([[d.hit.entityId, d.curve]]), 'Kontrollpunkt');
    }
    this.refresh();
  }

  cancelDrag(): void {
    if (!this.dragging) return;
    this.dragging = null;
    this.scene.setHidden([]);
    this.scene.setPreview([]);
    this.scene.setGrips(this.points().map((p) => p.world));
  }

  /** Every grip with its world position; a dragged curve shows its new points. */
  private points(): { entityId: string; index: number; world: Vec3 }[] {
    const out: { entityId: string; index: number; world: Vec3 }[] = [];
    for (const id of this.ids) {
      const e = this.document.entity(id);
      if (!e) continue;
      const curve = this.dragging?.hit.entityId === id ? this.dragging.curve : e.curve;
      controlPointsOf(curve).forEach((p, index) => out.push({ entityId: id, index, world: planeToWorld(e.plane, p) }));
    }
    return out;
  }
}
