// What picking keeps of a scene between pointer moves: every drawn item with
// its snap points, its box and its place in the scene's order, and the
// spatial index over the boxes. An edit is followed by what it changed: the
// scene's list of changes when it offers one, else a walk over the items
// that compares records (items are immutable values, so a changed entity is
// a new record). Either way the index takes only the items that came and
// went, so the first move after an edit costs about what any move costs.
// All of this may also be done ahead in slices of idle time (prepareScene):
// a long walk, the build of a fresh index and the sampling of curves that
// came in; a pick that comes first finishes what it needs, with the same
// results.
import { prepareClosest } from './closest';
import { prepareIntersections } from './intersect';
import type { PickItem, PickScene, SceneSnapKind } from './picking';
import type { PickSceneChange } from './pick-changes';
import { PickIndex, PickIndexBuild, type ScreenPoint, type ScreenProjector } from './pick-index';
import { sortStable } from './small-sort';
import type { Vec3 } from './vec';

export type SnapList = readonly { readonly kind: SceneSnapKind; readonly p: Vec3 }[];

const caches = new WeakMap<object, PickCache<PickItem>>();

function cacheOf<I extends PickItem>(scene: PickScene<I>): PickCache<I> {
  let cache = caches.get(scene) as PickCache<I> | undefined;
  if (!cache) {
    cache = new PickCache<I>();
    caches.set(scene, cache as unknown as PickCache<PickItem>);
  }
  return cache;
}

/** The cache of a scene, brought in line with its current items. */
export function sceneCache<I extends PickItem>(scene: PickScene<I>): PickCache<I> {
  const cache = cacheOf(scene);
  cache.follow(scene);
  return cache;
}

/**
 * Does a slice of what picking in the scene will need, for about budgetMs
 * milliseconds: following the scene's items (a long walk is spread over
 * several slices) and then sampling the curves that came in. True when
 * nothing is left to do. Picking gives the same results whether or not this
 * ran, and finishes what it needs itself when it comes first.
 */
export function prepareScene<I extends PickItem>(scene: PickScene<I>, budgetMs: number): boolean {
  return cacheOf(scene).prepare(scene, performance.now() + budgetMs);
}

/**
 * Whether a pick in the scene now would find what is kept in line with the
 * scene, or only a few changes to take in: false while a walk over the items
 * or the build of an index is due, which on a large drawing takes a pick far
 * longer than a pointer move may.
 */
export function sceneFollowedCheaply<I extends PickItem>(scene: PickScene<I>): boolean {
  return cacheOf(scene).followsCheaply(scene);
}

/** Changes a pick takes in itself; more are left to a walk or to slices of idle time. */
const cheapChanges = 256;

/**
 * A walk over the items of a scene with revision, spread over slices of idle
 * time: first the items are matched with the kept ones, then the new ones go
 * into the index one by one, or a fresh index is built.
 */
interface PendingWalk<I> {
  readonly revision: number;
  readonly items: Iterator<I>;
  readonly epoch: number;
  /** Whether the index held the kept items when the walk began. */
  readonly wasReady: boolean;
  /** The place in the scene's order of the next item. */
  k: number;
  readonly added: number[];
  /** Of added, how many are in the index. */
  inserted: number;
  build: PickIndexBuild | null;
  phase: 'match' | 'insert' | 'build';
}

/** Items per check of the clock in a walk over the items. */
const walkStride = 64;

/**
 * The items by slot: a slot is a small number that stays with an item record
 * while it is drawn (and is given to another record later). The scene's order
 * is kept as a rank per slot: ranks grow along the order, with gaps where
 * items were dropped.
 */
export class PickCache<I extends PickItem> {
  private revision: number | undefined = undefined;
  private ready = false;
  private pending: PendingWalk<I> | null = null;
  /** Items that came in and whose curves and long polylines are not prepared yet, latest last. */
  private readonly unprepared: I[] = [];
  /** The items in order at the last walk of a scene without revision, to see cheaply whether they are still the same. */
  private walked: I[] | null = null;

