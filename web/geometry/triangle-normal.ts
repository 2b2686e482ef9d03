// The unit normal of one triangle of a flat position array (x, y, z per vertex), by the right-hand
// rule over its corners a → b → c. Mesh export and edge finding both walk every triangle, so it
// writes into a given array instead of allocating a vector each time.

/**
 * Writes the unit normal of the triangle whose corners start at offsets `a`, `b`, `c` of
 * `positions` into `out[at..at+2]`; a degenerate triangle gets the zero vector.
 */
export function writeTriangleNormal(
  positions: ArrayLike<number>,
  a: number,
  b: number,
  c: number,
  out: { [index: number]: number },
  at = 0,
): void {
  const p = positions;
  const ux = p[b] - p[a];
  const uy = p[b + 1] - p[a + 1];
  const uz = p[b + 2] - p[a + 2];
  const vx = p[c] - p[a];
  const vy = p[c + 1] - p[a + 1];
  const vz = p[c + 2] - p[a + 2];
  let nx = uy * vz - uz * vy;
  let ny = uz * vx - ux * vz;
  let nz = ux * vy - uy * vx;
  const length = Math.hypot(nx, ny, nz);
  if (length > 0) {
    nx /= length;
    ny /= length;
    nz /= length;
  } else {
    nx = ny = nz = 0;
  }
  out[at] = nx;
  out[at + 1] = ny;
  out[at + 2] = nz;
}
