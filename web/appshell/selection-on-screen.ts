// Where a selection lies on screen: the bounding rectangle of its box's eight corners in every
// view that shows it, cut to that view. Floating boxes keep these rectangles free.
import type { Vec3 } from '../geometry/vec';
import type { ScreenRect } from '../base/placement';

export interface ShownView {
  /** The view's place in the views area, in pixels. */
  readonly rect: { readonly x: number; readonly y: number; readonly width: number; readonly height: number };
  /** World point -> pixels of the view, or null when the camera cannot show it. */
  readonly project: (p: Vec3) => readonly [number, number] | null;
}

/** One rectangle per view in which some corner of the box projects and the result meets the view. */
export function selectionOnScreen(box: { readonly min: Vec3; readonly max: Vec3 }, views: readonly ShownView[]): ScreenRect[] {
  const out: ScreenRect[] = [];
  for (const { rect, project } of views) {
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (let i = 0; i < 8; i++) {
      const corner: Vec3 = [i & 1 ? box.max[0] : box.min[0], i & 2 ? box.max[1] : box.min[1], i & 4 ? box.max[2] : box.min[2]];
      const p = project(corner);
      if (!p) continue;
      left = Math.min(left, p[0]);
      right = Math.max(right, p[0]);
      top = Math.min(top, p[1]);
      bottom = Math.max(bottom, p[1]);
    }
    if (!(left <= right)) continue;
    const cut = {
      left: rect.x + Math.max(0, left),
      top: rect.y + Math.max(0, top),
      right: rect.x + Math.min(rect.width, right),
      bottom: rect.y + Math.min(rect.height, bottom),
    };
    if (cut.left <= cut.right && cut.top <= cut.bottom) out.push(cut);
  }
  return out;
}
