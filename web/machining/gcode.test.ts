import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { MachineSettings, Stock } from './cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import { gcodeFileName, toolNumberForFileName, uniqueFileNames } from './gcode-file-name';
import type { GcodeJob } from './gcode';
import { formatGcodeNumber, gcodeComment, invalidMoveMessage, writeGcode } from './gcode';
import type { NcCheckContext } from './testing/nc-check';
import { checkNcProgram } from './testing/nc-check';
import { fakeCamOffset } from './testing/offset-fake';
import type { ToolpathMove, ToolpathResult } from './toolpath';
import { estimateMachiningTime } from './toolpath';
import { computeToolpath } from './toolpath-2d';
import type { Tool } from './tools';
import { makeTool } from './tools';

const goldenFile = (name: string) => readFileSync(fileURLToPath(new URL(`./testdata/${name}`, import.meta.url)), 'utf8');
const golden = goldenFile('gravur-1.nc');
const engraver: Tool = makeTool('engraver', 'grav', 2);
const mill: Tool = makeTool('endmill', 'em6', 1);
const date = new Date(2026, 11, 16, 9, 30);

/** The engraving of the line (10, 10)–(50, 10) as the CAM panel computes and writes it. */
async function gravurJob(stock: Stock = defaultStock()): Promise<GcodeJob> {
  const machine = defaultMachineSettings();
  const op = {
    ...newOperation('engrave', engraver, stock, 'op1', 0),
    stepdown: 0.5,
    rpm: 20000,
    feed: 600,
    plungeFeed: 200,
    targets: ['l1'],
  };
  const path = await computeToolpath({
    op,
    tool: engraver,
    curves: [{ type: 'line', a: [10, 10], b: [50, 10] }],
    machine,
    // An engraving on the line asks for no offsets: the stand-in is never called.
    offset: fakeCamOffset,
  });
  const minutes = estimateMachiningTime(path.moves, machine.rapidFeed).minutes;
  return { projectName: 'Projekt', tool: engraver, paths: [{ name: op.name, path }], stock, machine, minutes, date };
}

function result(moves: ToolpathMove[], rpm = 18000): ToolpathResult {
  return { opId: 'o', toolId: mill.id, rpm, moves, warnings: [] };
}

function job(paths: ToolpathResult[], machine: Partial<MachineSettings> = {}): GcodeJob {
  return {
    projectName: 'Test',
    tool: mill,
    paths: paths.map((path, i) => ({ name: `Bahn ${i + 1}`, path })),
    stock: defaultStock(),
    machine: { ...defaultMachineSettings(), ...machine },
    date,
  };
}

const lines = (text: string) => text.split('\r\n').slice(0, -1);

/** What the checker needs to know of the engraving example. */
const gravurContext = (stock: Stock): NcCheckContext => ({
  safeZ: 5,
  zShift: stock.zZero === 'bottom' ? stock.thickness : 0,
  toolRadius: engraver.diameter / 2,
  stock: { x0: 10, y0: 10, x1: 50, y1: 10 },
  operations: [{ name: 'Gravur 1', depth: 1, startDepth: 0 }],
});
/** The motion lines after the first safe-height line, without block numbers. */
const motions = (text: string) =>
  lines(text)
    .map((l) => l.replace(/^N\d+ /, ''))
    .filter((l) => /^G[0-3] [XYZ]/.test(l))
    .slice(1);

/** The positions the control reaches, line by line (modal axes carried on). */
function positions(motionLines: string[]): number[][] {
  let p = [NaN, NaN, NaN];
  return motionLines.map((l) => {
    p = ['X', 'Y', 'Z'].map((a, i) => {
      const m = new RegExp(` ${a}(-?[\\d.]+)`).exec(l);
      return m ? Number(m[1]) : p[i];
    });
    return p;
  });
}

