// Geometry of the radial wheels: how large a wheel is drawn on a screen, where its centre goes, how
// its categories stand on rings that bend away from the screen edges, and how the items of an open
// category unfold as an arc of rows outside the ring. Pure functions of the screen size and the
// requested point; radii are in wheel pixels (before scaling), angles in degrees measured like screen
// angles (0 = right, 90 = down, so growing angles turn clockwise), in the wheel's turned frame.

export interface WheelScreen {
  readonly width: number;
  readonly height: number;
}

export interface WheelPoint {
  readonly x: number;
  readonly y: number;
}

export const wheelGeometry = {
  core: 38,
  hubInner: 43,
  hubOuter: 82,
  chipRadius: 99,
  categoryRing: 114,
  ringStep: 58,
  firstRowGap: 68,
  rowStep: 60,
  columnSpacing: 54,
  arcHalfAngle: 75,
  toolScale: 0.86,
  colorDisc: 114,
  hubSize: 168,
} as const;

/** Half the hub box: the free space the wheel keeps to every screen edge, before scaling. */
const edgeKeep = 88;
const ringSamples = 72;
const ringMargin = 28;
const arcMargin = 30;
const swingMargin = 22;

const rad = (deg: number) => (deg * Math.PI) / 180;

/** Scale of a wheel on this screen; tool mode (and the system wheel) draws at 0.86 of it. */
export function wheelScale(screen: WheelScreen, toolMode: boolean): number {
  const fit = Math.min(1, (Math.min(screen.width, screen.height) / 2 - 4) / edgeKeep);
  return toolMode ? fit * wheelGeometry.toolScale : fit;
}

/** The requested point moved inwards so that 88 × scale pixels stay free to every edge. */
export function wheelCentre(point: WheelPoint, screen: WheelScreen, scale: number): WheelPoint {
  const keep = edgeKeep * scale;
  const clamp = (v: number, size: number) => (size < 2 * keep ? size / 2 : Math.min(size - keep, Math.max(keep, v)));
  return { x: clamp(point.x, screen.width), y: clamp(point.y, screen.height) };
}

/** Everything the screen tests need: centre, scale and the wheel's rotation. */
export interface WheelFrame {
  readonly centre: WheelPoint;
  readonly scale: number;
  /** Degrees, added to every wheel angle before a screen test. */
  readonly rot: number;
  readonly screen: WheelScreen;
}

/** Screen point of a wheel angle (turned frame) at a wheel radius. */
export function wheelPointAt(frame: WheelFrame, angle: number, radius: number): WheelPoint {
  const a = rad(angle + frame.rot);
  return { x: frame.centre.x + radius * frame.scale * Math.cos(a), y: frame.centre.y + radius * frame.scale * Math.sin(a) };
}

/** How far the point lies inside the screen (negative outside). */
export function insideBy(p: WheelPoint, screen: WheelScreen): number {
  return Math.min(p.x, p.y, screen.width - p.x, screen.height - p.y);
}

export interface CategorySpot {
  /** Degrees in the wheel's frame. */
  readonly angle: number;
  /** Wheel pixels. */
  readonly radius: number;
}

export interface CategoryRing {
  readonly spots: readonly CategorySpot[];
  /** The largest ring radius used. */
  readonly ringRadius: number;
}

const sampleStep = 360 / ringSamples;
const sampleAngle = (k: number) => -90 + k * sampleStep;

/** The longest run of free samples as [first sample, count]; the first such run on ties; null when none. */
function longestFreeRun(free: readonly boolean[]): [number, number] | null {
  const n = free.length;
  if (free.every((f) => f)) return [0, n];
  let best: [number, number] | null = null;
  // Runs may wrap past the last sample, so start only where a run begins.
  for (let k = 0; k < n; k++) {
    if (!free[k] || free[(k - 1 + n) % n]) continue;
    let len = 0;
    while (len < n && free[(k + len) % n]) len++;
    if (!best || len > best[1]) best = [k, len];
  }
  return best;
}

