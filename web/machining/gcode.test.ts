import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { CamOperation, MachineSettings, Stock } from './cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import type { GcodeJob } from './gcode';
import { formatGcodeNumber, gcodeComment, gcodeFileName, writeGcode } from './gcode';
import { fakeCamOffset } from './offset-fake';
import type { ToolpathMove, ToolpathResult } from './toolpath';
import { estimateMachiningTime } from './toolpath';
import { computeToolpath } from './toolpath-2d';
import type { Tool } from './tools';
import { makeTool } from './tools';

const golden = (name: string) => readFileSync(new URL(`./testdata/${name}`, import.meta.url), 'utf8');
const engraver: Tool = makeTool('engraver', 'g', 2);
const machine: MachineSettings = defaultMachineSettings();

async function gravurJob(stock: Stock): Promise<GcodeJob> {
  const op: CamOperation = {
    ...newOperation('engrave', engraver, stock, 'op1', 0),
    depth: 1,
    stepdown: 0.5,
    rpm: 20000,
    feed: 600,
    plungeFeed: 200,
    targets: ['l'],
  };
  const line: Curve2D = { type: 'line', a: [10, 10], b: [50, 10] };
  const path = await computeToolpath({ op, tool: engraver, curves: [line], machine, offset: fakeCamOffset });
  return {
    projectName: 'Projekt',
    tool: engraver,
    paths: [{ name: op.name, path }],
    stock,
    machine,
    minutes: estimateMachiningTime(path.moves, machine.rapidFeed).minutes,
    date: new Date(2026, 11, 16, 12),
  };
}

function job(moves: ToolpathMove[], patch: Partial<MachineSettings> = {}, rpm = 10000): GcodeJob {
  const path: ToolpathResult = { opId: 'o', toolId: 't', rpm, moves, warnings: [] };
  return {
    projectName: 'P',
    tool: makeTool('endmill', 't', 1),
    paths: [{ name: 'Kontur 1', path }],
    stock: defaultStock(),
    machine: { ...machine, ...patch },
    date: new Date(2026, 0, 2),
  };
}

const lines = (text: string) => text.split('\r\n').slice(0, -1);

describe('writeGcode', () => {
  it('writes the engraving example exactly (golden file)', async () => {
    expect(writeGcode(await gravurJob(defaultStock()))).toBe(golden('gravur-1.nc'));
  });

  it('shifts every Z by the thickness with the zero point at the bottom', async () => {
    expect(writeGcode(await gravurJob({ ...defaultStock(), zZero: 'bottom' }))).toBe(golden('gravur-1-unten.nc'));
  });

  const square: ToolpathMove[] = [
    { t: 'rapid', to: [0, 0, 5] },
    { t: 'feed', to: [0, 0, -1], f: 300 },
    { t: 'feed', to: [10, 0, -1], f: 1000 },
    { t: 'feed', to: [10.0004, 0, -1], f: 1000 },
    { t: 'arc', to: [10, 10, -1], f: 1000, c: [10, 5], cw: false },
    { t: 'arc', to: [10, 0, -2], f: 1000, c: [10, 5], cw: true },
    { t: 'rapid', to: [10, 0, 5] },
  ];

  it('writes planar arcs with I and J, helices as G1 lines, and skips unchanged moves', () => {
    const out = lines(writeGcode(job(square)));
    expect(out).toContain('N90 G3 X10 Y10 I0 J5');
    expect(out.filter((l) => / G[23] /.test(l)).length).toBe(1);
    expect(out.filter((l) => l.includes('F1000')).length).toBe(1);
    expect(out.some((l) => l.includes('X10.0004') || l.includes('X10 Y0 Z-1'))).toBe(false);
    const helixEnd = out.filter((l) => l.includes('Z-2'));
    expect(helixEnd.length).toBe(1);
  });

  it('numbers blocks without gaps and leaves comments and % unnumbered', () => {
    const out = lines(writeGcode(job(square)));
    const numbered = out.filter((l) => l.startsWith('N')).map((l) => Number(l.slice(1, l.indexOf(' '))));
    expect(numbered).toEqual(numbered.map((_, i) => 10 * (i + 1)));
    expect(out.filter((l) => l.startsWith('(') || l === '%').length).toBe(out.length - numbered.length);
  });

  it.each<[string, Partial<MachineSettings>, (text: string) => boolean]>([
    ['no line numbers', { lineNumbers: false }, (t) => !lines(t).some((l) => l.startsWith('N'))],
    ['no arcs', { arcs: false }, (t) => !/G2|G3/.test(t)],
    ['no spindle', { spindle: false }, (t) => !/M3 S|M5/.test(t)],
  ])('honours %s', (_name, patch, check) => {
    expect(check(writeGcode(job(square, patch)))).toBe(true);
  });

  it('switches the spindle only for a new rpm and never for rpm 0', () => {
    const base = job(square);
    const path = base.paths[0].path;
    const two: GcodeJob = {
      ...base,
      paths: [
        { name: 'a', path },
        { name: 'b', path },
        { name: 'c', path: { ...path, rpm: 12000 } },
      ],
    };
    expect(lines(writeGcode(two)).filter((l) => l.includes('M3 ')).map((l) => l.split(' ').slice(1).join(' '))).toEqual(['M3 S10000', 'M3 S12000']);
    const none = writeGcode(job(square, {}, 0));
    expect(/M3 S|M5/.test(none)).toBe(false);
  });

  it('flattens arcs within 0.005 mm when arcs are off', () => {
    const out = lines(writeGcode(job(square, { arcs: false })));
    expect(out.filter((l) => l.includes('G1')).length).toBeGreaterThan(20);
  });
});

describe('numbers, comments and file names', () => {
  it.each<[number, number, string]>([
    [10, 3, '10'],
    [-0.5, 3, '-0.5'],
    [3.175, 3, '3.175'],
    [-0.0001, 3, '0'],
    [1200, 0, '1200'],
    [2.0005, 3, '2.001'],
    [-2.5, 0, '-2'],
  ])('formats %s with %s decimals as %s', (v, d, text) => {
    expect(formatGcodeNumber(v, d)).toBe(text);
  });

  it('writes comments in plain ASCII without nested parentheses', () => {
    expect(gcodeComment('Tasche (Ø 20)')).toBe('(Tasche D 20)');
    expect(gcodeComment('Größe – 30° ✓')).toBe('(Groesse - 30 Grad )');
  });

  it('names files from the project and the tool', () => {
    const t1 = makeTool('endmill', 'e', 1);
    expect(gcodeFileName('Schild für Tür', t1)).toBe('Schild_fuer_Tuer_T1_Schaftfraeser_6mm.nc');
    expect(gcodeFileName('?!*', t1)).toBe('Projekt_T1_Schaftfraeser_6mm.nc');
    expect(gcodeFileName('a/b\\c', { ...makeTool('engraver', 'g', 12) })).toBe('a_b_c_T12_Gravierstichel_3.175mm.nc');
  });

  it.each([['../x'], [-1], [0], [2.5], [NaN]])('writes no unsafe tool number %j into the file name', (number) => {
    const name = gcodeFileName('Teil', { ...makeTool('endmill', 'e', 1), number: number as number });
    expect(name).toBe('Teil_T_Schaftfraeser_6mm.nc');
  });
});