describe('the engraving example', () => {
  it('is written byte for byte as the golden file, CR LF throughout', async () => {
    const text = writeGcode(await gravurJob());
    expect(text).toBe(golden);
    expect(checkNcProgram(text, gravurContext(defaultStock()))).toEqual([]);
    expect(lines(text)).toHaveLength(22);
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
  });

  it('with Z0 at the bottom has every Z larger by the stock thickness and says so', async () => {
    const text = writeGcode(await gravurJob({ ...defaultStock(), zZero: 'bottom' }));
    const expected = golden
      .split('\r\n')
      .map((l) => (l.startsWith('(') ? l : l.replace(/Z(-?[\d.]+)/g, (_, z: string) => `Z${formatGcodeNumber(Number(z) + 18)}`)))
      .join('\r\n')
      .replace('Z0 = Werkstueck-Oberflaeche', 'Z0 = Werkstueck-Unterseite');
    expect(text).toBe(expected);
    expect(text).toBe(goldenFile('gravur-1-unten.nc'));
    expect(checkNcProgram(text, gravurContext({ ...defaultStock(), zZero: 'bottom' }))).toEqual([]);
    expect(text).toContain('N40 G0 Z23\r\n');
    expect(text).toContain('N80 G1 Z17.5 F200\r\n');
  });
});

describe('number format', () => {
  it.each<[number, number | undefined, string]>([
    [10, undefined, '10'],
    [-0.5, undefined, '-0.5'],
    [3.175, undefined, '3.175'],
    [1.23456, undefined, '1.235'],
    [2.0004, undefined, '2'],
    [-0.0001, undefined, '0'],
    [-0.0005, undefined, '0'],
    [0.0005, undefined, '0.001'],
    [-1.0006, undefined, '-1.001'],
    [1200, 0, '1200'],
    [20000, 0, '20000'],
    [599.5, 0, '600'],
    [-0.2, 0, '0'],
    [0.25, 1, '0.3'],
  ])('%s with %s decimals is %s', (value, decimals, text) => {
    expect(formatGcodeNumber(value, decimals)).toBe(text);
  });
});

describe('comments', () => {
  it.each<[string, string]>([
    ['Tasche (Ø 20)', '(Tasche D 20)'],
    ['Fasenfräser 90°', '(Fasenfraeser 90 Grad)'],
    ['Äußere Öse – Übergang — Ende', '(Aeussere Oese - Uebergang - Ende)'],
    ['((a)b)', '(ab)'],
    ['Zeile\r\nzwei\tTab', '(ZeilezweiTab)'],
    ['Café 😀 ½', '(Caf  )'],
  ])('%j gives %j', (text, comment) => {
    expect(gcodeComment(text)).toBe(comment);
  });

  it('no comment line of a file holds non-ASCII or a nested parenthesis, whatever the names', () => {
    const path = result([{ t: 'rapid', to: [0, 0, 5] }]);
    const text = writeGcode({
      ...job([path]),
      projectName: 'Schild (für) Tür\r\nG0 Z-50',
      tool: { ...mill, name: 'Fräser (Ø 6) — neu' },
      paths: [{ name: 'Tasche (Ø 20)', path }],
    });
    const comments = lines(text).filter((l) => l.startsWith('('));
    expect(comments).toHaveLength(5);
    expect(comments).toContain('(Tasche D 20)');
    for (const c of comments) expect(c).toMatch(/^\([\x20-\x27\x2a-\x7e]*\)$/);
    // The line break in the project name cannot smuggle a motion line in.
    expect(lines(text).filter((l) => l.includes('Z-50')).every((l) => l.startsWith('('))).toBe(true);
  });
});

