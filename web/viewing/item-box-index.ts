// Items of the drawing by their boxes, so that what a view sees is found at
// the cost of what it sees: a close view panned over a large drawing asks
// every frame which items it sees, and a look at every item's box would make
// each pan frame cost the whole drawing. The tree is the picking index's
// (insert and removal by the depth of the tree); items that come in are
// taken into it when the next question comes, all at once by a fresh build
// when the index is still empty (a large drawing loaded), else one by one.
import type { Box3 } from 'three';
import { PickIndex } from '../geometry/pick-index';

/** Items above this many waiting for an empty index are taken in by one build. */
const buildFrom = 64;

export class ItemBoxIndex<T> {
  private readonly slotOf = new Map<T, number>();
  private readonly bySlot: (T | null)[] = [];
  private readonly freeSlots: number[] = [];
  private boxes = new Float64Array(0);
  /** Items added since the last question, not in the tree yet. */
  private readonly waiting = new Set<T>();
  private index = new PickIndex();
  private inTree = 0;
  private readonly found: number[] = [];

  /** boxOf gives an item's box in world coordinates; it is asked once, when the item is taken in. */
  constructor(private readonly boxOf: (item: T) => Box3) {}

  add(item: T): void {
    if (this.slotOf.has(item)) return;
    const slot = this.freeSlots.pop() ?? this.bySlot.length;
    this.slotOf.set(item, slot);
    this.bySlot[slot] = item;
    this.waiting.add(item);
  }

  remove(item: T): void {
    const slot = this.slotOf.get(item);
    if (slot === undefined) return;
    this.slotOf.delete(item);
    this.bySlot[slot] = null;
    this.freeSlots.push(slot);
    if (this.waiting.delete(item)) return;
    this.index.remove(slot);
    this.inTree--;
  }

  /** The number of items held. */
  get size(): number {
    return this.slotOf.size;
  }

  /**
   * Every item whose box and whose enclosing node boxes the test lets
   * through (it gets the box array and the offset of a box in it), in no
   * particular order.
   */
  within(enter: (box: Float64Array, at: number) => boolean): T[] {
    this.takeIn();
    const n = this.index.collectWhere(enter, this.found);
    const out: T[] = new Array(n);
    for (let i = 0; i < n; i++) out[i] = this.bySlot[this.found[i]] as T;
    return out;
  }

  private takeIn(): void {
    if (this.waiting.size === 0) return;
    if (this.boxes.length < 6 * this.bySlot.length) {
      const grown = new Float64Array(Math.max(6 * this.bySlot.length, 2 * this.boxes.length));
      grown.set(this.boxes);
      this.boxes = grown;
    }
    for (const item of this.waiting) {
      const at = 6 * (this.slotOf.get(item) as number);
      const b = this.boxOf(item);
      this.boxes[at] = b.min.x;
      this.boxes[at + 1] = b.min.y;
      this.boxes[at + 2] = b.min.z;
      this.boxes[at + 3] = b.max.x;
      this.boxes[at + 4] = b.max.y;
      this.boxes[at + 5] = b.max.z;
    }
    if (this.inTree === 0 && this.waiting.size > buildFrom) {
      const slots = Array.from(this.waiting, (item) => this.slotOf.get(item) as number);
      this.index = PickIndex.build(this.boxes, slots);
    } else {
      for (const item of this.waiting) {
        const slot = this.slotOf.get(item) as number;
        this.index.insert(slot, this.boxes, slot);
      }
    }
    this.inTree += this.waiting.size;
    this.waiting.clear();
  }
}
