// A binary tree of axis-aligned 3D boxes over items given by their own boxes,
// and the walk that enters only the nodes a test lets through. Both the pick
// index of drawn items and the triangle hierarchy of body meshes are such
// trees; they differ only in the test (a projected box near the pointer, a
// box the ray passes) and in what a leaf holds.

/** minX, minY, minZ, maxX, maxY, maxZ at 6·i for item or node i. */
export type Boxes = ArrayLike<number>;

export interface BoxTree {
  /** The box of node n at 6·n. */
  readonly box: Float64Array;
  /** The children of node n, or -1 for a leaf. */
  readonly left: Int32Array;
  readonly right: Int32Array;
  /** The items of leaf n: order[start[n]] … order[end[n] − 1]. */
  readonly start: Int32Array;
  readonly end: Int32Array;
  readonly order: Int32Array;
  /** Number of nodes; node 0 is the root when there is one, and a child always comes after its parent. */
  readonly nodes: number;
}

/**
 * Nodes of a tree over count items whose leaves hold at most leafSize items,
 * split at the middle. Each level halves into at most two sizes (⌊n/2⌋ and
 * ⌈n/2⌉), so counting by size takes a few steps instead of a call per node.
 */
function nodeCount(count: number, leafSize: number, known = new Map<number, number>()): number {
  if (count <= leafSize) return count > 0 ? 1 : 0;
  let n = known.get(count);
  if (n === undefined) {
    const mid = count >> 1;
    n = 1 + nodeCount(mid, leafSize, known) + nodeCount(count - mid, leafSize, known);
    known.set(count, n);
  }
  return n;
}

/**
 * Builds the tree over the listed items (order is reordered in place and kept
 * by the tree). Each node splits its items at the median centre along the
 * longest side of its box; the median is found by selection, not by sorting,
 * so the build takes n·log n. The boxes are copied in the order of the items
 * and moved with them, so that the build reads memory in sequence rather than
 * all over the boxes. pad, when given, widens each node box per axis by
 * pad(min, max) of that axis.
 */
export function buildBoxTree(boxes: Boxes, order: Int32Array, leafSize: number, pad?: (lo: number, hi: number) => number): BoxTree {
  const build = new BoxTreeBuild(boxes, order, leafSize, pad);
  build.step(Infinity);
  return build.tree();
}

/** Item boxes a build works through between two looks at the clock. */
const buildStride = 4096;

/**
 * buildBoxTree a part at a time, for a build spread over slices of idle
 * time: each step does units of work until the clock passes a deadline, and
 * no unit grows with the number of items (the storage is made one array at a
 * time, boxes are copied and nodes split in runs of buildStride items, a
 * large node's median is selected over as many steps as it takes). The tree
 * is the same however the build is cut (each node's split depends only on its
 * own items, and a selection that is cut goes on exactly where it stopped).
 */
export class BoxTreeBuild {
  private readonly nodes: number;
  private box: Float64Array | null = null;
  private left: Int32Array | null = null;
  private right: Int32Array | null = null;
  private start: Int32Array | null = null;
  private end: Int32Array | null = null;
  private work: Float64Array | null = null;
  private finished = false;
  /** Items whose box is in work so far. */
  private copied = 0;
  /** Nodes still to be made, as triples of from, to and node id. */
  private readonly tasks: number[] = [];
  private next = 0;
  /** The node whose median is being selected, when a step stopped within it. */
  private splitting: { id: number; from: number; to: number; mid: number } | null = null;
  private readonly select = new Selection();

  /** The boxes are read during the build: the caller leaves them as they are until it is done. */
  constructor(
    private readonly boxes: Boxes,
    private readonly order: Int32Array,
    private readonly leafSize: number,
    private readonly pad?: (lo: number, hi: number) => number,
  ) {
    this.nodes = nodeCount(order.length, leafSize);
    if (order.length > 0) this.tasks.push(0, order.length, this.next++);
  }

  /** Builds until the clock (performance.now()) passes deadline; true when the tree is done. */
  step(deadline: number): boolean {
    if (this.finished) return true;
    if (!this.allocate(deadline)) return false;
    const { order, tasks, pad } = this;
    const work = this.work as Float64Array;
    const box = this.box as Float64Array;
    const left = this.left as Int32Array;
    const right = this.right as Int32Array;
    const start = this.start as Int32Array;
    const end = this.end as Int32Array;
    while (this.copied < order.length) {
      const end = Math.min(order.length, this.copied + buildStride);
      for (let k = this.copied; k < end; k++) for (let c = 0; c < 6; c++) work[6 * k + c] = this.boxes[6 * order[k] + c];
      this.copied = end;
      if (performance.now() > deadline) return false;
    }
    let since = 0;
    for (;;) {
      const split = this.splitting;
      if (split) {
        while (!this.select.run(buildStride)) if (performance.now() > deadline) return false;
        this.splitting = null;
        left[split.id] = this.next++;
        right[split.id] = this.next++;
        // The right half below the left, so that the left is made first.
        tasks.push(split.mid, split.to, right[split.id], split.from, split.mid, left[split.id]);
        since += split.to - split.from;
      }
      if (tasks.length === 0) break;
      if (since > buildStride) {
        if (performance.now() > deadline) return false;
        since = 0;
      }
      const id = tasks.pop() as number;
      const to = tasks.pop() as number;
      const from = tasks.pop() as number;
      since += to - from + 16;
      let x0 = Infinity;
      let y0 = Infinity;
      let z0 = Infinity;
      let x1 = -Infinity;
      let y1 = -Infinity;
      let z1 = -Infinity;
      for (let k = from; k < to; k++) {
        const at = 6 * k;
        if (work[at] < x0) x0 = work[at];
        if (work[at + 1] < y0) y0 = work[at + 1];
        if (work[at + 2] < z0) z0 = work[at + 2];
        if (work[at + 3] > x1) x1 = work[at + 3];
        if (work[at + 4] > y1) y1 = work[at + 4];
        if (work[at + 5] > z1) z1 = work[at + 5];
      }
      const b = 6 * id;
      const gx = pad ? pad(x0, x1) : 0;
      const gy = pad ? pad(y0, y1) : 0;
      const gz = pad ? pad(z0, z1) : 0;
      box[b] = x0 - gx;
      box[b + 1] = y0 - gy;
      box[b + 2] = z0 - gz;
      box[b + 3] = x1 + gx;
      box[b + 4] = y1 + gy;
      box[b + 5] = z1 + gz;
      start[id] = from;
      end[id] = to;
      if (to - from <= this.leafSize) continue;
      const sx = x1 - x0;
      const sy = y1 - y0;
      const sz = z1 - z0;
      const axis = sy > sx ? (sz > sy ? 2 : 1) : sz > sx ? 2 : 0;
      const mid = (from + to) >> 1;
      this.select.begin(work, order, from, to, mid, axis);
      this.splitting = { id, from, to, mid };
    }
    this.work = null;
    this.finished = true;
    return true;
  }

