import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../geometry/vec';
import type { CamOperation } from './cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import type { Mesh3D } from './milling-3d';
import { computeToolpath3D, noMeshMessage, nothingToRoughMessage, simplifyPolyline3D, stockHeightField } from './milling-3d';
import type { Tool } from './tools';
import { makeTool } from './tools';

const mill: Tool = makeTool('endmill', 'em6', 1);
const ball: Tool = makeTool('ballnose', 'bn3', 2);
const stock = defaultStock(); // 18 mm
const machine = defaultMachineSettings();

/** A closed box mesh, 8 vertices and 12 triangles. */
function box(x0: number, y0: number, z0: number, x1: number, y1: number, z1: number): Mesh3D {
  const positions = [x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1];
  const indices = [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7];
  return { positions, indices };
}

function op(kind: 'rough3d' | 'finish3d', tool: Tool, patch: Partial<CamOperation> = {}): CamOperation {
  return {
    ...newOperation(kind, tool, stock, `op-${kind}`, 0),
    depth: stock.thickness,
    rpm: 18000,
    feed: 1200,
    plungeFeed: 300,
    targets: ['b'],
    ...patch,
  };
}

const cutting = (moves: { t: string; to: Vec3 }[]) => moves.filter((m) => m.t !== 'rapid');

describe('height field of the model', () => {
  it('lowers the model by the stock thickness and fills around it with its lowest point', () => {
    const f = stockHeightField([box(0, 0, 0, 10, 10, 10)], stock, 2, 0.5);
    expect(f.sample(5, 5)).toBeCloseTo(-8);
    expect(f.sample(-1.5, 5)).toBeCloseTo(-18);
    expect(f.x0).toBe(-2);
  });

  it('refuses meshes without any vertex', () => {
    expect(() => stockHeightField([{ positions: [], indices: [] }], stock, 1, 0.5)).toThrow(noMeshMessage);
    expect(() => computeToolpath3D({ op: op('finish3d', ball), tool: ball, meshes: [], stock, machine })).toThrow(noMeshMessage);
    expect(() => computeToolpath3D({ op: op('finish3d', ball), tool: null, meshes: [box(0, 0, 0, 1, 1, 1)], stock, machine })).toThrow(
      'Werkzeug fehlt',
    );
  });
});

describe('finishing line simplification', () => {
  it('reduces a flat or evenly sloping stretch to its end points and keeps a kink', () => {
    const flat: Vec3[] = [0, 1, 2, 3, 4].map((x) => [x, 0, -2]);
    expect(simplifyPolyline3D(flat)).toEqual([flat[0], flat[4]]);
    const slope: Vec3[] = [0, 1, 2, 3].map((x) => [x, 0, -x * 0.5]);
    expect(simplifyPolyline3D(slope)).toEqual([slope[0], slope[3]]);
    const kink: Vec3[] = [[0, 0, 0], [1, 0, 0], [2, 0, -1], [3, 0, -2]];
    expect(simplifyPolyline3D(kink)).toEqual([kink[0], kink[1], kink[3]]);
  });

  /** How far the written polyline passes above (positive) or below each original point, at its X. */
  function deviations(points: readonly Vec3[], kept: readonly Vec3[]): number[] {
    return points.map(([x, , z]) => {
      const k = Math.max(1, kept.findIndex((p) => p[0] >= x - 1e-12));
      const [a, b] = [kept[k - 1], kept[k]];
      const f = b[0] > a[0] ? (x - a[0]) / (b[0] - a[0]) : 0;
      return a[2] + f * (b[2] - a[2]) - z;
    });
  }

  it.each<[string, (x: number) => number]>([
    ['a dome of radius 500', (x) => Math.sqrt(500 ** 2 - (x - 50) ** 2) - 500],
    ['a hollow of radius 300', (x) => 300 - Math.sqrt(300 ** 2 - (x - 50) ** 2)],
    ['a wave', (x) => 2 * Math.sin(x / 9)],
  ])('keeps every dropped point of %s within the tolerance of the segment written for it', (_name, f) => {
    const points: Vec3[] = Array.from({ length: 801 }, (_, i) => [i * 0.125, 3, f(i * 0.125)]);
    for (const [above, below] of [[0.01, 0.01], [0.01, 0.002]]) {
      const kept = simplifyPolyline3D(points, above, below);
      expect(kept.length).toBeLessThan(points.length / 4);
      for (const d of deviations(points, kept)) {
        expect(d).toBeLessThanOrEqual(above + 1e-12);
        expect(-d).toBeLessThanOrEqual(below + 1e-12);
      }
    }
  });
});

