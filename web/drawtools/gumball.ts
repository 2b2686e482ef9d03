// The gumball: move arrows along world X, Y and Z, a centre disc for free
// moves in world X and Y, and rotation arcs about the three axes, drawn as an
// SVG overlay at the selection's centre in every view. It knows only the
// views' rectangles and projections and turns screen drags into world deltas
// (mm) and angles (radians); what a drag changes is the workspace's business.
import { pointSegmentDistance } from '../geometry/polygon';
import type { Vec2, Vec3 } from '../geometry/vec';
import { makeSvgElement } from '../base/element';
import type { ViewRect } from './hud-view';

export type GumballAxis = 'x' | 'y' | 'z';
export type GumballHandle = 'x' | 'y' | 'z' | 'xy' | 'rx' | 'ry' | 'rz';

export const gumballAxes: Readonly<Record<GumballAxis, { readonly dir: Vec3; readonly color: string }>> = {
  x: { dir: [1, 0, 0], color: '#ff5a5a' },
  y: { dir: [0, 1, 0], color: '#5ad16b' },
  z: { dir: [0, 0, 1], color: '#5a9bff' },
};

const axisNames: readonly GumballAxis[] = ['x', 'y', 'z'];

export function isRotationHandle(handle: GumballHandle): handle is 'rx' | 'ry' | 'rz' {
  return handle.startsWith('r');
}

/** The axis of an axis or rotation handle ("xy" has none and gives null). */
export function handleAxis(handle: GumballHandle): GumballAxis | null {
  if (isRotationHandle(handle)) return handle[1] as GumballAxis;
  return handle === 'xy' ? null : handle;
}

// Sizes in screen pixels.
const arrowLength = 78;
const arrowInset = 10;
const headHalfWidth = 4.5;
const discRadius = 7;
const discRadiusDragged = 9;
const arcRadius = 54;
const arcFrom = 0.18;
const arcSteps = 14;
const discHit = 15;
const bandFrom = 7;
const bandTo = 84;
const bandAcross = 14;
const arcHit = 14;
const edgeMargin = 90;

export interface ScreenAxis {
  readonly dir: Vec2;
  readonly pxPerMm: number;
}

export interface GumballArc {
  readonly pts: Vec2[];
  readonly sign: number;
}

export interface GumballHandles {
  readonly center: Vec2;
  readonly axes: Partial<Record<GumballAxis, ScreenAxis>>;
  readonly arcs: Partial<Record<'rx' | 'ry' | 'rz', GumballArc>>;
}

export interface GumballDragResult {
  readonly handle: GumballHandle;
  readonly delta: Vec3;
  /** The rounded angle, radians. */
  readonly angle: number;
  readonly moved: boolean;
  readonly slot: number;
}

export interface GumballHost {
  rect(slot: number): ViewRect | null;
  projector(slot: number): (p: Vec3) => Vec2 | null;
  readonly slotCount: number;
}

interface RotationState {
  c: Vec2;
  sign: number;
  last: Vec2;
  angle: number;
  shown: number;
}

interface DragState {
  slot: number;
  handle: GumballHandle;
  start: Vec2;
  axes: Partial<Record<GumballAxis, ScreenAxis>>;
  slop: number;
  moved: boolean;
  delta: Vec3;
  rot?: RotationState;
}

const steps = [100, 10, 1, 0.1, 0.01];

/** The screen direction and scale of a world axis at a point, or null when it cannot be measured. */
export function screenAxis(project: (p: Vec3) => Vec2 | null, center: Vec3, dir: Vec3): ScreenAxis | null {
  const p0 = project(center);
  if (!p0) return null;
  for (const step of steps) {
    const p1 = project([center[0] + dir[0] * step, center[1] + dir[1] * step, center[2] + dir[2] * step]);
    if (!p1) continue;
    const dx = p1[0] - p0[0];
    const dy = p1[1] - p0[1];
    const d = Math.hypot(dx, dy);
    if (Number.isFinite(d) && d >= 1e-9 && d <= 20000) return { dir: [dx / d, dy / d], pxPerMm: d / step };
  }
  return null;
}

