// A bounding-volume hierarchy over the 3D boxes of drawn items, queried with
// the view's projection: a node whose projected box (the convex hull of its
// eight projected corners) stays farther than the radius from the pointer is
// skipped with everything below it. Perspective and parallel projections keep
// straight lines straight, so the hull contains every projected point of the
// box; a node with a corner that does not project is always entered. The
// result is therefore exactly the set a full scan would test, at a cost that
// does not grow with items far from the pointer.
//
// Each leaf holds one item. Items come and go one at a time as the drawing is
// edited: an insert walks down to the cheapest sibling and a removal lifts
// the sibling into the parent's place, each rebalancing the path back to the
// root by rotations, so one edit costs the depth of the tree, not its size.
import { walkBoxTree, type Boxes, type BoxTree } from './box-tree';
import { MortonTreeBuild } from './morton-tree';
import type { Vec2, Vec3 } from './vec';

export type ScreenPoint = Vec2;
/**
 * World point → screen pixels of one view, or null outside the camera's
 * depth range. The point is only read during the call (callers hand in
 * arrays they use again). Without `out` the result is the caller's to keep;
 * with it the projector may write the result into `out` and return that, so
 * that a pointer move, which projects thousands of points, makes no array
 * per point (a caller that keeps such a result copies it).
 */
export type ScreenProjector = (p: Vec3, out?: ScreenPoint) => ScreenPoint | null;

export class PickIndex {
  private box: Float64Array = new Float64Array(0);
  private left: Int32Array = new Int32Array(0);
  private right: Int32Array = new Int32Array(0);
  private parent: Int32Array = new Int32Array(0);
  private height: Int32Array = new Int32Array(0);
  /** The item of a leaf, -1 for an inner node. */
  private item: Int32Array = new Int32Array(0);
  /** The leaf of an item, -1 for an item not in the index. */
  private leafOf: Int32Array = new Int32Array(0);
  private root = -1;
  /** Unused nodes, linked through parent. */
  private free = -1;
  private used = 0;
  private readonly stack: number[] = [];

  /**
   * A tree over the given items (boxes at 6·item), built top-down by median
   * splits; items whose box has min > max are left out.
   */
  static build(boxes: Boxes, items: ArrayLike<number>): PickIndex {
    return new PickIndexBuild(boxes, items).step(Infinity) as PickIndex;
  }

  /**
   * Takes over the node boxes and links of a finished tree of one item per
   * leaf (for PickIndexBuild, which then links nodes by linkNodes), with the
   * storage for the rest made beforehand (see IndexStorage).
   */
  static adopt(t: BoxTree, storage: IndexStorage): PickIndex {
    const index = new PickIndex();
    index.box = t.box;
    index.left = t.left;
    index.right = t.right;
    index.parent = storage.parent;
    index.height = storage.height;
    index.item = storage.item;
    index.leafOf = storage.leafOf;
    index.used = t.nodes;
    index.root = t.nodes > 0 ? 0 : -1;
    return index;
  }

  /** Fills in parents, heights and items of the adopted tree's nodes from down to to (children come after their parents, so heights fill in backwards). */
  linkNodes(t: BoxTree, from: number, to: number): void {
    for (let n = from; n >= to; n--) {
      const l = t.left[n];
      if (l < 0) {
        this.item[n] = t.order[t.start[n]];
        this.setLeaf(t.order[t.start[n]], n);
        this.height[n] = 0;
      } else {
        const r = t.right[n];
        this.item[n] = -1;
        this.parent[l] = n;
        this.parent[r] = n;
        this.height[n] = 1 + Math.max(this.height[l], this.height[r]);
      }
    }
  }

  /**
   * Items whose projected box comes within radius pixels of the screen point,
   * written into out from place 0 in tree order; gives how many. The rest of
   * out is left as it is: a list kept for this keeps its room (emptying it
   * would give its storage up, and filling it again make it anew).
   */
  collectNear(project: ScreenProjector, screen: ScreenPoint, radius: number, out: number[]): number {
    const item = this.item;
    let n = 0;
    walkBoxTree(
      { box: this.box, left: this.left, right: this.right },
      this.root,
      this.stack,
      (box, at) => projectedBoxNear(box, at, project, screen, radius),
      (node) => {
        out[n++] = item[node];
      },
    );
    return n;
  }