describe('3D finishing', () => {
  const meshes = [box(0, 0, 0, 10, 10, 10)];

  it('runs lines along Y on every fourth column for stepover 2 on a 0.5 mm grid, plus the last', () => {
    const r = computeToolpath3D({ op: op('finish3d', ball, { angle3d: 90, stepover: 2 }), tool: ball, meshes, stock, machine, cell: 0.5 });
    const xs = [...new Set(cutting(r.moves).map((m) => m.to[0].toFixed(6)))].map(Number).sort((a, b) => a - b);
    // The field spans −2.5 … 12.5 (margin = radius + allowance + 1).
    expect(xs[0]).toBeCloseTo(-2.5);
    const gaps = xs.slice(1).map((x, i) => x - xs[i]);
    expect(gaps.slice(0, -1).every((g) => Math.abs(g - 2) < 1e-9)).toBe(true);
    expect(xs[xs.length - 1]).toBeCloseTo(12.5);
    expect(gaps[gaps.length - 1]).toBeCloseTo(1); // 15 mm wide: lines at −2.5 … 11.5, then the last column
    // Every cutting move runs along Y (or links at one end): lines alternate direction.
    expect(r.moves[r.moves.length - 1].to[2]).toBe(machine.safeZ);
  });

  it('follows the top of the box and never cuts below the floor or above Z0', () => {
    const r = computeToolpath3D({ op: op('finish3d', ball, { stepover: 1 }), tool: ball, meshes, stock, machine });
    const cuts = cutting(r.moves);
    expect(Math.max(...cuts.map((m) => m.to[2]))).toBeLessThanOrEqual(1e-9);
    expect(Math.min(...cuts.map((m) => m.to[2]))).toBeGreaterThanOrEqual(-18 - 1e-9);
    // Over the middle of the top the lines run straight at −8 (simplified to one move per line).
    const across = r.moves.filter((m, i) => {
      const from = r.moves[i - 1]?.to;
      return from && m.t === 'feed' && from[1] === m.to[1] && m.to[1] > 2 && m.to[1] < 8 && Math.min(from[0], m.to[0]) < 2 && Math.max(from[0], m.to[0]) > 8;
    });
    expect(across.length).toBeGreaterThan(0);
    expect(across.every((m) => Math.abs(m.to[2] + 8) < 1e-6)).toBe(true);
  });

  it('warns when the path goes deeper than the flutes', () => {
    const short: Tool = { ...ball, fluteLength: 10, overallLength: 40 };
    const r = computeToolpath3D({ op: op('finish3d', short), tool: short, meshes, stock, machine });
    expect(r.warnings).toEqual(['Achtung: bis 18 mm tief – länger als die Schneidenlänge 10 mm (Schaft könnte streifen).']);
  });
});