/** Signed angle from u to v, within (-pi, pi]. */
function signedAngle(u: Vec2, v: Vec2): number {
  let a = Math.atan2(u[0] * v[1] - u[1] * v[0], u[0] * v[0] + u[1] * v[1]);
  if (a <= -Math.PI) a += 2 * Math.PI;
  return a;
}

/** The angle as shown during a rotation drag: "+" for positive, one decimal only when needed. */
export function gumballAngleText(radians: number): string {
  const deg = (radians * 180) / Math.PI;
  const tenth = Math.round(deg * 10) / 10;
  const body = Number.isInteger(tenth) ? String(Math.round(tenth)) : tenth.toFixed(1);
  return (tenth > 0 ? '+' : '') + (body === '-0' ? '0' : body).replace('.', ',') + '°';
}

const svgNs = 'http://www.w3.org/2000/svg';

const fmt1 = (v: number): string => v.toFixed(1);

export class Gumball {
  readonly svg: SVGSVGElement;
  private center: Vec3 | null = null;
  private drag: DragState | null = null;
  private drawnKey = '';
  private readonly handlesBySlot = new Map<number, GumballHandles>();

  constructor(private readonly host: GumballHost) {
    this.svg = document.createElementNS(svgNs, 'svg');
    this.svg.setAttribute('class', 'gumball');
    this.svg.setAttribute('aria-hidden', 'true');
    this.svg.setAttribute('style', 'position:absolute;left:0;top:0;width:100%;height:100%;pointer-events:none;overflow:visible');
  }

  get active(): boolean {
    return this.center !== null;
  }

  get dragging(): boolean {
    return this.drag !== null;
  }

  get handle(): GumballHandle | null {
    return this.drag?.handle ?? null;
  }

  setCenter(point: Vec3 | null): void {
    this.center = point ? [point[0], point[1], point[2]] : null;
    if (!this.drag) this.draw();
  }

  /** The handles of the last drawing in a view. */
  handles(slot: number): GumballHandles | null {
    return this.handlesBySlot.get(slot) ?? null;
  }

  draw(): void {
    this.handlesBySlot.clear();
    const c = this.center;
    const shown: [number, GumballHandles][] = [];
    if (c) {
      const d = this.drag?.delta ?? [0, 0, 0];
      const world: Vec3 = [c[0] + d[0], c[1] + d[1], c[2] + d[2]];
      for (let slot = 0; slot < this.host.slotCount; slot++) {
        const rect = this.host.rect(slot);
        if (!rect) continue;
        const handles = this.measure(slot, rect, world);
        if (!handles) continue;
        this.handlesBySlot.set(slot, handles);
        shown.push([slot, handles]);
      }
    }
    // Drawn after every frame: the elements are made again only when what they show changed.
    const drag = this.drag;
    const key = JSON.stringify([shown, drag && [drag.slot, drag.handle, drag.rot]]);
    if (key === this.drawnKey) return;
    this.drawnKey = key;
    this.svg.replaceChildren(...shown.map(([slot, handles]) => this.drawView(slot, handles)));
  }

