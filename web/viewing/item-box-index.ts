// Items of the drawing by their boxes, so that what a view sees is found at
// the cost of what it sees: a close view panned over a large drawing asks
// every frame which items it sees, and a look at every item's box would make
// each pan frame cost the whole drawing. The tree is the picking index's
// (insert and removal by the depth of the tree). Items that come in wait
// until the next question or idle time: a large drawing loaded into an
// empty index is taken in by one build, spread over idle slices, so that the
// first zoom after it does not build a tree of the whole drawing at once;
// later items go in one by one.
import { PickIndex, PickIndexBuild } from '../geometry/pick-index';

/** Items above this many waiting for an empty index are taken in by one build. */
const buildFrom = 64;
/** Items waiting that are put into a tree one by one in a few milliseconds. */
const readyWaiting = 1024;

export class ItemBoxIndex<T> {
  private readonly slotOf = new Map<T, number>();
  private readonly bySlot: (T | null)[] = [];
  private readonly freeSlots: number[] = [];
  /** Box of the item in slot i at 6·i (min x, y, z, max x, y, z). */
  private boxes = new Float64Array(0);
  /** Items added, not in the tree nor in the build yet. */
  private readonly waiting = new Set<T>();
  private index = new PickIndex();
  private inTree = 0;
  /** A build of the tree under way: the slots it takes in, those of them removed since, and the slots freed meanwhile (not given out again until it is done). */
  private building: { readonly build: PickIndexBuild; readonly slots: ReadonlySet<number>; readonly removed: number[]; readonly freed: number[] } | null = null;
  private readonly found: number[] = [];

  /** Adds an item with its box in world coordinates (min x, y, z, max x, y, z). */
  add(item: T, box: ArrayLike<number>): void {
    if (this.slotOf.has(item)) return;
    const slot = this.freeSlots.pop() ?? this.bySlot.length;
    this.slotOf.set(item, slot);
    this.bySlot[slot] = item;
    if (this.boxes.length < 6 * (slot + 1)) {
      // A build under way reads the array it was given: growing makes a new one and leaves that as it is.
      const grown = new Float64Array(Math.max(6 * (slot + 1), 2 * this.boxes.length, 6 * 64));
      grown.set(this.boxes);
      this.boxes = grown;
    }
    for (let k = 0; k < 6; k++) this.boxes[6 * slot + k] = box[k];
    this.waiting.add(item);
  }

  remove(item: T): void {
    const slot = this.slotOf.get(item);
    if (slot === undefined) return;
    this.slotOf.delete(item);
    this.bySlot[slot] = null;
    const b = this.building;
    if (b) b.freed.push(slot);
    else this.freeSlots.push(slot);
    if (this.waiting.delete(item)) return;
    if (b && b.slots.has(slot)) {
      b.removed.push(slot);
      return;
    }
    this.index.remove(slot);
    this.inTree--;
  }

  /** The number of items held. */
  get size(): number {
    return this.slotOf.size;
  }

  /** Whether items wait to be taken into the tree (see prepare). */
  get pending(): boolean {
    return this.building !== null || this.waiting.size > 0;
  }

  /**
   * Takes waiting items into the tree until the clock (performance.now())
   * passes deadline; gives whether none waits.
   */
  prepare(deadline: number): boolean {
    for (;;) {
      const b = this.building;
      if (b) {
        const index = b.build.step(deadline);
        if (!index) return false;
        this.index = index;
        this.inTree = b.slots.size - b.removed.length;
        for (const slot of b.removed) index.remove(slot);
        this.freeSlots.push(...b.freed);
        this.building = null;
        continue;
      }
      if (this.waiting.size === 0) return true;
      if (this.inTree === 0 && this.waiting.size > buildFrom) {
        const slots = Array.from(this.waiting, (item) => this.slotOf.get(item) as number);
        this.waiting.clear();
        this.building = { build: new PickIndexBuild(this.boxes, slots), slots: new Set(slots), removed: [], freed: [] };
        continue;
      }
      let n = 0;
      for (const item of this.waiting) {
        const slot = this.slotOf.get(item) as number;
        this.index.insert(slot, this.boxes, slot);
        this.inTree++;
        this.waiting.delete(item);
        if ((++n & 255) === 0 && performance.now() > deadline) return this.waiting.size === 0;
      }
    }
  }

  /**
   * Whether asking within costs what it finds: no build of the tree under way and few items
   * waiting to go in. Until then a caller in a hurry tests the items it has one by one (passes).
   */
  get ready(): boolean {
    return this.building === null && this.waiting.size <= readyWaiting;
  }

  /** Whether the test lets the item's box through (false for an item not held). */
  passes(item: T, enter: (box: Float64Array, at: number) => boolean): boolean {
    const slot = this.slotOf.get(item);
    return slot !== undefined && enter(this.boxes, 6 * slot);
  }

  /**
   * Every item whose box and whose enclosing node boxes the test lets
   * through (it gets the box array and the offset of a box in it), in no
   * particular order. Takes in what waits first.
   */
  within(enter: (box: Float64Array, at: number) => boolean): T[] {
    this.prepare(Infinity);
    const n = this.index.collectWhere(enter, this.found);
    const out: T[] = new Array(n);
    for (let i = 0; i < n; i++) out[i] = this.bySlot[this.found[i]] as T;
    return out;
  }
}
