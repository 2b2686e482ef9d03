// Idle preparation as it was before its slices kept their budget (the index build's units grew with the drawing, a pair of long paths was worked out in one piece): the baseline of the real-drawing bench's slice rows.
// Which drawn items lie under the cursor or inside a dragged rectangle, and
// the object-snap candidates near the cursor. Works on the drawn 3D polylines
// of the drawing scene and on screen positions given by the view's projection.
import { closestPointOnCurve } from '../../../web/geometry/closest';
import type { Curve2D } from '../../../web/geometry/curve';
import { transformCurve } from '../../../web/geometry/curve-transform';
import { intersectionsWhere, type Box } from '../../../web/geometry/intersect';
import { polylineChunk, prepareScene, sceneCache, type PickCache } from './pick-cache';
import type { PickSceneChange } from '../../../web/geometry/pick-changes';
import { boxNearOnScreen, type ScreenPoint, type ScreenProjector } from './pick-index';
import type { Plane } from '../../../web/geometry/plane';
import { planeToPlaneAffine, planeToWorld, planeToWorldInto, samePlane, samePlaneCoordinates, worldToPlane } from '../../../web/geometry/plane';
import { sortStable } from '../../../web/geometry/small-sort';
import { perpendicularFeet } from '../../../web/snapping/snap-points';
import type { Vec2, Vec3 } from '../../../web/geometry/vec';
import { hypot2, vecDist } from '../../../web/geometry/vec';

export type { ScreenPoint, ScreenProjector } from './pick-index';
export type { PickSceneChange } from '../../../web/geometry/pick-changes';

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

export type SnapCandidateKind = SceneSnapKind | 'near' | 'intersection' | 'perpendicular';

export interface SnapCandidate {
  kind: SnapCandidateKind;
  point: Vec3;
  screen: ScreenPoint;
}