  private measure(slot: number, rect: ViewRect, world: Vec3): GumballHandles | null {
    const project = this.host.projector(slot);
    const p = project(world);
    if (!p) return null;
    const mx = Math.min(edgeMargin, rect.width / 2);
    const my = Math.min(edgeMargin, rect.height / 2);
    const center: Vec2 = [
      Math.min(Math.max(p[0] + rect.x, rect.x + mx), rect.x + rect.width - mx),
      Math.min(Math.max(p[1] + rect.y, rect.y + my), rect.y + rect.height - my),
    ];
    const measured = axisNames.map((k) => screenAxis(project, world, gumballAxes[k].dir));
    const u = Math.max(0, ...measured.map((a) => a?.pxPerMm ?? 0));
    const axes: Partial<Record<GumballAxis, ScreenAxis>> = {};
    axisNames.forEach((k, i) => {
      const a = measured[i];
      if (a && u > 0 && a.pxPerMm >= 0.25 * u) axes[k] = a;
    });
    const scaled = (k: GumballAxis): Vec2 => {
      const a = axes[k];
      return a ? [(a.dir[0] * a.pxPerMm) / u, (a.dir[1] * a.pxPerMm) / u] : [0, 0];
    };
    const arcs: Partial<Record<'rx' | 'ry' | 'rz', GumballArc>> = {};
    const pairs: readonly ['rx' | 'ry' | 'rz', GumballAxis, GumballAxis][] = [
      ['rx', 'y', 'z'],
      ['ry', 'z', 'x'],
      ['rz', 'x', 'y'],
    ];
    for (const [name, ka, kb] of pairs) {
      const a = scaled(ka);
      const b = scaled(kb);
      const cross = a[0] * b[1] - a[1] * b[0];
      if (Math.abs(cross) < 0.12) continue;
      const pts: Vec2[] = [];
      for (let i = 0; i <= arcSteps; i++) {
        const t = arcFrom + ((Math.PI / 2 - 2 * arcFrom) * i) / arcSteps;
        pts.push([
          center[0] + arcRadius * (Math.cos(t) * a[0] + Math.sin(t) * b[0]),
          center[1] + arcRadius * (Math.cos(t) * a[1] + Math.sin(t) * b[1]),
        ]);
      }
      arcs[name] = { pts, sign: Math.sign(cross) };
    }
    return { center, axes, arcs };
  }

  private drawView(slot: number, h: GumballHandles): SVGElement {
    const g = makeSvgElement('g', { class: 'gumball-view' });
    const dragged = this.drag && this.drag.slot === slot ? this.drag.handle : null;
    const [cx, cy] = h.center;
    for (const k of axisNames) {
      const a = h.axes[k];
      if (!a) continue;
      const on = dragged === k;
      const [dx, dy] = a.dir;
      const tip: Vec2 = [cx + dx * arrowLength, cy + dy * arrowLength];
      const color = gumballAxes[k].color;
      g.appendChild(
        makeSvgElement('line', {
          x1: fmt1(cx + dx * arrowInset),
          y1: fmt1(cy + dy * arrowInset),
          x2: fmt1(tip[0] - dx * arrowInset),
          y2: fmt1(tip[1] - dy * arrowInset),
          stroke: color,
          'stroke-width': on ? 2.8 : 1.6,
          'stroke-linecap': 'round',
        }),
      );
      const bx = tip[0] - dx * arrowInset;
      const by = tip[1] - dy * arrowInset;
      const head = `${fmt1(tip[0])},${fmt1(tip[1])} ${fmt1(bx - dy * headHalfWidth)},${fmt1(by + dx * headHalfWidth)} ${fmt1(bx + dy * headHalfWidth)},${fmt1(by - dx * headHalfWidth)}`;
      g.appendChild(makeSvgElement('polygon', { points: head, fill: color, ...(on ? { stroke: '#ffffff', 'stroke-width': 1.5 } : {}) }));
    }
    if (h.axes.x || h.axes.y) {
      g.appendChild(
        makeSvgElement('circle', {
          cx: fmt1(cx),
          cy: fmt1(cy),
          r: dragged === 'xy' ? discRadiusDragged : discRadius,
          fill: '#f2f2f2',
          stroke: '#202226',
          'stroke-width': 1.5,
        }),
      );
    }
    for (const name of ['rx', 'ry', 'rz'] as const) {
      const arc = h.arcs[name];
      if (!arc) continue;
      const on = dragged === name;
      g.appendChild(
        makeSvgElement('polyline', {
          points: arc.pts.map((p) => `${fmt1(p[0])},${fmt1(p[1])}`).join(' '),
          fill: 'none',
          stroke: gumballAxes[name[1] as GumballAxis].color,
          'stroke-width': on ? 3.2 : 1.8,
          opacity: on ? 1 : 0.9,
          'stroke-linecap': 'round',
        }),
      );
    }
    const rot = this.drag?.slot === slot ? this.drag.rot : undefined;
    if (rot) {
      const text = makeSvgElement('text', {
        x: fmt1(cx + 14),
        y: fmt1(cy - 66),
        fill: '#ffffff',
        'font-size': 13,
        'font-weight': 600,
        stroke: '#202226',
        'stroke-width': 3,
        'paint-order': 'stroke',
      });
      text.textContent = gumballAngleText(rot.shown);
      g.appendChild(text);
    }
    return g;
  }

