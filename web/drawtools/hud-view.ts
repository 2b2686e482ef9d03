// What the view overlays read of the viewport: its root element, the view
// rectangles and projections, which view is active or maximised, and whether
// a view has a light background. The viewport offers all of it; tests stub it.
import type { ScreenProjector } from '../geometry/picking';

export interface ViewRect {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

export interface OverlayViewport {
  readonly root: HTMLElement;
  readonly active: number;
  readonly maximized: number | null;
  readonly width: number;
  readonly height: number;
  viewRect(slot: number): ViewRect | null;
  /** World point -> pixels inside the view's rectangle, or null. */
  projector(slot: number): ScreenProjector;
  isLightView(slot: number): boolean;
}

/** The views an overlay draws in: the maximised one alone, else slots 0 to 3. */
export function overlaySlots(view: OverlayViewport): number[] {
  return view.maximized !== null ? [view.maximized] : [0, 1, 2, 3];
}
