// A checker of written NC programs with the rules a machinist would check before running
// one: no cut below the final depth, no rapid into uncut material, a safe start of the file
// and of every operation, round arcs, everything within the stock, and for pockets and
// inside contours the cutter's centre within the area it may reach. The CAM tests run every
// program they write through it; it returns what it found, one text per finding.
import { flattenArcSegment } from '../../geometry/contour';
import type { Curve2D } from '../../geometry/curve';
import { isCurveClosed } from '../../geometry/curve';
import { pointSegmentDistance } from '../../geometry/polygon';
import { tessellateCurve } from '../../geometry/tessellate';
import type { Vec2 } from '../../geometry/vec';
import type { CamJob, CamOperation } from '../cam-job';
import { gcodeComment } from '../gcode';
import type { MachinableRegion } from '../machinable-region';
import { machinableRegion, regionChord } from '../machinable-region';
import type { Tool } from '../tools';

export interface NcOperationContext {
  /** The operation name, as the program's section comment stands for it. */
  name: string;
  depth: number;
  startDepth: number;
  /** Pockets and inside contours: the centre must keep to one of these. */
  regions?: MachinableRegion[];
}

export interface NcCheckContext {
  /** Safe height in job coordinates (Z0 = stock top). */
  safeZ: number;
  /** Added to every Z of the file: 0 with Z0 on top, the thickness with Z0 below. */
  zShift: number;
  toolRadius: number;
  /** The stock in XY; the centre may go up to the tool radius beyond it. */
  stock: { x0: number; y0: number; x1: number; y1: number };
  operations: NcOperationContext[];
}

/** What the writer's rounding to 3 decimals and the chord tolerance may add. */
const tol = 0.0015;
/** Height above a level already cut at which a rapid may end (the peck re-entry is 0.5). */
const reentry = 0.5;

interface Cut {
  a: Vec2;
  b: Vec2;
  z: number;
}

/** The cuts made so far, by the cells of a 1 mm grid they pass. */
class CutMemory {
  private readonly cells = new Map<string, Cut[]>();

  add(a: Vec2, b: Vec2, z: number): void {
    const cut = { a, b, z };
    const n = Math.max(1, Math.ceil(Math.hypot(b[0] - a[0], b[1] - a[1])));
    const seen = new Set<string>();
    for (let k = 0; k <= n; k++) {
      const key = `${Math.floor(a[0] + ((b[0] - a[0]) * k) / n)},${Math.floor(a[1] + ((b[1] - a[1]) * k) / n)}`;
      if (seen.has(key)) continue;
      seen.add(key);
      const list = this.cells.get(key);
      if (list) list.push(cut);
      else this.cells.set(key, [cut]);
    }
  }

  /** The deepest cut whose path passes within 0.01 mm of p (Infinity when none). */
  deepestAt(p: Vec2): number {
    let best = Infinity;
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        for (const c of this.cells.get(`${Math.floor(p[0]) + dx},${Math.floor(p[1]) + dy}`) ?? []) {
          if (c.z < best && pointSegmentDistance(p, c.a, c.b) <= 0.01) best = c.z;
        }
      }
    }
    return best;
  }
}

function words(line: string): Map<string, number> {
  const out = new Map<string, number>();
  for (const m of line.matchAll(/([A-Z])(-?\d+(?:\.\d+)?)/g)) out.set(m[1], Number(m[2]));
  return out;
}

