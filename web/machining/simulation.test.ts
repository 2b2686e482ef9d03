import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../geometry/vec';
import { defaultMachineSettings, defaultStock } from './cam-job';
import { writeGcode } from './gcode';
import type { ReplayTool } from './testing/nc-replay';
import { parseNcMoves, ReplayStock } from './testing/nc-replay';
import { simulationCell, StockSimulation } from './simulation';
import type { ToolpathMove } from './toolpath';
import { makeTool } from './tools';

const mill = makeTool('endmill', 'em6', 1);
const box = { x0: 0, y0: 0, x1: 40, y1: 40 };

function simulate(moves: ToolpathMove[], start: Vec3 = [0, 0, 10]): StockSimulation {
  const sim = new StockSimulation(StockSimulation.stepsOf([{ moves, tool: mill }], start), box, -18, 0.5);
  sim.runTo(sim.steps.length);
  return sim;
}

const feed = (to: Vec3): ToolpathMove => ({ t: 'feed', to, f: 1000 });
const rapid = (to: Vec3): ToolpathMove => ({ t: 'rapid', to });
const untouched = (sim: StockSimulation) => sim.field.z.every((h) => h === 0);

describe('material-removal simulation', () => {
  it('chains the steps of several paths and starts where the first step starts', () => {
    const steps = StockSimulation.stepsOf([
      { moves: [rapid([5, 5, 5])], tool: mill },
      { moves: [feed([5, 5, -1])], tool: mill },
    ]);
    expect(steps.map((s) => s.from)).toEqual([[0, 0, 10], [5, 5, 5]]);
    expect(new StockSimulation(steps, box, -18).pos).toEqual([0, 0, 10]);
  });

  it.each([
    ['a feed move above Z 0', [rapid([10, 10, 1]), feed([30, 10, 0.5])]],
    ['a rapid move below the surface', [rapid([10, 10, -5]), rapid([30, 10, -5])]],
  ])('removes nothing for %s', (_name, moves) => {
    const sim = simulate(moves as ToolpathMove[]);
    expect(untouched(sim)).toBe(true);
    expect(sim.pos).toEqual((moves as ToolpathMove[])[1].to);
  });

  it('cuts a groove as wide as the tool along a feed move', () => {
    const sim = simulate([rapid([10, 20, 1]), feed([10, 20, -2]), feed([30, 20, -2])]);
    expect(sim.field.sample(20, 20)).toBeCloseTo(-2);
    expect(sim.field.sample(20, 22.5)).toBeCloseTo(-2);
    expect(sim.field.sample(20, 23.5)).toBe(0);
    expect(sim.field.sample(34, 20)).toBe(0);
    expect(sim.belowBottom()).toBe(0);
  });

  it('sweeps a full circle when an arc ends where it starts', () => {
    const sim = simulate([rapid([30, 20, 1]), feed([30, 20, -1]), { t: 'arc', to: [30, 20, -1], c: [20, 20], f: 800, cw: false }]);
    for (const [x, y] of [[10, 20], [20, 10], [20, 30], [30, 20]]) expect(sim.field.sample(x, y)).toBeCloseTo(-1);
    expect(sim.field.sample(20, 20)).toBe(0);
  });

  it('mills an arc the way it turns, on a stock around the origin', () => {
    // Quarter arcs of radius 10 about the origin, 2 mm deep, with the 6 mm end mill; each is
    // compared node by node with the distance of the node to the arc it should follow.
    const quarter = Math.PI / 2;
    const cases: [string, Vec3, Vec3, boolean, number, number][] = [
      ['clockwise from 0° to −90°', [10, 0, -2], [0, -10, -2], true, -quarter, 0],
      ['counter-clockwise from 0° to 90°', [10, 0, -2], [0, 10, -2], false, 0, quarter],
      ['clockwise from 180° to 90°', [-10, 0, -2], [0, 10, -2], true, quarter, Math.PI],
    ];
    for (const [name, from, to, cw, lo, hi] of cases) {
      const moves: ToolpathMove[] = [rapid([from[0], from[1], 1]), feed(from), { t: 'arc', to, c: [0, 0], f: 800, cw }];
      const sim = new StockSimulation(StockSimulation.stepsOf([{ moves, tool: mill }]), { x0: -20, y0: -20, x1: 20, y1: 20 }, -18, 0.5);
      sim.runTo(sim.steps.length);
      const { field } = sim;
      const end = (a: number): [number, number] => [10 * Math.cos(a), 10 * Math.sin(a)];
      const distance = (x: number, y: number) => {
        const a = Math.atan2(y, x);
        const within = (a >= lo - 1e-12 && a <= hi + 1e-12) || (hi === Math.PI && a <= -Math.PI + 1e-12);
        if (within) return Math.abs(Math.hypot(x, y) - 10);
        return Math.min(...[end(lo), end(hi)].map(([ex, ey]) => Math.hypot(x - ex, y - ey)));
      };
      let milled = 0;
      for (let j = 0; j < field.ny; j++) {
        for (let i = 0; i < field.nx; i++) {
          const d = distance(field.xAt(i), field.yAt(j));
          const h = field.get(i, j);
          if (d < 3 - field.cell) {
            expect(h, `${name}: node ${field.xAt(i)}, ${field.yAt(j)} lies under the path`).toBeCloseTo(-2, 5);
            milled++;
          } else if (d > 3 + field.cell) {
            expect(h, `${name}: node ${field.xAt(i)}, ${field.yAt(j)} lies off the path`).toBe(0);
          }
        }
      }
      expect(milled, name).toBeGreaterThan(300);
    }
  });

  it('counts nodes milled through the underside', () => {
    const sim = simulate([rapid([20, 20, 1]), feed([20, 20, -19])]);
    expect(sim.belowBottom()).toBeGreaterThan(0);
    expect(simulate([rapid([20, 20, 1]), feed([20, 20, -18.04])]).belowBottom()).toBe(0);
  });

  it('applies steps up to a count, tells whether material went, and starts again after a reset', () => {
    const moves = [rapid([10, 20, 1]), feed([10, 20, -2]), feed([30, 20, -2])];
    const sim = new StockSimulation(StockSimulation.stepsOf([{ moves, tool: mill }]), box, -18);
    expect(sim.runTo(1)).toBe(false);
    expect(sim.runTo(2)).toBe(true);
    expect(sim.runTo(99)).toBe(true);
    expect(sim.done).toBe(3);
    expect(sim.runTo(99)).toBe(false);
    sim.reset();
    expect([sim.done, untouched(sim)]).toEqual([0, true]);
    expect(sim.pos).toEqual([0, 0, 10]);
  });

  it('keeps the grid within its node limit for a large box', () => {
    const sim = new StockSimulation([], { x0: 0, y0: 0, x1: 2000, y1: 1000 }, -18, 0.15);
    expect(sim.field.nx * sim.field.ny).toBeLessThanOrEqual(1_000_000);
  });
});

