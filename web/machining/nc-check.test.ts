import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import type { CamJob, CamOperation } from './cam-job';
import { writeGcode } from './gcode';
import type { NcCheckContext } from './testing/nc-check';
import { checkNcProgram, ncContextFor } from './testing/nc-check';
import { computeToolpath3D } from './milling-3d';
import { describeWithKernel, kernelClientForTests } from '../kernel/testing/kernel-process';
import { kernelCamOffset } from './kernel-offset';
import { computeToolpath } from './toolpath-2d';
import { makeTool } from './tools';

const geo = kernelClientForTests();
const offset = kernelCamOffset((name, ...args) => geo.call(name, ...args));
const mill = makeTool('endmill', 'em6', 1);
const outline: Curve2D = { type: 'polyline', points: [[0, 0], [40, 0], [40, 40], [0, 40]], closed: true };
const island: Curve2D = { type: 'circle', center: [20, 20], radius: 4 };

async function pocketProgram(): Promise<{ text: string; job: CamJob; op: CamOperation }> {
  const machine = { ...defaultMachineSettings(), lineNumbers: false };
  const op: CamOperation = {
    ...newOperation('pocket', mill, defaultStock(), 'p', 0),
    depth: 4,
    stepdown: 2,
    stepover: 2.4,
    rpm: 18000,
    feed: 1200,
    plungeFeed: 300,
    targets: ['a', 'b'],
  };
  const path = await computeToolpath({ op, tool: mill, curves: [outline, island], machine, offset });
  const job: CamJob = { stock: defaultStock(), machine, operations: [op], tools: [mill] };
  const text = writeGcode({ projectName: 'P', tool: mill, paths: [{ name: op.name, path }], stock: job.stock, machine, date: new Date(2026, 0, 1) });
  return { text, job, op };
}

/** Inserts lines after the first line that matches `after`. */
const insert = (after: RegExp, ...lines: string[]) => (text: string) => {
  const all = text.split('\r\n');
  const at = all.findIndex((l) => after.test(l));
  all.splice(at + 1, 0, ...lines);
  return all.join('\r\n');
};

const drillTool = makeTool('endmill', 'em6', 1);

describeWithKernel('programs of every kind of operation', () => {
  const rect = (x0: number, y0: number, x1: number, y1: number): Curve2D => ({ type: 'polyline', points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]], closed: true });
  const cases: [string, Partial<CamOperation> & Pick<CamOperation, 'kind'>, Curve2D[]][] = [
    ['an outside contour with tabs and a ramp', { kind: 'contour', depth: 12, stepdown: 4, plunge: 'ramp', rampAngle: 3, tabs: { enabled: true, count: 4, width: 6, height: 2 } }, [rect(0, 0, 100, 60)]],
    ['an inside contour of two holes', { kind: 'contour', side: 'inside', depth: 6, stepdown: 3, plunge: 'ramp', tabs: { enabled: false, count: 4, width: 6, height: 2 } }, [rect(10, 10, 40, 40), { type: 'circle', center: [70, 30], radius: 12 }]],
    ['a contour on the line, open and closed', { kind: 'contour', side: 'on', depth: 2, stepdown: 1 }, [{ type: 'line', a: [0, 0], b: [50, 20] }, rect(60, 0, 80, 20)]],
    ['a pocket with an island starting below the top', { kind: 'pocket', depth: 6, startDepth: 1, stepdown: 2, stepover: 2.4 }, [rect(0, 0, 60, 40), { type: 'circle', center: [30, 20], radius: 5 }]],
    ['a pocket with a vertical plunge and an allowance', { kind: 'pocket', depth: 4, stepdown: 2, stepover: 3, plunge: 'vertical', allowance: 0.5 }, [rect(0, 0, 50, 50)]],
    ['drilling by pecks and helices', { kind: 'drill', depth: 10, stepdown: 3 }, [{ type: 'circle', center: [10, 10], radius: 3.05 }, { type: 'circle', center: [40, 10], radius: 8 }]],
    ['an engraving of a closed and an open curve', { kind: 'engrave', depth: 1, stepdown: 0.5 }, [rect(0, 0, 30, 10), { type: 'line', a: [0, 20], b: [30, 25] }]],
  ];

  it.each(cases)('passes the checker: %s', async (_name, patch, curves) => {
    const machine = { ...defaultMachineSettings(), lineNumbers: false };
    for (const zZero of ['top', 'bottom'] as const) {
      const stock = { ...defaultStock(), zZero };
      const op: CamOperation = { ...newOperation(patch.kind, drillTool, stock, 'o', 0), rpm: 18000, feed: 1200, plungeFeed: 300, targets: ['x'], ...patch };
      const path = await computeToolpath({ op, tool: drillTool, curves, machine, offset });
      const job: CamJob = { stock, machine, operations: [op], tools: [drillTool] };
      const text = writeGcode({ projectName: 'P', tool: drillTool, paths: [{ name: op.name, path }], stock, machine });
      expect(checkNcProgram(text, ncContextFor(job, drillTool, () => curves))).toEqual([]);
    }
  });
});

