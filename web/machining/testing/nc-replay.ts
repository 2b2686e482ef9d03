// An independent replay of written NC programs for the CAM tests: the program text is
// parsed as a control reads it (modal G0/G1/G2/G3, X Y Z, incremental I J, F), and the
// tool's shape is swept along every move over a fine grid of the stock, which starts flat
// at Z 0. It shares no code with the product's tool paths, height field or simulation, so
// what it finds is what the machine would cut. Lengths in millimetres, Z 0 = stock top.

/** The cutting shape: flat end mill, ball nose, or a V tool with a flat tip. */
export interface ReplayTool {
  shape: 'flat' | 'ball' | 'v';
  diameter: number;
  /** V tools: included angle in degrees. */
  angle?: number;
  /** V tools: width of the flat tip. */
  tip?: number;
}

export interface NcMove {
  /** 0 rapid, 1 feed, 2 clockwise arc, 3 counter-clockwise arc */
  g: 0 | 1 | 2 | 3;
  from: [number, number, number];
  to: [number, number, number];
  /** Arc centre (absolute). */
  c?: [number, number];
  f: number;
  /** Line number in the text (from 1). */
  line: number;
}

/**
 * The motions of the program. The first motion after an unknown position takes the axes
 * it names; the others stay unknown (NaN) until named. Z is shifted by −zShift (Z0 below).
 */
export function parseNcMoves(text: string, zShift = 0): NcMove[] {
  const out: NcMove[] = [];
  let pos: [number, number, number] = [NaN, NaN, NaN];
  let modal: 0 | 1 | 2 | 3 = 0;
  let feed = NaN;
  text.split(/\r?\n/).forEach((raw, index) => {
    const line = raw.replace(/\([^)]*\)/g, '').trim();
    if (line === '' || line === '%') return;
    const words = new Map<string, number>();
    for (const m of line.matchAll(/([A-Z])\s*(-?\d+(?:\.\d*)?|-?\.\d+)/g)) words.set(m[1], Number(m[2]));
    const g = words.get('G');
    if (g !== undefined && g >= 0 && g <= 3 && Number.isInteger(g)) modal = g as 0 | 1 | 2 | 3;
    if (words.has('F')) feed = words.get('F') as number;
    if (!words.has('X') && !words.has('Y') && !words.has('Z')) return;
    if (g !== undefined && g > 3) return;
    const to: [number, number, number] = [words.get('X') ?? pos[0], words.get('Y') ?? pos[1], words.has('Z') ? (words.get('Z') as number) - zShift : pos[2]];
    const move: NcMove = { g: modal, from: pos, to, f: feed, line: index + 1 };
    if (modal === 2 || modal === 3) move.c = [pos[0] + (words.get('I') ?? 0), pos[1] + (words.get('J') ?? 0)];
    out.push(move);
    pos = to;
  });
  return out;
}

/** Points along a move, arcs flattened to within `chord` (full circle when the ends meet). */
export function movePoints(m: NcMove, chord = 0.001): [number, number, number][] {
  if (!m.c) return [m.from, m.to];
  const [cx, cy] = m.c;
  const r = Math.hypot(m.from[0] - cx, m.from[1] - cy);
  const a0 = Math.atan2(m.from[1] - cy, m.from[0] - cx);
  const a1 = Math.atan2(m.to[1] - cy, m.to[0] - cx);
  const ccw = m.g === 3;
  let sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 1e-9) sweep += 2 * Math.PI;
  const step = r > chord ? 2 * Math.acos(1 - chord / r) : Math.PI / 4;
  const n = Math.max(2, Math.ceil(sweep / step));
  const pts: [number, number, number][] = [];
  for (let k = 0; k <= n; k++) {
    const a = a0 + (ccw ? 1 : -1) * (sweep * k) / n;
    const z = m.from[2] + ((m.to[2] - m.from[2]) * k) / n;
    pts.push(k === n ? [m.to[0], m.to[1], m.to[2]] : [cx + r * Math.cos(a), cy + r * Math.sin(a), z]);
  }
  return pts;
}

