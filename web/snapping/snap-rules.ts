// Object-snap settings and the rules that pick the point under the cursor: which kinds are on, how far
// the cursor may be from a candidate, which kind wins a tie, and the grid as the fallback.
import type { Vec2, Vec3 } from '../geometry/vec';
import { hypot2 } from '../geometry/vec';

export type SnapKind = 'grid' | 'end' | 'mid' | 'center' | 'intersection' | 'perpendicular' | 'quadrant' | 'near';
export type SnapRadiusKey = 'klein' | 'mittel' | 'gross';

export interface SnapSettings {
  readonly enabled: boolean;
  readonly kinds: Readonly<Record<SnapKind, boolean>>;
  /** Taken as stored; only an explicit false switches the rule off. */
  readonly endAlways?: boolean;
  /** Absent means "klein". A stored key outside the three is kept as it is (see `snapRadiusPx`). */
  readonly radius?: SnapRadiusKey | string;
}

export interface SnapKindInfo {
  readonly kind: SnapKind;
  readonly label: string;
  /** Lower wins when two candidates are equally near. */
  readonly priority: number;
}

/** In display order. The grid is never a candidate; it is the fallback when nothing else is near. */
export const snapKinds: readonly SnapKindInfo[] = [
  { kind: 'grid', label: 'Raster', priority: 7 },
  { kind: 'end', label: 'Endpunkt', priority: 0 },
  { kind: 'mid', label: 'Mittelpunkt', priority: 3 },
  { kind: 'center', label: 'Zentrum', priority: 2 },
  { kind: 'intersection', label: 'Schnittpunkt', priority: 1 },
  { kind: 'perpendicular', label: 'Senkrecht', priority: 5 },
  { kind: 'quadrant', label: 'Quadrant', priority: 4 },
  { kind: 'near', label: 'Nächster', priority: 6 },
];

const priorityOf: Readonly<Record<SnapKind, number>> = Object.fromEntries(
  snapKinds.map((k) => [k.kind, k.priority]),
) as Record<SnapKind, number>;

export const snapRadii: readonly { key: SnapRadiusKey; label: string; px: number }[] = [
  { key: 'klein', label: 'Klein', px: 5 },
  { key: 'mittel', label: 'Mittel', px: 9 },
  { key: 'gross', label: 'Groß', px: 14 },
];

export const defaultSnapKinds: Readonly<Record<SnapKind, boolean>> = {
  grid: true,
  end: true,
  mid: true,
  center: true,
  intersection: true,
  perpendicular: false,
  quadrant: false,
  near: false,
};

export const defaultSnapSettings: SnapSettings = { enabled: true, kinds: defaultSnapKinds, endAlways: true };

export function isSnapKind(value: unknown): value is SnapKind {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(priorityOf, value);
}

/** Capture radius in screen pixels. A key the interface never writes falls back to "klein" so snapping keeps working. */
export function snapRadiusPx(snap: SnapSettings): number {
  const found = snapRadii.find((r) => r.key === snap.radius);
  return found ? found.px : snapRadii[0].px;
}

/** The settings in effect once the rule "end points always snap" is applied. */
export function applyEndAlways(snap: SnapSettings): SnapSettings {
  if (snap.endAlways === false) return snap;
  if (snap.enabled) return { ...snap, kinds: { ...snap.kinds, end: true } };
  const onlyEnd = Object.fromEntries(Object.keys(snap.kinds).map((k) => [k, k === 'end'])) as Record<SnapKind, boolean>;
  return { ...snap, enabled: true, kinds: { ...onlyEnd, end: true } };
}

/** Nearest multiple of `step`, rounded to 9 decimals so float noise does not show; never -0. */
export function roundToStep(value: number, step: number): number {
  if (!(step > 0)) return value;
  const rounded = Number((Math.round(value / step) * step).toFixed(9));
  return rounded === 0 ? 0 : rounded;
}

export type GridPlane = 'xy' | 'xz' | 'yz';