  private readonly items: (I | null)[] = [];
  private readonly snapLists: SnapList[] = [];
  /** Boxes of runs of the drawn polyline (see chunksOf), made at first use. */
  private readonly chunkBoxes: (Float64Array | null | undefined)[] = [];
  private readonly ranks: number[] = [];
  /** The next slot holding the same record (a list may name a record twice), or -1. */
  private readonly sameNext: number[] = [];
  private boxes = new Float64Array(0);
  private seen = new Int32Array(0);
  private epoch = 0;
  private readonly freeSlots: number[] = [];
  private readonly slotOf = new Map<I, number>();
  private nextRank = 0;
  private live = 0;
  private index = new PickIndex();
  private readonly byRank = (a: number, b: number) => this.ranks[a] - this.ranks[b];

  item(slot: number): I {
    return this.items[slot] as I;
  }

  snaps(slot: number): SnapList {
    return this.snapLists[slot];
  }

  /** The boxes of the slot's polyline in runs of polylineChunk points, or null for a short one. */
  chunks(slot: number): Float64Array | null {
    let c = this.chunkBoxes[slot];
    if (c === undefined) this.chunkBoxes[slot] = c = chunksOf((this.items[slot] as I).pts);
    return c;
  }

  /** The slot's place in the scene's order (larger is later). */
  rank(slot: number): number {
    return this.ranks[slot];
  }

  /** Slots of the items whose box comes within radius pixels of the screen point, in scene order, into out from place 0 (see PickIndex.collectNear); gives how many. */
  near(project: ScreenProjector, screen: ScreenPoint, radius: number, out: number[]): number {
    const n = this.index.collectNear(project, screen, radius, out);
    // Ranks are distinct, so any sort gives this order.
    sortStable(out, n, this.byRank);
    return n;
  }

  follow(scene: PickScene<I>): void {
    const pending = this.pending;
    if (pending) {
      this.pending = null;
      if (pending.revision === scene.revision) {
        this.stepWalk(scene, pending, Infinity);
        return;
      }
      this.forgetRevision();
    }
    if (this.ready && scene.revision !== undefined) {
      if (scene.revision === this.revision) return;
      const changes = this.revision !== undefined ? (scene.changesSince?.(this.revision) ?? null) : null;
      // One change per revision step: a list that does not add up misses some, and the items are walked.
      if (changes && this.revision !== undefined && this.revision + changes.length === scene.revision && this.apply(scene, changes)) {
        this.revision = scene.revision;
        this.walked = null;
        return;
      }
    } else if (this.ready && scene.revision === undefined && this.walked && sameItems(this.walked, scene.drawn)) {
      return;
    }
    this.walk(scene);
  }

  /** See sceneFollowedCheaply; mirrors the choices of follow. */
  followsCheaply(scene: PickScene<I>): boolean {
    if (this.pending || !this.ready) return false;
    if (scene.revision === undefined) return true;
    if (scene.revision === this.revision) return true;
    if (this.revision === undefined) return false;
    const changes = scene.changesSince?.(this.revision) ?? null;
    return changes !== null && this.revision + changes.length === scene.revision && changes.length <= cheapChanges;
  }

  /**
   * Works on what picking will need until the clock passes deadline (a
   * performance.now() time), in steps that each take a few microseconds
   * (one curve's sampling may take a millisecond). True when done.
   */
  prepare(scene: PickScene<I>, deadline: number): boolean {
    if (scene.revision === undefined) {
      this.follow(scene);
    } else {
      let pending = this.pending;
      if (pending && pending.revision !== scene.revision) {
        this.pending = pending = null;
        this.forgetRevision();
      }
      if (!pending && !(this.ready && this.revision === scene.revision)) {
        const changes = this.ready && this.revision !== undefined ? (scene.changesSince?.(this.revision) ?? null) : null;
        if (changes && this.revision !== undefined && this.revision + changes.length === scene.revision) {
          // A list of changes is taken a part at a time: the first m of them bring the items to revision + m.
          let done = 0;
          while (done < changes.length) {
            const part = changes.slice(done, done + walkStride);
            if (!this.apply(scene, part, true)) break;
            done += part.length;
            this.revision += part.length;
            this.walked = null;
            if (performance.now() > deadline) return false;
          }
          if (done < changes.length) pending = this.beginWalk(scene);
        } else {
          pending = this.beginWalk(scene);
        }
      }
      if (pending) {
        this.pending = pending;
        if (!this.stepWalk(scene, pending, deadline)) return false;
        this.pending = null;
      }
    }
    while (this.unprepared.length > 0) {
      const item = this.unprepared[this.unprepared.length - 1];
      const s = this.slotOf.get(item);
      if (s !== undefined) {
        this.chunks(s);
        // A long path is sampled a piece at a time, over as many slices as it takes.
        if (!prepareSnapping(item, deadline)) return false;
      }
      this.unprepared.pop();
      if (this.unprepared.length > 0 && performance.now() > deadline) return false;
    }
    return true;
  }

