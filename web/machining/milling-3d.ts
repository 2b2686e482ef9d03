// 3D roughing and finishing: the bodies' meshes become a height field seen
// from above, a drop cutter finds the lowest safe tip height at every node,
// and the tool runs line by line along X or Y.
import type { Vec3 } from '../geometry/vec';
import type { CamOperation, MachineSettings, Stock } from './cam-job';
import type { CutterDisc } from './height-field';
import { cutterDisc, HeightField } from './height-field';
import type { ToolpathResult } from './toolpath';
import { ToolpathBuilder } from './toolpath';
import type { Tool } from './tools';

/** A triangle mesh in world millimetres: x, y, z per vertex, three indices per triangle. */
export interface Mesh3D {
  readonly positions: ArrayLike<number>;
  readonly indices: ArrayLike<number>;
}

export interface Toolpath3DInput {
  op: CamOperation;
  tool: Tool | null | undefined;
  meshes: readonly Mesh3D[];
  stock: Stock;
  machine: MachineSettings;
  /** Grid spacing; by default from the tool diameter. */
  cell?: number;
}

export const noMeshMessage = 'Keine Körper für die 3D-Bearbeitung.';
export const missingBodiesMessage = 'Die Körper dieser Bearbeitung gibt es nicht mehr.';
export const nothingToRoughMessage = 'Kein Material über dem Körper – Schruppen nicht nötig.';
const missingToolMessage = 'Werkzeug fehlt';

/** Node limit of the model's height field. */
const millingMaxNodes = 1_200_000;
/** Finishing lines: a point is dropped when the segment written instead passes at most this above it (mm)… */
const simplifyTolerance = 0.01;
/** …and at most this below it, where the tool would cut into the surface (mm). */
const simplifyBelow = 0.002;

/** Grid spacing of 3D roughing for a tool diameter. */
export function millingCell(diameter: number): number {
  return Math.max(0.1, Math.min(0.5, diameter / 12));
}

/**
 * Grid spacing of 3D finishing. The drop cutter sees the surface only at the nodes, so the
 * tool may sink between them by about cell² / (4 · radius): half the roughing cell keeps that
 * near 0.003 mm for a ball of any size.
 */
export function finishingCell(diameter: number): number {
  return Math.max(0.05, Math.min(0.25, diameter / 24));
}

/**
 * The model as a height field in job coordinates: world Z = 0 is the stock's
 * underside, so every mesh Z is lowered by the thickness. The field covers the
 * meshes' extent plus the margin and starts at the lowest mesh point.
 */
export function stockHeightField(meshes: readonly Mesh3D[], stock: Stock, margin: number, cell: number): HeightField {
  let minX = Infinity;
  let minY = Infinity;
  let minZ = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const m of meshes) {
    const p = m.positions;
    for (let k = 0; k + 2 < p.length; k += 3) {
      if (!Number.isFinite(p[k]) || !Number.isFinite(p[k + 1]) || !Number.isFinite(p[k + 2])) continue;
      minX = Math.min(minX, p[k]);
      maxX = Math.max(maxX, p[k]);
      minY = Math.min(minY, p[k + 1]);
      maxY = Math.max(maxY, p[k + 1]);
      minZ = Math.min(minZ, p[k + 2]);
    }
  }
  if (!Number.isFinite(minX)) throw new Error(noMeshMessage);
  const t = stock.thickness;
  const field = HeightField.over(minX - margin, minY - margin, maxX + margin, maxY + margin, cell, minZ - t, millingMaxNodes);
  for (const m of meshes) {
    const lowered = new Float64Array(m.positions.length);
    for (let k = 0; k < lowered.length; k++) lowered[k] = k % 3 === 2 ? m.positions[k] - t : m.positions[k];
    field.rasterize(lowered, m.indices);
  }
  return field;
}

/**
 * How far the segment a–b passes below the point p (positive) or above it (negative),
 * measured straight down at p's place along the segment in XY.
 */
function heightOverChord(p: Vec3, a: Vec3, b: Vec3): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  let f = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  f = Math.max(0, Math.min(1, f));
  const off = Math.hypot(p[0] - a[0] - f * dx, p[1] - a[1] - f * dy);
  const dz = p[2] - (a[2] + f * (b[2] - a[2]));
  // A point beside the segment in XY counts by its whole distance, whichever side.
  return off > 1e-9 ? Math.sign(dz || 1) * Math.hypot(off, dz) : dz;
}

/**
 * The polyline with few points (Douglas–Peucker) such that every dropped point lies within
 * `above` of the segment written in its place where the segment passes above it, and within
 * `below` where it passes below it (the tool would cut into the surface there); first and
 * last point kept. Judged against the segment finally written, not a running chord, so the
 * error cannot grow along gently curved stretches.
 */
