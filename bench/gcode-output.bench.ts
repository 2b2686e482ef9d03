// Writing and previewing long tool paths. The writer is measured on pocket-like
// move lists of 10k to 1M moves (lines, planar arcs and helices) against the
// bare cost of joining the same number of ready-made lines, and for its growth
// with the move count (it should stay linear). The preview's stock surface of
// a simulation grid (up to a million nodes) is measured against filling a
// position array of the same size, and the path lines of 100k moves against
// copying their coordinates. All ratios are against baselines of this run.
import { test } from 'vitest';
import { defaultMachineSettings, defaultStock } from '../web/machining/cam-job';
import { CamLayer } from '../web/machining/cam-layer';
import { writeGcode } from '../web/machining/gcode';
import type { ToolpathMove } from '../web/machining/toolpath';
import { makeTool } from '../web/machining/tools';
import { bestMs } from './timing';

const tool = makeTool('endmill', 'em6', 1);

function moves(n: number): ToolpathMove[] {
  const out: ToolpathMove[] = [{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [0, 0, -1], f: 300 }];
  for (let i = 0; out.length < n; i++) {
    const x = (i % 200) * 0.5;
    const y = Math.floor(i / 200) * 0.5;
    const k = i % 10;
    if (k === 9) out.push({ t: 'arc', to: [x, y + 0.5, -1], c: [x, y + 0.25], cw: true, f: 1200 });
    else if (k === 8) out.push({ t: 'arc', to: [x, y, -1.2], c: [x + 0.2, y], cw: false, f: 400 });
    else out.push({ t: 'feed', to: [x + 0.37, y + 0.013 * k, -1], f: 1200 });
  }
  return out;
}

test('G-code of long move lists', () => {
  const rows: string[] = [];
  let first = 0;
  for (const n of [10_000, 100_000, 1_000_000]) {
    const list = moves(n);
    const job = {
      projectName: 'Bench',
      tool,
      paths: [{ name: 'Tasche 1', path: { opId: 'p', toolId: tool.id, rpm: 18000, moves: list, warnings: [] } }],
      stock: defaultStock(),
      machine: defaultMachineSettings(),
      date: new Date(2026, 0, 1),
    };
    let text = '';
    const ms = bestMs(() => {
      text = writeGcode(job);
    }, n >= 1_000_000 ? 1 : 3);
    const lines = text.split('\r\n');
    const join = bestMs(() => {
      lines.join('\r\n');
    });
    if (!first) first = ms / n;
    rows.push(
      `${String(n).padStart(9)} moves: ${ms.toFixed(1).padStart(8)} ms, ${lines.length} lines, ` +
        `${(ms / join).toFixed(1)}× joining the lines, per move ${((ms / n / first) * 100).toFixed(0)} % of the 10k run`,
    );
  }
  console.log(rows.join('\n'));
});

test('stock surface and path lines of the preview', () => {
  const rows: string[] = [];
  for (const side of [250, 500, 1000]) {
    const n = side * side;
    const field = { x0: 0, y0: 0, nx: side, ny: side, cell: 0.5, z: new Float32Array(n).fill(-1) };
    const layer = new CamLayer();
    const build = bestMs(() => layer.setSimulation(field, 18), 2);
    const refresh = bestMs(() => layer.refreshSimulation());
    const fill = bestMs(() => {
      const a = new Float32Array(n * 3);
      for (let k = 0; k < n; k++) a[3 * k + 2] = field.z[k] + 18;
    });
    rows.push(
      `${String(n).padStart(8)} nodes: build ${build.toFixed(1)} ms (${(build / fill).toFixed(1)}× filling positions), ` +
        `refresh ${refresh.toFixed(1)} ms (${(refresh / fill).toFixed(1)}×)`,
    );
    layer.dispose();
  }
  const list = moves(100_000);
  const layer = new CamLayer();
  const draw = bestMs(() => layer.setPaths([{ moves: list, color: '#4fb3ff', strong: true }], 18));
  const copy = bestMs(() => {
    const a = new Float32Array(list.length * 6);
    list.forEach((m, i) => a.set(m.to, 6 * i));
  });
  rows.push(`100000 moves as lines: ${draw.toFixed(1)} ms (${(draw / copy).toFixed(1)}× copying the coordinates)`);
  console.log(rows.join('\n'));
});
