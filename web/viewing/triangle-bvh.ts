// A bounding-volume hierarchy over the triangles of one body mesh, built once
// per mesh, so that a pointer ray tests only the triangles whose boxes it
// passes instead of every triangle of every body it meets. The answers are
// those of testing every triangle: the same nearest hit, and on a tie the
// triangle that comes first in the mesh.
import { Box3, type Ray } from 'three';
import { buildBoxTree, walkBoxTree } from '../geometry/box-tree';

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
  // Boxes grow a little: a hit that lies on a triangle's edge must not fall outside by rounding.
  const grow = (lo: number, hi: number) => 1e-7 * (Math.abs(lo) + Math.abs(hi) + (hi - lo)) + 1e-9;
  const tree = buildBoxTree(boxes, order, leafSize, grow);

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