describe('3D roughing', () => {
  const meshes = [box(0, 0, 0, 20, 20, 10)]; // top at job Z −8

  it('cuts in equal levels and keeps the grown cutter off the body', () => {
    const o = op('rough3d', mill, { stepdown: 6, stepover: 2, allowance: 0.5 });
    const r = computeToolpath3D({ op: o, tool: mill, meshes, stock, machine });
    const levels = [...new Set(cutting(r.moves).filter((m) => m.to[2] < 0).map((m) => m.to[2].toFixed(6)))];
    // The allowance keeps the tip 0.5 above the underside: three levels down to −17.5.
    const expected = [-17.5 / 3, (-17.5 * 2) / 3, -17.5];
    levels.map(Number).sort((a, b) => b - a).forEach((z, i) => expect(z).toBeCloseTo(expected[i], 5));
    expect(levels.length).toBe(3);
    // Below the body's top no tool centre comes nearer to the body than radius + allowance.
    for (const m of cutting(r.moves)) {
      if (m.to[2] >= -8) continue;
      const dx = Math.max(0 - m.to[0], m.to[0] - 20, 0);
      const dy = Math.max(0 - m.to[1], m.to[1] - 20, 0);
      expect(Math.hypot(dx, dy)).toBeGreaterThanOrEqual(3.5 - 0.5 - 1e-6); // the grid may round by up to half a cell
    }
    expect(r.warnings).toEqual([]);
  });

  it('finds nothing to rough when the body stands at or above the stock top', () => {
    const r = computeToolpath3D({ op: op('rough3d', mill), tool: mill, meshes: [box(0, 0, 18, 10, 10, 25)], stock, machine });
    expect(r.warnings).toContain(nothingToRoughMessage);
    expect(cutting(r.moves)).toEqual([]);
  });

  it('stops at the given greatest depth', () => {
    const r = computeToolpath3D({ op: op('rough3d', mill, { depth: 5, stepdown: 2.5 }), tool: mill, meshes, stock, machine });
    expect(Math.min(...r.moves.map((m) => m.to[2]))).toBeCloseTo(-5);
    // Without a stepdown (an operation problem) the path still ends: one level.
    const flat = computeToolpath3D({ op: op('rough3d', mill, { stepdown: 0 }), tool: mill, meshes, stock, machine });
    expect(new Set(cutting(flat.moves).map((m) => m.to[2].toFixed(6))).size).toBe(1);
  });
});

describe('3D links and line directions', () => {
  const safe = machine.safeZ;
  /** How often the tool goes up to safe height: once per separate approach. */
  const lifts = (moves: { t: string; to: Vec3 }[]) => moves.filter((m, i) => i > 0 && m.t === 'rapid' && m.to[2] === safe && moves[i - 1].to[2] < safe).length;

  it('feeds a roughing link at depth only where nothing stands between the runs', () => {
    // A 1 mm wall across the lines: the runs on either side are closer than 1.5 side steps,
    // but a link at depth would cut straight through the wall.
    const wall = box(20, 0, 0, 21, 40, 18);
    const r = computeToolpath3D({ op: op('rough3d', mill, { stepover: 6, stepdown: 6, allowance: 0 }), tool: mill, meshes: [wall], stock, machine });
    let at: Vec3 = [0, 0, safe];
    let gouge = Infinity;
    for (const m of r.moves) {
      if (m.t !== 'rapid') {
        for (let k = 0; k <= 50; k++) {
          const x = at[0] + ((m.to[0] - at[0]) * k) / 50;
          const y = at[1] + ((m.to[1] - at[1]) * k) / 50;
          const z = at[2] + ((m.to[2] - at[2]) * k) / 50;
          if (z < -1e-6 && y > 3 && y < 37) gouge = Math.min(gouge, Math.max(20 - x, 0, x - 21));
        }
      }
      at = m.to;
    }
    // The grid puts the cutter's edge at most one cell (0.5 mm) off the wall, never into it.
    expect(gouge).toBeGreaterThan(3 - 0.5 - 1e-6);
    expect(lifts(r.moves)).toBeGreaterThan(3);
  });

  it.each<['rough3d' | 'finish3d', Tool]>([
    ['finish3d', ball],
    ['rough3d', mill],
  ])('%s runs the lines of a level back and forth, linking each to the next at depth', (kind, tool) => {
    const plate = box(0, 0, 0, 40, 30, 10);
    const r = computeToolpath3D({ op: op(kind, tool, { stepover: 3, stepdown: 3 }), tool, meshes: [plate], stock, machine });
    // The first level (all of finishing): from the first approach to the first lift.
    const start = r.moves.findIndex((m) => m.t !== 'rapid');
    const end = r.moves.findIndex((m, i) => i > start && m.t === 'rapid');
    const level = r.moves.slice(start - 1, end);
    // The direction of each line (by its Y) along X.
    const dirs = new Map<number, number>();
    for (let i = 1; i < level.length; i++) {
      const [a, b] = [level[i - 1].to, level[i].to];
      if (Math.abs(b[1] - a[1]) < 1e-9 && Math.abs(b[0] - a[0]) > 1) dirs.set(b[1], Math.sign(b[0] - a[0]));
    }
    expect(dirs.size).toBeGreaterThan(5);
    [...dirs.values()].forEach((d, i) => expect(d).toBe(i % 2 === 0 ? 1 : -1));
    expect(level.slice(1).some((m) => m.t === 'rapid')).toBe(false);
  });
});
