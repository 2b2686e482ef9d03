// A binary tree of one item per leaf over item boxes, built from the order of
// the boxes' centres along a Morton (Z-order) curve: the centres are put on a
// 65536 × 65536 grid over the two widest axes, sorted by their interleaved
// grid bits (a radix sort, so no comparisons), and each node splits its run
// of the order where the highest bit of its codes changes (at the middle where
// all codes are the same). Node boxes are then united from the leaves up. The
// build reads each box a few times instead of once per level and selects no
// medians, which makes it many times quicker than splitting at medians; the
// tree serves queries that only enter nodes by their boxes, whose results do
// not depend on the tree's shape.
import type { Boxes, BoxTree } from './box-tree';

/**
 * Items or nodes worked through between two looks at the clock: few enough
 * that a run stays short also the first time, before the engine has compiled
 * the loop (a drawing is built once after loading).
 */
const stride = 2048;

/** The grid bits per axis. */
const gridBits = 16;

/** Spreads the low 16 bits of v to the even bits of a 32-bit number. */
function spread(v: number): number {
  v &= 0xffff;
  v = (v | (v << 8)) & 0x00ff00ff;
  v = (v | (v << 4)) & 0x0f0f0f0f;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

/**
 * The build a part at a time, for idle slices: each step works until the
 * clock (performance.now()) passes a deadline, in units that do not grow with
 * the number of items. The tree is the same however the build is cut. The
 * boxes are read until the build is done, so the caller leaves them as they
 * are; order (the items) is reordered in place and kept by the tree.
 */
export class MortonTreeBuild {
  private readonly n: number;
  private readonly nodes: number;
  private phase: 'storage' | 'bounds' | 'codes' | 'sort' | 'gather' | 'split' | 'boxes' | 'done' = 'storage';
  /** The items' boxes in the sorted order, so that the leaves read them in sequence. */
  private sorted: Float64Array = new Float64Array(0);
  private at = 0;
  /** Bounds of the centres (doubled: min + max per axis) along x, y, z. */
  private readonly lo = [Infinity, Infinity, Infinity];
  private readonly hi = [-Infinity, -Infinity, -Infinity];
  private axisA = 0;
  private axisB = 1;
  private codes: Uint32Array = new Uint32Array(0);
  private spare: Uint32Array = new Uint32Array(0);
  private spareOrder: Int32Array = new Int32Array(0);
  private order: Int32Array;
  /** The radix pass (8 bits each, lowest first) under way, whether it is placing (else counting), and its counts. */
  private pass = 0;
  private placing = false;
  private readonly buckets = new Int32Array(257);
  private box: Float64Array = new Float64Array(0);
  private left: Int32Array = new Int32Array(0);
  private right: Int32Array = new Int32Array(0);
  private start: Int32Array = new Int32Array(0);
  private end: Int32Array = new Int32Array(0);
  /** Nodes still to be split, as triples of from, to and node id. */
  private readonly tasks: number[] = [];
  private next = 0;

  constructor(
    private readonly boxes: Boxes,
    order: Int32Array,
  ) {
    this.n = order.length;
    this.order = order;
    this.nodes = this.n > 0 ? 2 * this.n - 1 : 0;
    if (this.n > 0) this.tasks.push(0, this.n, this.next++);
  }

  /** Builds until the clock passes deadline; true when the tree is done. */
  step(deadline: number): boolean {
    for (;;) {
      switch (this.phase) {
        case 'done':
          return true;
        case 'storage':
          this.storage();
          break;
        case 'bounds':
          this.bounds();
          break;
        case 'codes':
          this.makeCodes();
          break;
        case 'sort':
          this.sortPass();
          break;
        case 'gather':
          this.gather();
          break;
        case 'split':
          this.split();
          break;
        case 'boxes':
          this.unite();
          break;
      }
      if (this.finished()) return true;
      if (performance.now() > deadline) return false;
    }
  }

  private finished(): boolean {
    return this.phase === 'done';
  }

  /** The tree of a finished build (its order is the order handed in, now sorted along the curve). */
  tree(): BoxTree {
    return { box: this.box, left: this.left, right: this.right, start: this.start, end: this.end, order: this.order, nodes: this.nodes };
  }

  /** The build's arrays, one per unit (each is zeroed or filled as it is made). */
  private storage(): void {
    const n = this.n;
    const nodes = this.nodes;
    if (this.codes.length < n) this.codes = new Uint32Array(n);
    else if (this.spare.length < n) this.spare = new Uint32Array(n);
    else if (this.spareOrder.length < n) this.spareOrder = new Int32Array(n);
    else if (this.box.length < 6 * nodes) this.box = new Float64Array(6 * nodes);
    else if (this.left.length < nodes) this.left = new Int32Array(nodes).fill(-1);
    else if (this.right.length < nodes) this.right = new Int32Array(nodes).fill(-1);
    else if (this.start.length < nodes) this.start = new Int32Array(nodes);
    else if (this.end.length < nodes) this.end = new Int32Array(nodes);
    else this.phase = 'bounds';
  }

  private bounds(): void {
    const { boxes, order, lo, hi } = this;
    const until = Math.min(this.n, this.at + stride);
    for (let k = this.at; k < until; k++) {
      const b = 6 * order[k];
      for (let a = 0; a < 3; a++) {
        const c = boxes[b + a] + boxes[b + 3 + a];
        if (c < lo[a]) lo[a] = c;
        if (c > hi[a]) hi[a] = c;
      }
    }
    this.at = until;
    if (until < this.n) return;
    // The two widest axes carry the grid; the third only matters for drawings off one plane.
    const width = [0, 1, 2].map((a) => (hi[a] - lo[a] > 0 ? hi[a] - lo[a] : 0));
    const byWidth = [0, 1, 2].sort((a, b) => width[b] - width[a] || a - b);
    this.axisA = byWidth[0];
    this.axisB = byWidth[1];
    this.at = 0;
    this.phase = 'codes';
  }

  /** A centre's place on the grid along axis a (0 where the centres do not spread along it). */
  private cell(b: number, a: number): number {
    const w = this.hi[a] - this.lo[a];
    if (!(w > 0) || !Number.isFinite(w)) return 0;
    const f = (this.boxes[b + a] + this.boxes[b + 3 + a] - this.lo[a]) / w;
    if (!(f > 0)) return 0;
    return f >= 1 ? (1 << gridBits) - 1 : Math.floor(f * ((1 << gridBits) - 1));
  }

  private makeCodes(): void {
    const { order, codes } = this;
    const until = Math.min(this.n, this.at + stride);
    for (let k = this.at; k < until; k++) {
      const b = 6 * order[k];
      codes[k] = ((spread(this.cell(b, this.axisA)) << 1) | spread(this.cell(b, this.axisB))) >>> 0;
    }
    this.at = until;
    if (until < this.n) return;
    this.at = 0;
    this.pass = 0;
    this.phase = 'sort';
  }

  /**
   * One stable counting pass over 8 bits of the codes, from codes/order into
   * spare/spareOrder, a run at a time (counting, then placing), then the two
   * are swapped.
   */
  private sortPass(): void {
    const { codes, order, spare, spareOrder } = this;
    const shift = 8 * this.pass;
    const count = this.buckets;
    const n = this.n;
    const until = Math.min(n, this.at + stride);
    if (!this.placing) {
      if (this.at === 0) count.fill(0);
      for (let k = this.at; k < until; k++) count[((codes[k] >>> shift) & 0xff) + 1]++;
      this.at = until;
      if (until < n) return;
      for (let d = 0; d < 256; d++) count[d + 1] += count[d];
      this.placing = true;
      this.at = 0;
      return;
    }
    for (let k = this.at; k < until; k++) {
      const d = (codes[k] >>> shift) & 0xff;
      const to = count[d]++;
      spare[to] = codes[k];
      spareOrder[to] = order[k];
    }
    this.at = until;
    if (until < n) return;
    // The sorted run is read from in the next pass; after four passes it is the caller's array again.
    this.codes = spare;
    this.spare = codes;
    this.order = spareOrder;
    this.spareOrder = order;
    this.placing = false;
    this.at = 0;
    this.pass++;
    if (this.pass < 4) return;
    this.phase = 'gather';
  }

  private gather(): void {
    const { boxes, order } = this;
    if (this.sorted.length < 6 * this.n) {
      this.sorted = new Float64Array(6 * this.n);
      return;
    }
    const sorted = this.sorted;
    const until = Math.min(this.n, this.at + stride);
    for (let k = this.at; k < until; k++) {
      const b = 6 * order[k];
      const o = 6 * k;
      sorted[o] = boxes[b];
      sorted[o + 1] = boxes[b + 1];
      sorted[o + 2] = boxes[b + 2];
      sorted[o + 3] = boxes[b + 3];
      sorted[o + 4] = boxes[b + 4];
      sorted[o + 5] = boxes[b + 5];
    }
    this.at = until;
    if (until === this.n) this.phase = 'split';
  }

  private split(): void {
    const { tasks, codes, left, right, start, end } = this;
    let work = 0;
    while (tasks.length > 0 && work < stride) {
      const id = tasks.pop() as number;
      const to = tasks.pop() as number;
      const from = tasks.pop() as number;
      start[id] = from;
      end[id] = to;
      work += 16;
      if (to - from <= 1) continue;
      const first = codes[from];
      const last = codes[to - 1];
      let mid: number;
      if (first === last) {
        mid = (from + to) >> 1;
      } else {
        // The first code of the run with the highest differing bit set (the run is sorted).
        const bit = 31 - Math.clz32((first ^ last) >>> 0);
        const mask = (1 << bit) >>> 0;
        let a = from;
        let b = to - 1;
        while (a < b) {
          const m = (a + b) >> 1;
          if ((codes[m] & mask) !== 0) b = m;
          else a = m + 1;
        }
        mid = a;
      }
      left[id] = this.next++;
      right[id] = this.next++;
      // The right half below the left, so that the left is made first.
      tasks.push(mid, to, right[id], from, mid, left[id]);
    }
    if (tasks.length === 0) {
      this.at = this.nodes - 1;
      // The two spare runs are not needed past the sort.
      this.spare = new Uint32Array(0);
      this.spareOrder = new Int32Array(0);
      this.phase = 'boxes';
    }
  }

  /** Node boxes from the leaves up: a child always comes after its parent, so the nodes are gone through backwards. */
  private unite(): void {
    const { box, left, right, start, sorted } = this;
    const until = Math.max(-1, this.at - stride);
    for (let id = this.at; id > until; id--) {
      const o = 6 * id;
      const l = left[id];
      if (l < 0) {
        const b = 6 * start[id];
        for (let c = 0; c < 6; c++) box[o + c] = sorted[b + c];
      } else {
        const p = 6 * l;
        const q = 6 * right[id];
        for (let c = 0; c < 3; c++) {
          box[o + c] = Math.min(box[p + c], box[q + c]);
          box[o + 3 + c] = Math.max(box[p + 3 + c], box[q + 3 + c]);
        }
      }
    }
    this.at = until;
    if (until < 0) {
      this.sorted = new Float64Array(0);
      this.phase = 'done';
    }
  }
}