/** Places n categories: one even circle of 114 when the screen leaves it whole, else ring after ring. */
export function categoryRing(n: number, frame: WheelFrame): CategoryRing {
  const freeAt = (radius: number) => {
    const out: boolean[] = [];
    for (let k = 0; k < ringSamples; k++) out.push(insideBy(wheelPointAt(frame, sampleAngle(k), radius), frame.screen) > ringMargin);
    return out;
  };
  const first = wheelGeometry.categoryRing;
  const firstFree = freeAt(first);
  if (firstFree.every((f) => f)) {
    const spots: CategorySpot[] = [];
    for (let i = 0; i < n; i++) spots.push({ angle: -90 + (i * 360) / n, radius: first });
    return { spots, ringRadius: first };
  }
  const spots: CategorySpot[] = [];
  let ringRadius: number = first;
  for (let ring = 0; spots.length < n; ring++) {
    const radius = first + ring * wheelGeometry.ringStep;
    const free = ring === 0 ? firstFree : freeAt(radius);
    let run = longestFreeRun(free);
    const lastRing = ring >= 5;
    if (!run) {
      if (!lastRing) continue;
      run = [0, ringSamples];
    }
    const span = run[1] * sampleStep;
    const capacity = lastRing ? n - spots.length : Math.max(1, Math.floor((rad(span) * radius) / wheelGeometry.ringStep));
    const count = Math.min(capacity, n - spots.length);
    const start = sampleAngle(run[0]) - (run[1] === ringSamples ? 0 : sampleStep / 2);
    for (let i = 0; i < count; i++) spots.push({ angle: start + ((i + 0.5) * span) / count, radius });
    ringRadius = radius;
  }
  return { spots, ringRadius };
}

/** Radius of a category button in wheel pixels (the stylesheet draws them 62 px wide). */
export const categoryButtonRadius = 31;
/** How far a close chip's centre stays inside the screen: half the chip and a margin. */
const chipKeepPx = 22;
/** A chip's centre stays this far from every category's centre, so that it lies beside the button
 * (the buttons are drawn above the chip) and a press on the chip's centre reaches the chip. */
const chipClearPx = categoryButtonRadius + 2;

/**
 * Where a wheel's close chip goes: the first of the wheel's own `preferred` spots whose centre lies
 * inside the screen and beside every category button. Near a corner the ring is cut and the
 * categories stand closer together, so those spots can be covered or outside; then the chip is
 * swung in 5° steps, alternately to either side of the first preferred spot, at the chip radius and
 * on every ring, and takes the first spot that is free. With none free it keeps the first.
 */
export function closeChipSpot(preferred: readonly CategorySpot[], spots: readonly CategorySpot[], frame: WheelFrame): CategorySpot {
  const free = (c: CategorySpot) => {
    if (insideBy(wheelPointAt(frame, c.angle, c.radius), frame.screen) <= chipKeepPx) return false;
    // Distances in wheel pixels, by the law of cosines.
    return spots.every((s) => Math.sqrt(c.radius ** 2 + s.radius ** 2 - 2 * c.radius * s.radius * Math.cos(rad(c.angle - s.angle))) >= chipClearPx);
  };
  const found = preferred.find(free);
  if (found) return found;
  const start = preferred[0];
  const radii = [wheelGeometry.chipRadius, ...new Set(spots.map((s) => s.radius))];
  for (let off = 5; off <= 180; off += 5) {
    for (const sign of [1, -1]) {
      for (const radius of radii) {
        const c = { angle: start.angle + sign * off, radius };
        if (free(c)) return c;
      }
    }
  }
  return start;
}

/** Rows of an open category. `entries` may hold "|" separators; `shown` drops unknown ids. Without
 * separators, or when an id was dropped, the items are cut evenly into rows of at most `perRow`. */
export function categoryRows(entries: readonly string[], shown: (id: string) => boolean, perRow = 6): string[][] {
  const groups: string[][] = [[]];
  let dropped = false;
  let separated = false;
  for (const entry of entries) {
    if (entry === '|') {
      separated = true;
      groups.push([]);
    } else if (shown(entry)) groups[groups.length - 1].push(entry);
    else dropped = true;
  }
  const items = groups.flat();
  if (separated && !dropped) return groups.filter((g) => g.length > 0);
  return evenRows(items, perRow);
}

/** r = ceil(count / perRow) rows of ceil(count / r) items; the last row takes the rest. */
export function evenRows<T>(items: readonly T[], perRow: number): T[][] {
  if (items.length === 0) return [];
  const r = Math.ceil(items.length / perRow);
  const size = Math.ceil(items.length / r);
  const rows: T[][] = [];
  for (let i = 0; i < items.length; i += size) rows.push(items.slice(i, i + size));
  return rows;
}

export interface ArcSlot {
  readonly row: number;
  /** Index of the item in the flattened rows. */
  readonly index: number;
  /** Degrees in the wheel's frame. */
  readonly angle: number;
  readonly radius: number;
}

export interface ItemArc {
  /** The category direction actually used (after swinging). */
  readonly direction: number;
  /** Directions of the columns, one step apart. */
  readonly columns: readonly number[];
  readonly slots: readonly ArcSlot[];
  /** Radius of the outermost row. */
  readonly outerRadius: number;
  /** Items that stay closer than 22 px to an edge. */
  readonly nearEdge: number;
}

interface Range {
  readonly lo: number;
  readonly hi: number;
}

