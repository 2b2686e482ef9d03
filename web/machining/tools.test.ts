// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { saveSetting } from '../base/page-storage';
import { adoptProjectTools, loadToolLibrary, nextToolNumber, onToolLibraryChange, putTool, removeTool } from './tool-library';
import { readToolList, ToolListError, writeToolList } from './tool-list-file';
import type { Tool } from './tools';
import { cutWidthAt, makeTool, profileHeight, suggestStepdown, validateTool } from './tools';
import type { CamOperation } from './cam-job';
import { defaultCamJob, newOperation } from './cam-job';
import { readCamJob, writeCamTools } from './cam-file';
import { applyTool } from './cam-panel-editor';

const endmill = makeTool('endmill', 'e1', 1);
const engraver = makeTool('engraver', 'g1', 2);

describe('tool geometry', () => {
  it.each<[string, Tool, number, number]>([
    ['a sharp 90° V-bit at 1 mm', makeTool('chamfer', 'c', 1), 1, 2],
    ['the default engraver at 0.5 mm', engraver, 0.5, 0.2 + Math.tan((15 * Math.PI) / 180)],
    ['a V-bit deeper than its cone', makeTool('chamfer', 'c', 1), 50, 12],
    ['an end mill', endmill, 3, 6],
    ['a ball nose at half its radius', makeTool('ballnose', 'b', 1), 0.75, 2 * Math.sqrt(1.5 ** 2 - 0.75 ** 2)],
  ])('cuts %s as wide as expected', (_name, tool, depth, width) => {
    expect(cutWidthAt(tool, depth)).toBeCloseTo(width, 9);
  });

  it('gives the cutting-edge height: flat for an end mill, infinite just outside', () => {
    expect(profileHeight(endmill, 0)).toBe(0);
    expect(profileHeight(endmill, 3)).toBe(0);
    expect(profileHeight(endmill, 3 + 1e-8)).toBe(Infinity);
    expect(profileHeight(makeTool('ballnose', 'b', 1), 1.5)).toBeCloseTo(1.5, 12);
    expect(profileHeight(makeTool('chamfer', 'c', 1), 2)).toBeCloseTo(2, 12);
  });

  it.each<[string, Tool, Parameters<typeof suggestStepdown>[1], number]>([
    ['6 mm end mill in hardwood', endmill, 'hardwood', 3.6],
    ['6 mm end mill in softwood', endmill, 'softwood', 6],
    ['6 mm end mill in aluminium', endmill, 'aluminium', 1.2],
    ['default engraver in softwood', engraver, 'softwood', 1],
    ['2 mm end mill in softwood', { ...endmill, diameter: 2, fluteLength: 8 }, 'softwood', 1],
    ['0.5 mm engraver in aluminium', { ...engraver, diameter: 0.5 }, 'aluminium', 0.1],
  ])('suggests a stepdown for a %s', (_name, tool, material, s) => {
    expect(suggestStepdown(tool, material)).toBe(s);
  });

  it.each<[unknown, string | null]>([
    [endmill, null],
    [null, 'kein Objekt'],
    [{ ...endmill, id: '' }, 'id fehlt'],
    [{ ...endmill, type: 'saw' }, 'unbekannter Typ „saw“'],
    [{ ...endmill, diameter: NaN }, 'Durchmesser muss größer als 0 sein'],
    [{ ...endmill, overallLength: 10 }, 'Gesamtlänge ist kürzer als die Schneidenlänge'],
    [{ ...endmill, flutes: 1.5 }, 'Schneidenzahl muss mindestens 1 sein'],
    [{ ...engraver, tipAngle: 180 }, 'Spitzenwinkel muss zwischen 0° und 180° liegen'],
    [{ ...endmill, cutting: ['x'] }, 'unbekanntes Material „undefined“'],
    [{ ...endmill, cutting: [{ material: 'mdf', rpm: 1, feed: -1, plungeFeed: 1, stepdown: 1 }] }, 'Schnittwerte dürfen nicht negativ sein'],
  ])('validates %j', (value, reason) => {
    expect(validateTool(value)).toBe(reason);
  });
});