describe('what the simulation removes, against an independent replay', () => {
  /** Removed volume in mm³ of a field whose untouched height is 0. */
  const volume = (z: ArrayLike<number>, cell: number) => {
    let v = 0;
    for (let k = 0; k < z.length; k++) v -= Math.min(0, z[k]);
    return v * cell * cell;
  };

  it.each<[string, ReturnType<typeof makeTool>, number]>([
    ['an engraver 0.5 mm deep', makeTool('engraver', 'v', 2), 0.5],
    ['a 6 mm end mill 2 mm deep', mill, 2],
    ['a 3 mm ball 1 mm deep', makeTool('ballnose', 'b', 3), 1],
  ])('a groove cut by %s on the grid of the narrowest tool', (_name, tool, depth) => {
    const moves: ToolpathMove[] = [rapid([10.13, 10.07, 1]), feed([10.13, 10.07, -depth]), feed([30.29, 17.41, -depth]), { t: 'arc', to: [30.29, 27.41, -depth], c: [30.29, 22.41], cw: false, f: 1000 }];
    const cell = simulationCell([{ tool, depth }]);
    const sim = new StockSimulation(StockSimulation.stepsOf([{ moves, tool }]), box, -18, cell);
    sim.runTo(sim.steps.length);
    const text = writeGcode({ projectName: 'P', tool, paths: [{ name: 'G', path: { opId: 'g', toolId: tool.id, rpm: 0, moves, warnings: [] } }], stock: defaultStock(), machine: defaultMachineSettings() });
    const shape: ReplayTool = tool.type === 'endmill' ? { shape: 'flat', diameter: tool.diameter } : tool.type === 'ballnose' ? { shape: 'ball', diameter: tool.diameter } : { shape: 'v', diameter: tool.diameter, angle: tool.tipAngle, tip: tool.tipSize };
    const replay = new ReplayStock(0, 0, 40, 40, 0.02).run(parseNcMoves(text), shape);
    const ratio = volume(sim.field.z, sim.field.cell) / volume(replay.z, 0.02);
    expect(ratio).toBeGreaterThan(0.95);
    expect(ratio).toBeLessThan(1.05);
  });
});