  hitTest(slot: number, p: Vec2): GumballHandle | null {
    const h = this.handlesBySlot.get(slot);
    if (!h) return null;
    const vx = p[0] - h.center[0];
    const vy = p[1] - h.center[1];
    if ((h.axes.x || h.axes.y) && Math.hypot(vx, vy) <= discHit) return 'xy';
    let best: GumballHandle | null = null;
    let bestAcross = Infinity;
    for (const k of axisNames) {
      const a = h.axes[k];
      if (!a) continue;
      const along = vx * a.dir[0] + vy * a.dir[1];
      const across = Math.abs(a.dir[0] * vy - a.dir[1] * vx);
      if (along >= bandFrom && along <= bandTo && across <= bandAcross && across < bestAcross) {
        best = k;
        bestAcross = across;
      }
    }
    if (best) return best;
    let bestDist = Infinity;
    for (const name of ['rx', 'ry', 'rz'] as const) {
      const arc = h.arcs[name];
      if (!arc) continue;
      for (let i = 1; i < arc.pts.length; i++) {
        const d = pointSegmentDistance(p, arc.pts[i - 1], arc.pts[i]);
        if (d <= arcHit && d < bestDist) {
          bestDist = d;
          best = name;
        }
      }
    }
    return best;
  }

  startDrag(slot: number, handle: GumballHandle, p: Vec2, slop = 4): void {
    const h = this.handlesBySlot.get(slot);
    const state: DragState = { slot, handle, start: [p[0], p[1]], axes: h?.axes ?? {}, slop, moved: false, delta: [0, 0, 0] };
    if (isRotationHandle(handle) && h) {
      state.rot = { c: h.center, sign: h.arcs[handle]?.sign ?? 1, last: [p[0], p[1]], angle: 0, shown: 0 };
    }
    this.drag = state;
    this.draw();
  }

  /** The world delta of the drag so far (mm); round maps each component. */
  dragTo(p: Vec2, round: (mm: number) => number = (v) => v): Vec3 {
    const d = this.drag;
    if (!d) return [0, 0, 0];
    if (!d.moved && Math.hypot(p[0] - d.start[0], p[1] - d.start[1]) > d.slop) d.moved = true;
    if (d.rot) {
      const r = d.rot;
      const v: Vec2 = [p[0] - r.c[0], p[1] - r.c[1]];
      if (Math.hypot(v[0], v[1]) > 6) {
        r.angle += signedAngle([r.last[0] - r.c[0], r.last[1] - r.c[1]], v) * r.sign;
        r.last = [p[0], p[1]];
      }
    } else if (d.moved) {
      const dx = p[0] - d.start[0];
      const dy = p[1] - d.start[1];
      d.delta = d.handle === 'xy' ? this.discDelta(d, dx, dy, round) : this.axisDelta(d, dx, dy, round);
    }
    this.draw();
    return [d.delta[0], d.delta[1], d.delta[2]];
  }

