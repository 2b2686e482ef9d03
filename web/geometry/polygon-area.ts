// The signed area of a closed polygon by the shoelace sum: positive for counter-clockwise point
// order (x right, y up). The closing edge from the last point back to the first is implied.

/** Signed area of the polygon through `points` (x and y of each; further coordinates are ignored). */
export function polygonSignedArea(points: readonly (readonly number[])[]): number {
  let sum = 0;
  for (let i = 0, n = points.length; i < n; i++) {
    const p = points[i];
    const q = points[(i + 1) % n];
    sum += p[0] * q[1] - q[0] * p[1];
  }
  return sum / 2;
}
