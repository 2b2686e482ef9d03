// The marker at the point the cursor snapped to, with the snap's name beside it. It follows the
// cursor the views worked out last and is placed again after every frame (the camera may have
// moved under it); it writes to the page only what changed, since it moves with every pointer move.
import { snapKinds, type SnapKind } from '../snapping/snap-rules';
import type { Vec3 } from '../geometry/vec';
import type { ScreenPoint } from './viewport-scene';

export const snapKindLabels: Readonly<Record<SnapKind, string>> = Object.fromEntries(
  snapKinds.map((k) => [k.kind, k.kind === 'grid' ? '' : k.label]),
) as Record<SnapKind, string>;

/** The cursor the marker follows: its view slot, its point, and what it snapped to (null: free). */
export interface MarkedCursor {
  readonly slot: number;
  readonly point: Vec3;
  readonly snap: SnapKind | null;
}

export class SnapMarker {
  readonly element: HTMLDivElement;
  readonly label: HTMLSpanElement;
  private cursor: MarkedCursor | null = null;
  private shown: { x: number; y: number; kind: SnapKind } | null = null;

  constructor() {
    this.element = document.createElement('div');
    this.element.className = 'snap-marker';
    this.element.style.display = 'none';
    // Placed by a transform, which moves it without laying out the page again.
    this.element.style.left = '0';
    this.element.style.top = '0';
    this.label = document.createElement('span');
    this.label.className = 'snap-label';
    this.element.appendChild(this.label);
  }

  /** Follows this cursor from the next `place` on; null (no cursor) hides the marker at once. */
  follow(cursor: MarkedCursor | null): void {
    this.cursor = cursor;
    if (cursor) return;
    this.element.style.display = 'none';
    this.shown = null;
  }

  /** Shows the marker where the followed snap point lies now (`toScreen`: px in the views, null when off view). */
  place(toScreen: (slot: number, point: Vec3) => ScreenPoint | null): void {
    const c = this.cursor;
    const p = c?.snap ? toScreen(c.slot, c.point) : null;
    if (!c?.snap || !p) {
      if (this.shown) this.element.style.display = 'none';
      this.shown = null;
      return;
    }
    const kind = c.snap;
    const shown = this.shown;
    if (!shown) this.element.style.display = '';
    if (!shown || shown.x !== p[0] || shown.y !== p[1]) this.element.style.transform = `translate(${p[0]}px, ${p[1]}px)`;
    if (!shown || shown.kind !== kind) {
      this.element.dataset.kind = kind;
      this.label.textContent = snapKindLabels[kind] ?? '';
    }
    this.shown = { x: p[0], y: p[1], kind };
  }
}
