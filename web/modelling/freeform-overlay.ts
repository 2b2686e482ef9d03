// The control net of a freeform surface drawn as an SVG layer over the views:
// tapping a point selects it, dragging moves the chosen points up or down
// (with soft falloff to their neighbours when asked), and every finished change
// is one undo step that re-meshes the surface. The overlay always reads the
// surface from the current document, so undo shows at once.
import { ShapeUtils, Vector2 } from 'three';
import type { ScreenPoint, ScreenProjector } from '../geometry/pick-index';
import { xfApply } from '../geometry/transform';
import type { Vec2, Vec3 } from '../geometry/vec';
import type { Body, FreeformSurface, TriangleMesh } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import { raisePoles, setPoleHeights, surfacePoint, surfacePole, tessellateSurface } from '../kernel/freeform-surface';
import type { SlotRect } from '../viewing/view-layout';

/** What the overlay needs of the viewport. */
export interface FreeformViewport {
  readonly root: HTMLElement;
  readonly slots: readonly unknown[];
  readonly rects: readonly (SlotRect | null)[];
  readonly maximized: number | null;
  projector(slot: number): ScreenProjector;
  requestRender(): void;
}

export const hitRadius = 26;
export const dragThreshold = 6;
export const meshResolution = 48;
export const softnessLabels: readonly string[] = ['aus', 'klein', 'mittel', 'groß'];

const svgNs = 'http://www.w3.org/2000/svg';

interface FreeformDrag {
  readonly slot: number;
  readonly start: ScreenPoint;
  readonly base: FreeformSurface;
  readonly ids: readonly number[];
  /** Pixels of 1 mm upwards on screen. */
  readonly dir: Vec2;
  moved: boolean;
  readonly tapped: number;
  current: FreeformSurface | null;
}

function triangulate(polygon: readonly Vec2[]): readonly number[] {
  return ShapeUtils.triangulateShape(
    polygon.map((p) => new Vector2(p[0], p[1])),
    [],
  ).flat();
}

/** The display mesh of a surface at the editing resolution. */
export function freeformMesh(surface: FreeformSurface): TriangleMesh {
  return tessellateSurface(surface, meshResolution, triangulate);
}

const world = (body: Body, p: Vec3): Vec3 => (body.xf ? xfApply(body.xf, p) : p);
const fixed = (x: number): string => x.toFixed(1);

export class FreeformOverlay {
  readonly viewport: FreeformViewport;
  readonly doc: DrawingDocument;
  readonly svg: SVGSVGElement;
  bodyId: string | null = null;
  sel = new Set<number>();
  drag: FreeformDrag | null = null;
  /** Neighbour radius in poles; kept from one editing run to the next. */
  soft = 0;
  onSelection: ((count: number) => void) | null = null;

  constructor(viewport: FreeformViewport, doc: DrawingDocument) {
    this.viewport = viewport;
    this.doc = doc;
    const svg = document.createElementNS(svgNs, 'svg');
    svg.setAttribute('class', 'ff-overlay');
    svg.style.display = 'none';
    viewport.root.appendChild(svg);
    this.svg = svg;
  }

  get active(): boolean {
    return this.bodyId !== null;
  }

  get dragging(): boolean {
    return this.drag !== null;
  }

  start(bodyId: string): void {
    this.bodyId = bodyId;
    this.sel.clear();
    this.drag = null;
    this.svg.style.display = '';
    this.viewport.requestRender();
  }

  stop(): void {
    this.bodyId = null;
    this.drag = null;
    this.sel.clear();
    this.svg.style.display = 'none';
    this.svg.replaceChildren();
    this.viewport.requestRender();
  }

  selected(): number[] {
    return [...this.sel];
  }

  clearSelection(): void {
    this.sel.clear();
    this.changed();
  }

  selectAll(): void {
    const b = this.body();
    if (b?.srf) for (let i = 0; i < b.srf.nu * b.srf.nv; i++) this.sel.add(i);
    this.changed();
  }

  setHeight(z: number): boolean {
    const b = this.body();
    if (!b?.srf || this.sel.size === 0) return false;
    this.commit(b, setPoleHeights(b.srf, this.selected(), z), 'Flächenpunkte Höhe');
    return true;
  }

  firstHeight(): number | null {
    const b = this.body();
    const first = this.selected()[0];
    return b?.srf && first !== undefined ? b.srf.poles[first * 3 + 2] : null;
  }

  grab(pointer: { slot: number; screen: ScreenPoint }): boolean {
    const b = this.active ? this.body() : null;
    if (!b?.srf) return false;
    const index = this.hit(b, pointer.slot, pointer.screen);
    if (index < 0) return false;
    const ids = this.sel.has(index) ? this.selected() : [index];
    const project = this.viewport.projector(pointer.slot);
    const p = surfacePole(b.srf, index);
    const at = project(world(b, p));
    const up = project(world(b, [p[0], p[1], p[2] + 1]));
    const side = project(world(b, [p[0] + 1, p[1], p[2]]));
    let dir: Vec2 = [0, -1];
    if (at && up && side) {
      const e = Math.max(1e-6, Math.hypot(side[0] - at[0], side[1] - at[1]));
      const t: Vec2 = [up[0] - at[0], up[1] - at[1]];
      // Looking almost straight down, up on screen is up.
      dir = Math.hypot(t[0], t[1]) < 0.3 * e ? [0, -e] : t;
    }
    this.drag = { slot: pointer.slot, start: pointer.screen, base: b.srf, ids, dir, moved: false, tapped: index, current: null };
    return true;
  }