describe('block numbers, spindle and feeds', () => {
  const twoPaths = [
    result([{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [0, 0, -1], f: 300 }, { t: 'feed', to: [20, 0, -1], f: 1200 }, { t: 'feed', to: [20, 10, -1], f: 1200 }]),
    result([{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [5, 5, -2], f: 1200 }]),
  ];

  it('numbers run 10, 20, 30 … without gaps over the whole file, comments and "%" unnumbered', () => {
    const all = lines(writeGcode(job(twoPaths)));
    const numbered = all.filter((l) => /^N/.test(l));
    expect(numbered.map((l) => Number(/^N(\d+) /.exec(l)?.[1]))).toEqual(numbered.map((_, i) => 10 * (i + 1)));
    for (const l of all.filter((l) => !/^N/.test(l))) expect(l === '%' || l.startsWith('(')).toBe(true);
  });

  it('with lineNumbers off no line starts with "N"', () => {
    const all = lines(writeGcode(job(twoPaths, { lineNumbers: false })));
    expect(all.some((l) => l.startsWith('N'))).toBe(false);
    expect(all).toContain('G90');
  });

  it.each<[string, number[], Partial<MachineSettings>, string[]]>([
    ['two paths at one rpm switch once', [18000, 18000], {}, ['M3 S18000', 'M5']],
    ['a second rpm switches again', [18000, 12000], {}, ['M3 S18000', 'M3 S12000', 'M5']],
    ['rpm 0 switches nothing', [0, 0], {}, []],
    ['rpm 0 keeps the spindle as it is', [18000, 0], {}, ['M3 S18000', 'M5']],
    ['spindle off writes neither M3 nor M5', [18000, 12000], { spindle: false }, []],
  ])('%s', (_, rpms, machine, expected) => {
    const text = writeGcode(job(twoPaths.map((p, i) => ({ ...p, rpm: rpms[i] })), machine));
    const spindle = lines(text)
      .map((l) => l.replace(/^N\d+ /, ''))
      .filter((l) => /^M[35]( |$)/.test(l));
    expect(spindle).toEqual(expected);
  });

  it('writes a feed only when it changes and skips moves within 0.0005 mm', () => {
    const text = writeGcode(job([twoPaths[0]].map((p) => ({ ...p, moves: [...p.moves, { t: 'feed', to: [20.0004, 10, -1.0004], f: 1200 }] }))));
    expect(motions(text)).toEqual(['G0 X0 Y0 Z5', 'G1 Z-1 F300', 'G1 X20 F1200', 'G1 Y10', 'G0 Z5']);
  });

  it('a creeping axis is written once it has moved 0.0005 mm from what the control was told', () => {
    const moves: ToolpathMove[] = [{ t: 'rapid', to: [0, 0, -1] }];
    for (let i = 1; i <= 10; i++) moves.push({ t: 'feed', to: [i, i * 0.0002, -1], f: 500 });
    const out = motions(writeGcode(job([result(moves)])));
    // Y reaches 0.0006 at X3 and 0.0012 at X6, 0.0018 at X9: written each time it drifts.
    expect(out.filter((l) => l.includes(' Y'))).toEqual(['G0 X0 Y0 Z-1', 'G1 X3 Y0.001', 'G1 X6 Y0.001', 'G1 X9 Y0.002']);
  });

  it('returns to the safe height at the end when the last Z is below it, and not twice', () => {
    const low = writeGcode(job([result([{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [0, 0, -1], f: 100 }])]));
    expect(motions(low).slice(-1)).toEqual(['G0 Z5']);
    const up = writeGcode(job([result([{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [0, 0, -1], f: 100 }, { t: 'rapid', to: [0, 0, 5] }])]));
    expect(motions(up).filter((l) => l === 'G0 Z5')).toHaveLength(1);
    const almost = writeGcode(job([result([{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [3, 0, 4.9996], f: 100 }])]));
    expect(motions(almost)).toEqual(['G0 X0 Y0 Z5', 'G1 X3 F100']);
  });

  it.each<[string, ToolpathMove]>([
    ['a coordinate', { t: 'feed', to: [Number.NaN, 0, -1], f: 100 }],
    ['a feed', { t: 'feed', to: [5, 0, -1], f: Number.NaN }],
    ['an arc centre', { t: 'arc', to: [10, 0, 5], f: 100, c: [Number.NaN, 0], cw: false }],
  ])('refuses a path with %s that is not a number instead of writing it', (_name, move) => {
    const bad = result([{ t: 'rapid', to: [0, 0, 5] }, move]);
    expect(() => writeGcode(job([bad]))).toThrow(invalidMoveMessage);
  });

  it('writes no line at all for a move that changes nothing, not even a bare G1', () => {
    const text = writeGcode(job([result([{ t: 'rapid', to: [0, 0, 5] }, { t: 'feed', to: [0, 0, -1], f: 100 }, { t: 'feed', to: [0.0002, 0, -1], f: 200 }])]));
    expect(lines(text).map((l) => l.replace(/^N\d+ /, '')).filter((l) => /^G[0-3]\b/.test(l))).toEqual(['G0 Z5', 'G0 X0 Y0 Z5', 'G1 Z-1 F100', 'G0 Z5']);
  });
});