/** Height of the cutting edge above the tip at distance d from the axis (Infinity beyond the radius). */
export function edgeHeight(tool: ReplayTool, d: number): number {
  const R = tool.diameter / 2;
  if (d > R + 1e-12) return Infinity;
  if (tool.shape === 'flat') return 0;
  if (tool.shape === 'ball') return R - Math.sqrt(Math.max(0, R * R - d * d));
  const half = (((tool.angle ?? 90) / 2) * Math.PI) / 180;
  const f = (tool.tip ?? 0) / 2;
  return d <= f ? 0 : (d - f) / Math.tan(half);
}

export interface ReplayStats {
  /** Material removed by rapid moves, deepest (mm); 0 when rapids cut nothing. */
  rapidCut: number;
  /** Lines of rapids that cut. */
  rapidLines: number[];
  /** Deepest material removed under the tool axis by a move straight down (mm). */
  verticalPlunge: number;
  /** Thickest layer any single move removed under the middle half of the tool (mm). */
  deepestPass: number;
}

/** The stock as a grid of heights, cut by replaying moves. */
export class ReplayStock {
  readonly nx: number;
  readonly ny: number;
  readonly z: Float64Array;
  readonly stats: ReplayStats = { rapidCut: 0, rapidLines: [], verticalPlunge: 0, deepestPass: 0 };

  constructor(
    readonly x0: number,
    readonly y0: number,
    x1: number,
    y1: number,
    readonly cell: number,
  ) {
    this.nx = Math.floor((x1 - x0) / cell) + 1;
    this.ny = Math.floor((y1 - y0) / cell) + 1;
    this.z = new Float64Array(this.nx * this.ny);
  }

  x(i: number): number {
    return this.x0 + i * this.cell;
  }

  y(j: number): number {
    return this.y0 + j * this.cell;
  }

  /** Height at the node nearest (x, y). */
  at(x: number, y: number): number {
    const i = Math.min(this.nx - 1, Math.max(0, Math.round((x - this.x0) / this.cell)));
    const j = Math.min(this.ny - 1, Math.max(0, Math.round((y - this.y0) / this.cell)));
    return this.z[j * this.nx + i];
  }

