// A regular grid of heights seen from above, and the footprint of a cutter on
// it. The drop cutter (lowest tip height that touches the surface) serves 3D
// milling; stamping (lowering the nodes under the cutter) serves the
// material-removal simulation. Lengths in millimetres.
import type { Tool } from './tools';
import { profileHeight } from './tools';

/** Node limit of a field made by `over` unless the caller gives another. */
export const defaultMaxNodes = 1_500_000;
/** Factor by which the cell grows until the grid fits its node limit. */
const cellGrowth = 1.25;

/**
 * The footprint of a tool on a grid: for every node offset (di, dj) within the
 * cutter's reach, the height h of its cutting edge above the tip there.
 */
export interface CutterDisc {
  readonly cell: number;
  readonly di: Int32Array;
  readonly dj: Int32Array;
  readonly h: Float64Array;
  /** Distance from the axis within which the cutter reaches. */
  readonly reach: number;
  /** Edge heights at distances 0, step, 2 · step … up to the reach, for stamping at any position. */
  readonly profile: Float64Array;
  readonly profileStep: number;
}

/** Profile samples per cell: a footprint stamped between nodes is exact to a 32nd of a cell. */
const profileSamplesPerCell = 32;

/**
 * The footprint of the tool on a grid of the cell size, grown by `allowance`
 * in every direction (radius + a, bottom a below the tip), so that a drop
 * cutter keeps the real tool that far from the surface.
 */
export function cutterDisc(tool: Tool, cell: number, allowance = 0): CutterDisc {
  const a = allowance;
  const reach = tool.diameter / 2 + a;
  const n = reach > 0 ? Math.ceil(reach / cell) : 0;
  const di: number[] = [];
  const dj: number[] = [];
  const h: number[] = [];
  if (reach >= 0) {
    for (let j = -n; j <= n; j++) {
      for (let i = -n; i <= n; i++) {
        const distance = Math.hypot(i, j) * cell;
        if (distance > reach + 1e-9) continue;
        const height = profileHeight(tool, Math.max(0, distance - a)) - a;
        if (!Number.isFinite(height)) continue;
        di.push(i);
        dj.push(j);
        h.push(height);
      }
    }
  }
  const profileStep = cell / profileSamplesPerCell;
  const samples = reach >= 0 ? Math.floor(reach / profileStep) + 1 : 0;
  const profile = new Float64Array(samples);
  for (let k = 0; k < samples; k++) profile[k] = profileHeight(tool, Math.max(0, k * profileStep - a)) - a;
  return { cell, di: Int32Array.from(di), dj: Int32Array.from(dj), h: Float64Array.from(h), reach, profile, profileStep };
}

/** Heights as 32-bit floats, row by row: node (i, j) at j · nx + i, at (x0 + i · cell, y0 + j · cell). */
export class HeightField {
  constructor(
    readonly x0: number,
    readonly y0: number,
    readonly nx: number,
    readonly ny: number,
    readonly cell: number,
    readonly z: Float32Array,
  ) {}

  /**
   * A field covering the rectangle, every node at `fill`. The cell grows by
   * 1.25 until the node count fits `maxNodes`, so callers read the cell back.
   */
  static over(x0: number, y0: number, x1: number, y1: number, cell: number, fill: number, maxNodes = defaultMaxNodes): HeightField {
    const w = Math.max(0, x1 - x0);
    const d = Math.max(0, y1 - y0);
    let c = cell > 0 && Number.isFinite(cell) ? cell : 0.5;
    const counts = () => [Math.ceil(w / c - 1e-9) + 1, Math.ceil(d / c - 1e-9) + 1];
    let [nx, ny] = counts();
    while (nx * ny > maxNodes) {
      c *= cellGrowth;
      [nx, ny] = counts();
    }
    const z = new Float32Array(nx * ny);
    z.fill(fill);
    return new HeightField(x0, y0, nx, ny, c, z);
  }

  xAt(i: number): number {
    return this.x0 + i * this.cell;
  }

  yAt(j: number): number {
    return this.y0 + j * this.cell;
  }

  get(i: number, j: number): number {
    return this.z[j * this.nx + i];
  }

  /** Height of the nearest node; negative infinity outside the field. */
  sample(x: number, y: number): number {
    const i = Math.round((x - this.x0) / this.cell);
    const j = Math.round((y - this.y0) / this.cell);
    if (i < 0 || j < 0 || i >= this.nx || j >= this.ny) return -Infinity;
    return this.z[j * this.nx + i];
  }

