// The snapping code as it was before pieces were culled by their boxes and the
// pick index learnt to follow edits: the baseline the benchmarks measure against.
// Which drawn items lie under the cursor or inside a dragged rectangle, and
// the object-snap candidates near the cursor. Works on the drawn 3D polylines
// of the drawing scene and on screen positions given by the view's projection.
import { closestPointOnCurve } from './closest';
import type { Curve2D } from '../../web/geometry/curve';
import { transformCurve } from '../../web/geometry/curve-transform';
import { intersectCurves } from './intersect';
import type { PickIndex, ScreenPoint, ScreenProjector } from './pick-index';
import { buildPickIndex } from './pick-index';
import type { Plane } from '../../web/geometry/plane';
import { planeToPlaneAffine, planeToWorld, samePlane, samePlaneCoordinates, worldToPlane } from '../../web/geometry/plane';
import { perpendicularFeet } from '../../web/snapping/snap-points';
import type { Vec2, Vec3 } from '../../web/geometry/vec';

export type { ScreenPoint, ScreenProjector } from './pick-index';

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

/** Distance of q to the segment a–b and the clamped fraction of its foot. */
function screenSegmentDistance(q: ScreenPoint, a: ScreenPoint, b: ScreenPoint): { dist: number; f: number } {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  let f = len2 > 0 ? ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / len2 : 0;
  f = Math.min(1, Math.max(0, f));
  return { dist: Math.hypot(a[0] + dx * f - q[0], a[1] + dy * f - q[1]), f };
}

function pointAt(pts: ArrayLike<number>, i: number): Vec3 {
  return [pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]];
}

/** Screen distance of a drawn polyline to a point; a point that does not project breaks the chain. */
export function screenDistanceToPolyline(
  pts: ArrayLike<number>,
  project: ScreenProjector,
  screenPt: ScreenPoint,
): { dist: number; approx: Vec3 } {
  const n = Math.floor(pts.length / 3);
  let dist = Infinity;
  let approx: Vec3 = n > 0 ? pointAt(pts, 0) : [0, 0, 0];
  if (n === 1) {
    const s = project(approx);
    if (s) dist = Math.hypot(s[0] - screenPt[0], s[1] - screenPt[1]);
    return { dist, approx };
  }
  let prev: ScreenPoint | null = null;
  for (let i = 0; i < n; i++) {
    const s = project(pointAt(pts, i));
    if (s && prev) {
      const r = screenSegmentDistance(screenPt, prev, s);
      if (r.dist < dist) {
        dist = r.dist;
        const a = pointAt(pts, i - 1);
        const b = pointAt(pts, i);
        approx = [a[0] + (b[0] - a[0]) * r.f, a[1] + (b[1] - a[1]) * r.f, a[2] + (b[2] - a[2]) * r.f];
      }
    }
    prev = s;
  }
  return { dist, approx };
}

interface SceneCache<I> {
  revision: number | undefined;
  items: I[];
  snaps: (readonly { readonly kind: SceneSnapKind; readonly p: Vec3 }[])[];
  index: PickIndex;
}

const caches = new WeakMap<object, SceneCache<PickItem>>();

/**
 * The scene's items with their snap points and a spatial index, kept while
 * the scene yields the same item records (items are immutable values, so a
 * changed entity is a new record and the index is rebuilt).
 */
