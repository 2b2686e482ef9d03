import { describe, expect, it } from 'vitest';
import { readCamJob, writeCamFile, writeCamTools } from './cam-file';
import type { CamOperation } from './cam-job';
import { defaultCamJob, defaultStock, insertOperation, newOperation, operationProblems } from './cam-job';
import { makeTool } from './tools';

const tool = makeTool('endmill', 'tool-1', 1);
const stock = defaultStock();

function camText(body: Record<string, unknown>): string {
  return JSON.stringify({ format: 'pramo-cam', formatVersion: 1, einheit: 'mm', ...body });
}

describe('new operations and their placement', () => {
  it('makes contours, pockets and engravings with their defaults', () => {
    const c = newOperation('contour', tool, stock, 'c', 0);
    expect([c.depth, c.tabs.enabled, c.tabs.count, c.tabs.width, c.tabs.height, c.name]).toEqual([18, true, 4, 6, 2, 'Kontur 1']);
    const p = newOperation('pocket', tool, stock, 'p', 2);
    expect([p.depth, p.plunge, p.name, p.color, p.stepover, p.stepdown]).toEqual([5, 'ramp', 'Tasche 3', '#5ad16b', 2.4, 3.6]);
    const e = newOperation('engrave', tool, stock, 'e', 7);
    expect([e.depth, e.side, e.color]).toEqual([1, 'on', '#ff8a3d']);
    const withValues = { ...tool, cutting: [{ material: 'hardwood' as const, rpm: 18000, feed: 1500, plungeFeed: 400, stepdown: 2, stepover: 2.5 }] };
    const v = newOperation('pocket', withValues, stock, 'v', 0);
    expect([v.rpm, v.feed, v.plungeFeed, v.stepdown, v.stepover]).toEqual([18000, 1500, 400, 2, 2.5]);
  });

  it('keeps outside through-cuts last', () => {
    const cut = newOperation('contour', tool, stock, 'cut', 0);
    const pocket = newOperation('pocket', tool, stock, 'pocket', 1);
    const cut2 = newOperation('contour', tool, stock, 'cut2', 2);
    let ops: CamOperation[] = [cut];
    ops = insertOperation(ops, pocket, 18);
    expect(ops.map((o) => o.id)).toEqual(['pocket', 'cut']);
    ops = insertOperation(ops, cut2, 18);
    expect(ops.map((o) => o.id)).toEqual(['pocket', 'cut', 'cut2']);
  });

  it('lists every problem in order, the flute length with both numbers', () => {
    const op = { ...newOperation('contour', tool, stock, 'c', 0), depth: 25 };
    expect(operationProblems(op, null)).toEqual([
      'Werkzeug fehlt',
      'Drehzahl fehlt',
      'Vorschub fehlt',
      'Eintauchvorschub fehlt',
      'keine Kurven/Körper zugewiesen',
    ]);
    const ready = { ...op, rpm: 1, feed: 1, plungeFeed: 1, targets: ['e'] };
    expect(operationProblems(ready, tool)).toEqual(['Tiefe 25 mm ist größer als die Schneidenlänge 22 mm']);
    // Written as the fields show them, with the decimal comma.
    expect(operationProblems({ ...ready, depth: 22.35 }, { ...tool, fluteLength: 22.3 })).toEqual([
      'Tiefe 22,35 mm ist größer als die Schneidenlänge 22,3 mm',
    ]);
    expect(operationProblems({ ...ready, kind: 'drill' }, tool)).toEqual([]);
    expect(operationProblems({ ...ready, kind: 'rough3d' }, tool)).toEqual([]);
    expect(operationProblems({ ...ready, depth: 0 }, tool)).toEqual(['Tiefe muss größer als die Starttiefe sein']);
  });
});

describe('the CAM job file', () => {
  it('reads nothing as the default job', () => {
    expect(readCamJob()).toEqual({ cam: defaultCamJob(), skipped: 0 });
  });

  it.each([
    ['version 2', camText({ formatVersion: 2, operations: [{}] })],
    ['no version', JSON.stringify({ format: 'pramo-cam' })],
    ['another format', JSON.stringify({ format: 'pramo-werkzeuge', formatVersion: 1 })],
    ['broken JSON', '{"format":'],
    ['a list', '[]'],
  ])('falls back to the default job for %s and counts one', (_name, text) => {
    expect(readCamJob(text, null)).toEqual({ cam: defaultCamJob(), skipped: 1 });
  });

  it('repairs stock, machine and operation fields', () => {
    const text = camText({
      stock: { thickness: 0.05, material: 'steel', zZero: 'bottom' },
      machine: { safeZ: 0.2, rapidFeed: 0, arcs: 'ja', spindle: false },
      operations: [
        { id: 'a', kind: 'contour', toolId: 't', tabs: { count: 2.6 }, rampAngle: 60, color: '#ABCDEF', depth: -3, stepdown: 0, allowance: -0.2 },
        { id: 'b', kind: 'pocket' },
        { id: 'c', kind: 'drill', toolId: 't', rampAngle: 0, color: 'red', side: 'left', extra: 1 },
      ],
    });
    const { cam, skipped } = readCamJob(text);
    expect(skipped).toBe(1);
    expect(cam.stock).toEqual({ thickness: 0.1, material: 'hardwood', zZero: 'bottom' });
    expect(cam.machine).toEqual({ safeZ: 0.5, rapidFeed: 1, arcs: true, spindle: false, lineNumbers: true, splitByTool: true });
    const [a, c] = cam.operations;
    expect([a.tabs.count, a.rampAngle, a.color, a.depth, a.stepdown, a.allowance, a.name]).toEqual([3, 45, '#ABCDEF', 0, 0.01, -0.2, 'Bearbeitung 1']);
    expect([c.rampAngle, c.color, c.side, c.name]).toEqual([1, '#5ad16b', 'outside', 'Bearbeitung 3']);
    expect('extra' in c).toBe(false);
  });

  it('round-trips a job, the tools through their own entry', () => {
    const job = defaultCamJob();
    job.stock = { thickness: 12, material: 'mdf', zZero: 'bottom' };
    job.machine = { ...job.machine, arcs: false, safeZ: 8 };
    job.operations = [
      { ...newOperation('pocket', tool, job.stock, 'p', 0), targets: ['e1', 'e2'] },
      { ...newOperation('contour', tool, job.stock, 'c', 1), side: 'inside', climb: false },
    ];
    job.tools = [tool];
    const text = writeCamFile(job);
    expect(text.split('\n')[1]).toBe(' "format": "pramo-cam",');
    expect(readCamJob(text, writeCamTools(job.tools))).toEqual({ cam: job, skipped: 0 });
    expect(readCamJob(text).cam.tools).toEqual([]);
  });

  it('counts a broken tool list as one and the skipped tools one by one', () => {
    expect(readCamJob(null, 'nope').skipped).toBe(1);
    const tools = JSON.stringify({ format: 'pramo-werkzeuge', formatVersion: 1, tools: [tool, { id: 'x' }, { id: 'y' }] });
    const r = readCamJob(null, tools);
    expect(r.skipped).toBe(2);
    expect(r.cam.tools).toEqual([tool]);
  });
});
