// Which drawn items lie under the cursor or inside a dragged rectangle, and
// the object-snap candidates near the cursor. Works on the drawn 3D polylines
// of the drawing scene and on screen positions given by the view's projection.
import { closestPointOnCurve } from './closest';
import type { Curve2D } from './curve';
import { transformCurve } from './curve-transform';
import { intersectCurvesWhere, type Box } from './intersect';
import { polylineChunk, prepareScene, sceneCache, type PickCache } from './pick-cache';
import type { PickSceneChange } from './pick-changes';
import { boxNearOnScreen, type ScreenPoint, type ScreenProjector } from './pick-index';
import type { Plane } from './plane';
import { planeToPlaneAffine, planeToWorld, samePlane, samePlaneCoordinates, worldToPlane } from './plane';
import { perpendicularFeet } from './snap-points';
import { pointInPolygon } from './polygon';
import type { Vec2, Vec3 } from './vec';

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

/**
 * The nearest segment between points first and end of the polyline (flat x,
 * y, z) to the screen point, if nearer than best.dist: best is updated with
 * the distance, the segment's end index and the fraction of the foot (of
 * the screen point on the segment, clamped). Block by block: the squared
 * distances first, then the distance (Math.hypot) only of segments that come within a relative 1e-9 of the
 * block's least one and of the best so far (see surelyNotNearer); the others
 * lie surely farther than one of those, so the first nearest is the same.
 */
function nearestSegment(
  pts: ArrayLike<number>,
  first: number,
  end: number,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  best: { dist: number; i: number; f: number },
): void {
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
      const dist = Math.hypot(ax + (walkX[k] - ax) * f - qx, ay + (walkY[k] - ay) * f - qy);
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
  const best = { dist: Infinity, i: -1, f: 0 };
  nearestSegment(pts, 0, n - 1, project, screenPt, best);
  return { dist: best.dist, approx: best.i < 0 ? pointAt(pts, 0) : pointOnSegment(pts, best.i, best.f) };
}

/**
 * screenDistanceToPolyline where only a distance within radius matters:
 * runs of the polyline whose box stays farther than radius on screen are
 * passed over (every segment lies in its run's box, so none of theirs could
 * be the nearest). The same distance and point as the full search when the
 * distance is within radius; else some distance beyond it.
 */
function screenDistanceWithin(
  pts: ArrayLike<number>,
  chunks: Float64Array | null,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  radius: number,
): { dist: number; approx: Vec3 } {
  if (!chunks) return screenDistanceToPolyline(pts, project, screenPt);
  const n = Math.floor(pts.length / 3);
  const best = { dist: Infinity, i: -1, f: 0 };
  for (let c = 0; c < chunks.length / 6; c++) {
    if (!boxNearOnScreen(chunks, c, project, screenPt, radius)) continue;
    const first = c * polylineChunk;
    nearestSegment(pts, first, Math.min(n - 1, first + polylineChunk), project, screenPt, best);
  }
  return { dist: best.dist, approx: best.i < 0 ? pointAt(pts, 0) : pointOnSegment(pts, best.i, best.f) };
}

/** Items within radius pixels, nearest first (equal distances in scene order). */
export function pickItemsNear<I extends PickItem>(
  scene: PickScene<I>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
  radius: number,
): ItemHit<I>[] {
  return itemsNear(sceneCache(scene), project, screenPt, radius);
}

function itemsNear<I extends PickItem>(cache: PickCache<I>, project: ScreenProjector, screenPt: ScreenPoint, radius: number): ItemHit<I>[] {
  const hits: (ItemHit<I> & { order: number })[] = [];
  for (const i of cache.near(project, screenPt, radius)) {
    const item = cache.item(i);
    const { dist, approx } = screenDistanceWithin(item.pts, cache.chunks(i), project, screenPt, radius);
    if (dist <= radius) hits.push({ item, dist, approx, order: cache.rank(i) });
  }
  hits.sort((a, b) => a.dist - b.dist || a.order - b.order);
  return hits.map(({ item, dist, approx }) => ({ item, dist, approx }));
}

