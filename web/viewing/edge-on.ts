// Whether a view sees a flat object exactly edge-on: every vertex of the object
// then reaches the screen on one row (or one column), so each of its triangles
// has no area and gives no pixel. Such an object can be left out of that view
// without changing its picture, which saves a software rasteriser the setup of
// every triangle (fills and sketch strokes in the front and side views of the
// usual four-view layout, whose drawing lies in the ground plane).

import { Matrix4, type Camera } from 'three';

/** Object-space box: min x, y, z, max x, y, z. */
export type Box6 = readonly [number, number, number, number, number, number];

/**
 * Largest share of the view (in normalized device units) by which the flat
 * object's vertices may still move across the row: far below what one float
 * in the graphics card tells apart once the view's position on the screen is
 * added, so they all land on the same row there. Cameras built by lookAt keep
 * rounding crumbs of about 1e-16 where an exact view would have zero.
 */
const crumb = 1e-12;

const modelView = new Matrix4();

/** The axis (0 x, 1 y, 2 z) on which the box has no extent, or -1. */
export function flatAxis(box: Box6): number {
  for (let k = 0; k < 3; k++) if (box[k] === box[k + 3]) return k;
  return -1;
}

/**
 * True when the orthographic `camera` sees every point of the box, which has no
 * extent on one axis, on one screen row or column. Perspective views never count
 * (they could see a plane edge-on only through their eye point).
 */
export function seenEdgeOn(box: Box6, matrixWorld: Matrix4, camera: Camera): boolean {
  return edgeOnAxis(box, matrixWorld, camera) !== null;
}

/**
 * For a box the orthographic `camera` sees edge-on, the object axis along
 * which its points spread on the screen's row (or column) when that is one
 * axis alone, else -1; null when it is not seen edge-on. Along such an axis a
 * connected line reaches the screen as the one span between its lowest and
 * highest point on it.
 */
export function edgeOnAxis(box: Box6, matrixWorld: Matrix4, camera: Camera): number | null {
  if (!(camera as { isOrthographicCamera?: boolean }).isOrthographicCamera) return null;
  const k = flatAxis(box);
  if (k < 0) return null;
  // As three.js makes it for the shader: view matrix times object matrix.
  const e = modelView.multiplyMatrices(camera.matrixWorldInverse, matrixWorld).elements;
  const p = camera.projectionMatrix.elements;
  const reach = (axis: number): number => Math.max(Math.abs(box[axis]), Math.abs(box[axis + 3]));
  const i = (k + 1) % 3;
  const j = (k + 2) % 3;
  // Row 0 is the screen's x, row 1 its y; an orthographic projection scales each on its own.
  const moves = (axis: number, row: number) => Math.abs(e[axis * 4 + row]) * reach(axis) * Math.abs(p[row * 5]);
  for (const row of [0, 1]) {
    if (moves(i, row) + moves(j, row) >= crumb) continue;
    const other = 1 - row;
    if (moves(j, other) < crumb) return i;
    if (moves(i, other) < crumb) return j;
    return -1;
  }
  return null;
}