  /**
   * Sweeps the tool along the straight 3D segment a–b. Every node within the radius of the
   * segment's XY track is lowered to the lowest edge height over the part of the track
   * that reaches it: exact for a flat tool (the lowest end of that part), a golden-section
   * search for ball and V tools (edge height plus a linear Z is convex along a line).
   * Returns the thickest layer removed within half the radius of the track.
   */
  sweep(tool: ReplayTool, a: readonly number[], b: readonly number[]): number {
    const R = tool.diameter / 2;
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const dz = b[2] - a[2];
    const len2 = dx * dx + dy * dy;
    const i0 = Math.max(0, Math.floor((Math.min(a[0], b[0]) - R - this.x0) / this.cell));
    const i1 = Math.min(this.nx - 1, Math.ceil((Math.max(a[0], b[0]) + R - this.x0) / this.cell));
    const j0 = Math.max(0, Math.floor((Math.min(a[1], b[1]) - R - this.y0) / this.cell));
    const j1 = Math.min(this.ny - 1, Math.ceil((Math.max(a[1], b[1]) + R - this.y0) / this.cell));
    let thickest = 0;
    for (let j = j0; j <= j1; j++) {
      const py = this.y(j);
      for (let i = i0; i <= i1; i++) {
        const px = this.x(i);
        // The parameter range of the track within R of the node.
        let t0: number;
        let t1: number;
        if (len2 < 1e-18) {
          if (Math.hypot(px - a[0], py - a[1]) > R) continue;
          t0 = 0;
          t1 = 1;
        } else {
          const tc = ((px - a[0]) * dx + (py - a[1]) * dy) / len2;
          const ex = a[0] + tc * dx - px;
          const ey = a[1] + tc * dy - py;
          const h2 = R * R - (ex * ex + ey * ey);
          if (h2 < 0) continue;
          const w = Math.sqrt(h2 / len2);
          t0 = Math.max(0, tc - w);
          t1 = Math.min(1, tc + w);
          if (t0 > t1) continue;
        }
        const bottom = (t: number): number => {
          const d = Math.hypot(a[0] + t * dx - px, a[1] + t * dy - py);
          return a[2] + t * dz + edgeHeight(tool, Math.min(d, R));
        };
        let lowest: number;
        if (len2 < 1e-18) {
          lowest = Math.min(a[2], b[2]) + edgeHeight(tool, Math.hypot(a[0] - px, a[1] - py));
        } else if (tool.shape === 'flat') {
          lowest = Math.min(bottom(t0), bottom(t1));
        } else {
          let lo = t0;
          let hi = t1;
          const g = (Math.sqrt(5) - 1) / 2;
          let m1 = hi - g * (hi - lo);
          let m2 = lo + g * (hi - lo);
          let f1 = bottom(m1);
          let f2 = bottom(m2);
          for (let k = 0; k < 40 && hi - lo > 1e-7; k++) {
            if (f1 < f2) {
              hi = m2;
              m2 = m1;
              f2 = f1;
              m1 = hi - g * (hi - lo);
              f1 = bottom(m1);
            } else {
              lo = m1;
              m1 = m2;
              f1 = f2;
              m2 = lo + g * (hi - lo);
              f2 = bottom(m2);
            }
          }
          lowest = Math.min(f1, f2, bottom(t0), bottom(t1));
        }
        const k = j * this.nx + i;
        if (lowest < this.z[k]) {
          // The layer a pass takes is judged under the middle of the tool, not at its rim,
          // where the chords of a flattened arc shave slivers off a wall.
          const tn = len2 < 1e-18 ? 0 : Math.max(0, Math.min(1, ((px - a[0]) * dx + (py - a[1]) * dy) / len2));
          if (Math.hypot(a[0] + tn * dx - px, a[1] + tn * dy - py) <= R / 2) thickest = Math.max(thickest, this.z[k] - lowest);
          this.z[k] = lowest;
        }
      }
    }
    return thickest;
  }

  /** Replays the moves with the tool; rapids cut too, and are counted when they do. */
  run(moves: readonly NcMove[], tool: ReplayTool): this {
    for (const m of moves) {
      if (!m.from.every(Number.isFinite)) continue;
      const pts = movePoints(m);
      let removed = 0;
      const vertical = Math.hypot(m.to[0] - m.from[0], m.to[1] - m.from[1]) < 1e-9 && m.to[2] < m.from[2];
      const before = vertical ? this.at(m.to[0], m.to[1]) : 0;
      for (let k = 1; k < pts.length; k++) removed = Math.max(removed, this.sweep(tool, pts[k - 1], pts[k]));
      if (m.g === 0 && removed > 1e-6) {
        this.stats.rapidCut = Math.max(this.stats.rapidCut, removed);
        this.stats.rapidLines.push(m.line);
      }
      if (vertical && m.g !== 0) this.stats.verticalPlunge = Math.max(this.stats.verticalPlunge, before - m.to[2]);
      this.stats.deepestPass = Math.max(this.stats.deepestPass, removed);
    }
    return this;
  }
}

/**
 * Squared Euclidean distance (in cells²) from every node to the nearest node where `seed`
 * holds (Felzenszwalb and Huttenlocher's two-pass transform); Infinity without seeds.
 */