  /**
   * After a walk was given up: what is kept may be partly from either
   * revision and the index may miss some slots, so the next follow walks and
   * builds a fresh index.
   */
  private forgetRevision(): void {
    this.revision = undefined;
    this.ready = false;
  }

  /** Follows a list of changes; false when they do not fit what is kept (the caller then walks). */
  private apply(scene: PickScene<I>, changes: readonly PickSceneChange<I>[], anyLength = false): boolean {
    // Past a certain share of the drawing a walk and a fresh index cost less.
    if (!anyLength && changes.length > 64 + (this.live >> 2)) return false;
    for (const { was, now } of changes) {
      let rank = this.nextRank;
      if (was) {
        const s = this.slotOf.get(was);
        if (s === undefined || this.sameNext[s] >= 0) return false;
        rank = this.ranks[s];
        this.dropSlot(s);
      }
      if (now) {
        if (this.slotOf.has(now)) return false;
        // Not drawn yet (see above): no slot to share.
        const s = this.addSlot(scene, now, rank, -1);
        this.index.insert(s, this.boxes, s);
        if (!was) this.nextRank++;
      }
    }
    return true;
  }

  /** Matches the scene's items with the kept ones record by record, in one pass. */
  private walk(scene: PickScene<I>): void {
    const epoch = ++this.epoch;
    const added: number[] = [];
    const list: I[] | null = scene.revision === undefined ? [] : null;
    let k = 0;
    for (const item of scene.drawn) {
      list?.push(item);
      const s = this.visit(scene, item, k, epoch);
      if (s < 0) added.push(-1 - s);
      k++;
    }
    this.endWalk(k, epoch);
    if (!this.ready || added.length > 64 + (this.live >> 2)) {
      const slots: number[] = [];
      for (let s = 0; s < this.items.length; s++) if (this.items[s] !== null) slots.push(s);
      this.index = PickIndex.build(this.boxes, slots);
    } else {
      for (const s of added) this.index.insert(s, this.boxes, s);
    }
    this.ready = true;
    this.revision = scene.revision;
    this.walked = list;
  }

  /** A walk that is done a slice at a time (only for scenes with a revision, whose items stay as they are while the revision does). */
  private beginWalk(scene: PickScene<I>): PendingWalk<I> {
    const wasReady = this.ready;
    this.revision = undefined;
    return {
      revision: scene.revision as number,
      items: scene.drawn[Symbol.iterator](),
      epoch: ++this.epoch,
      wasReady,
      k: 0,
      added: [],
      inserted: 0,
      build: null,
      phase: 'match',
    };
  }

  /** Goes on with a walk until the clock passes deadline; true when it is done. */
  private stepWalk(scene: PickScene<I>, w: PendingWalk<I>, deadline: number): boolean {
    while (w.phase === 'match') {
      for (let n = 0; n < walkStride; n++) {
        const next = w.items.next();
        if (next.done) {
          this.endWalk(w.k, w.epoch);
          if (!w.wasReady || w.added.length > 64 + (this.live >> 2)) {
            // Every slot: the build passes over free ones, whose boxes are empty (see dropSlot).
            w.build = new PickIndexBuild(this.boxes, this.items.length);
            w.phase = 'build';
          } else {
            w.phase = 'insert';
          }
          break;
        }
        const s = this.visit(scene, next.value, w.k, w.epoch);
        if (s < 0) w.added.push(-1 - s);
        w.k++;
      }
      if (performance.now() > deadline) return false;
    }
    if (w.phase === 'insert') {
      while (w.inserted < w.added.length) {
        const end = Math.min(w.added.length, w.inserted + walkStride);
        for (; w.inserted < end; w.inserted++) this.index.insert(w.added[w.inserted], this.boxes, w.added[w.inserted]);
        if (w.inserted < w.added.length && performance.now() > deadline) return false;
      }
    } else {
      const index = (w.build as PickIndexBuild).step(deadline);
      if (!index) return false;
      this.index = index;
    }
    this.ready = true;
    this.revision = w.revision;
    this.walked = null;
    return true;
  }