/** The part of the snap settings that decides which candidates are looked for. */
export interface SnapSwitches {
  readonly enabled: boolean;
  readonly kinds: Readonly<Record<SnapCandidateKind, boolean>>;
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
function nearItems<I extends PickItem>(cache: PickCache<I>, project: ScreenProjector, screenPt: ScreenPoint, radius: number): number {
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
function nearPoint<I extends PickItem>(cache: PickCache<I>, k: number): Vec3 {
  const h = nearCols.order[k];
  best.i = nearCols.segment[h];
  best.f = nearCols.fraction[h];
  return bestPoint(cache.item(nearCols.slot[h]).pts);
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

/** Where within and planeBoxNear have points projected that they do not keep (most snap points lie outside the radius). */
const candidateScreen: ScreenPoint = [0, 0];

/**
 * The pointer's x, y, the snap radius and the square limit of
 * surelyNotNearer for it, set once per snapCandidates: within runs for every
 * snap point near the pointer (a thousand at a crossing of long paths), and
 * numbers handed from call to call may each make a number object.
 */
const reach = new Float64Array(4);

function setReach(screenPt: ScreenPoint, radius: number): void {
  reach[0] = screenPt[0];
  reach[1] = screenPt[1];
  reach[2] = radius;
  reach[3] = radius * radius * (1 + 1e-9);
}

/** The screen point of p when it lies within the radius of the pointer (see setReach), else null; lent like the projector's (see ScreenProjector). */
function within(project: ScreenProjector, p: Vec3): ScreenPoint | null {
  const s = project(p, candidateScreen);
  if (!s) return null;
  const dx = s[0] - reach[0];
  const dy = s[1] - reach[1];
  const limit = reach[3];
  // surelyNotNearer(dx² + dy², radius), spelt out.
  if ((dx * dx + dy * dy > limit && limit > 1e-280) || !(hypot2(dx, dy) <= reach[2])) return null;
  return s;
}

/** Where the plane corners of planeBoxNear and the world points of intersections are worked out. */
const scratchPlane = new Float64Array(2);
const scratchWorld: Vec3 = [0, 0, 0];

/**
 * Whether a box of plane coordinates may hold a point that projects within
 * radius pixels of the screen point: false only when its four corners project
 * and the point lies farther than radius outside their bounds (straight lines
 * stay straight under the view's projections, so the bounds hold the box).
 */
function planeBoxNear(plane: Plane, box: Box, project: ScreenProjector, screen: ScreenPoint, radius: number): boolean {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let k = 0; k < 4; k++) {
    scratchPlane[0] = box[k & 1 ? 2 : 0];
    scratchPlane[1] = box[k & 2 ? 3 : 1];
    const s = project(planeToWorldInto(plane, scratchPlane, scratchWorld), candidateScreen);
    if (!s || !Number.isFinite(s[0]) || !Number.isFinite(s[1])) return true;
    if (s[0] < minX) minX = s[0];
    if (s[0] > maxX) maxX = s[0];
    if (s[1] < minY) minY = s[1];
    if (s[1] > maxY) maxY = s[1];
  }
  return screen[0] >= minX - radius && screen[0] <= maxX + radius && screen[1] >= minY - radius && screen[1] <= maxY + radius;
}

/** Intersection snaps meet the curves of this many of the nearest items, pair by pair. */
const intersectingItems = 6;

/** Kinds whose intersections are sampled and refined, which costs enough at the first pointer move to be worth doing ahead. */
function isSampledCurve(c: Curve2D): boolean {
  return c.type === 'nurbs' || c.type === 'ellipse' || c.type === 'polycurve';
}

/**
 * The region snapping looks at for intersections: planeBoxNear with these
 * settings, as one function made once instead of a closure per curve pair.
 */
const snapRegion = {
  plane: null as Plane | null,
  project: null as ScreenProjector | null,
  screen: [0, 0] as ScreenPoint,
  radius: 0,
};
const inSnapRegion = (box: Box) => planeBoxNear(snapRegion.plane as Plane, box, snapRegion.project as ScreenProjector, snapRegion.screen, snapRegion.radius);

function setSnapRegion(plane: Plane, project: ScreenProjector, screen: ScreenPoint, radius: number): (box: Box) => boolean {
  snapRegion.plane = plane;
  snapRegion.project = project;
  snapRegion.screen = screen;
  snapRegion.radius = radius;
  return inSnapRegion;
}

const snapSlots: number[] = [];
/** The entities of the nearest items that take part in near, intersection and perpendicular snaps, nearest first. */
const nearEntities: PickEntity[] = [];
/** Their nearest drawn points, for the first three (near snaps). */
const nearPoints: Vec3[] = [];

/**
 * Snap candidates near the cursor, in this order: the scene's snap points,
 * near points, intersections and perpendicular feet of the nearest items.
 * Nothing when snapping is off. The caller picks among them.
 */
export function snapCandidates<I extends PickItem>(
  scene: PickScene<I>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  snap: SnapSwitches,
  basePoint: Vec3 | null,
  radius = 12,
): SnapCandidate[] {
  const out: SnapCandidate[] = [];
  offerSnapCandidates(scene, project, screenPt, snap, basePoint, radius, (kind, point, screen) => {
    out.push({ kind, point: [point[0], point[1], point[2]], screen: [screen[0], screen[1]] });
  });
  return out;
}

/**
 * Takes the snap candidates one at a time. The point and the screen point
 * are lent for the call only (they are used again for the next candidate):
 * a taker copies what it keeps, and does not pick or snap from within.
 */
export type SnapOffer = (kind: SnapCandidateKind, point: Vec3, screen: ScreenPoint) => void;

/**
 * The candidates of snapCandidates, in the same order, handed to offer one
 * by one instead of listed: a pointer move over a dense drawing finds
 * hundreds and keeps one (see SnapChooser), so none of them is made.
 */
export function offerSnapCandidates<I extends PickItem>(
  scene: PickScene<I>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  snap: SnapSwitches,
  basePoint: Vec3 | null,
  radius: number,
  offer: SnapOffer,
): void {
  if (!snap.enabled) return;
  const k = snap.kinds;
  setReach(screenPt, radius);

  const cache = sceneCache(scene);
  if (k.end || k.mid || k.center || k.quadrant) {
    const near = cache.near(project, screenPt, radius, snapSlots);
    for (let n = 0; n < near; n++) {
      const snaps = cache.snaps(snapSlots[n]);
      for (let j = 0; j < snaps.length; j++) {
        const { kind, p } = snaps[j];
        if (!k[kind]) continue;
        const s = within(project, p);
        if (s) offer(kind, p, s);
      }
    }
  }
  if (!k.near && !k.intersection && !(k.perpendicular && basePoint)) return;

  // The nearest items without sketch strokes and dimensions: up to six take part.
  const n = nearItems(cache, project, screenPt, 1.5 * radius);
  // Counted rather than emptied and filled: an emptied list gives its room up.
  let entities = 0;
  let points = 0;
  for (let h = 0; h < n && entities < intersectingItems; h++) {
    const e = cache.item(nearCols.slot[nearCols.order[h]]).entity;
    if (e.sketch || e.dim) continue;
    if (k.near && entities < 3) nearPoints[points++] = nearPoint(cache, h);
    nearEntities[entities++] = e;
  }

  if (k.near) {
    for (let h = 0; h < points; h++) {
      const { plane, curve } = nearEntities[h];
      const p = planeToWorld(plane, closestPointOnCurve(curve, worldToPlane(plane, nearPoints[h])).point);
      const s = within(project, p);
      if (s) offer('near', p, s);
    }
  }
  if (k.intersection) {
    const first = nearEntities;
    for (let i = 0; i < entities; i++) {
      for (let j = i + 1; j < entities; j++) {
        const a = first[i];
        const b = first[j];
        if (!samePlane(a.plane, b.plane)) continue;
        // Coinciding tilted planes may still have different 2D frames: bring
        // the second curve into the first plane's coordinates before meeting them.
        const other = samePlaneCoordinates(a.plane, b.plane) ? b.curve : transformCurve(b.curve, planeToPlaneAffine(b.plane, a.plane));
        const hits = intersectionsWhere(a.curve, other, setSnapRegion(a.plane, project, screenPt, radius + 1));
        for (let m = 0; m < hits.count; m++) {
          scratchPlane[0] = hits.x[m];
          scratchPlane[1] = hits.y[m];
          const p = planeToWorldInto(a.plane, scratchPlane, scratchWorld);
          const s = within(project, p);
          if (s) offer('intersection', p, s);
        }
      }
    }
  }
  if (k.perpendicular && basePoint) {
    for (let h = 0; h < Math.min(3, entities); h++) {
      const { plane, curve } = nearEntities[h];
      const feet = feetFrom(curve, worldToPlane(plane, basePoint));
      for (let f = 0; f < feet.length; f++) {
        const p = planeToWorldInto(plane, feet[f], scratchWorld);
        const s = within(project, p);
        if (s) offer('perpendicular', p, s);
      }
    }
  }
}

/** The last feet found per curve: the base point stays while a line is drawn, and the feet depend on nothing else. */
const feetKept = new WeakMap<Curve2D, { x: number; y: number; feet: readonly Vec2[] }>();

/** perpendicularFeet, kept per curve for the last base point asked for. */
function feetFrom(curve: Curve2D, p: Vec2): readonly Vec2[] {
  const kept = feetKept.get(curve);
  if (kept && Object.is(kept.x, p[0]) && Object.is(kept.y, p[1])) return kept.feet;
  const feet = perpendicularFeet(curve, p);
  feetKept.set(curve, { x: p[0], y: p[1], feet });
  return feet;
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
 * Works out ahead, for about budgetMs milliseconds, the curve intersections
 * that intersection snaps (radius as given to snapCandidates) will ask for at
 * any pointer position within reach pixels of screenPt: for idle time after a
 * pointer move, so that the moves that follow find them worked out, however
 * the pointer comes at the crossings near it. Every item that can be among
 * the nearest there is met with every other such item, in both orders (the
 * nearer one is met with the other), the pairs of the nearest items first,
 * each only in the pieces that come within reach of the snap radius. Only
 * pairs with a sampled curve are done ahead (lines and arcs meet in closed
 * form). Picking is prepared first (see preparePicking). Snapping gives the
 * same results whether or not this ran. True when nothing is left to do
 * for this point.
 */
export function prepareSnapsNear<I extends PickItem>(
  scene: PickScene<I>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  radius: number,
  reach: number,
  budgetMs: number,
): boolean {
  const deadline = performance.now() + budgetMs;
  if (!prepareScene(scene, budgetMs)) return false;
  const key = `${scene.revision}|${screenPt[0]}|${screenPt[1]}|${radius}|${reach}`;
  let work = snapPreparations.get(scene);
  if (!work || work.key !== key) {
    // Screen distances to a drawn polyline change by at most the pointer's move.
    const cache = sceneCache(scene);
    const entities: PickEntity[] = [];
    const n = nearItems(cache, project, screenPt, 1.5 * radius + reach);
    for (let h = 0; h < n; h++) {
      const e = cache.item(nearCols.slot[nearCols.order[h]]).entity;
      if (!e.sketch && !e.dim) entities.push(e);
    }
    work = { key, entities, j: 1, i: 0 };
    snapPreparations.set(scene, work);
  }
  const list = work.entities;
  // Pairs by their farther item, so that the pairs of the nearest items are done first.
  for (; work.j < list.length; work.j++, work.i = 0) {
    const b = list[work.j];
    for (; work.i < work.j; work.i++) {
      const a = list[work.i];
      if (!isSampledCurve(a.curve) && !isSampledCurve(b.curve)) continue;
      // Curves of planes with other 2D frames are brought into one frame anew at every move: nothing to keep.
      if (!samePlaneCoordinates(a.plane, b.plane)) continue;
      intersectionsWhere(a.curve, b.curve, setSnapRegion(a.plane, project, screenPt, radius + 1 + reach));
      intersectionsWhere(b.curve, a.curve, setSnapRegion(b.plane, project, screenPt, radius + 1 + reach));
      if (performance.now() > deadline) {
        work.i++;
        return false;
      }
    }
  }
  return true;
}

/** Where prepareSnapsNear stopped, by scene: for the same point and drawing the next slice goes on from there. */
interface SnapPreparation {
  readonly key: string;
  readonly entities: readonly PickEntity[];
  j: number;
  i: number;
}

const snapPreparations = new WeakMap<object, SnapPreparation>();