/** Every finding of the rules in the program text; an empty list for a sound program. */
export function checkNcProgram(text: string, ctx: NcCheckContext): string[] {
  const found: string[] = [];
  const lines = text.split('\r\n').map((l) => l.replace(/^N\d+ /, ''));
  const sections = new Map(ctx.operations.map((o) => [gcodeComment(o.name), o]));
  const cuts = new CutMemory();
  const safe = ctx.safeZ;
  const { x0, y0, x1, y1 } = ctx.stock;
  const r = ctx.toolRadius;
  let x: number | null = null;
  let y: number | null = null;
  let z: number | null = null;
  let op: NcOperationContext | null = null;
  let firstOfFile = true;
  let firstOfOp = false;
  lines.forEach((line, i) => {
    const where = `line ${i + 1} "${line}"`;
    if (line.startsWith('(')) {
      const next = sections.get(line);
      if (next) {
        op = next;
        firstOfOp = true;
        if (z === null || Math.abs(z - safe) > tol) found.push(`${where}: operation starts below the safe height`);
      }
      return;
    }
    const w = words(line);
    const g = w.get('G');
    if (g === undefined || g > 3) return;
    const nx = w.get('X') ?? x;
    const ny = w.get('Y') ?? y;
    const nz = w.has('Z') ? (w.get('Z') as number) - ctx.zShift : z;
    if (firstOfFile) {
      firstOfFile = false;
      if (g !== 0 || nz === null || Math.abs(nz - safe) > tol || w.has('X') || w.has('Y')) found.push(`${where}: the file does not start by rising to the safe height`);
    } else if (firstOfOp) {
      if (g !== 0 || nz === null || Math.abs(nz - safe) > tol) found.push(`${where}: the operation does not start at the safe height`);
    }
    firstOfOp = false;
    if (nx === null || ny === null || nz === null) {
      if (g !== 0) found.push(`${where}: a cut from an unknown position`);
      [x, y, z] = [nx, ny, nz];
      return;
    }
    const from: Vec2 | null = x !== null && y !== null ? [x, y] : null;
    const to: Vec2 = [nx, ny];
    // The XY points the move passes through.
    let pts: Vec2[] = from ? [from, to] : [to];
    if ((g === 2 || g === 3) && from) {
      const c: Vec2 = [from[0] + (w.get('I') ?? 0), from[1] + (w.get('J') ?? 0)];
      const r0 = Math.hypot(from[0] - c[0], from[1] - c[1]);
      const r1 = Math.hypot(to[0] - c[0], to[1] - c[1]);
      if (Math.abs(r0 - r1) > 0.001) found.push(`${where}: arc radius ${r0.toFixed(4)} at the start, ${r1.toFixed(4)} at the end`);
      pts = [from, ...flattenArcSegment({ type: 'arc', a: from, b: to, c, cw: g === 2 }, regionChord)];
    }
    for (const [px, py] of pts) {
      if (px < x0 - r - tol || px > x1 + r + tol || py < y0 - r - tol || py > y1 + r + tol) {
        found.push(`${where}: X${px.toFixed(3)} Y${py.toFixed(3)} lies outside the stock and the tool radius`);
        break;
      }
    }
    if (nz > safe + tol) found.push(`${where}: above the safe height`);
    const current: NcOperationContext | null = op;
    if (g === 0) {
      const vertical = from !== null && Math.hypot(to[0] - from[0], to[1] - from[1]) <= tol;
      const rising = z !== null && nz >= z - tol;
      if (nz < safe - tol && !(vertical && rising)) {
        // Above the stock top nothing is in the way; below it only what was cut already.
        const top = 0;
        const cutBelow = vertical ? cuts.deepestAt(to) : Infinity;
        if (!vertical) found.push(`${where}: rapid move across below the safe height`);
        else if (nz < top - tol && nz < cutBelow + reentry - tol) found.push(`${where}: rapid move down into material not cut yet`);
      }
    } else {
      if (current && nz < -current.depth - tol) found.push(`${where}: cuts below the final depth ${current.depth}`);
      const regions = current?.regions;
      if (regions && regions.length > 0 && !regions.some((reg) => reg.overrun(pts) <= 2 * regionChord + tol)) {
        found.push(`${where}: the cutter's centre leaves the area it may reach`);
      }
      for (let k = 1; k < pts.length; k++) cuts.add(pts[k - 1], pts[k], Math.min(nz, z ?? nz));
      if (pts.length === 1 || (from && Math.hypot(to[0] - from[0], to[1] - from[1]) <= tol)) cuts.add(to, to, Math.min(nz, z ?? nz));
    }
    [x, y, z] = [nx, ny, nz];
  });
  return found;
}

/**
 * The context of a program the CAM panel wrote for one tool: the enabled operations of
 * that tool in order, with the curves of each (`curvesOf`), and the stock taken as the
 * extent of those curves unless given.
 */
export function ncContextFor(
  job: CamJob,
  tool: Tool,
  curvesOf: (op: CamOperation) => Curve2D[],
  stock?: NcCheckContext['stock'],
): NcCheckContext {
  const ops = job.operations.filter((o) => o.enabled && o.toolId === tool.id);
  const radius = tool.diameter / 2;
  let box = stock;
  if (!box) {
    // Material left standing moves an outside contour further out as well.
    const grow = Math.max(0, ...ops.map((o) => o.allowance));
    const pts = ops.flatMap((o) => curvesOf(o).flatMap((c) => tessellateCurve(c, 0.01).pts));
    box = {
      x0: Math.min(...pts.map((p) => p[0])) - grow,
      y0: Math.min(...pts.map((p) => p[1])) - grow,
      x1: Math.max(...pts.map((p) => p[0])) + grow,
      y1: Math.max(...pts.map((p) => p[1])) + grow,
    };
  }
  return {
    safeZ: job.machine.safeZ,
    zShift: job.stock.zZero === 'bottom' ? job.stock.thickness : 0,
    toolRadius: radius,
    stock: box,
    operations: ops.map((o) => {
      const closed = curvesOf(o).filter((c) => isCurveClosed(c));
      const clearance = radius + o.allowance;
      let regions: MachinableRegion[] | undefined;
      if (clearance > 0 && o.kind === 'pocket' && closed.length > 0) regions = [machinableRegion(closed, clearance)];
      if (clearance > 0 && o.kind === 'contour' && o.side === 'inside') regions = closed.map((c) => machinableRegion([c], clearance));
      return { name: o.name, depth: o.depth, startDepth: o.startDepth, ...(regions ? { regions } : {}) };
    }),
  };
}