  /** Gives the item its place k in this walk: its kept slot, or −1 − a new slot. */
  private visit(scene: PickScene<I>, item: I, k: number, epoch: number): number {
    const head = this.slotOf.get(item);
    let s = head ?? -1;
    while (s >= 0 && this.seen[s] === epoch) s = this.sameNext[s];
    let fresh = false;
    if (s < 0) {
      s = this.addSlot(scene, item, k, head ?? -1);
      fresh = true;
    }
    this.ranks[s] = k;
    this.seen[s] = epoch;
    return fresh ? -1 - s : s;
  }

  /** Drops the slots this walk did not visit. */
  private endWalk(count: number, epoch: number): void {
    this.nextRank = count;
    for (let s = 0; s < this.items.length; s++) {
      if (this.items[s] !== null && this.seen[s] !== epoch) this.dropSlot(s);
    }
  }

  /**
   * A slot for the item with its snap points and box; not yet in the index.
   * head is the item's first slot as the caller looked it up, or -1 when it
   * has none (a walk over a fresh drawing adds every item, so each lookup counts).
   */
  private addSlot(scene: PickScene<I>, item: I, rank: number, head: number): number {
    const s = this.freeSlots.length > 0 ? (this.freeSlots.pop() as number) : this.items.length;
    const snaps = scene.snapsOf(item);
    if (s === this.items.length) {
      this.items.push(item);
      this.snapLists.push(snaps);
      this.chunkBoxes.push(undefined);
      this.ranks.push(rank);
      this.sameNext.push(-1);
      if (6 * s >= this.boxes.length) {
        const cap = Math.max(16, 2 * (s + 1));
        const boxes = new Float64Array(6 * cap);
        boxes.set(this.boxes);
        this.boxes = boxes;
        const seen = new Int32Array(cap);
        seen.set(this.seen);
        this.seen = seen;
      }
    }
    this.items[s] = item;
    this.snapLists[s] = snaps;
    this.chunkBoxes[s] = undefined;
    this.ranks[s] = rank;
    this.seen[s] = 0;
    itemBox(item, snaps, this.boxes, s);
    if (needsPreparing(item)) {
      // Without idle time to work through them, items that went would pile up here.
      if (this.unprepared.length > 2 * this.live + 1024) this.dropGone();
      this.unprepared.push(item);
    }
    if (head < 0) {
      this.slotOf.set(item, s);
      this.sameNext[s] = -1;
    } else {
      this.sameNext[s] = this.sameNext[head];
      this.sameNext[head] = s;
    }
    this.live++;
    return s;
  }

  /** Takes the items that are no longer drawn off the list of those to prepare. */
  private dropGone(): void {
    let n = 0;
    for (const item of this.unprepared) if (this.slotOf.has(item)) this.unprepared[n++] = item;
    this.unprepared.length = n;
  }

  private dropSlot(s: number): void {
    const item = this.items[s] as I;
    this.index.remove(s);
    const head = this.slotOf.get(item) as number;
    if (head === s) {
      if (this.sameNext[s] >= 0) this.slotOf.set(item, this.sameNext[s]);
      else this.slotOf.delete(item);
    } else {
      let p = head;
      while (this.sameNext[p] !== s) p = this.sameNext[p];
      this.sameNext[p] = this.sameNext[s];
    }
    this.sameNext[s] = -1;
    this.items[s] = null;
    // An empty box (min > max), so that a build over every slot leaves the free ones out.
    this.boxes[6 * s] = Infinity;
    this.boxes[6 * s + 3] = -Infinity;
    this.snapLists[s] = [];
    this.chunkBoxes[s] = undefined;
    this.freeSlots.push(s);
    this.live--;
  }
}