  /** Makes the tree's storage, one array per unit (each is filled as it is made); true when all of it is there. */
  private allocate(deadline: number): boolean {
    const nodes = this.nodes;
    for (;;) {
      if (!this.box) this.box = new Float64Array(6 * nodes);
      else if (!this.left) this.left = new Int32Array(nodes).fill(-1);
      else if (!this.right) this.right = new Int32Array(nodes).fill(-1);
      else if (!this.start) this.start = new Int32Array(nodes);
      else if (!this.end) this.end = new Int32Array(nodes);
      else if (!this.work) this.work = new Float64Array(6 * this.order.length);
      else return true;
      if (!this.work && performance.now() > deadline) return false;
    }
  }

  /** The tree of a finished build. */
  tree(): BoxTree {
    return {
      box: this.box as Float64Array,
      left: this.left as Int32Array,
      right: this.right as Int32Array,
      start: this.start as Int32Array,
      end: this.end as Int32Array,
      order: this.order,
      nodes: this.nodes,
    };
  }
}

/**
 * Reorders order[start, end), and the boxes in work with it, so that position
 * nth holds the item a sort by box centre along the axis would put there,
 * with none greater before it and none smaller after it (Hoare's selection
 * with a middle pivot), a run of steps at a time: run goes on exactly where
 * the last run stopped, so the result is the same however it is cut.
 */
class Selection {
  private work: Float64Array = new Float64Array(0);
  private order: Int32Array = new Int32Array(0);
  private nth = 0;
  private axis = 0;
  private lo = 0;
  private hi = -1;
  private i = 0;
  private j = -1;
  private pivot = 0;
  /** Whether a partition pass is under way (i, j and pivot hold its state). */
  private inPass = false;
  private done = true;

  /** Starts selecting position nth of order[start, end) by box centre along the axis. */
  begin(work: Float64Array, order: Int32Array, start: number, end: number, nth: number, axis: number): void {
    this.work = work;
    this.order = order;
    this.nth = nth;
    this.axis = axis;
    this.lo = start;
    this.hi = end - 1;
    this.inPass = false;
    this.done = false;
  }

  private key(k: number): number {
    return this.work[6 * k + this.axis] + this.work[6 * k + 3 + this.axis];
  }

  /** Goes on for about `steps` exchanges; true when the selection is done. */
  run(steps: number): boolean {
    const { work, order, nth } = this;
    let { lo, hi, i, j, pivot } = this;
    let left = steps;
    while (!this.done) {
      if (!this.inPass) {
        if (!(hi > lo)) {
          this.done = true;
          break;
        }
        pivot = this.key((lo + hi) >> 1);
        i = lo;
        j = hi;
        this.inPass = true;
      }
      while (i <= j) {
        if (left-- <= 0) {
          this.lo = lo;
          this.hi = hi;
          this.i = i;
          this.j = j;
          this.pivot = pivot;
          return false;
        }
        while (this.key(i) < pivot) i++;
        while (this.key(j) > pivot) j--;
        if (i <= j) {
          const t = order[i];
          order[i] = order[j];
          order[j] = t;
          for (let c = 0; c < 6; c++) {
            const u = work[6 * i + c];
            work[6 * i + c] = work[6 * j + c];
            work[6 * j + c] = u;
          }
          i++;
          j--;
        }
      }
      this.inPass = false;
      if (nth <= j) hi = j;
      else if (nth >= i) lo = i;
      else this.done = true;
    }
    this.lo = lo;
    this.hi = hi;
    return true;
  }
}

/** The node links a walk needs: a node with left −1 is a leaf. */
export interface BoxTreeLinks {
  readonly box: Float64Array;
  readonly left: Int32Array;
  readonly right: Int32Array;
}

/**
 * Visits, depth first and left before right, every leaf below root whose box
 * and every ancestor's box the test lets through (enter gets the box array
 * and the offset of the node's box in it). The stack is the caller's, so a
 * walk allocates nothing.
 */
export function walkBoxTree(
  tree: BoxTreeLinks,
  root: number,
  stack: number[],
  enter: (box: Float64Array, at: number) => boolean,
  leaf: (node: number) => void,
): void {
  if (root < 0) return;
  const { box, left, right } = tree;
  const base = stack.length;
  stack.push(root);
  while (stack.length > base) {
    const id = stack.pop() as number;
    if (!enter(box, 6 * id)) continue;
    if (left[id] < 0) leaf(id);
    else stack.push(right[id], left[id]);
  }
}