  /**
   * Items whose box and every ancestor's box the test lets through (it gets
   * the box array and the offset of a box in it), into out from place 0 in
   * tree order; gives how many.
   */
  collectWhere(enter: (box: Float64Array, at: number) => boolean, out: number[]): number {
    const item = this.item;
    let n = 0;
    walkBoxTree({ box: this.box, left: this.left, right: this.right }, this.root, this.stack, enter, (node) => {
      out[n++] = item[node];
    });
    return n;
  }

  /** Items whose projected box comes within radius pixels of the screen point, ascending. */
  near(project: ScreenProjector, screen: ScreenPoint, radius: number): number[] {
    const out: number[] = [];
    out.length = this.collectNear(project, screen, radius, out);
    return out.sort((a, b) => a - b);
  }

  /**
   * Adds an item (a number not in the index) with the box at 6·at of boxes;
   * an empty box (min > max) is left out, as it would never be found.
   */
  insert(itemNo: number, boxes: Boxes, at: number): void {
    if (!(boxes[6 * at] <= boxes[6 * at + 3])) return;
    const leaf = this.allocate();
    for (let k = 0; k < 6; k++) this.box[6 * leaf + k] = boxes[6 * at + k];
    this.item[leaf] = itemNo;
    this.setLeaf(itemNo, leaf);
    this.insertLeaf(leaf);
  }

  /** Takes an item out; nothing for an item not in the index. */
  remove(itemNo: number): void {
    const leaf = itemNo < this.leafOf.length ? this.leafOf[itemNo] : -1;
    if (leaf < 0) return;
    this.leafOf[itemNo] = -1;
    this.removeLeaf(leaf);
    this.release(leaf);
  }

  private setLeaf(itemNo: number, leaf: number): void {
    if (itemNo >= this.leafOf.length) {
      const grown = new Int32Array(Math.max(itemNo + 1, 2 * this.leafOf.length, 16)).fill(-1);
      grown.set(this.leafOf);
      this.leafOf = grown;
    }
    this.leafOf[itemNo] = leaf;
  }

  // ---- storage -----------------------------------------------------------------------------

  private reserve(count: number): void {
    if (count <= this.left.length) return;
    const cap = Math.max(count, 2 * this.left.length, 16);
    const grow = <T extends Int32Array | Float64Array>(a: T, size: number): T => {
      const b = new (a.constructor as new (n: number) => T)(size);
      b.set(a);
      return b;
    };
    this.box = grow(this.box, 6 * cap);
    this.left = grow(this.left, cap);
    this.right = grow(this.right, cap);
    this.parent = grow(this.parent, cap);
    this.height = grow(this.height, cap);
    this.item = grow(this.item, cap);
  }

  private allocate(): number {
    let n = this.free;
    if (n >= 0) {
      this.free = this.parent[n];
    } else {
      this.reserve(this.used + 1);
      n = this.used++;
    }
    this.left[n] = -1;
    this.right[n] = -1;
    this.parent[n] = -1;
    this.height[n] = 0;
    this.item[n] = -1;
    return n;
  }

  private release(n: number): void {
    this.parent[n] = this.free;
    this.height[n] = -1;
    this.free = n;
  }

  // ---- tree --------------------------------------------------------------------------------

  /** Half the perimeter of the box of node a, or of the union of a and b. */
  private extent(a: number, b = a): number {
    const x = this.box;
    const p = 6 * a;
    const q = 6 * b;
    return (
      Math.max(x[p + 3], x[q + 3]) - Math.min(x[p], x[q]) +
      (Math.max(x[p + 4], x[q + 4]) - Math.min(x[p + 1], x[q + 1])) +
      (Math.max(x[p + 5], x[q + 5]) - Math.min(x[p + 2], x[q + 2]))
    );
  }

  private unite(n: number, a: number, b: number): void {
    const x = this.box;
    const p = 6 * a;
    const q = 6 * b;
    const o = 6 * n;
    for (let k = 0; k < 3; k++) {
      x[o + k] = Math.min(x[p + k], x[q + k]);
      x[o + 3 + k] = Math.max(x[p + 3 + k], x[q + 3 + k]);
    }
  }