/** Items whose visible fill contains the point (even-odd), the top-most fill first. */
export function pickFilledAt<I extends PickItem>(scene: PickScene<I>, project: ScreenProjector, screenPt: ScreenPoint): I[] {
  const cache = sceneCache(scene);
  const found: { item: I; order: number }[] = [];
  for (const i of cache.near(project, screenPt, 0)) {
    const item = cache.item(i);
    if (!item.fill || !item.fill.visible) continue;
    const n = Math.floor(item.pts.length / 3);
    if (n < 3) continue;
    const polygon: Vec2[] = [];
    for (let k = 0; k < n; k++) {
      const s = project(pointAt(item.pts, k));
      if (!s) break;
      polygon.push(s);
    }
    if (polygon.length === n && pointInPolygon(screenPt, polygon)) found.push({ item, order: cache.rank(i) });
  }
  const rank = (x: { item: I }) => x.item.fill?.renderOrder ?? 0;
  found.sort((a, b) => rank(b) - rank(a) || a.order - b.order);
  return found.map((f) => f.item);
}

/** Where within and planeBoxNear have points projected that they do not keep (most snap points lie outside the radius). */
const candidateScreen: ScreenPoint = [0, 0];

function within(project: ScreenProjector, p: Vec3, screenPt: ScreenPoint, radius: number): ScreenPoint | null {
  const s = project(p, candidateScreen);
  if (!s) return null;
  const dx = s[0] - screenPt[0];
  const dy = s[1] - screenPt[1];
  if (surelyNotNearer(dx * dx + dy * dy, radius) || !(Math.hypot(dx, dy) <= radius)) return null;
  return s === candidateScreen ? [s[0], s[1]] : s;
}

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
    const s = project(planeToWorld(plane, [box[k & 1 ? 2 : 0], box[k & 2 ? 3 : 1]]), candidateScreen);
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
  if (!snap.enabled) return [];
  const k = snap.kinds;
  const out: SnapCandidate[] = [];
  const add = (kind: SnapCandidateKind, p: Vec3) => {
    const s = within(project, p, screenPt, radius);
    if (s) out.push({ kind, point: p, screen: s });
  };

  const cache = sceneCache(scene);
  if (k.end || k.mid || k.center || k.quadrant) {
    for (const i of cache.near(project, screenPt, radius)) {
      for (const s of cache.snaps(i)) if (k[s.kind]) add(s.kind, s.p);
    }
  }
  if (!k.near && !k.intersection && !(k.perpendicular && basePoint)) return out;

  const near = itemsNear(cache, project, screenPt, 1.5 * radius).filter((h) => !h.item.entity.sketch && !h.item.entity.dim);

  if (k.near) {
    for (const h of near.slice(0, 3)) {
      const { plane, curve } = h.item.entity;
      add('near', planeToWorld(plane, closestPointOnCurve(curve, worldToPlane(plane, h.approx)).point));
    }
  }
  if (k.intersection) {
    const first = near.slice(0, intersectingItems);
    for (let i = 0; i < first.length; i++) {
      for (let j = i + 1; j < first.length; j++) {
        const a = first[i].item.entity;
        const b = first[j].item.entity;
        if (!samePlane(a.plane, b.plane)) continue;
        // Coinciding tilted planes may still have different 2D frames: bring
        // the second curve into the first plane's coordinates before meeting them.
        const other = samePlaneCoordinates(a.plane, b.plane) ? b.curve : transformCurve(b.curve, planeToPlaneAffine(b.plane, a.plane));
        const mayHold = (box: Box) => planeBoxNear(a.plane, box, project, screenPt, radius + 1);
        for (const hit of intersectCurvesWhere(a.curve, other, mayHold)) add('intersection', planeToWorld(a.plane, hit.point));
      }
    }
  }
  if (k.perpendicular && basePoint) {
    for (const h of near.slice(0, 3)) {
      const { plane, curve } = h.item.entity;
      for (const foot of perpendicularFeet(curve, worldToPlane(plane, basePoint))) add('perpendicular', planeToWorld(plane, foot));
    }
  }
  return out;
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
    const near = itemsNear(sceneCache(scene), project, screenPt, 1.5 * radius + reach);
    work = { key, entities: near.map((h) => h.item.entity).filter((e) => !e.sketch && !e.dim), j: 1, i: 0 };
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
      intersectCurvesWhere(a.curve, b.curve, (box) => planeBoxNear(a.plane, box, project, screenPt, radius + 1 + reach));
      intersectCurvesWhere(b.curve, a.curve, (box) => planeBoxNear(b.plane, box, project, screenPt, radius + 1 + reach));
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