  /**
   * Raises every node to the highest point of any triangle above it
   * (barycentric interpolation). Degenerate triangles in the top view are
   * skipped; a node on an edge counts as inside.
   */
  rasterize(positions: ArrayLike<number>, indices: ArrayLike<number>): void {
    const { x0, y0, cell, nx, ny, z } = this;
    for (let t = 0; t + 2 < indices.length; t += 3) {
      const a = indices[t] * 3;
      const b = indices[t + 1] * 3;
      const c = indices[t + 2] * 3;
      const ax = positions[a];
      const ay = positions[a + 1];
      const az = positions[a + 2];
      const bx = positions[b];
      const by = positions[b + 1];
      const bz = positions[b + 2];
      const cx = positions[c];
      const cy = positions[c + 1];
      const cz = positions[c + 2];
      const det = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
      if (!(Math.abs(det) >= 1e-12)) continue;
      const i0 = Math.max(0, Math.ceil((Math.min(ax, bx, cx) - x0) / cell - 1e-9));
      const i1 = Math.min(nx - 1, Math.floor((Math.max(ax, bx, cx) - x0) / cell + 1e-9));
      const j0 = Math.max(0, Math.ceil((Math.min(ay, by, cy) - y0) / cell - 1e-9));
      const j1 = Math.min(ny - 1, Math.floor((Math.max(ay, by, cy) - y0) / cell + 1e-9));
      for (let j = j0; j <= j1; j++) {
        const y = y0 + j * cell;
        for (let i = i0; i <= i1; i++) {
          const x = x0 + i * cell;
          const l1 = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / det;
          const l2 = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / det;
          const l3 = 1 - l1 - l2;
          if (l1 < -1e-9 || l2 < -1e-9 || l3 < -1e-9) continue;
          const h = l1 * az + l2 * bz + l3 * cz;
          const k = j * nx + i;
          if (h > z[k]) z[k] = h;
        }
      }
    }
  }

  /**
   * The lowest tip height at (x, y) at which the cutter touches but does not
   * cut into the field; nodes outside the field are ignored (negative
   * infinity when the whole footprint lies outside).
   */
  dropCutter(disc: CutterDisc, x: number, y: number): number {
    const { nx, ny, z } = this;
    const fi = (x - this.x0) / this.cell;
    const fj = (y - this.y0) / this.cell;
    let best = -Infinity;
    const n = disc.h.length;
    for (let k = 0; k < n; k++) {
      const i = Math.round(fi + disc.di[k]);
      const j = Math.round(fj + disc.dj[k]);
      if (i < 0 || j < 0 || i >= nx || j >= ny) continue;
      const tip = z[j * nx + i] - disc.h[k];
      if (tip > best) best = tip;
    }
    return best;
  }

  /**
   * Lowers every node that the cutter with its tip at (x, y, tipZ) covers, to the cutting
   * edge's height over it; true when any node went down. The footprint stands where the
   * tool is, not at the nearest node: a groove narrower than a cell is no cell wide.
   */
  stamp(disc: CutterDisc, x: number, y: number, tipZ: number): boolean {
    const { nx, ny, z, cell } = this;
    const { reach, profile, profileStep } = disc;
    if (!(reach >= 0) || profile.length === 0) return false;
    const i0 = Math.max(0, Math.ceil((x - reach - this.x0) / cell - 1e-9));
    const i1 = Math.min(nx - 1, Math.floor((x + reach - this.x0) / cell + 1e-9));
    const j0 = Math.max(0, Math.ceil((y - reach - this.y0) / cell - 1e-9));
    const j1 = Math.min(ny - 1, Math.floor((y + reach - this.y0) / cell + 1e-9));
    let lowered = false;
    for (let j = j0; j <= j1; j++) {
      const dy = this.y0 + j * cell - y;
      for (let i = i0; i <= i1; i++) {
        const dx = this.x0 + i * cell - x;
        const d = Math.sqrt(dx * dx + dy * dy);
        if (d > reach + 1e-9) continue;
        const h = profile[Math.min(profile.length - 1, Math.round(d / profileStep))];
        if (!Number.isFinite(h)) continue;
        const idx = j * nx + i;
        const target = tipZ + h;
        // Compare in float precision so that a replayed stamp at the same height counts as nothing.
        if (Math.fround(target) < z[idx]) {
          z[idx] = target;
          lowered = true;
        }
      }
    }
    return lowered;
  }
}