  private insertLeaf(leaf: number): void {
    if (this.root < 0) {
      this.root = leaf;
      this.parent[leaf] = -1;
      return;
    }
    // Down to the sibling whose union with the leaf adds least to the tree's boxes.
    let at = this.root;
    while (this.left[at] >= 0) {
      const l = this.left[at];
      const r = this.right[at];
      const here = this.extent(at);
      const joined = this.extent(at, leaf);
      const cost = 2 * joined;
      const inherited = 2 * (joined - here);
      const costOf = (c: number) => this.extent(c, leaf) - (this.left[c] >= 0 ? this.extent(c) : 0) + inherited;
      const costL = costOf(l);
      const costR = costOf(r);
      if (cost < costL && cost < costR) break;
      at = costL < costR ? l : r;
    }
    const sibling = at;
    const oldParent = this.parent[sibling];
    const joint = this.allocate();
    this.parent[joint] = oldParent;
    this.unite(joint, sibling, leaf);
    this.height[joint] = this.height[sibling] + 1;
    if (oldParent >= 0) {
      if (this.left[oldParent] === sibling) this.left[oldParent] = joint;
      else this.right[oldParent] = joint;
    } else {
      this.root = joint;
    }
    this.left[joint] = sibling;
    this.right[joint] = leaf;
    this.parent[sibling] = joint;
    this.parent[leaf] = joint;
    this.refitFrom(this.parent[leaf]);
  }

  private removeLeaf(leaf: number): void {
    if (leaf === this.root) {
      this.root = -1;
      return;
    }
    const p = this.parent[leaf];
    const grand = this.parent[p];
    const sibling = this.left[p] === leaf ? this.right[p] : this.left[p];
    if (grand >= 0) {
      if (this.left[grand] === p) this.left[grand] = sibling;
      else this.right[grand] = sibling;
      this.parent[sibling] = grand;
      this.release(p);
      this.refitFrom(grand);
    } else {
      this.root = sibling;
      this.parent[sibling] = -1;
      this.release(p);
    }
  }

  /** Rebalances and refits every node from n up to the root. */
  private refitFrom(n: number): void {
    while (n >= 0) {
      n = this.balance(n);
      const l = this.left[n];
      const r = this.right[n];
      this.height[n] = 1 + Math.max(this.height[l], this.height[r]);
      this.unite(n, l, r);
      n = this.parent[n];
    }
  }

  /**
   * When one child of a is more than one level taller than the other, lifts
   * the taller child into a's place (a tree rotation) and gives the node
   * now standing there; else gives a.
   */
  private balance(a: number): number {
    if (this.left[a] < 0 || this.height[a] < 2) return a;
    const b = this.left[a];
    const c = this.right[a];
    const diff = this.height[c] - this.height[b];
    if (diff > 1) return this.rotateUp(a, c);
    if (diff < -1) return this.rotateUp(a, b);
    return a;
  }

  /** Lifts the taller child up above a; a keeps its other child and the shorter grandchild. */
  private rotateUp(a: number, up: number): number {
    const f = this.left[up];
    const g = this.right[up];
    // up takes a's place.
    this.left[up] = a;
    this.parent[up] = this.parent[a];
    this.parent[a] = up;
    const pa = this.parent[up];
    if (pa >= 0) {
      if (this.left[pa] === a) this.left[pa] = up;
      else this.right[pa] = up;
    } else {
      this.root = up;
    }
    // The taller grandchild stays under up; the other goes to a.
    const [keep, give] = this.height[f] > this.height[g] ? [f, g] : [g, f];
    this.right[up] = keep;
    if (this.left[a] === up) this.left[a] = give;
    else this.right[a] = give;
    this.parent[give] = a;
    this.unite(a, this.left[a], this.right[a]);
    this.height[a] = 1 + Math.max(this.height[this.left[a]], this.height[this.right[a]]);
    this.unite(up, a, keep);
    this.height[up] = 1 + Math.max(this.height[a], this.height[keep]);
    return up;
  }
}

/** Nodes linked between two looks at the clock. */
const linkStride = 8192;

/** The arrays PickIndex keeps beside the tree's boxes and links, for a tree of so many nodes over items numbered below leafSlots. */
interface IndexStorage {
  readonly parent: Int32Array;
  readonly height: Int32Array;
  readonly item: Int32Array;
  readonly leafOf: Int32Array;
}

/**
 * PickIndex.build a part at a time, for a build spread over slices of idle
 * time; the index is the same however the build is cut. The boxes are read
 * until the build is done, so the caller leaves them as they are. No unit of
 * work grows with the number of items: the storage is made an array at a
 * time and nodes are linked in runs.
 */
export class PickIndexBuild {
  private tree: MortonTreeBuild | null = null;
  private index: PickIndex | null = null;
  /** The next node to link, counting down. */
  private node = -1;
  private parent: Int32Array | null = null;
  private height: Int32Array | null = null;
  private item: Int32Array | null = null;
  private leafOf: Int32Array | null = null;
  /** The items with a box, as far as they have been looked at (see filter). */
  private kept: Int32Array | null = null;
  private looked = 0;
  private count = 0;
  /** One more than the largest item number. */
  private itemSpan = 0;

