// The object-snap candidates near the cursor: the scene's end, mid, center and quadrant points of
// the items near it, then near points, intersections and perpendicular feet of the nearest items.
// Works on the drawn items of a pick scene (web/geometry/picking.ts finds the nearest) and on screen
// positions given by the view's projection; which candidate wins is snap-rules.ts's choice.
import { closestPointOnCurve } from '../geometry/closest';
import type { Curve2D } from '../geometry/curve';
import { transformCurve } from '../geometry/curve-transform';
import { intersectionsWhere, prepareIntersectionsWhere, type Box } from '../geometry/intersect';
import { prepareScene, sceneCache } from '../geometry/pick-cache';
import type { ScreenPoint, ScreenProjector } from '../geometry/pick-index';
import { nearEntity, nearItems, nearPoint, type PickEntity, type PickItem, type PickScene, type SceneSnapKind } from '../geometry/picking';
import type { Plane } from '../geometry/plane';
import { planeToPlaneAffine, planeToWorld, planeToWorldInto, samePlane, samePlaneCoordinates, worldToPlane } from '../geometry/plane';
import type { Vec2, Vec3 } from '../geometry/vec';
import { hypot2 } from '../geometry/vec';
import { perpendicularFeet } from './snap-points';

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
    const e = nearEntity(cache, h);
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
      const e = nearEntity(cache, h);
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
      // A pair of long paths is worked out piece pair by piece pair: a slice that runs out of time stops within the pair and the next goes on with it.
      if (!prepareIntersectionsWhere(a.curve, b.curve, setSnapRegion(a.plane, project, screenPt, radius + 1 + reach), deadline)) return false;
      if (!prepareIntersectionsWhere(b.curve, a.curve, setSnapRegion(b.plane, project, screenPt, radius + 1 + reach), deadline)) return false;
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

