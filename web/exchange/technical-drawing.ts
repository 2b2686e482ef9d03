// The three views of a technical drawing (first-angle projection): gathered
// from the kernel's hidden-line projection and the construction curves, then
// placed on landscape A4 or A3 at a standard scale. Millimetres on the paper.
import type { Curve2D } from '../geometry/curve';
import { curveBox } from '../geometry/curve-box';
import type { Plane } from '../geometry/plane';
import { tessellateCurve } from '../geometry/tessellate';
import { xfIsIdentity } from '../geometry/transform';

export type DrawingViewKey = 'front' | 'top' | 'left';

export interface DrawingBox {
  readonly x0: number;
  readonly y0: number;
  readonly x1: number;
  readonly y1: number;
}

export interface DrawingView {
  readonly key: DrawingViewKey;
  /** Polylines as flat lists x0, y0, x1, y1 … in view coordinates (X right, Y up), mm. */
  readonly visible: readonly (readonly number[])[];
  readonly hidden: readonly (readonly number[])[];
  /** [cx, cy, r] */
  readonly circles: readonly (readonly [number, number, number])[];
  /**
   * The exact bounds of what the view shows, where known (the kernel's box of the projected
   * solids, the curves' own boxes): the polylines are samples and fall short of round extremes.
   */
  readonly extent?: DrawingBox;
  /** Set by the layout. */
  readonly box?: DrawingBox;
  readonly ox?: number;
  readonly oy?: number;
}

export interface DrawingLayout {
  readonly paper: 'A4' | 'A3';
  readonly w: number;
  readonly h: number;
  readonly scale: number;
  readonly views: readonly DrawingView[];
}

/** What the kernel's `projectViews` answers per view. */
export interface ProjectedView {
  readonly visible: readonly (readonly number[])[];
  readonly hidden: readonly (readonly number[])[];
  readonly circles: readonly (readonly number[])[];
  /** [x0, y0, x1, y1]: the exact bounds of the projection. */
  readonly box?: readonly number[];
}

export type ProjectedViews = Partial<Record<DrawingViewKey, ProjectedView>>;

export const nothingToDrawText = 'Es gibt nichts zu zeichnen.';

export const drawingScales: readonly number[] = [10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001];

export const viewTitles: Readonly<Record<DrawingViewKey, string>> = {
  front: 'Vorderansicht',
  top: 'Draufsicht',
  left: 'Seitenansicht von links',
};

const viewGap = 22;
const viewOfPlane = { xy: 'top', xz: 'front', yz: 'left' } as const;

/** "2:1" for scales of 1 and more, else "1:5". */
export function scaleText(scale: number): string {
  return scale >= 1 ? `${Math.round(scale)}:1` : `1:${Math.round(1 / scale)}`;
}

/**
 * The three views: the projected solids (when any) plus every curve on an
 * axis plane, drawn in the view of its plane (offset ignored; the left view
 * sees Y from behind, so its X is negated).
 */
export function gatherDrawingViews(
  projected: ProjectedViews | null,
  curves: readonly { readonly curve: Curve2D; readonly plane: Plane }[],
): DrawingView[] {
  const keys: DrawingViewKey[] = ['front', 'top', 'left'];
  const views = new Map(
    keys.map((key) => {
      const p = projected?.[key];
      const b = p?.box;
      const view: { visible: number[][]; hidden: number[][]; circles: [number, number, number][]; extent?: DrawingBox } = {
        visible: p ? p.visible.map((l) => l.slice()) : [],
        hidden: p ? p.hidden.map((l) => l.slice()) : [],
        circles: p ? p.circles.filter((c) => c.length >= 3).map((c): [number, number, number] => [c[0], c[1], c[2]]) : [],
        extent: b && b.length >= 4 ? { x0: b[0], y0: b[1], x1: b[2], y1: b[3] } : undefined,
      };
      return [key, view];
    }),
  );
  for (const { curve, plane } of curves) {
    if (plane.xf && !xfIsIdentity(plane.xf)) continue;
    const key = viewOfPlane[plane.kind];
    const view = views.get(key);
    if (!view) continue;
    const sx = key === 'left' ? -1 : 1;
    view.visible.push(tessellateCurve(curve, 0.01).pts.flatMap((p) => [sx * p[0], p[1]]));
    if (curve.type === 'circle') view.circles.push([sx * curve.center[0], curve.center[1], curve.radius]);
    const b = curveBox(curve);
    const xs = [sx * b.min[0], sx * b.max[0]];
    view.extent = unionBox(view.extent, { x0: Math.min(...xs), y0: b.min[1], x1: Math.max(...xs), y1: b.max[1] });
  }
  return keys.map((key) => {
    const { extent, ...rest } = views.get(key)!;
    return { key, ...rest, ...(extent ? { extent } : {}) };
  });
}

function distanceToSegment(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len2));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

const coverTolerance = 0.01;

interface VisibleLine {
  readonly pts: readonly number[];
  readonly box: DrawingBox;
}