describe('3D programs', () => {
  // A body 40 × 30, 10 high with a 20 × 10 step on top, on a stock 1 mm larger all round.
  const boxMesh = (x0: number, y0: number, z0: number, x1: number, y1: number, z1: number) => ({
    positions: [x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1],
    indices: [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7],
  });
  const meshes = [boxMesh(0, 0, 0, 40, 30, 10), boxMesh(10, 10, 10, 30, 20, 14)];

  it.each<['rough3d' | 'finish3d', ReturnType<typeof makeTool>]>([
    ['rough3d', makeTool('endmill', 'e', 1)],
    ['finish3d', makeTool('ballnose', 'b', 2)],
  ])('%s passes the checker', (kind, tool) => {
    const machine = { ...defaultMachineSettings(), lineNumbers: false };
    const stock = defaultStock();
    const op: CamOperation = { ...newOperation(kind, tool, stock, 'o', 0), depth: 18, stepdown: 3, stepover: 2, rpm: 18000, feed: 1200, plungeFeed: 300, targets: ['b'] };
    const path = computeToolpath3D({ op, tool, meshes, stock, machine });
    const text = writeGcode({ projectName: 'P', tool, paths: [{ name: op.name, path }], stock, machine });
    const margin = 1;
    const ctx: NcCheckContext = {
      safeZ: machine.safeZ,
      zShift: 0,
      toolRadius: tool.diameter / 2,
      stock: { x0: -margin, y0: -margin, x1: 40 + margin, y1: 30 + margin },
      operations: [{ name: op.name, depth: op.depth, startDepth: 0 }],
    };
    expect(checkNcProgram(text, ctx)).toEqual([]);
  });
});

describeWithKernel('NC program checker', () => {
  it('finds nothing in a pocket program as written', async () => {
    const { text, job } = await pocketProgram();
    expect(checkNcProgram(text, ncContextFor(job, mill, () => [outline, island]))).toEqual([]);
  });

  it.each<[string, (text: string) => string, string]>([
    ['a cut below the final depth', insert(/^G1 .*Z-4\b/, 'G1 Z-4.2 F300'), 'cuts below the final depth 4'],
    ['a rapid across below the safe height', insert(/^G1 .*Z-2\b/, 'G0 X20 Y5'), 'rapid move across below the safe height'],
    ['a rapid down into uncut material', insert(/^G0 Z5$/, 'G0 X30 Y2', 'G0 Z-1'), 'rapid move down into material not cut yet'],
    ['a file that starts low', (t) => t.replace('G0 Z5', 'G0 Z2'), 'the file does not start by rising to the safe height'],
    ['an operation that starts below the safe height', insert(/^G0 Z5$/, 'G1 Z-0.5 F300'), 'operation starts below the safe height'],
    ['an arc whose end is off its circle', (t) => t.replace(/(G[23]) X(-?[\d.]+) Y(-?[\d.]+)/, (_m, g: string, x: string, y: string) => `${g} X${Number(x) + 0.01} Y${Number(y) + 0.01}`), 'arc radius'],
    ['a move outside the stock', insert(/^G1 .*Z-2\b/, 'G1 X48 F1200'), 'lies outside the stock and the tool radius'],
    ['a cut too close to the wall', insert(/^G1 .*Z-2\b/, 'G1 X1.5 F1200'), "the cutter's centre leaves the area it may reach"],
    ['a cut into the island', insert(/^G1 .*Z-2\b/, 'G1 X20 Y15 F1200'), "the cutter's centre leaves the area it may reach"],
  ])('reports %s', async (_name, edit, finding) => {
    const { text, job } = await pocketProgram();
    const found = checkNcProgram(edit(text), ncContextFor(job, mill, () => [outline, island]));
    expect(found.some((f) => f.includes(finding)), found.join('\n')).toBe(true);
  });
});