export function distanceTransform(seed: (k: number) => boolean, nx: number, ny: number): Float64Array {
  const big = 1e20;
  const d = new Float64Array(nx * ny);
  for (let k = 0; k < d.length; k++) d[k] = seed(k) ? 0 : big;
  const n = Math.max(nx, ny);
  const f = new Float64Array(n);
  const out = new Float64Array(n);
  const v = new Int32Array(n);
  const zs = new Float64Array(n + 1);
  const pass = (len: number): void => {
    let k = 0;
    v[0] = 0;
    zs[0] = -Infinity;
    zs[1] = Infinity;
    for (let q = 1; q < len; q++) {
      let s = (f[q] + q * q - (f[v[k]] + v[k] * v[k])) / (2 * q - 2 * v[k]);
      while (s <= zs[k]) {
        k--;
        s = (f[q] + q * q - (f[v[k]] + v[k] * v[k])) / (2 * q - 2 * v[k]);
      }
      k++;
      v[k] = q;
      zs[k] = s;
      zs[k + 1] = Infinity;
    }
    k = 0;
    for (let q = 0; q < len; q++) {
      while (zs[k + 1] < q) k++;
      out[q] = (q - v[k]) * (q - v[k]) + f[v[k]];
    }
  };
  for (let i = 0; i < nx; i++) {
    for (let j = 0; j < ny; j++) f[j] = d[j * nx + i];
    pass(ny);
    for (let j = 0; j < ny; j++) d[j * nx + i] = out[j];
  }
  for (let j = 0; j < ny; j++) {
    for (let i = 0; i < nx; i++) f[i] = d[j * nx + i];
    pass(nx);
    for (let i = 0; i < nx; i++) d[j * nx + i] = out[i];
  }
  for (let k = 0; k < d.length; k++) if (d[k] >= big / 2) d[k] = Infinity;
  return d;
}

export interface CutVerdict {
  /** Deepest cut into what must stay (mm): vertical depth below the part's height. */
  gouge: number;
  /** Thickest material left where the tool could have cleared it (mm). */
  left: number;
  /** Where the most material is left, for messages. */
  leftAt: [number, number];
  gougeAt: [number, number];
}

/**
 * Compares the cut stock with the part. `part(x, y)` is the height that must stay
 * (Infinity-free: −Infinity where nothing must stay); `floor(x, y)` the height the cut
 * must reach where the tool can get there (NaN where the node is not to be cleared).
 * A node counts as reachable when a tool disc centred within one radius of it fits
 * entirely in the area to be cleared (grid-exact, less one cell at the rim).
 */
export function judgeCut(stock: ReplayStock, radius: number, part: (x: number, y: number) => number, floor: (x: number, y: number) => number): CutVerdict {
  const { nx, ny, cell } = stock;
  const target = new Float64Array(nx * ny);
  const keep = new Float64Array(nx * ny);
  for (let j = 0; j < ny; j++) {
    for (let i = 0; i < nx; i++) {
      target[j * nx + i] = floor(stock.x(i), stock.y(j));
      keep[j * nx + i] = part(stock.x(i), stock.y(j));
    }
  }
  let gouge = 0;
  let gougeAt: [number, number] = [NaN, NaN];
  for (let k = 0; k < keep.length; k++) {
    const g = keep[k] - stock.z[k];
    if (g > gouge) {
      gouge = g;
      gougeAt = [stock.x(k % nx), stock.y(Math.floor(k / nx))];
    }
  }
  const toClear = (k: number) => !Number.isNaN(target[k]);
  const wall = distanceTransform((k) => !toClear(k), nx, ny);
  const r2 = (radius / cell) ** 2;
  const centres = distanceTransform((k) => wall[k] >= r2 + 1e-9 || (wall[k] === Infinity && toClear(k)), nx, ny);
  const reach2 = Math.max(0, radius / cell - 1) ** 2;
  let left = 0;
  let leftAt: [number, number] = [NaN, NaN];
  for (let k = 0; k < target.length; k++) {
    if (!toClear(k) || centres[k] > reach2) continue;
    const l = stock.z[k] - target[k];
    if (l > left) {
      left = l;
      leftAt = [stock.x(k % nx), stock.y(Math.floor(k / nx))];
    }
  }
  return { gouge, left, leftAt, gougeAt };
}