/** True when a vertex or a segment midpoint of the hidden line is farther than 0.01 from every visible segment. */
function showsBeside(hidden: readonly number[], visible: readonly VisibleLine[]): boolean {
  const probes: [number, number][] = [];
  for (let i = 0; i + 1 < hidden.length; i += 2) {
    probes.push([hidden[i], hidden[i + 1]]);
    if (i + 3 < hidden.length) probes.push([(hidden[i] + hidden[i + 2]) / 2, (hidden[i + 1] + hidden[i + 3]) / 2]);
  }
  const t = coverTolerance;
  return probes.some(([px, py]) => {
    for (const { pts: line, box: b } of visible) {
      if (px < b.x0 - t || px > b.x1 + t || py < b.y0 - t || py > b.y1 + t) continue;
      for (let i = 0; i + 3 < line.length; i += 2) {
        if (distanceToSegment(px, py, line[i], line[i + 1], line[i + 2], line[i + 3]) <= t) return false;
      }
    }
    return true;
  });
}

function boxOf(lines: readonly (readonly number[])[]): DrawingBox | null {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const l of lines) {
    for (let i = 0; i + 1 < l.length; i += 2) {
      x0 = Math.min(x0, l[i]);
      x1 = Math.max(x1, l[i]);
      y0 = Math.min(y0, l[i + 1]);
      y1 = Math.max(y1, l[i + 1]);
    }
  }
  return x0 <= x1 ? { x0, y0, x1, y1 } : null;
}

function unionBox(a: DrawingBox | null | undefined, b: DrawingBox | null | undefined): DrawingBox | undefined {
  if (!a) return b ?? undefined;
  if (!b) return a;
  return { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) };
}

/**
 * The box the overall dimensions state: the drawn lines, grown to the exact circles and the
 * view's exact extent. The lines are samples that miss a round part's extreme points (a circle
 * sampled every 0.1 rad falls short by up to r·(1 − cos 0.05)), so they alone would give a
 * Ø60 tube a height of 59,98.
 */
function viewBox(v: DrawingView, lines: readonly (readonly number[])[]): DrawingBox | null {
  const drawn = boxOf(lines);
  if (!drawn) return null;
  let box = unionBox(drawn, v.extent) as DrawingBox;
  for (const [cx, cy, r] of v.circles) box = unionBox(box, { x0: cx - r, y0: cy - r, x1: cx + r, y1: cy + r }) as DrawingBox;
  return box;
}

const papers = [
  { paper: 'A4' as const, w: 297, h: 210 },
  { paper: 'A3' as const, w: 420, h: 297 },
];

function largestScale(C: number, L: number, U: number, D: number, usableW: number, usableH: number): number | null {
  const extra = (a: number, b: number) => viewGap * Math.max(0, (a > 0 ? 1 : 0) + (b > 0 ? 1 : 0) - 1) + 44;
  const ew = extra(C, L);
  const eh = extra(U, D);
  for (const s of drawingScales) {
    if ((C + L) * s + ew <= usableW && (U + D) * s + eh <= usableH) return s;
  }
  return null;
}

/** Chooses paper and scale and places the views; throws `nothingToDrawText` when no view has a line. */
export function layoutDrawingSheet(views: readonly DrawingView[]): DrawingLayout {
  const kept: DrawingView[] = [];
  for (const v of views) {
    const visible = v.visible.flatMap((pts) => {
      const box = boxOf([pts]);
      return box ? [{ pts, box }] : [];
    });
    const hidden = v.hidden.filter((h) => showsBeside(h, visible));
    const box = viewBox(v, [...v.visible, ...hidden]);
    if (box) kept.push({ ...v, hidden, box });
  }
  if (kept.length === 0) throw new Error(nothingToDrawText);
  const byKey = (k: DrawingViewKey) => kept.find((v) => v.key === k);
  const width = (k: DrawingViewKey) => {
    const b = byKey(k)?.box;
    return b ? b.x1 - b.x0 : 0;
  };
  const height = (k: DrawingViewKey) => {
    const b = byKey(k)?.box;
    return b ? b.y1 - b.y0 : 0;
  };
  const C = Math.max(width('front'), width('top'));
  const L = width('left');
  const U = Math.max(height('front'), height('left'));
  const D = height('top');
  const a4 = papers[0];
  const a3 = papers[1];
  const s4 = largestScale(C, L, U, D, a4.w - 30, a4.h - 54);
  const s3 = largestScale(C, L, U, D, a3.w - 30, a3.h - 54);
  let sheet = a4;
  let scale = s4;
  if (s4 === null || (s4 < 1 && s3 !== null && s3 > s4)) {
    sheet = a3;
    scale = s3 ?? 0.001;
  }
  const s = scale as number;
  const top = sheet.h - 32;
  const place = (v: DrawingView): DrawingView => {
    const box = v.box as DrawingBox;
    const X = v.key === 'left' && C > 0 ? 42 + C * s + viewGap : 42;
    const Y = v.key === 'top' && U > 0 ? top - U * s - viewGap : top;
    return { ...v, ox: X - box.x0 * s, oy: Y - box.y1 * s };
  };
  return { paper: sheet.paper, w: sheet.w, h: sheet.h, scale: s, views: kept.map(place) };
}
