// Which drawn items lie under the cursor or inside a dragged rectangle. Works
// on the drawn 3D polylines of the drawing scene and on screen positions given
// by the view's projection. The object snap (web/snapping/snap-candidates.ts)
// asks it for the items nearest the cursor.
import type { Curve2D } from './curve';
import { polylineChunk, prepareScene, sceneCache, sceneFollowedCheaply, type PickCache } from './pick-cache';
import type { PickSceneChange } from './pick-changes';
import { boxNearOnScreen, type ScreenPoint, type ScreenProjector } from './pick-index';
import type { Plane } from './plane';
import { sortStable } from './small-sort';
import type { Vec3 } from './vec';
import { hypot2, vecDist } from './vec';

export type { ScreenPoint, ScreenProjector } from './pick-index';
export type { PickSceneChange } from './pick-changes';

/** A screen rectangle in pixels with x0 ≤ x1 and y0 ≤ y1. */
export interface ScreenRect {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

/** What picking needs of an entity. Sketch strokes and dimensions take no part in near, intersection and perpendicular snaps. */
export interface PickEntity {
  readonly id: string;
  readonly plane: Plane;
  readonly curve: Curve2D;
  readonly sketch?: unknown;
  readonly dim?: unknown;
}

/** One drawn item of the drawing scene. */
export interface PickItem {
  readonly entity: PickEntity;
  /** Flat x, y, z list of the drawn 3D polyline. */
  readonly pts: ArrayLike<number>;
  readonly layer: { readonly locked: boolean };
  readonly fill?: { readonly visible: boolean; readonly renderOrder?: number } | null;
}

export type SceneSnapKind = 'end' | 'mid' | 'center' | 'quadrant';

export interface PickScene<I extends PickItem = PickItem> {
  readonly drawn: Iterable<I>;
  /**
   * Optional: a number that changes whenever the drawn items change. With it
   * the spatial index is reused without walking the items to see whether they
   * are still the same records, so a pointer move costs nothing for items far
   * from the pointer.
   */
  readonly revision?: number;
  /**
   * Optional, with a revision: the changes of the drawn items since an
   * earlier revision, in the order they were made, or null when they are no
   * longer known. Each change moves the revision on by one, so a list that
   * does not add up to the revision is known to miss some. With it an edit
   * costs the index what it changed; without it (or on null) the items are
   * walked.
   */
  changesSince?(revision: number): readonly PickSceneChange<I>[] | null;
  /** The item's end, mid, center and quadrant points in world coordinates. */
  snapsOf(item: I): readonly { readonly kind: SceneSnapKind; readonly p: Vec3 }[];
}

export interface ItemHit<I> {
  item: I;
  dist: number;
  /** The 3D point of the drawn polyline nearest to the screen point. */
  approx: Vec3;
}

function pointAt(pts: ArrayLike<number>, i: number): Vec3 {
  return [pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]];
}

/** The point handed to the projector, which only reads it (see ScreenProjector). */
const scratchPoint: Vec3 = [0, 0, 0];

/** Projects point i of a flat x, y, z list (into out where the projector takes it: see ScreenProjector). */
function projectAt(project: ScreenProjector, pts: ArrayLike<number>, i: number, out?: ScreenPoint): ScreenPoint | null {
  scratchPoint[0] = pts[3 * i];
  scratchPoint[1] = pts[3 * i + 1];
  scratchPoint[2] = pts[3 * i + 2];
  return project(scratchPoint, out);
}

/**
 * Whether a point at squared distance d2 (x² + y² as computed) lies surely
 * no nearer than dist: Math.hypot is within an ulp of the true length and d2
 * within a few, so past a relative 1e-9 the answer is that of comparing
 * hypot itself, without the call (a move looks at thousands of points). Far
 * below a pixel the squares lose their precision and nothing is decided.
 */
function surelyNotNearer(d2: number, dist: number): boolean {
  const limit = dist * dist * (1 + 1e-9);
  return d2 > limit && limit > 1e-280;
}

/** The point at fraction f of the segment from point i − 1 to point i of a flat x, y, z list. */
function pointOnSegment(pts: ArrayLike<number>, i: number, f: number): Vec3 {
  const a = 3 * (i - 1);
  const b = 3 * i;
  return [pts[a] + (pts[b] - pts[a]) * f, pts[a + 1] + (pts[b + 1] - pts[a + 1]) * f, pts[a + 2] + (pts[b + 2] - pts[a + 2]) * f];
}

/** Points per block of nearestSegment: each block is projected once and looked at twice. */
const walkBlock = 64;
/** Screen x, y of a block's points (slot 0: the last point of the block before), whether each projected, and per segment its squared distance and foot. */
const walkX = new Float64Array(walkBlock + 1);
const walkY = new Float64Array(walkBlock + 1);
const walkShown = new Uint8Array(walkBlock + 1);
const walkD2 = new Float64Array(walkBlock + 1);
const walkF = new Float64Array(walkBlock + 1);
const walkScreen: ScreenPoint = [0, 0];

