// A bounding-volume hierarchy over the triangles of one body mesh, built once
// per mesh, so that a pointer ray tests only the triangles whose boxes it
// passes instead of every triangle of every body it meets. The answers are
// those of testing every triangle: the same nearest hit, and on a tie the
// triangle that comes first in the mesh.
import { Box3, type Ray } from 'three';

const leafSize = 8;

export interface TriangleBvh {
  /**
   * Calls visit with the index offset (3 · triangle number) of every triangle
   * whose box the ray passes, leaves in depth-first order; a superset of the
   * triangles the ray hits.
   */
  forEachNear(ray: Ray, visit: (offset: number) => void): void;
}

/** Builds the hierarchy over triangles given as positions (x, y, z) and three indices each. */
export function buildTriangleBvh(positions: ArrayLike<number>, indices: ArrayLike<number>): TriangleBvh {
  const count = Math.floor(indices.length / 3);
  // Per triangle: its box (6 numbers) and twice its centre along each axis.
  const boxes = new Float64Array(count * 6);
  for (let t = 0; t < count; t++) {
    let x0 = Infinity;
    let y0 = Infinity;
    let z0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    let z1 = -Infinity;
    for (let k = 0; k < 3; k++) {
      const v = 3 * indices[3 * t + k];
      const x = positions[v];
      const y = positions[v + 1];
      const z = positions[v + 2];
      if (x < x0) x0 = x;
      if (y < y0) y0 = y;
      if (z < z0) z0 = z;
      if (x > x1) x1 = x;
      if (y > y1) y1 = y;
      if (z > z1) z1 = z;
    }
    const at = 6 * t;
    boxes[at] = x0;
    boxes[at + 1] = y0;
    boxes[at + 2] = z0;
    boxes[at + 3] = x1;
    boxes[at + 4] = y1;
    boxes[at + 5] = z1;
  }
  const order = new Int32Array(count);
  for (let t = 0; t < count; t++) order[t] = t;
  const nodeBox: number[] = [];
  const nodeLeft: number[] = [];
  const nodeRight: number[] = [];
  const nodeStart: number[] = [];
  const nodeEnd: number[] = [];
  // Boxes grow a little: a hit that lies on a triangle's edge must not fall outside by rounding.
  const grow = (lo: number, hi: number) => 1e-7 * (Math.abs(lo) + Math.abs(hi) + (hi - lo)) + 1e-9;

  function build(start: number, end: number): number {
    const id = nodeLeft.length;
    let x0 = Infinity;
    let y0 = Infinity;
    let z0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    let z1 = -Infinity;
    for (let k = start; k < end; k++) {
      const at = 6 * order[k];
      if (boxes[at] < x0) x0 = boxes[at];
      if (boxes[at + 1] < y0) y0 = boxes[at + 1];
      if (boxes[at + 2] < z0) z0 = boxes[at + 2];
      if (boxes[at + 3] > x1) x1 = boxes[at + 3];
      if (boxes[at + 4] > y1) y1 = boxes[at + 4];
      if (boxes[at + 5] > z1) z1 = boxes[at + 5];
    }
    const b = [x0, y0, z0, x1, y1, z1];
    const gx = grow(x0, x1);
    const gy = grow(y0, y1);
    const gz = grow(z0, z1);
    nodeBox.push(x0 - gx, y0 - gy, z0 - gz, x1 + gx, y1 + gy, z1 + gz);
    nodeLeft.push(-1);
    nodeRight.push(-1);
    nodeStart.push(start);
    nodeEnd.push(end);
    if (end - start <= leafSize) return id;
    let axis = 0;
    for (let a = 1; a < 3; a++) if (b[3 + a] - b[a] > b[3 + axis] - b[axis]) axis = a;
    const mid = (start + end) >> 1;
    selectNth(order, start, end, mid, (t) => boxes[6 * t + axis] + boxes[6 * t + 3 + axis]);
    nodeLeft[id] = build(start, mid);
    nodeRight[id] = build(mid, end);
    return id;
  }
  if (count > 0) build(0, count);

  const box = new Box3();
  const stack: number[] = [];
  return {
    forEachNear(ray, visit) {
      if (nodeLeft.length === 0) return;
      stack.length = 0;
      stack.push(0);
      while (stack.length > 0) {
        const id = stack.pop() as number;
        const at = 6 * id;
        box.min.set(nodeBox[at], nodeBox[at + 1], nodeBox[at + 2]);
        box.max.set(nodeBox[at + 3], nodeBox[at + 4], nodeBox[at + 5]);
        // Boxes that are not finite (a corrupt vertex) are always entered.
        const finite = Number.isFinite(box.min.x + box.min.y + box.min.z + box.max.x + box.max.y + box.max.z);
        if (finite && !ray.intersectsBox(box)) continue;
        if (nodeLeft[id] < 0) {
          for (let k = nodeStart[id]; k < nodeEnd[id]; k++) visit(3 * order[k]);
        } else {
          stack.push(nodeRight[id], nodeLeft[id]);
        }
      }
    },
  };
}

/** Reorders a[start, end) so that a[nth] holds what a sort by key would put there (Hoare's selection). */
function selectNth(a: Int32Array, start: number, end: number, nth: number, key: (i: number) => number): void {
  let lo = start;
  let hi = end - 1;
  while (hi > lo) {
    const pivot = key(a[(lo + hi) >> 1]);
    let i = lo;
    let j = hi;
    while (i <= j) {
      while (key(a[i]) < pivot) i++;
      while (key(a[j]) > pivot) j--;
      if (i <= j) {
        const t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    }
    if (nth <= j) hi = j;
    else if (nth >= i) lo = i;
    else return;
  }
}