describe('the simulated stock node by node, against an independent replay of the written program', () => {
  const replayShape = (tool: ReturnType<typeof makeTool>): ReplayTool =>
    tool.type === 'endmill' ? { shape: 'flat', diameter: tool.diameter } : tool.type === 'ballnose' ? { shape: 'ball', diameter: tool.diameter } : { shape: 'v', diameter: tool.diameter, angle: tool.tipAngle, tip: tool.tipSize };

  it.each<[string, ToolpathMove[]]>([
    // A helix down 2 mm in one turn round a centre off the origin: the floor sinks along the way.
    ['a helical ramp clockwise round (22, 18)', [rapid([28, 18, 1]), feed([28, 18, 0]), { t: 'arc', to: [16, 18, -1], c: [22, 18], cw: true, f: 800 }, { t: 'arc', to: [28, 18, -2], c: [22, 18], cw: true, f: 800 }]],
    ['a half circle counter-clockwise round (30.3, 22.4)', [rapid([30.3, 17.4, 1]), feed([30.3, 17.4, -1.5]), { t: 'arc', to: [30.3, 27.4, -1.5], c: [30.3, 22.4], cw: false, f: 800 }]],
    ['a straight ramp and a level cut', [rapid([8, 30, 1]), feed([8, 30, 0]), feed([24, 34, -2.5]), feed([34, 10, -2.5])]],
  ])('%s lowers the same nodes as deep as the replay', (_name, moves) => {
    const tool = mill;
    const cell = 0.25;
    const sim = new StockSimulation(StockSimulation.stepsOf([{ moves, tool }]), box, -18, cell);
    sim.runTo(sim.steps.length);
    const text = writeGcode({ projectName: 'P', tool, paths: [{ name: 'G', path: { opId: 'g', toolId: tool.id, rpm: 0, moves, warnings: [] } }], stock: defaultStock(), machine: defaultMachineSettings() });
    const replay = new ReplayStock(0, 0, 40, 40, 0.05).run(parseNcMoves(text), replayShape(tool));
    let milled = 0;
    let off = 0;
    for (let j = 0; j < sim.field.ny; j++) {
      for (let i = 0; i < sim.field.nx; i++) {
        const h = sim.field.get(i, j);
        const want = replay.at(sim.field.xAt(i), sim.field.yAt(j));
        if (want < -0.01) milled++;
        // The nodes at the groove walls may fall either way between the two grids.
        if (Math.abs(h - want) > 0.05) off++;
      }
    }
    expect(milled).toBeGreaterThan(500);
    expect(off / milled).toBeLessThan(0.03);
  });

  it('picks a grid of a quarter of the narrowest cut of the tools in use, within 0.05 and 0.5 mm', () => {
    const engraver = makeTool('engraver', 'g', 2);
    const chamfer = makeTool('chamfer', 'c', 3);
    const ball = { ...makeTool('ballnose', 'b', 4), diameter: 0.8 };
    // A V tool cuts as wide as its tip plus twice the depth times the tangent of half its angle.
    const vWidth = (tip: number, angle: number, depth: number) => tip + 2 * depth * Math.tan((angle * Math.PI) / 360);
    const cases: [string, { tool: ReturnType<typeof makeTool>; depth: number }[], number][] = [
      ['a 6 mm end mill', [{ tool: mill, depth: 3 }], 0.5],
      ['an engraver 0.5 mm deep', [{ tool: engraver, depth: 0.5 }], vWidth(0.2, 30, 0.5) / 4],
      ['a 90° chamfer 0.4 mm deep beside the end mill', [{ tool: mill, depth: 3 }, { tool: chamfer, depth: 0.4 }], vWidth(0, 90, 0.4) / 4],
      ['a chamfer deeper than its width', [{ tool: chamfer, depth: 20 }], 0.5],
      ['a 0.8 mm ball', [{ tool: ball, depth: 1 }], 0.2],
      ['a chamfer only touching the surface', [{ tool: chamfer, depth: 0.01 }, { tool: ball, depth: 1 }], 0.05],
      ['no tool', [], 0.5],
    ];
    for (const [name, uses, cell] of cases) expect(simulationCell(uses), name).toBeCloseTo(cell, 9);
  });
});