  private axisDelta(d: DragState, dx: number, dy: number, round: (mm: number) => number): Vec3 {
    const k = d.handle as GumballAxis;
    const a = d.axes[k];
    if (!a) return [0, 0, 0];
    const along = (dx * a.dir[0] + dy * a.dir[1]) / a.pxPerMm;
    const dir = gumballAxes[k].dir;
    return [round(along * dir[0]), round(along * dir[1]), round(along * dir[2])];
  }

  private discDelta(d: DragState, dx: number, dy: number, round: (mm: number) => number): Vec3 {
    const vec = (s: ScreenAxis | undefined): Vec2 => (s ? [s.dir[0] * s.pxPerMm, s.dir[1] * s.pxPerMm] : [0, 0]);
    const a = vec(d.axes.x);
    const b = vec(d.axes.y);
    const la = Math.hypot(a[0], a[1]);
    const lb = Math.hypot(b[0], b[1]);
    const m = Math.max(la, lb);
    if (m === 0) return [round(0), round(0), 0];
    const useA = la > 0.2 * m;
    const useB = lb > 0.2 * m;
    const cross = a[0] * b[1] - a[1] * b[0];
    let x = 0;
    let y = 0;
    if (useA && useB && Math.abs(cross) > 0.05 * m * m) {
      x = (dx * b[1] - dy * b[0]) / cross;
      y = (a[0] * dy - a[1] * dx) / cross;
    } else if (useA && (!useB || la >= lb)) {
      x = (dx * a[0] + dy * a[1]) / (la * la);
    } else {
      y = (dx * b[0] + dy * b[1]) / (lb * lb);
    }
    return [round(x), round(y), 0];
  }

  /** The accumulated angle passed through round (in degrees), in radians. */
  rotation(round: (degrees: number) => number = (v) => v): number {
    const r = this.drag?.rot;
    if (!r) return 0;
    r.shown = (round((r.angle * 180) / Math.PI) * Math.PI) / 180;
    this.draw();
    return r.shown;
  }

  cancelDrag(): void {
    this.drag = null;
    this.draw();
  }

  endDrag(): GumballDragResult | null {
    const d = this.drag;
    if (!d) return null;
    this.drag = null;
    this.draw();
    return { handle: d.handle, delta: d.delta, angle: d.rot?.shown ?? 0, moved: d.moved, slot: d.slot };
  }

  /** Screen unit vectors of the shown arrows and of the arcs' middle points. */
  directions(slot: number): Vec2[] {
    const h = this.handlesBySlot.get(slot);
    if (!h) return [];
    const out: Vec2[] = [];
    for (const k of axisNames) {
      const a = h.axes[k];
      if (a) out.push([a.dir[0], a.dir[1]]);
    }
    for (const name of ['rx', 'ry', 'rz'] as const) {
      const arc = h.arcs[name];
      if (!arc) continue;
      const m = arc.pts[Math.floor(arc.pts.length / 2)];
      const vx = m[0] - h.center[0];
      const vy = m[1] - h.center[1];
      const l = Math.hypot(vx, vy);
      if (l > 0) out.push([vx / l, vy / l]);
    }
    return out;
  }

  centerOn(slot: number): Vec2 | null {
    const h = this.handlesBySlot.get(slot);
    return h ? [h.center[0], h.center[1]] : null;
  }

  /** Where a typed-value box for the handle goes. */
  tip(slot: number, handle: GumballHandle): Vec2 | null {
    const h = this.handlesBySlot.get(slot);
    if (!h) return null;
    if (handle === 'xy') return [h.center[0], h.center[1]];
    if (isRotationHandle(handle)) {
      const arc = h.arcs[handle];
      return arc ? arc.pts[Math.floor(arc.pts.length / 2)] : null;
    }
    const a = h.axes[handle];
    return a ? [h.center[0] + a.dir[0] * arrowLength, h.center[1] + a.dir[1] * arrowLength] : null;
  }
}
