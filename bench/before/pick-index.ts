// The pick index as it was before, sorting at every level: the baseline of the benchmarks.
// A bounding-volume hierarchy over the 3D boxes of drawn items, queried with
// the view's projection: a node whose projected box (the convex hull of its
// eight projected corners) stays farther than the radius from the pointer is
// skipped with everything below it. Perspective and parallel projections keep
// straight lines straight, so the hull contains every projected point of the
// box; a node with a corner that does not project is always entered. The
// result is therefore exactly the set a full scan would test, at a cost that
// does not grow with items far from the pointer.
import type { Vec2, Vec3 } from '../../web/geometry/vec';

export type ScreenPoint = Vec2;
/** World point → screen pixels of one view, or null outside the camera's depth range. */
export type ScreenProjector = (p: Vec3) => ScreenPoint | null;

const leafSize = 8;

export interface PickIndex {
  /** Indices of items whose projected box comes within radius pixels of the screen point, ascending. */
  near(project: ScreenProjector, screen: ScreenPoint, radius: number): number[];
}

/**
 * Builds the index from one box per item: [minX, minY, minZ, maxX, maxY, maxZ]
 * at 6·i; an item without points has min > max and is never returned.
 */
export function buildPickIndex(boxes: Float64Array): PickIndex {
  const count = boxes.length / 6;
  const order: number[] = [];
  for (let i = 0; i < count; i++) if (boxes[6 * i] <= boxes[6 * i + 3]) order.push(i);
  // Nodes: box (6 numbers) and either children or a leaf range of `order`.
  const nodeBox: number[] = [];
  const nodeLeft: number[] = [];
  const nodeRight: number[] = [];
  const nodeStart: number[] = [];
  const nodeCount: number[] = [];
  const centre = (i: number, axis: number) => boxes[6 * i + axis] + boxes[6 * i + 3 + axis];

  function build(start: number, end: number): number {
    const id = nodeLeft.length;
    const b = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
    for (let k = start; k < end; k++) {
      const i = order[k];
      for (let a = 0; a < 3; a++) {
        if (boxes[6 * i + a] < b[a]) b[a] = boxes[6 * i + a];
        if (boxes[6 * i + 3 + a] > b[3 + a]) b[3 + a] = boxes[6 * i + 3 + a];
      }
    }
    nodeBox.push(...b);
    nodeLeft.push(-1);
    nodeRight.push(-1);
    nodeStart.push(start);
    nodeCount.push(end - start);
    if (end - start <= leafSize) return id;
    let axis = 0;
    for (let a = 1; a < 3; a++) if (b[3 + a] - b[a] > b[3 + axis] - b[axis]) axis = a;
    const slice = order.slice(start, end).sort((p, q) => centre(p, axis) - centre(q, axis));
    for (let k = 0; k < slice.length; k++) order[start + k] = slice[k];
    const mid = (start + end) >> 1;
    nodeLeft[id] = build(start, mid);
    nodeRight[id] = build(mid, end);
    return id;
  }

  if (order.length > 0) build(0, order.length);

  return {
    near(project, screen, radius) {
      const out: number[] = [];
      if (nodeLeft.length === 0) return out;
      const stack = [0];
      const corner: Vec3 = [0, 0, 0];
      while (stack.length > 0) {
        const id = stack.pop() as number;
        if (!projectedBoxNear(nodeBox, 6 * id, project, screen, radius, corner)) continue;
        if (nodeLeft[id] < 0) {
          for (let k = nodeStart[id]; k < nodeStart[id] + nodeCount[id]; k++) out.push(order[k]);
        } else {
          stack.push(nodeRight[id], nodeLeft[id]);
        }
      }
      return out.sort((a, b) => a - b);
    },
  };
}

/** False only when every corner projects and the screen point lies farther than radius outside their bounds. */
function projectedBoxNear(
  box: number[],
  at: number,
  project: ScreenProjector,
  screen: ScreenPoint,
  radius: number,
  corner: Vec3,
): boolean {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let k = 0; k < 8; k++) {
    corner[0] = box[at + (k & 1 ? 3 : 0)];
    corner[1] = box[at + 1 + (k & 2 ? 3 : 0)];
    corner[2] = box[at + 2 + (k & 4 ? 3 : 0)];
    const s = project([corner[0], corner[1], corner[2]]);
    if (!s) return true;
    if (s[0] < minX) minX = s[0];
    if (s[0] > maxX) maxX = s[0];
    if (s[1] < minY) minY = s[1];
    if (s[1] > maxY) maxY = s[1];
  }
  return screen[0] >= minX - radius && screen[0] <= maxX + radius && screen[1] >= minY - radius && screen[1] <= maxY + radius;
}