export function simplifyPolyline3D(points: readonly Vec3[], above = simplifyTolerance, below = above): Vec3[] {
  const n = points.length;
  if (n <= 2) return points.slice();
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  const stack: [number, number][] = [[0, n - 1]];
  while (stack.length > 0) {
    const [a, b] = stack.pop() as [number, number];
    let worst = 1;
    let at = -1;
    for (let k = a + 1; k < b; k++) {
      const h = heightOverChord(points[k], points[a], points[b]);
      const e = h > 0 ? h / below : -h / above;
      if (e > worst) {
        worst = e;
        at = k;
      }
    }
    if (at >= 0) {
      keep[at] = 1;
      stack.push([a, at], [at, b]);
    }
  }
  return points.filter((_, k) => keep[k] === 1);
}

/** The 2D builder's moves with one more way in: from above, at safe height. */
export class Toolpath3DBuilder extends ToolpathBuilder {
  /**
   * Up to safe height (or, before the first move, straight to above the point), across, and
   * down to just above z, but never below the stock top: what lies below it is fed.
   */
  rapidAbove(x: number, y: number, z: number): void {
    const p = this.position;
    if (p && p[2] < this.safeZ) this.push({ t: 'rapid', to: [p[0], p[1], this.safeZ] });
    this.push({ t: 'rapid', to: [x, y, this.safeZ] });
    this.push({ t: 'rapid', to: [x, y, Math.min(this.safeZ, Math.max(0, z) + 1)] });
  }

  feedTo(to: Vec3, f: number): void {
    this.push({ t: 'feed', to: [to[0], to[1], to[2]], f });
  }
}

/** One line of grid nodes with the tip height at each. */
interface MillingLine {
  xs: Float64Array;
  ys: Float64Array;
  tips: Float64Array;
}

function millingLines(field: HeightField, disc: CutterDisc, floor: number, alongY: boolean, step: number): MillingLine[] {
  const count = alongY ? field.nx : field.ny;
  const length = alongY ? field.ny : field.nx;
  const picks: number[] = [];
  for (let k = 0; k < count; k += step) picks.push(k);
  if (picks[picks.length - 1] !== count - 1) picks.push(count - 1);
  return picks.map((line) => {
    const xs = new Float64Array(length);
    const ys = new Float64Array(length);
    const tips = new Float64Array(length);
    for (let n = 0; n < length; n++) {
      const x = alongY ? field.xAt(line) : field.xAt(n);
      const y = alongY ? field.yAt(n) : field.yAt(line);
      xs[n] = x;
      ys[n] = y;
      tips[n] = Math.max(floor, field.dropCutter(disc, x, y));
    }
    return { xs, ys, tips };
  });
}

/** Drop-cutter heights at cell-spaced points strictly between a and b (XY). */
function heightsBetween(field: HeightField, disc: CutterDisc, floor: number, a: Vec3, b: Vec3): number[] {
  const d = Math.hypot(b[0] - a[0], b[1] - a[1]);
  const n = Math.floor(d / field.cell);
  const out: number[] = [];
  for (let k = 1; k <= n; k++) {
    const f = (k * field.cell) / d;
    if (f >= 1) break;
    out.push(Math.max(floor, field.dropCutter(disc, a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f)));
  }
  return out;
}

function xyDistance(a: Vec3, b: Vec3): number {
  return Math.hypot(b[0] - a[0], b[1] - a[1]);
}

/** A length with one decimal at most and a decimal comma. */
function oneDecimal(x: number): string {
  return String(Math.round(x * 10) / 10).replace('.', ',');
}

/**
 * The tool path of a 3D operation. Throws "Werkzeug fehlt" without a tool and
 * "Keine Körper für die 3D-Bearbeitung." when the meshes hold no vertex.
 */