/** Rounds the two in-plane coordinates to the grid and keeps the third. */
export function gridSnapPoint(point: Vec3, step: number, plane: GridPlane): Vec3 {
  const [x, y, z] = point;
  switch (plane) {
    case 'xy':
      return [roundToStep(x, step), roundToStep(y, step), z];
    case 'xz':
      return [roundToStep(x, step), y, roundToStep(z, step)];
    case 'yz':
      return [x, roundToStep(y, step), roundToStep(z, step)];
  }
}

export interface SnapCandidate {
  readonly kind: SnapKind;
  readonly point: Vec3;
  /** Screen position in pixels. */
  readonly screen: Vec2;
}

export interface SnapPick {
  readonly point: Vec3;
  readonly kind: SnapKind | null;
}

/** Two candidates closer than this in screen distance count as a tie that priority decides. */
const tiePx = 0.5;

/**
 * The snapped point for a cursor: the nearest switched-on candidate within the radius (ties within
 * half a pixel go to the kind of lower priority number), else the grid point when the grid kind is
 * on, else the point itself. `snap` should already have `applyEndAlways` applied.
 */
export function pickSnapPoint(
  point: Vec3,
  cursor: Vec2,
  candidates: readonly SnapCandidate[],
  snap: SnapSettings,
  grid: { spacing: number; plane: GridPlane },
  radius: number = snapRadiusPx(snap),
): SnapPick {
  const chooser = new SnapChooser();
  chooser.start(cursor, snap, radius);
  for (const c of candidates) chooser.offer(c.kind, c.point, c.screen);
  return chooser.pick(point, grid);
}

/**
 * pickSnapPoint with the candidates offered one at a time, in the order they would stand in the
 * list: for a pointer move that finds hundreds of candidates and keeps one, without a record for
 * each. Offered points are copied when kept, so the offerer may use its arrays again.
 */
export class SnapChooser {
  private cursor: Vec2 = [0, 0];
  private snap: SnapSettings | null = null;
  private radius = 0;
  private bestKind: SnapKind | null = null;
  private bestDistance = Infinity;
  private readonly bestPoint: Vec3 = [0, 0, 0];

  /** Forgets what was offered before: the next candidates are measured from this cursor. */
  start(cursor: Vec2, snap: SnapSettings, radius: number = snapRadiusPx(snap)): void {
    this.cursor = cursor;
    this.snap = snap;
    this.radius = radius;
    this.bestKind = null;
    this.bestDistance = Infinity;
  }

  readonly offer = (kind: SnapKind, point: Vec3, screen: Vec2): void => {
    const snap = this.snap;
    if (!snap || !snap.enabled || kind === 'grid' || !snap.kinds[kind]) return;
    // hypot2 is Math.hypot to the last bit without its garbage (hundreds of candidates a move).
    const d = hypot2(screen[0] - this.cursor[0], screen[1] - this.cursor[1]);
    if (d > this.radius) return;
    const best = this.bestKind;
    const wins =
      best === null ||
      d < this.bestDistance - tiePx ||
      (Math.abs(d - this.bestDistance) <= tiePx && priorityOf[kind] < priorityOf[best]);
    if (!wins) return;
    this.bestKind = kind;
    this.bestDistance = d;
    this.bestPoint[0] = point[0];
    this.bestPoint[1] = point[1];
    this.bestPoint[2] = point[2];
  };

  /** The pick among the candidates offered since start; point is the cursor's own point. */
  pick(point: Vec3, grid: { spacing: number; plane: GridPlane }): SnapPick {
    const snap = this.snap;
    if (!snap || !snap.enabled) return { point, kind: null };
    if (this.bestKind) return { point: [this.bestPoint[0], this.bestPoint[1], this.bestPoint[2]], kind: this.bestKind };
    if (snap.kinds.grid) return { point: gridSnapPoint(point, grid.spacing, grid.plane), kind: 'grid' };
    return { point, kind: null };
  }
}