describe('arcs', () => {
  const start: ToolpathMove[] = [{ t: 'rapid', to: [10, 0, 5] }, { t: 'feed', to: [10, 0, -1], f: 300 }];
  const half: ToolpathMove = { t: 'arc', to: [-10, 0, -1], c: [0, 0], cw: false, f: 900 };

  it('a planar arc is G2 or G3 with X, Y, I and J', () => {
    expect(motions(writeGcode(job([result([...start, half])]))).slice(2, 3)).toEqual(['G3 X-10 Y0 I-10 J0 F900']);
    const cw = motions(writeGcode(job([result([...start, { ...half, cw: true, to: [0, -10, -1] }])])));
    expect(cw[2]).toBe('G2 X0 Y-10 I-10 J0 F900');
  });

  it('a full circle writes its own start as the end', () => {
    const out = motions(writeGcode(job([result([...start, { ...half, to: [10, 0, -1] }])])));
    expect(out[2]).toBe('G3 X10 Y0 I-10 J0 F900');
  });

  it.each<[string, ToolpathMove, Partial<MachineSettings>]>([
    ['a helix, also with arcs on', { ...half, to: [-10, 0, -2] }, {}],
    ['a planar arc with arcs off', half, { arcs: false }],
  ])('%s becomes G1 lines within 0.005 mm of the arc', (_, arc, machine) => {
    const text = writeGcode(job([result([...start, arc])], machine));
    expect(text).not.toMatch(/G2|G3/);
    const pts = positions(motions(text)).slice(2, -1);
    expect(pts.length).toBeGreaterThan(20);
    for (const [x, y] of pts) expect(Math.abs(Math.hypot(x, y) - 10)).toBeLessThan(0.002);
    expect(pts[pts.length - 1]).toEqual([-10, 0, arc.to[2]]);
    for (let i = 1; i < pts.length; i++) expect(pts[i][2]).toBeLessThanOrEqual(pts[i - 1][2]);
    expect(motions(text)[2]).toMatch(/ F900$/);
  });

  it('an arc before any known position is dropped', () => {
    const text = writeGcode(job([result([half, { t: 'feed', to: [0, 0, -1], f: 100 }])]));
    expect(motions(text)[0]).toBe('G1 X0 Y0 Z-1 F100');
  });
});

describe('file names', () => {
  it.each<[string, Tool, string]>([
    ['Schild für Tür', mill, 'Schild_fuer_Tuer_T1_Schaftfraeser_6mm.nc'],
    ['§$%&/()', mill, 'Projekt_T1_Schaftfraeser_6mm.nc'],
    ['', engraver, 'Projekt_T2_Gravierstichel_3.175mm.nc'],
    ['../../etc/Ø passwd', mill, '.._.._etc_D_passwd_T1_Schaftfraeser_6mm.nc'],
    ['__a  b__', { ...makeTool('chamfer', 'c', 12) }, 'a_b_T12_Fasenfraeser_12mm.nc'],
  ])('%j', (project, tool, name) => {
    expect(gcodeFileName(project, tool)).toBe(name);
  });

  it('writes only a whole tool number ≥ 1 into the name', () => {
    const names = [0, -3, 2.5, Number.NaN, Infinity, '../x', '7', null].map((n) =>
      gcodeFileName('Teil', { ...mill, number: n as unknown as number }),
    );
    for (const n of names) expect(n).toBe('Teil_T_Schaftfraeser_6mm.nc');
    expect(toolNumberForFileName(42)).toBe('42');
  });

  it.each<[string[], string[]]>([
    [['a.nc', 'b.nc'], ['a.nc', 'b.nc']],
    [['a.nc', 'a.nc', 'a.nc'], ['a.nc', 'a_2.nc', 'a_3.nc']],
    [['A.nc', 'a.nc'], ['A.nc', 'a_2.nc']],
    [['a.nc', 'a_2.nc', 'a.nc'], ['a.nc', 'a_2.nc', 'a_3.nc']],
    [['a.nc', 'a.nc', 'a_2.nc'], ['a.nc', 'a_2.nc', 'a_2_2.nc']],
  ])('keeps the first of equal names and gives the others a suffix: %j', (names, unique) => {
    expect(uniqueFileNames(names)).toEqual(unique);
  });
});