export function computeToolpath3D(input: Toolpath3DInput): ToolpathResult {
  const { op, tool, meshes, stock, machine } = input;
  if (!tool) throw new Error(missingToolMessage);
  const radius = tool.diameter / 2;
  const roughing = op.kind === 'rough3d';
  const allowance = Number.isFinite(op.allowance) ? op.allowance : 0;
  const margin = Math.max(1, radius + allowance + 1);
  const field = stockHeightField(meshes, stock, margin, input.cell ?? (roughing ? millingCell(tool.diameter) : finishingCell(tool.diameter)));
  const cell = field.cell;
  const disc = cutterDisc(tool, cell, roughing ? allowance : 0);
  const t = stock.thickness;
  const floor = -Math.min(op.depth > 0 ? op.depth : t, t);
  const e = Math.max(cell, Number.isFinite(op.stepover) ? op.stepover : 0);
  const linkReach = 1.5 * e + 1e-9;
  const step = Math.max(1, Math.round(e / cell));
  const lines = millingLines(field, disc, floor, op.angle3d === 90, step);
  const b = new Toolpath3DBuilder(machine.safeZ, op.feed, op.plungeFeed);
  const warnings: string[] = [];

  if (roughing) roughLines(b, lines, field, disc, floor, op, linkReach, warnings);
  else finishLines(b, lines, field, disc, floor, op, linkReach);
  b.retract();

  let lowest = Infinity;
  for (const m of b.moves) lowest = Math.min(lowest, m.to[2]);
  if (Number.isFinite(lowest) && -lowest > tool.fluteLength + 1e-6) {
    warnings.push(
      `Achtung: bis ${oneDecimal(-lowest)} mm tief – länger als die Schneidenlänge ${oneDecimal(tool.fluteLength)} mm (Schaft könnte streifen).`,
    );
  }
  return { opId: op.id, toolId: tool.id, rpm: op.rpm, moves: b.moves, warnings };
}

function finishLines(
  b: Toolpath3DBuilder,
  lines: readonly MillingLine[],
  field: HeightField,
  disc: CutterDisc,
  floor: number,
  op: CamOperation,
  linkReach: number,
): void {
  lines.forEach((line, index) => {
    const n = line.tips.length;
    const raw: Vec3[] = [];
    for (let k = 0; k < n; k++) {
      const q = index % 2 === 0 ? k : n - 1 - k;
      raw.push([line.xs[q], line.ys[q], Math.min(0, line.tips[q])]);
    }
    const pts = simplifyPolyline3D(raw, simplifyTolerance, simplifyBelow);
    const start = pts[0];
    const p = b.position;
    if (p && xyDistance(p, start) <= linkReach) {
      let link = Math.max(p[2], start[2], ...heightsBetween(field, disc, floor, p, start));
      link = Math.min(0, link);
      if (link > p[2]) b.feedTo([p[0], p[1], link], op.plungeFeed);
      b.feedTo([start[0], start[1], Math.max(link, start[2])], op.feed);
      b.feedTo(start, op.plungeFeed);
    } else {
      b.rapidAbove(start[0], start[1], Math.max(0, start[2]));
      b.feedTo(start, op.plungeFeed);
    }
    for (let k = 1; k < pts.length; k++) b.feedTo(pts[k], op.feed);
  });
}

function roughLines(
  b: Toolpath3DBuilder,
  lines: readonly MillingLine[],
  field: HeightField,
  disc: CutterDisc,
  floor: number,
  op: CamOperation,
  linkReach: number,
  warnings: string[],
): void {
  let lowest = Infinity;
  for (const line of lines) for (const tip of line.tips) lowest = Math.min(lowest, tip);
  lowest = Math.max(floor, lowest);
  if (lowest >= -1e-6) {
    // The whole model stands at or above the stock top: every pass would cut air.
    warnings.push(nothingToRoughMessage);
    return;
  }
  // A missing stepdown is reported as a problem of the operation; the path then takes one level.
  const n = op.stepdown > 0 ? Math.max(1, Math.ceil((0 - lowest) / op.stepdown - 1e-9)) : 1;
  let previous = 0;
  for (let level = 1; level <= n; level++) {
    const Z = (lowest * level) / n;
    let anyRun = false;
    lines.forEach((line, index) => {
      const runs: [number, number][] = [];
      const count = line.tips.length;
      let k = 0;
      while (k < count) {
        if (line.tips[k] > Z + 1e-6) {
          k++;
          continue;
        }
        const first = k;
        while (k + 1 < count && line.tips[k + 1] <= Z + 1e-6) k++;
        runs.push([first, k]);
        k++;
      }
      if (index % 2 === 1) {
        runs.reverse();
        for (const r of runs) r.reverse();
      }
      for (const [from, to] of runs) {
        anyRun = true;
        const start: Vec3 = [line.xs[from], line.ys[from], Z];
        const p = b.position;
        const linked =
          p !== null &&
          Math.abs(p[2] - Z) <= 1e-9 &&
          xyDistance(p, start) <= linkReach &&
          heightsBetween(field, disc, floor, p, start).every((h) => h <= Z + 1e-6);
        if (linked) {
          b.feedTo(start, op.feed);
        } else {
          b.rapidAbove(start[0], start[1], previous);
          b.feedTo(start, op.plungeFeed);
        }
        b.feedTo([line.xs[to], line.ys[to], Z], op.feed);
      }
    });
    if (anyRun) b.retract();
    previous = Z;
  }
}
