// Tool-path records shared by all operations, the builder that collects
// moves, depth levels and the run-time estimate.
import type { ContourSegment } from '../geometry/contour';
import type { Vec2, Vec3 } from '../geometry/vec';

/**
 * One move of the tool. An arc runs in the XY plane from the previous end to
 * `to` around `c` with Z changing linearly along it (a helix when the Z values
 * differ); an arc whose end equals its start is a full circle.
 */
export interface ToolpathMove {
  t: 'rapid' | 'feed' | 'arc';
  to: Vec3;
  /** mm/min; feed and arc moves */
  f?: number;
  /** arc centre */
  c?: Vec2;
  /** clockwise seen from above */
  cw?: boolean;
}

export interface ToolpathResult {
  opId: string;
  toolId: string;
  rpm: number;
  moves: ToolpathMove[];
  /** German texts shown by the CAM panel; they do not stop output. */
  warnings: string[];
}

/** Rapid moves descend to this height above the level they plunge from (mm). */
export const approachClearance = 1;

/** Z levels of the passes: equal steps, none deeper than stepdown, the last at −depth. */
export function depthLevels(startDepth: number, depth: number, stepdown: number): number[] {
  const r = depth - startDepth;
  if (!(r > 0) || !(stepdown > 0)) return [];
  const n = Math.ceil(r / stepdown - 1e-9);
  const levels: number[] = [];
  for (let k = 1; k <= n; k++) levels.push(-(startDepth + (r * k) / n));
  return levels;
}

function segLength(seg: ContourSegment): number {
  if (seg.type === 'line') return Math.hypot(seg.b[0] - seg.a[0], seg.b[1] - seg.a[1]);
  const r = Math.hypot(seg.a[0] - seg.c[0], seg.a[1] - seg.c[1]);
  return r * arcSweep(seg.a, seg.b, seg.c, seg.cw);
}

/** Sweep from a to b about c in the given direction, in (0, 2π]; equal ends give a full turn. */
function arcSweep(a: Vec2, b: Vec2, c: Vec2, cw: boolean): number {
  const ta = Math.atan2(a[1] - c[1], a[0] - c[0]);
  const tb = Math.atan2(b[1] - c[1], b[0] - c[0]);
  let r = cw ? ta - tb : tb - ta;
  while (r <= 1e-9) r += 2 * Math.PI;
  while (r > 2 * Math.PI + 1e-9) r -= 2 * Math.PI;
  return r;
}

/** Collects moves, dropping those that would not change the position. */
export class ToolpathBuilder {
  readonly moves: ToolpathMove[] = [];
  private pos: Vec3 | null = null;

  constructor(
    readonly safeZ: number,
    readonly feed: number,
    readonly plungeFeed: number,
  ) {}

  get position(): Vec3 | null {
    return this.pos;
  }

  push(move: ToolpathMove): void {
    const p = this.pos;
    if (p && Math.abs(p[0] - move.to[0]) <= 1e-9 && Math.abs(p[1] - move.to[1]) <= 1e-9 && Math.abs(p[2] - move.to[2]) <= 1e-9) {
      // An arc back to its own start is a full circle, not a standstill.
      if (move.t !== 'arc') return;
    }
    this.moves.push(move);
    this.pos = [move.to[0], move.to[1], move.to[2]];
  }

  /**
   * Up to safe height, across, and down to just above the level z, but never below the stock
   * top (Z 0): below it there may be material, so the caller feeds down from there.
   */
  travelTo(point: Vec2, z = 0): void {
    if (this.pos && this.pos[2] < this.safeZ) this.push({ t: 'rapid', to: [this.pos[0], this.pos[1], this.safeZ] });
    this.push({ t: 'rapid', to: [point[0], point[1], this.safeZ] });
    this.push({ t: 'rapid', to: [point[0], point[1], Math.min(this.safeZ, Math.max(0, z) + approachClearance)] });
  }

  /** Straight down (or up) to z at the plunge feed. */
  plungeTo(z: number): void {
    const p = this.pos ?? [0, 0, this.safeZ];
    this.push({ t: 'feed', to: [p[0], p[1], z], f: this.plungeFeed });
  }

  /** The segments with Z going from z0 to z1 in proportion to the length covered. */
  cut(segments: readonly ContourSegment[], z0: number, z1: number, feed = this.feed): void {
    const lengths = segments.map(segLength);
    const total = lengths.reduce((a, b) => a + b, 0);
    let done = 0;
    segments.forEach((seg, i) => {
      done += lengths[i];
      const z = total > 0 ? z0 + ((z1 - z0) * done) / total : z1;
      if (seg.type === 'line') this.push({ t: 'feed', to: [seg.b[0], seg.b[1], z], f: feed });
      else this.push({ t: 'arc', to: [seg.b[0], seg.b[1], z], f: feed, c: [seg.c[0], seg.c[1]], cw: seg.cw });
    });
  }

  retract(): void {
    if (this.pos && this.pos[2] < this.safeZ) this.push({ t: 'rapid', to: [this.pos[0], this.pos[1], this.safeZ] });
  }
}

export interface MachiningTime {
  cutLength: number;
  rapidLength: number;
  minutes: number;
}

/** Length and time of a move list; rapids at rapidFeed, others at their feed (at least 1), plus 10 %. */
export function estimateMachiningTime(moves: readonly ToolpathMove[], rapidFeed: number, start: Vec3 = [0, 0, 10]): MachiningTime {
  let prev = start;
  let cutLength = 0;
  let rapidLength = 0;
  let minutes = 0;
  for (const m of moves) {
    let len: number;
    if (m.t === 'arc' && m.c) {
      const r = Math.hypot(prev[0] - m.c[0], prev[1] - m.c[1]);
      const same = Math.abs(prev[0] - m.to[0]) <= 1e-9 && Math.abs(prev[1] - m.to[1]) <= 1e-9;
      const sweep = same ? 2 * Math.PI : arcSweep([prev[0], prev[1]], [m.to[0], m.to[1]], m.c, !!m.cw);
      len = Math.hypot(r * sweep, m.to[2] - prev[2]);
    } else {
      len = Math.hypot(m.to[0] - prev[0], m.to[1] - prev[1], m.to[2] - prev[2]);
    }
    if (m.t === 'rapid') {
      rapidLength += len;
      minutes += len / rapidFeed;
    } else {
      cutLength += len;
      minutes += len / Math.max(1, m.f ?? 0);
    }
    prev = m.to;
  }
  return { cutLength, rapidLength, minutes: minutes * 1.1 };
}