  move(pointer: { screen: ScreenPoint }): void {
    const drag = this.drag;
    if (!drag) return;
    const dx = pointer.screen[0] - drag.start[0];
    const dy = pointer.screen[1] - drag.start[1];
    if (!drag.moved && Math.hypot(dx, dy) < dragThreshold) return;
    if (!drag.moved) {
      drag.moved = true;
      if (!this.sel.has(drag.tapped)) {
        this.sel = new Set([drag.tapped]);
        this.onSelection?.(1);
      }
    }
    const [ux, uy] = drag.dir;
    const a = Math.round(((dx * ux + dy * uy) / (ux * ux + uy * uy)) * 10) / 10;
    drag.current = raisePoles(drag.base, drag.ids, a, this.soft);
    this.viewport.requestRender();
  }

  cancel(): void {
    this.drag = null;
    this.viewport.requestRender();
  }

  end(): void {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    if (drag.moved) {
      const b = this.body();
      if (b && drag.current) this.commit(b, drag.current, 'Flächenpunkte verschieben');
      this.viewport.requestRender();
      return;
    }
    if (this.sel.has(drag.tapped)) this.sel.delete(drag.tapped);
    else this.sel.add(drag.tapped);
    this.changed();
  }

  draw(): void {
    if (!this.active) return;
    const b = this.body();
    if (!b?.srf) {
      this.svg.replaceChildren();
      return;
    }
    const surface = this.drag?.current ?? b.srf;
    const width = this.viewport.root.clientWidth;
    const height = this.viewport.root.clientHeight;
    this.svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    const slots =
      this.viewport.maximized !== null ? [this.viewport.maximized] : this.viewport.slots.map((_, i) => i).filter((i) => this.viewport.rects[i]);
    const items: SVGElement[] = [];
    for (const slot of slots) {
      const rect = this.viewport.rects[slot];
      if (!rect) continue;
      const project = this.viewport.projector(slot);
      const screen = (p: Vec3): Vec2 | null => {
        const q = project(world(b, p));
        return q ? [rect.x + q[0], rect.y + q[1]] : null;
      };
      const { nu, nv } = surface;
      const points = Array.from({ length: nu * nv }, (_, k) => screen(surfacePole(surface, k)));
      let net = '';
      const segment = (a: Vec2 | null, c: Vec2 | null) => {
        if (a && c) net += `M${fixed(a[0])} ${fixed(a[1])}L${fixed(c[0])} ${fixed(c[1])}`;
      };
      for (let j = 0; j < nv; j++) {
        for (let i = 0; i < nu; i++) {
          if (i + 1 < nu) segment(points[j * nu + i], points[j * nu + i + 1]);
          if (j + 1 < nv) segment(points[j * nu + i], points[(j + 1) * nu + i]);
        }
      }
      items.push(this.path('ff-net', net, { stroke: '#ff9f2e', 'stroke-width': '1', 'stroke-dasharray': '4 3', opacity: '0.85' }));
      if (this.drag?.current) {
        let iso = '';
        for (let k = 0; k <= 12; k++) {
          for (const along of [(m: number) => [k / 12, m / 32], (m: number) => [m / 32, k / 12]]) {
            let pen = 'M';
            for (let m = 0; m <= 32; m++) {
              const [u, v] = along(m);
              const q = screen(surfacePoint(surface, u, v));
              if (!q) {
                pen = 'M';
                continue;
              }
              iso += `${pen}${fixed(q[0])} ${fixed(q[1])}`;
              pen = 'L';
            }
          }
        }
        items.push(this.path('ff-iso', iso, { stroke: '#3fd0ff', 'stroke-width': '1.2', opacity: '0.9' }));
      }
      points.forEach((q, k) => {
        if (!q) return;
        const on = this.sel.has(k);
        const c = document.createElementNS(svgNs, 'circle');
        c.setAttribute('class', on ? 'ff-pt on' : 'ff-pt');
        c.setAttribute('cx', fixed(q[0]));
        c.setAttribute('cy', fixed(q[1]));
        c.setAttribute('r', on ? '6.5' : '4.5');
        c.setAttribute('fill', on ? '#ffd23f' : '#ffffff');
        c.setAttribute('stroke', on ? '#c0392b' : '#ff9f2e');
        c.setAttribute('stroke-width', on ? '2.5' : '2');
        items.push(c);
      });
    }
    this.svg.replaceChildren(...items);
  }

  /** The edited body while it still exists as a freeform surface. */
  body(): Body | null {
    const b = this.bodyId ? this.doc.body(this.bodyId) : undefined;
    return b?.srf ? b : null;
  }

  private changed(): void {
    this.onSelection?.(this.sel.size);
    this.viewport.requestRender();
  }

  private commit(body: Body, surface: FreeformSurface, label: string): void {
    this.doc.updateBodies(new Map([[body.id, { mesh: freeformMesh(surface), srf: surface }]]), label);
  }

  /** The pole nearest the pointer and closer than the hit radius, else −1. */
  private hit(body: Body, slot: number, screen: ScreenPoint): number {
    const rect = this.viewport.rects[slot];
    const srf = body.srf;
    if (!rect || !srf) return -1;
    const project = this.viewport.projector(slot);
    let best = -1;
    let bestDistance = hitRadius;
    for (let k = 0; k < srf.nu * srf.nv; k++) {
      const q = project(world(body, surfacePole(srf, k)));
      if (!q) continue;
      const d = Math.hypot(rect.x + q[0] - screen[0], rect.y + q[1] - screen[1]);
      if (d < bestDistance) [best, bestDistance] = [k, d];
    }
    return best;
  }

  private path(cls: string, d: string, look: Readonly<Record<string, string>>): SVGPathElement {
    const p = document.createElementNS(svgNs, 'path');
    p.setAttribute('class', cls);
    p.setAttribute('d', d);
    p.setAttribute('fill', 'none');
    for (const [k, v] of Object.entries(look)) p.setAttribute(k, v);
    return p;
  }
}
