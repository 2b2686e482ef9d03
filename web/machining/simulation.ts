// Material removal: computed tool paths replayed on a height field of the
// stock, which starts flat at Z 0 (the top) and is lowered wherever the
// cutter passes below it.
import type { ContourArc } from '../geometry/contour';
import { arcSegmentSweep } from '../geometry/contour';
import type { Vec3 } from '../geometry/vec';
import type { CutterDisc } from './height-field';
import { cutterDisc, HeightField } from './height-field';
import type { ToolpathMove } from './toolpath';
import type { Tool } from './tools';
import { cutWidthAt } from './tools';

export interface SimulationStep {
  readonly move: ToolpathMove;
  /** The position before the move. */
  readonly from: Vec3;
  readonly tool: Tool;
}

export interface SimulationBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** Node limit of the simulated stock. */
const simulationMaxNodes = 1_000_000;
/** Nodes this far below the stock's underside count as milled through (mm). */
const belowBottomTolerance = 0.05;
const defaultStart: Vec3 = [0, 0, 10];

/**
 * Grid spacing of the simulation: a quarter of the narrowest cut among the tools in use
 * (a V tool cuts only as wide as it goes deep, an engraver at 0.5 mm some 0.47 mm), between
 * 0.05 and 0.5 mm; the node limit may still make it coarser for a large stock.
 */
export function simulationCell(uses: readonly { tool: Tool; depth: number }[]): number {
  let narrowest = Infinity;
  for (const { tool, depth } of uses) {
    const width = tool.type === 'engraver' || tool.type === 'chamfer' ? Math.min(tool.diameter, cutWidthAt(tool, depth)) : tool.diameter;
    if (width > 0) narrowest = Math.min(narrowest, width);
  }
  return Number.isFinite(narrowest) ? Math.max(0.05, Math.min(0.5, narrowest / 4)) : 0.5;
}

export class StockSimulation {
  readonly field: HeightField;
  readonly discs = new Map<string, CutterDisc>();
  done = 0;
  pos: Vec3;

  constructor(
    readonly steps: readonly SimulationStep[],
    box: SimulationBox,
    readonly bottom: number,
    cell = 0.5,
  ) {
    this.field = HeightField.over(box.x0, box.y0, box.x1, box.y1, cell, 0, simulationMaxNodes);
    this.pos = this.startPosition();
  }

  /** One step per move, each knowing where the tool stood before it; paths follow each other. */
  static stepsOf(paths: readonly { moves: readonly ToolpathMove[]; tool: Tool }[], start: Vec3 = defaultStart): SimulationStep[] {
    const steps: SimulationStep[] = [];
    let from: Vec3 = start;
    for (const { moves, tool } of paths) {
      for (const move of moves) {
        steps.push({ move, from, tool });
        from = move.to;
      }
    }
    return steps;
  }

  private startPosition(): Vec3 {
    const first = this.steps[0];
    return first ? [first.from[0], first.from[1], first.from[2]] : [defaultStart[0], defaultStart[1], defaultStart[2]];
  }

  /** Back to untouched stock before the first step. */
  reset(): void {
    this.field.z.fill(0);
    this.done = 0;
    this.pos = this.startPosition();
  }

  private discOf(tool: Tool): CutterDisc {
    let disc = this.discs.get(tool.id);
    if (!disc) {
      disc = cutterDisc(tool, this.field.cell);
      this.discs.set(tool.id, disc);
    }
    return disc;
  }

  /** Applies the next steps until `done` reaches n (at most all); true when material was removed. */
  runTo(n: number): boolean {
    const end = Math.min(n, this.steps.length);
    let removed = false;
    while (this.done < end) {
      const step = this.steps[this.done];
      if (this.apply(step)) removed = true;
      this.pos = [step.move.to[0], step.move.to[1], step.move.to[2]];
      this.done++;
    }
    return removed;
  }

  private apply(step: SimulationStep): boolean {
    const { move, from } = step;
    if (move.t === 'rapid') return false;
    const to = move.to;
    if (!(Math.min(from[2], to[2]) < 0)) return false;
    const disc = this.discOf(step.tool);
    const half = this.field.cell / 2;
    let removed = false;
    if (move.t === 'arc' && move.c) {
      const c = move.c;
      const arc: ContourArc = { type: 'arc', a: [from[0], from[1]], b: [to[0], to[1]], c, cw: !!move.cw };
      const same = Math.abs(from[0] - to[0]) <= 1e-9 && Math.abs(from[1] - to[1]) <= 1e-9;
      const sweep = same ? 2 * Math.PI : arcSegmentSweep(arc);
      const r = Math.hypot(from[0] - c[0], from[1] - c[1]);
      const n = Math.max(2, Math.ceil((r * sweep) / half) + 1);
      const a0 = Math.atan2(from[1] - c[1], from[0] - c[0]);
      const dir = move.cw ? -1 : 1;
      for (let k = 0; k < n; k++) {
        const f = k / (n - 1);
        const angle = a0 + dir * sweep * f;
        const x = k === n - 1 ? to[0] : c[0] + r * Math.cos(angle);
        const y = k === n - 1 ? to[1] : c[1] + r * Math.sin(angle);
        if (this.field.stamp(disc, x, y, from[2] + (to[2] - from[2]) * f)) removed = true;
      }
      return removed;
    }
    const length = Math.hypot(to[0] - from[0], to[1] - from[1]);
    const n = Math.max(2, Math.ceil(length / half) + 1);
    for (let k = 0; k < n; k++) {
      const f = k / (n - 1);
      const x = from[0] + (to[0] - from[0]) * f;
      const y = from[1] + (to[1] - from[1]) * f;
      if (this.field.stamp(disc, x, y, from[2] + (to[2] - from[2]) * f)) removed = true;
    }
    return removed;
  }

  /** Nodes milled more than 0.05 mm below the stock's underside. */
  belowBottom(): number {
    const limit = this.bottom - belowBottomTolerance;
    let count = 0;
    for (const h of this.field.z) if (h < limit) count++;
    return count;
  }
}