/** The nearest segment found so far by nearestSegment: its distance, its end index (-1 for none) and the fraction of the foot. */
const best = { dist: Infinity, i: -1, f: 0 };

function resetBest(): void {
  best.dist = Infinity;
  best.i = -1;
  best.f = 0;
}

/**
 * The nearest segment between points first and end of the polyline (flat x,
 * y, z) to the screen point, if nearer than best.dist: best is updated with
 * the distance, the segment's end index and the fraction of the foot (of
 * the screen point on the segment, clamped). Block by block: the squared
 * distances first, then the distance (Math.hypot) only of segments that come within a relative 1e-9 of the
 * block's least one and of the best so far (see surelyNotNearer); the others
 * lie surely farther than one of those, so the first nearest is the same.
 */
function nearestSegment(pts: ArrayLike<number>, first: number, end: number, project: ScreenProjector, screenPt: ScreenPoint): void {
  const qx = screenPt[0];
  const qy = screenPt[1];
  const s0 = projectAt(project, pts, first, walkScreen);
  walkShown[0] = s0 ? 1 : 0;
  if (s0) {
    walkX[0] = s0[0];
    walkY[0] = s0[1];
  }
  for (let i0 = first; i0 < end; ) {
    const n = Math.min(end - i0, walkBlock);
    let least = Infinity;
    for (let k = 1; k <= n; k++) {
      const s = projectAt(project, pts, i0 + k, walkScreen);
      walkShown[k] = s ? 1 : 0;
      if (!s) continue;
      const bx = (walkX[k] = s[0]);
      const by = (walkY[k] = s[1]);
      if (!walkShown[k - 1]) continue;
      // Plain numbers rather than a record per segment: a move looks at thousands.
      const ax = walkX[k - 1];
      const ay = walkY[k - 1];
      const dx = bx - ax;
      const dy = by - ay;
      const len2 = dx * dx + dy * dy;
      const f = Math.min(1, Math.max(0, len2 > 0 ? ((qx - ax) * dx + (qy - ay) * dy) / len2 : 0));
      const ex = ax + dx * f - qx;
      const ey = ay + dy * f - qy;
      const d2 = ex * ex + ey * ey;
      walkF[k] = f;
      walkD2[k] = d2;
      least = Math.min(least, d2);
    }
    const limit = least * (1 + 1e-9);
    const decides = limit > 1e-280;
    for (let k = 1; k <= n; k++) {
      if (!walkShown[k] || !walkShown[k - 1]) continue;
      const d2 = walkD2[k];
      if ((decides && d2 > limit) || surelyNotNearer(d2, best.dist)) continue;
      const f = walkF[k];
      const ax = walkX[k - 1];
      const ay = walkY[k - 1];
      const dist = hypot2(ax + (walkX[k] - ax) * f - qx, ay + (walkY[k] - ay) * f - qy);
      if (dist < best.dist) {
        best.dist = dist;
        best.i = i0 + k;
        best.f = f;
      }
    }
    walkShown[0] = walkShown[n];
    walkX[0] = walkX[n];
    walkY[0] = walkY[n];
    i0 += n;
  }
}

/** Screen distance of a drawn polyline to a point; a point that does not project breaks the chain. */
export function screenDistanceToPolyline(
  pts: ArrayLike<number>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
): { dist: number; approx: Vec3 } {
  const n = Math.floor(pts.length / 3);
  if (n === 0) return { dist: Infinity, approx: [0, 0, 0] };
  if (n === 1) {
    const s = projectAt(project, pts, 0);
    return { dist: s ? Math.hypot(s[0] - screenPt[0], s[1] - screenPt[1]) : Infinity, approx: pointAt(pts, 0) };
  }
  resetBest();
  nearestSegment(pts, 0, n - 1, project, screenPt);
  return { dist: best.dist, approx: best.i < 0 ? pointAt(pts, 0) : pointOnSegment(pts, best.i, best.f) };
}

/** The nearest point of a polyline as found by the last search (see best). */
function bestPoint(pts: ArrayLike<number>): Vec3 {
  return best.i < 0 ? pointAt(pts, 0) : pointOnSegment(pts, best.i, best.f);
}

/**
 * The search of screenDistanceToPolyline where only a distance within
 * radius matters, its result left in best: runs of the polyline whose box
 * stays farther than radius on screen are passed over (every segment lies in
 * its run's box, so none of theirs could be the nearest). The same distance
 * and point as the full search when the distance is within radius; else
 * some distance beyond it.
 */