  /**
   * A build over the given items (boxes at 6·item), or over items 0 … n − 1
   * when given a count n; items whose box has min > max are left out.
   */
  constructor(
    private readonly boxes: Boxes,
    private readonly items: ArrayLike<number> | number,
  ) {}

  /** Sorts out the items without a box, a run at a time; true when done. */
  private filter(deadline: number): boolean {
    const { boxes, items } = this;
    const all = typeof items === 'number';
    const length = all ? items : items.length;
    const kept = (this.kept ??= new Int32Array(length));
    while (this.looked < length) {
      const until = Math.min(length, this.looked + linkStride);
      for (let k = this.looked; k < until; k++) {
        const i = all ? k : items[k];
        if (!(boxes[6 * i] <= boxes[6 * i + 3])) continue;
        kept[this.count++] = i;
        if (i + 1 > this.itemSpan) this.itemSpan = i + 1;
      }
      this.looked = until;
      if (this.looked < length && performance.now() > deadline) return false;
    }
    this.tree = new MortonTreeBuild(boxes, kept.subarray(0, this.count));
    return true;
  }

  /** Builds until the clock (performance.now()) passes deadline: the index when it is done, else null. */
  step(deadline: number): PickIndex | null {
    if (!this.index) {
      if (!this.tree && !this.filter(deadline)) return null;
      const tree = this.tree as MortonTreeBuild;
      if (!tree.step(deadline)) return null;
      const nodes = tree.tree().nodes;
      for (;;) {
        if (!this.parent) this.parent = new Int32Array(nodes).fill(-1);
        else if (!this.height) this.height = new Int32Array(nodes);
        else if (!this.item) this.item = new Int32Array(nodes);
        else if (!this.leafOf) this.leafOf = new Int32Array(this.itemSpan).fill(-1);
        else break;
        if (performance.now() > deadline) return null;
      }
      const t = tree.tree();
      this.index = PickIndex.adopt(t, { parent: this.parent, height: this.height, item: this.item, leafOf: this.leafOf as Int32Array });
      this.node = t.nodes - 1;
    }
    const t = (this.tree as MortonTreeBuild).tree();
    while (this.node >= 0) {
      const to = Math.max(0, this.node - linkStride + 1);
      this.index.linkNodes(t, this.node, to);
      this.node = to - 1;
      if (this.node >= 0 && performance.now() > deadline) return null;
    }
    return this.index;
  }
}

/** Builds the index over every item of the boxes (box of item i at 6·i; min > max: never found). */
export function buildPickIndex(boxes: Float64Array): PickIndex {
  const items = new Int32Array(boxes.length / 6);
  for (let i = 0; i < items.length; i++) items[i] = i;
  return PickIndex.build(boxes, items);
}

/** Whether the box at 6·at of boxes may hold a point within radius pixels of the screen point (see projectedBoxNear). */
export function boxNearOnScreen(boxes: ArrayLike<number>, at: number, project: ScreenProjector, screen: ScreenPoint, radius: number): boolean {
  if (!(boxes[6 * at] <= boxes[6 * at + 3])) return false;
  return projectedBoxNear(boxes, 6 * at, project, screen, radius);
}

/** The corner handed to the projector, which only reads it, and where it may put the corner's screen point: one array each for every walk instead of one per corner. */
const scratchCorner: Vec3 = [0, 0, 0];
const scratchScreen: ScreenPoint = [0, 0];

/** False only when every corner projects and the screen point lies farther than radius outside their bounds. */
function projectedBoxNear(box: ArrayLike<number>, at: number, project: ScreenProjector, screen: ScreenPoint, radius: number): boolean {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  // A flat box (all of a drawing on one level) has four corners, each named twice.
  const corners = box[at + 2] === box[at + 5] ? 4 : 8;
  const corner = scratchCorner;
  for (let k = 0; k < corners; k++) {
    corner[0] = box[at + (k & 1 ? 3 : 0)];
    corner[1] = box[at + 1 + (k & 2 ? 3 : 0)];
    corner[2] = box[at + 2 + (k & 4 ? 3 : 0)];
    const s = project(corner, scratchScreen);
    if (!s) return true;
    if (s[0] < minX) minX = s[0];
    if (s[0] > maxX) maxX = s[0];
    if (s[1] < minY) minY = s[1];
    if (s[1] > maxY) maxY = s[1];
  }
  return screen[0] >= minX - radius && screen[0] <= maxX + radius && screen[1] >= minY - radius && screen[1] <= maxY + radius;
}