/**
 * Near and intersection snaps sample free-form curves and paths; prepare does
 * that in idle time after the item came in rather than at the first pointer
 * move near it, which would then take many times as long as the next. (An
 * ellipse is one piece and sampled in a few microseconds, so it waits for its
 * first use.) False when the deadline came first; the next call goes on.
 */
function prepareSnapping(item: PickItem, deadline: number): boolean {
  const { sketch, dim, curve } = item.entity;
  if (sketch || dim) return true;
  if (curve.type === 'nurbs' || curve.type === 'polycurve') {
    // The nearest-point search samples at the pieces' tolerance, so it takes their samples once they are there.
    if (!prepareIntersections(curve, deadline)) return false;
    prepareClosest(curve);
  }
  return true;
}

/** Whether prepare has something to do for the item: a free-form curve to sample or a long polyline to cut in runs. */
function needsPreparing(item: PickItem): boolean {
  const { sketch, dim, curve } = item.entity;
  if (!sketch && !dim && (curve.type === 'nurbs' || curve.type === 'polycurve')) return true;
  return item.pts.length > 6 * polylineChunk;
}

function sameItems<I>(list: readonly I[], drawn: Iterable<I>): boolean {
  let k = 0;
  for (const item of drawn) {
    if (list[k] !== item) return false;
    k++;
  }
  return k === list.length;
}

/** Points per run of a drawn polyline whose box lets a distance search pass the run over. */
export const polylineChunk = 32;

/**
 * For a polyline (flat x, y, z) of more than two runs, the box of each run of
 * points k·polylineChunk … (k + 1)·polylineChunk (neighbouring runs share an
 * end point, so every segment lies in one run), points that are not finite
 * left out; null for a shorter one.
 */
function chunksOf(pts: ArrayLike<number>): Float64Array | null {
  const n = Math.floor(pts.length / 3);
  const runs = Math.ceil((n - 1) / polylineChunk);
  if (runs <= 2) return null;
  const out = new Float64Array(6 * runs);
  for (let c = 0; c < runs; c++) pointsBox(pts, c * polylineChunk, Math.min(n - 1, (c + 1) * polylineChunk) + 1, out, c);
  return out;
}

/**
 * The box of points first … end − 1 of a flat x, y, z list, points that are
 * not finite left out, at 6·at of out; min > max when there are none.
 */
function pointsBox(pts: ArrayLike<number>, first: number, end: number, out: Float64Array, at: number): void {
  let x0 = Infinity;
  let y0 = Infinity;
  let z0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  let z1 = -Infinity;
  // Spelt out rather than through a helper per point: a walk over a fresh drawing reads millions.
  for (let k = 3 * first; k < 3 * end; k += 3) {
    const x = pts[k];
    const y = pts[k + 1];
    const z = pts[k + 2];
    // x − x is 0 only for a finite x (NaN for NaN and the infinities): Number.isFinite for all three at once.
    if (x - x + (y - y) + (z - z) !== 0) continue;
    if (x < x0) x0 = x;
    if (y < y0) y0 = y;
    if (z < z0) z0 = z;
    if (x > x1) x1 = x;
    if (y > y1) y1 = y;
    if (z > z1) z1 = z;
  }
  out[6 * at] = x0;
  out[6 * at + 1] = y0;
  out[6 * at + 2] = z0;
  out[6 * at + 3] = x1;
  out[6 * at + 4] = y1;
  out[6 * at + 5] = z1;
}

/** The box of the item's drawn points and snap points (points that are not finite left out) at 6·at of out; min > max when there are none. */
function itemBox(item: PickItem, snaps: SnapList, out: Float64Array, at: number): void {
  pointsBox(item.pts, 0, Math.floor(item.pts.length / 3), out, at);
  const b = 6 * at;
  for (const s of snaps) {
    const [x, y, z] = s.p;
    if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) continue;
    if (x < out[b]) out[b] = x;
    if (y < out[b + 1]) out[b + 1] = y;
    if (z < out[b + 2]) out[b + 2] = z;
    if (x > out[b + 3]) out[b + 3] = x;
    if (y > out[b + 4]) out[b + 4] = y;
    if (z > out[b + 5]) out[b + 5] = z;
  }
}