function searchWithin(pts: ArrayLike<number>, chunks: Float64Array | null, project: ScreenProjector, screenPt: ScreenPoint, radius: number): void {
  const n = Math.floor(pts.length / 3);
  resetBest();
  if (n === 0) return;
  if (n === 1) {
    const s = projectAt(project, pts, 0, walkScreen);
    if (s) best.dist = vecDist(s, screenPt);
    return;
  }
  if (!chunks) {
    nearestSegment(pts, 0, n - 1, project, screenPt);
    return;
  }
  for (let c = 0; c < chunks.length / 6; c++) {
    if (!boxNearOnScreen(chunks, c, project, screenPt, radius)) continue;
    const first = c * polylineChunk;
    nearestSegment(pts, first, Math.min(n - 1, first + polylineChunk), project, screenPt);
  }
}

/**
 * The items within a radius of a point as nearItems leaves them, nearest
 * first (equal distances in scene order): slot, distance and the nearest
 * segment (see best) per place in `order`. Valid until the next nearItems.
 */
const nearCols = {
  count: 0,
  slot: [] as number[],
  dist: [] as number[],
  rank: [] as number[],
  segment: [] as number[],
  fraction: [] as number[],
  order: [] as number[],
};
/** The sign of a.dist - b.dist || a.order - b.order, as a small integer (no number object per comparison). */
const byDistanceThenRank = (a: number, b: number): number => {
  const d = nearCols.dist[a] - nearCols.dist[b];
  if (d < 0) return -1;
  if (d > 0) return 1;
  return nearCols.rank[a] - nearCols.rank[b];
};
const itemSlots: number[] = [];

/**
 * Fills nearCols with the items within radius pixels. The order is that of
 * sorting hit records by (a, b) => a.dist - b.dist || a.order - b.order
 * (the same comparisons on the same sequence).
 */
export function nearItems<I extends PickItem>(cache: PickCache<I>, project: ScreenProjector, screenPt: ScreenPoint, radius: number): number {
  const c = nearCols;
  let n = 0;
  const near = cache.near(project, screenPt, radius, itemSlots);
  for (let s = 0; s < near; s++) {
    const i = itemSlots[s];
    const item = cache.item(i);
    searchWithin(item.pts, cache.chunks(i), project, screenPt, radius);
    if (!(best.dist <= radius)) continue;
    c.slot[n] = i;
    c.dist[n] = best.dist;
    c.rank[n] = cache.rank(i);
    c.segment[n] = best.i;
    c.fraction[n] = best.f;
    c.order[n] = n;
    n++;
  }
  // Distances within the radius are numbers and ranks are distinct, so the comparison orders consistently.
  sortStable(c.order, n, byDistanceThenRank);
  c.count = n;
  return n;
}

/** The nearest drawn point of the hit at place k of nearCols' order (see screenDistanceToPolyline). */
export function nearPoint<I extends PickItem>(cache: PickCache<I>, k: number): Vec3 {
  const h = nearCols.order[k];
  best.i = nearCols.segment[h];
  best.f = nearCols.fraction[h];
  return bestPoint(cache.item(nearCols.slot[h]).pts);
}

/** The entity of the hit at place k of nearCols' order (see nearItems). */
export function nearEntity<I extends PickItem>(cache: PickCache<I>, k: number): PickEntity {
  return cache.item(nearCols.slot[nearCols.order[k]]).entity;
}

/** Items within radius pixels, nearest first (equal distances in scene order). */
export function pickItemsNear<I extends PickItem>(
  scene: PickScene<I>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  radius: number,
): ItemHit<I>[] {
  const cache = sceneCache(scene);
  const n = nearItems(cache, project, screenPt, radius);
  const hits: ItemHit<I>[] = [];
  for (let k = 0; k < n; k++) {
    const h = nearCols.order[k];
    hits.push({ item: cache.item(nearCols.slot[h]), dist: nearCols.dist[h], approx: nearPoint(cache, k) });
  }
  return hits;
}

/** The first item of pickItemsNear that accept takes, or null: without the list (a pointer hovers over one). */
export function nearestItemWhere<I extends PickItem>(
  scene: PickScene<I>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  radius: number,
  accept: (item: I) => boolean,
): I | null {
  const cache = sceneCache(scene);
  const n = nearItems(cache, project, screenPt, radius);
  for (let k = 0; k < n; k++) {
    const item = cache.item(nearCols.slot[nearCols.order[k]]);
    if (accept(item)) return item;
  }
  return null;
}

/** Screen x, y of a fill's outline, for the even-odd test of pickFilledAt. */
let fillX = new Float64Array(256);
let fillY = new Float64Array(256);
const fillSlots: number[] = [];
const fillScreen: ScreenPoint = [0, 0];