function sceneCache<I extends PickItem>(scene: PickScene<I>): SceneCache<I> {
  const cached = caches.get(scene) as SceneCache<I> | undefined;
  if (cached && scene.revision !== undefined) {
    if (cached.revision === scene.revision) return cached;
  } else if (cached) {
    let k = 0;
    let same = true;
    for (const item of scene.drawn) {
      if (cached.items[k] !== item) {
        same = false;
        break;
      }
      k++;
    }
    if (same && k === cached.items.length) return cached;
  }
  const items = Array.from(scene.drawn);
  const snaps = items.map((item) => scene.snapsOf(item));
  const boxes = new Float64Array(items.length * 6);
  items.forEach((item, i) => {
    const b = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
    const add = (x: number, y: number, z: number) => {
      if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) return;
      if (x < b[0]) b[0] = x;
      if (y < b[1]) b[1] = y;
      if (z < b[2]) b[2] = z;
      if (x > b[3]) b[3] = x;
      if (y > b[4]) b[4] = y;
      if (z > b[5]) b[5] = z;
    };
    const pts = item.pts;
    for (let k = 0; k + 2 < pts.length; k += 3) add(pts[k], pts[k + 1], pts[k + 2]);
    for (const s of snaps[i]) add(s.p[0], s.p[1], s.p[2]);
    boxes.set(b, 6 * i);
  });
  const entry: SceneCache<I> = { revision: scene.revision, items, snaps, index: buildPickIndex(boxes) };
  caches.set(scene, entry as unknown as SceneCache<PickItem>);
  return entry;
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

function itemsNear<I extends PickItem>(cache: SceneCache<I>, project: ScreenProjector, screenPt: ScreenPoint, radius: number): ItemHit<I>[] {
  const hits: (ItemHit<I> & { order: number })[] = [];
  for (const i of cache.index.near(project, screenPt, radius)) {
    const item = cache.items[i];
    const { dist, approx } = screenDistanceToPolyline(item.pts, project, screenPt);
    if (dist <= radius) hits.push({ item, dist, approx, order: i });
  }
  hits.sort((a, b) => a.dist - b.dist || a.order - b.order);
  return hits.map(({ item, dist, approx }) => ({ item, dist, approx }));
}

/** Items whose visible fill contains the point (even-odd), the top-most fill first. */
export function pickFilledAt<I extends PickItem>(scene: PickScene<I>, project: ScreenProjector, screenPt: ScreenPoint): I[] {
  const cache = sceneCache(scene);
  const found: { item: I; order: number }[] = [];
  for (const i of cache.index.near(project, screenPt, 0)) {
    const item = cache.items[i];
    if (!item.fill || !item.fill.visible) continue;
    const n = Math.floor(item.pts.length / 3);
    if (n < 3) continue;
    const polygon: Vec2[] = [];
    for (let k = 0; k < n; k++) {
      const s = project(pointAt(item.pts, k));
      if (!s) break;
      polygon.push(s);
    }
    if (polygon.length === n && pointInPolygon(screenPt, polygon)) found.push({ item, order: i });
  }
  const rank = (x: { item: I }) => x.item.fill?.renderOrder ?? 0;
  found.sort((a, b) => rank(b) - rank(a) || a.order - b.order);
  return found.map((f) => f.item);
}

function within(project: ScreenProjector, p: Vec3, screenPt: ScreenPoint, radius: number): ScreenPoint | null {
  const s = project(p);
  if (!s) return null;
  return Math.hypot(s[0] - screenPt[0], s[1] - screenPt[1]) <= radius ? s : null;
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
    for (const i of cache.index.near(project, screenPt, radius)) {
      for (const s of cache.snaps[i]) if (k[s.kind]) add(s.kind, s.p);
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
    const first = near.slice(0, 6);
    for (let i = 0; i < first.length; i++) {
      for (let j = i + 1; j < first.length; j++) {
        const a = first[i].item.entity;
        const b = first[j].item.entity;
        if (!samePlane(a.plane, b.plane)) continue;
        // Coinciding tilted planes may still have different 2D frames: bring
        // the second curve into the first plane's coordinates before meeting them.
        const other = samePlaneCoordinates(a.plane, b.plane) ? b.curve : transformCurve(b.curve, planeToPlaneAffine(b.plane, a.plane));
        for (const hit of intersectCurves(a.curve, other)) add('intersection', planeToWorld(a.plane, hit.point));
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

/** Even-odd ray test; points exactly on an edge have no fixed answer. */
export function pointInPolygon(p: Vec2, polygon: Vec2[]): boolean {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [xi, yi] = polygon[i];
    const [xj, yj] = polygon[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}