/** θ ± 75°, narrowed to the directions whose point at that radius stays more than 30 px inside. */
function allowedRange(frame: WheelFrame, theta: number, radius: number): Range {
  const half = wheelGeometry.arcHalfAngle;
  const ok = (a: number) => insideBy(wheelPointAt(frame, a, radius), frame.screen) > arcMargin;
  if (!ok(theta)) return { lo: theta - half, hi: theta + half };
  let lo = theta;
  let hi = theta;
  while (lo - 1 >= theta - half && ok(lo - 1)) lo -= 1;
  while (hi + 1 <= theta + half && ok(hi + 1)) hi += 1;
  return { lo, hi };
}

function splitRows(sizes: readonly number[], f: number): number[] {
  const out: number[] = [];
  for (const size of sizes) {
    for (let left = size; left > 0; left -= f) out.push(Math.min(f, left));
  }
  return out;
}

function arcAt(rowSizes: readonly number[], theta: number, ringRadius: number, frame: WheelFrame): ItemArc {
  const r0 = ringRadius + wheelGeometry.firstRowGap;
  const step = (wheelGeometry.columnSpacing / r0) * (180 / Math.PI);
  let range = allowedRange(frame, theta, r0);
  let rows: number[] = [...rowSizes];
  let f = 1;
  let start = theta;
  const largest = Math.max(1, ...rowSizes);
  for (let attempt = 0; attempt < 4; attempt++) {
    const width = range.hi - range.lo;
    const d = width < 0 ? 1 : Math.floor(width / step + 1e-9) + 1;
    f = Math.max(1, Math.min(largest, d));
    rows = splitRows(rowSizes, f);
    const span = (f - 1) * step;
    start = theta - span / 2;
    if (span <= width) {
      if (start < range.lo) start = range.lo;
      if (start + span > range.hi) start = range.hi - span;
    }
    const outer = allowedRange(frame, theta, r0 + wheelGeometry.rowStep * (rows.length - 1));
    if (outer.lo <= start + 1e-9 && outer.hi >= start + span - 1e-9) break;
    range = { lo: Math.max(range.lo, outer.lo), hi: Math.min(range.hi, outer.hi) };
  }
  const columns: number[] = [];
  for (let c = 0; c < f; c++) columns.push(start + c * step);
  const slots: ArcSlot[] = [];
  let index = 0;
  let nearEdge = 0;
  rows.forEach((count, row) => {
    const radius = r0 + wheelGeometry.rowStep * row;
    const lead = Math.floor((f - count) / 2);
    for (let i = 0; i < count; i++) {
      const angle = columns[lead + i];
      slots.push({ row, index: index++, angle, radius });
      if (insideBy(wheelPointAt(frame, angle, radius), frame.screen) < swingMargin) nearEdge++;
    }
  });
  return { direction: theta, columns, slots, outerRadius: r0 + wheelGeometry.rowStep * (rows.length - 1), nearEdge };
}

/** The arc of an open category's rows around direction θ. With `swing` (the tool wheel) an arc that
 * leaves items near an edge is tried again at θ ± 5°, ± 10° … ± 180°, keeping the fewest such items. */
export function itemArc(rowSizes: readonly number[], theta: number, ringRadius: number, frame: WheelFrame, swing: boolean): ItemArc {
  let best = arcAt(rowSizes, theta, ringRadius, frame);
  if (!swing || best.nearEdge === 0) return best;
  for (let off = 5; off <= 180; off += 5) {
    for (const sign of [1, -1]) {
      if (off === 180 && sign < 0) continue;
      const arc = arcAt(rowSizes, theta + sign * off, ringRadius, frame);
      if (arc.nearEdge < best.nearEdge) best = arc;
      if (best.nearEdge === 0) return best;
    }
  }
  return best;
}

/** Angle change from a to b wrapped into ± 180°. */
export function wrapDegrees(delta: number): number {
  let d = delta % 360;
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

/**
 * How far (wheel pixels, along the chip's direction) a label box of `size` centred on a chip at
 * `chip` (relative to the wheel centre) must move outwards so that no point of it comes nearer to
 * the centre than `clear`: the hub's ring of sectors and the ring of chips stay uncovered. 0 when
 * it is clear already.
 */
export function labelPushOut(chip: WheelPoint, size: { readonly width: number; readonly height: number }, clear: number): number {
  const length = Math.hypot(chip.x, chip.y);
  if (length === 0) return 0;
  const ux = chip.x / length;
  const uy = chip.y / length;
  const nearest = (t: number) => {
    const cx = chip.x + ux * t;
    const cy = chip.y + uy * t;
    return Math.hypot(Math.max(0, Math.abs(cx) - size.width / 2), Math.max(0, Math.abs(cy) - size.height / 2));
  };
  let t = 0;
  while (nearest(t) < clear && t < 400) t += 1;
  return t;
}