describe('tool-list file', () => {
  it('round-trips tools with unknown extra fields', () => {
    const extra = { ...endmill, cutting: [{ material: 'mdf', rpm: 18000, feed: 1200, plungeFeed: 300, stepdown: 2 }], colour: 'blue' } as Tool;
    const text = writeToolList([extra, engraver]);
    expect(text.startsWith('{\n  "format": "pramo-werkzeuge",\n  "formatVersion": 1,\n  "einheit": "mm",\n  "tools"')).toBe(true);
    expect(readToolList(text)).toEqual({ tools: [extra, engraver], skipped: [] });
  });

  it.each([
    ['not JSON', '{', 'Die Datei ist kein gültiges JSON.'],
    ['a CAM job', JSON.stringify({ format: 'pramo-cam', formatVersion: 1 }), 'Die Datei ist keine pramo-Werkzeugliste.'],
    ['version 2', JSON.stringify({ format: 'pramo-werkzeuge', formatVersion: 2, tools: [] }), 'Die Werkzeugliste ist zu neu für diese Version.'],
    ['no version', JSON.stringify({ format: 'pramo-werkzeuge', tools: [] }), 'Die Werkzeugliste ist zu neu für diese Version.'],
  ])('refuses %s', (_name, text, message) => {
    expect(() => readToolList(text)).toThrow(ToolListError);
    expect(() => readToolList(text)).toThrow(message);
  });

  it('skips invalid tools with their name and reason, and repairs a cutting object', () => {
    const bad = { ...endmill, id: 'x', name: 'Zu kurz', overallLength: 5 };
    const odd = { ...engraver, cutting: { material: 'mdf' } };
    const r = readToolList(JSON.stringify({ format: 'pramo-werkzeuge', formatVersion: 1, tools: [endmill, bad, odd] }));
    expect(r.tools.map((t) => t.id)).toEqual(['e1', 'g1']);
    expect(r.tools[1].cutting).toEqual([]);
    expect(r.skipped).toEqual(['Zu kurz: Gesamtlänge ist kürzer als die Schneidenlänge']);
  });
});

describe('tool library', () => {
  beforeEach(() => localStorage.clear());

  it('drops invalid stored tools and sorts stably by number', () => {
    saveSetting('tools', [
      { ...endmill, id: 'a', number: 3 },
      { ...endmill, id: 'bad', flutes: 0 },
      { ...endmill, id: 'b', number: 2 },
      { ...endmill, id: 'c', number: 1 },
      { ...endmill, id: 'd', number: 2 },
    ]);
    expect(loadToolLibrary().map((t) => t.id)).toEqual(['c', 'b', 'd', 'a']);
  });

  it('numbers, puts, removes, adopts and tells listeners', () => {
    expect(nextToolNumber()).toBe(1);
    let calls = 0;
    const off = onToolLibraryChange(() => calls++);
    putTool({ ...endmill, id: 't1', number: 1 });
    putTool({ ...endmill, id: 't5', number: 5 });
    expect(nextToolNumber()).toBe(6);
    expect(adoptProjectTools([{ ...endmill, id: 't1', number: 1 }, { ...engraver, id: 'p', number: 9 }])).toBe(1);
    expect(adoptProjectTools([{ ...endmill, id: 't1', number: 1 }])).toBe(0);
    removeTool('t5');
    expect(loadToolLibrary().map((t) => t.id)).toEqual(['t1', 'p']);
    expect(calls).toBe(4);
    off();
    putTool(engraver);
    expect(calls).toBe(4);
  });
});

describe('cutting values on every way into an operation', () => {
  beforeEach(() => localStorage.clear());

  const job = defaultCamJob();
  const withRow = (row: Record<string, unknown>): Tool => ({
    ...makeTool('endmill', 'cv', 1),
    cutting: [{ material: 'hardwood', rpm: 18000, feed: 1200, plungeFeed: 300, stepdown: 2, ...row } as Tool['cutting'][number]],
  });
  const edited = (): CamOperation => ({ ...newOperation('pocket', makeTool('endmill', 'x', 9), job.stock, 'o', 0), stepover: 1.7 });
  /** The operation each way makes from the tool: new, imported, read from a project, adopted, applied in the editor. */
  const ways: [string, (tool: Tool) => CamOperation][] = [
    ['a new operation', (tool) => newOperation('pocket', tool, job.stock, 'o', 0)],
    ['a tool-list import', (tool) => newOperation('pocket', readToolList(writeToolList([tool])).tools[0], job.stock, 'o', 0)],
    ['a project read', (tool) => newOperation('pocket', readCamJob(null, writeCamTools([tool])).cam.tools[0], job.stock, 'o', 0)],
    [
      'an adopted project tool',
      (tool) => {
        adoptProjectTools([tool]);
        return newOperation('pocket', loadToolLibrary()[0], job.stock, 'o', 0);
      },
    ],
    [
      'the editor',
      (tool) => {
        const op = edited();
        applyTool(op, tool, job);
        return op;
      },
    ],
  ];
  const bad: [string, unknown][] = [
    ['a negative', -5],
    ['a zero', 0],
    ['a NaN', Number.NaN],
    ['a text', '4'],
  ];

  describe.each(ways)('through %s', (_way, make) => {
    it.each(bad)('%s side step counts as not set', (_what, stepover) => {
      const op = make(withRow({ stepover }));
      expect(op.stepover).toBeGreaterThan(0);
      localStorage.clear();
      expect(op).toEqual(make(withRow({})));
    });

    it('keeps a valid side step and the other values', () => {
      expect(make(withRow({ stepover: 1.2 }))).toMatchObject({ stepover: 1.2, stepdown: 2, rpm: 18000, feed: 1200, plungeFeed: 300 });
    });
  });
});
