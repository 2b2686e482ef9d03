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
  const builder = startBoxTree(boxes, order, leafSize, pad);
  let tree: BoxTree | null = null;
  while (!tree) tree = builder.step(Infinity);
  return tree;
}

/** A tree being built a slice at a time (see buildBoxTree). */
export interface BoxTreeBuilder {
  /** Goes on for about budgetMs (at least one node); the tree once it is complete, else null. */
  step(budgetMs: number): BoxTree | null;
}

/** Starts building the tree of buildBoxTree, to be finished in slices. */
export function startBoxTree(boxes: Boxes, order: Int32Array, leafSize: number, pad?: (lo: number, hi: number) => number): BoxTreeBuilder {
  const nodes = nodeCount(order.length, leafSize);
  const box = new Float64Array(6 * nodes);
  const left = new Int32Array(nodes).fill(-1);
  const right = new Int32Array(nodes).fill(-1);
  const start = new Int32Array(nodes);
  const end = new Int32Array(nodes);
  const work = new Float64Array(6 * order.length);
  for (let k = 0; k < order.length; k++) for (let c = 0; c < 6; c++) work[6 * k + c] = boxes[6 * order[k] + c];
  /** Nodes still to be made, as triples of from, to and node id. */
  const tasks: number[] = [];
  let next = 0;
  if (order.length > 0) tasks.push(0, order.length, next++);
  const tree: BoxTree = { box, left, right, start, end, order, nodes };
  /** Makes the next node; returns how many items it covers. */
  const makeNode = (): number => {
    const id = tasks.pop() as number;
    const to = tasks.pop() as number;
    const from = tasks.pop() as number;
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
    if (to - from <= leafSize) return to - from;
    const sx = x1 - x0;
    const sy = y1 - y0;
    const sz = z1 - z0;
    const axis = sy > sx ? (sz > sy ? 2 : 1) : sz > sx ? 2 : 0;
    const mid = (from + to) >> 1;
    selectByCentre(work, order, from, to, mid, axis);
    left[id] = next++;
    right[id] = next++;
    // The right half below the left, so that the left is made first.
    tasks.push(mid, to, right[id], from, mid, left[id]);
    return to - from;
  };
  return {
    step(budgetMs) {
      const until = budgetMs === Infinity ? Infinity : performance.now() + budgetMs;
      // The clock is read after every node of many items, and every few nodes low in the tree,
      // which take almost nothing each.
      for (let n = 0; tasks.length > 0; n++) {
        const items = makeNode();
        if ((items > 512 || (n & 15) === 15) && performance.now() >= until) break;
      }
      return tasks.length === 0 ? tree : null;
    },
  };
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