/** pointInPolygon (polygon.ts) on the first n points of fillX, fillY, to the last bit. */
function fillHolds(p: ScreenPoint, n: number): boolean {
  let inside = false;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = fillX[i];
    const yi = fillY[i];
    const xj = fillX[j];
    const yj = fillY[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** Items whose visible fill contains the point (even-odd), the top-most fill first. */
export function pickFilledAt<I extends PickItem>(scene: PickScene<I>, project: ScreenProjector, screenPt: ScreenPoint): I[] {
  const cache = sceneCache(scene);
  const found: { item: I; order: number }[] = [];
  const near = cache.near(project, screenPt, 0, fillSlots);
  for (let s = 0; s < near; s++) {
    const i = fillSlots[s];
    const item = cache.item(i);
    if (!item.fill || !item.fill.visible) continue;
    const n = Math.floor(item.pts.length / 3);
    if (n < 3) continue;
    if (n > fillX.length) {
      fillX = new Float64Array(2 * n);
      fillY = new Float64Array(2 * n);
    }
    let shown = 0;
    for (; shown < n; shown++) {
      const s = projectAt(project, item.pts, shown, fillScreen);
      if (!s) break;
      fillX[shown] = s[0];
      fillY[shown] = s[1];
    }
    if (shown === n && fillHolds(screenPt, n)) found.push({ item, order: cache.rank(i) });
  }
  if (found.length === 0) return [];
  const rank = (x: { item: I }) => x.item.fill?.renderOrder ?? 0;
  found.sort((a, b) => rank(b) - rank(a) || a.order - b.order);
  return found.map((f) => f.item);
}

function segmentsCross(p1: ScreenPoint, p2: ScreenPoint, q1: ScreenPoint, q2: ScreenPoint): boolean {
  const orient = (a: ScreenPoint, b: ScreenPoint, c: ScreenPoint) => (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  return orient(p1, p2, q1) * orient(p1, p2, q2) < 0 && orient(q1, q2, p1) * orient(q1, q2, p2) < 0;
}

function segmentCrossesRect(a: ScreenPoint, b: ScreenPoint, r: ScreenRect): boolean {
  const c00: ScreenPoint = [r.x0, r.y0];
  const c10: ScreenPoint = [r.x1, r.y0];
  const c11: ScreenPoint = [r.x1, r.y1];
  const c01: ScreenPoint = [r.x0, r.y1];
  return segmentsCross(a, b, c00, c10) || segmentsCross(a, b, c10, c11) || segmentsCross(a, b, c11, c01) || segmentsCross(a, b, c01, c00);
}

/** Updates acc for one polyline: all while every projected point is inside, any at the first inside or crossing. */
export function polylineRectHit(
  pts: ArrayLike<number>,
  project: ScreenProjector,
  rect: ScreenRect,
  acc: { all: boolean; any: boolean },
  windowMode: boolean,
): void {
  let prev: ScreenPoint | null = null;
  const n = Math.floor(pts.length / 3);
  for (let i = 0; i < n; i++) {
    const s = project(pointAt(pts, i));
    if (!s) {
      acc.all = false;
      continue;
    }
    const inside = s[0] >= rect.x0 && s[0] <= rect.x1 && s[1] >= rect.y0 && s[1] <= rect.y1;
    if (!inside) acc.all = false;
    if (inside) acc.any = true;
    if (!windowMode && !acc.any && prev && segmentCrossesRect(prev, s, rect)) acc.any = true;
    prev = s;
  }
}

/** Ids of the items on unlocked layers that the rectangle selects: wholly inside (window) or touched (crossing). */
export function pickInRect<I extends PickItem>(scene: PickScene<I>, project: ScreenProjector, rect: ScreenRect, windowMode: boolean): string[] {
  const ids: string[] = [];
  for (const item of scene.drawn) {
    if (item.layer.locked || item.pts.length < 3) continue;
    const acc = { all: true, any: false };
    polylineRectHit(item.pts, project, rect, acc, windowMode);
    if (windowMode ? acc.all : acc.any) ids.push(item.entity.id);
  }
  return ids;
}

/**
 * Prepares picking in the scene for about budgetMs milliseconds (see
 * prepareScene): for idle time after a drawing was loaded or changed, so
 * that the next pointer move finds the index and the sampled curves ready.
 * True when nothing is left to prepare.
 */
export function preparePicking<I extends PickItem>(scene: PickScene<I>, budgetMs: number): boolean {
  return prepareScene(scene, budgetMs);
}

/**
 * Whether a pick in the scene now costs what any pick costs: false after the
 * scene was loaded or much of it changed, until preparePicking (or a pick)
 * has walked its items and built its index.
 */
export function pickingPrepared<I extends PickItem>(scene: PickScene<I>): boolean {
  return sceneFollowedCheaply(scene);
}

