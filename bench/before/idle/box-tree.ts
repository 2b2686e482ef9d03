// Idle preparation as it was before its slices kept their budget (the index build's units grew with the drawing, a pair of long paths was worked out in one piece): the baseline of the real-drawing bench's slice rows.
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

/** Nodes of a tree over count items whose leaves hold at most leafSize items, split at the middle. */
function nodeCount(count: number, leafSize: number): number {
  if (count <= leafSize) return count > 0 ? 1 : 0;
  const mid = count >> 1;
  return 1 + nodeCount(mid, leafSize) + nodeCount(count - mid, leafSize);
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
 * time: each step splits nodes until the clock passes a deadline. The tree
 * is the same however the build is cut (each node's split depends only on
 * its own items).
 */
export class BoxTreeBuild {
  private readonly nodes: number;
  private readonly box: Float64Array;
  private readonly left: Int32Array;
  private readonly right: Int32Array;
  private readonly start: Int32Array;
  private readonly end: Int32Array;
  private work: Float64Array | null;
  /** Items whose box is in work so far. */
  private copied = 0;
  /** Nodes still to be made, as triples of from, to and node id. */
  private readonly tasks: number[] = [];
  private next = 0;

  /** The boxes are read during the build: the caller leaves them as they are until it is done. */
  constructor(
    private readonly boxes: Boxes,
    private readonly order: Int32Array,
    private readonly leafSize: number,
    private readonly pad?: (lo: number, hi: number) => number,
  ) {
    const nodes = nodeCount(order.length, leafSize);
    this.nodes = nodes;
    this.box = new Float64Array(6 * nodes);
    this.left = new Int32Array(nodes).fill(-1);
    this.right = new Int32Array(nodes).fill(-1);
    this.start = new Int32Array(nodes);
    this.end = new Int32Array(nodes);
    this.work = new Float64Array(6 * order.length);
    if (order.length > 0) this.tasks.push(0, order.length, this.next++);
  }

  /** Builds until the clock (performance.now()) passes deadline; true when the tree is done. */
  step(deadline: number): boolean {
    const { order, tasks, box, left, right, start, end, pad } = this;
    const work = this.work;
    if (!work) return true;
    while (this.copied < order.length) {
      const end = Math.min(order.length, this.copied + buildStride);
      for (let k = this.copied; k < end; k++) for (let c = 0; c < 6; c++) work[6 * k + c] = this.boxes[6 * order[k] + c];
      this.copied = end;
      if (performance.now() > deadline) return false;
    }
    let since = 0;
    while (tasks.length > 0) {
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
      selectByCentre(work, order, from, to, mid, axis);
      left[id] = this.next++;
      right[id] = this.next++;
      // The right half below the left, so that the left is made first.
      tasks.push(mid, to, right[id], from, mid, left[id]);
    }
    this.work = null;
    return true;
  }

  /** The tree of a finished build. */
  tree(): BoxTree {
    return { box: this.box, left: this.left, right: this.right, start: this.start, end: this.end, order: this.order, nodes: this.nodes };
  }
}

/**
 * Reorders order[start, end), and the boxes in work with it, so that position
 * nth holds the item a sort by box centre along the axis would put there,
 * with none greater before it and none smaller after it (Hoare's selection
 * with a middle pivot).
 */
function selectByCentre(work: Float64Array, order: Int32Array, start: number, end: number, nth: number, axis: number): void {
  const key = (k: number) => work[6 * k + axis] + work[6 * k + 3 + axis];
  let lo = start;
  let hi = end - 1;
  while (hi > lo) {
    const pivot = key((lo + hi) >> 1);
    let i = lo;
    let j = hi;
    while (i <= j) {
      while (key(i) < pivot) i++;
      while (key(j) > pivot) j--;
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
    if (nth <= j) hi = j;
    else if (nth >= i) lo = i;
    else return;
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
