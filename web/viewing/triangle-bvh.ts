// A bounding-volume hierarchy over the triangles of one body mesh, built once
// per mesh, so that a pointer ray tests only the triangles whose boxes it
// passes instead of every triangle of every body it meets. The answers are
// those of testing every triangle: the same nearest hit, and on a tie the
// triangle that comes first in the mesh.
import { Box3, type Ray } from 'three';
import { startBoxTree, walkBoxTree, type BoxTree, type BoxTreeBuilder } from '../geometry/box-tree';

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
  const builder = startTriangleBvh(positions, indices);
  let bvh: TriangleBvh | null = null;
  while (!bvh) bvh = builder.step(Infinity);
  return bvh;
}

/** A hierarchy being built a slice at a time, so that idle time can do it before the first ray. */
export interface TriangleBvhBuilder {
  /** Goes on for about budgetMs; the hierarchy once it is complete, else null. */
  step(budgetMs: number): TriangleBvh | null;
}

/** Triangles whose boxes are worked out between two looks at the clock. */
const boxChunk = 4096;

export function startTriangleBvh(positions: ArrayLike<number>, indices: ArrayLike<number>): TriangleBvhBuilder {
  const count = Math.floor(indices.length / 3);
  // Per triangle: its box (6 numbers).
  const boxes = new Float64Array(count * 6);
  let boxed = 0;
  let tree: BoxTreeBuilder | null = null;
  let done: TriangleBvh | null = null;
  return {
    step(budgetMs) {
      if (done) return done;
      const until = budgetMs === Infinity ? Infinity : performance.now() + budgetMs;
      while (boxed < count) {
        const stop = Math.min(count, boxed + boxChunk);
        boxTriangles(positions, indices, boxes, boxed, stop);
        boxed = stop;
        if (performance.now() >= until) return null;
      }
      if (!tree) {
        const order = new Int32Array(count);
        for (let t = 0; t < count; t++) order[t] = t;
        // Boxes grow a little: a hit that lies on a triangle's edge must not fall outside by rounding.
        const grow = (lo: number, hi: number) => 1e-7 * (Math.abs(lo) + Math.abs(hi) + (hi - lo)) + 1e-9;
        tree = startBoxTree(boxes, order, leafSize, grow);
      }
      const built = tree.step(budgetMs === Infinity ? Infinity : Math.max(0, until - performance.now()));
      if (built) done = walkerOf(built);
      return done;
    },
  };
}

function boxTriangles(positions: ArrayLike<number>, indices: ArrayLike<number>, boxes: Float64Array, from: number, to: number): void {
  for (let t = from; t < to; t++) {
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
}

function walkerOf(tree: BoxTree): TriangleBvh {
  const box = new Box3();
  const stack: number[] = [];
  return {
    forEachNear(ray, visit) {
      stack.length = 0;
      walkBoxTree(
        tree,
        tree.nodes > 0 ? 0 : -1,
        stack,
        (b, at) => {
          box.min.set(b[at], b[at + 1], b[at + 2]);
          box.max.set(b[at + 3], b[at + 4], b[at + 5]);
          // Boxes that are not finite (a corrupt vertex) are always entered.
          const finite = Number.isFinite(box.min.x + box.min.y + box.min.z + box.max.x + box.max.y + box.max.z);
          return !finite || ray.intersectsBox(box);
        },
        (node) => {
          for (let k = tree.start[node]; k < tree.end[node]; k++) visit(3 * tree.order[k]);
        },
      );
    },
  };
}
