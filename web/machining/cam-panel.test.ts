// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import type { Curve2D } from '../geometry/curve';
import { createProject } from '../project/project-document';
import type { CamOperation } from './cam-job';
import { CamLayer } from './cam-layer';
import { CamPanel, formatDuration } from './cam-panel';
import type { FrameScheduler } from './cam-panel-player';
import { stepsPerFrame } from './cam-panel-player';
import { curvesOf } from './cam-panel-input';
import { durationsAddingUp } from './cam-panel-format';
import { gcodeComment } from './gcode';
import { checkNcProgram, ncContextFor } from './testing/nc-check';
import type { CamOffsetFn } from './cam-offset';
import { fakeCamOffset } from './testing/offset-fake';
import { saveToolLibrary } from './tool-library';
import type { Tool } from './tools';
import { makeTool } from './tools';

const files = vi.hoisted(() => ({ read: vi.fn(), write: vi.fn(), writeAt: vi.fn() }));
vi.mock('../base/file-access', () => ({ readChosenFile: files.read, writeChosenFile: files.write, writeFileAt: files.writeAt }));

const plane = { kind: 'xy' as const, offset: 0 };
const rect = (x0: number, y0: number, x1: number, y1: number): Curve2D => ({
  type: 'polyline',
  points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]],
  closed: true,
});
const cut = (rpm = 18000) => [{ material: 'hardwood' as const, rpm, feed: 1200, plungeFeed: 300, stepdown: 6 }];
const endmill: Tool = { ...makeTool('endmill', 'em', 1), cutting: cut() };
const engraver: Tool = { ...makeTool('engraver', 'gr', 2), cutting: cut(20000) };

/** Animation frames that the test advances by hand. */
class ManualFrames implements FrameScheduler {
  queue = new Map<number, (t: number) => void>();
  next = 1;
  time = 0;
  request(cb: (t: number) => void): number {
    this.queue.set(this.next, cb);
    return this.next++;
  }
  cancel(handle: number): void {
    this.queue.delete(handle);
  }
  /** Runs frames dt ms apart until none is requested; gives the count. */
  runAll(dt: number, limit = 10_000): number {
    let frames = 0;
    while (this.queue.size > 0 && frames < limit) {
      const [handle, cb] = [...this.queue.entries()][0];
      this.queue.delete(handle);
      this.time += dt;
      cb(this.time);
      frames++;
    }
    return frames;
  }
}

const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};
const toasts = watchToasts();
const clickButton = (text: string, root: ParentNode = document) => {
  const b = [...root.querySelectorAll('button')].find((x) => x.textContent?.trim() === text);
  if (!b) throw new Error(`no button ${text}`);
  (b as HTMLButtonElement).click();
};
const accept = () => clickButton('Übernehmen', document.querySelector('.modal') as HTMLElement);

// The panel's tests are about caching, rows, dialogs and files, not about the rings: they run
// on the pure-TS stand-in of the kernel's offsets.
function setup(offset: CamOffsetFn = fakeCamOffset) {
  const project = createProject({ name: 'Schild', displayUnit: 'mm', workArea: { width: 600, height: 400 } as never });
  const cad = new DrawingDocument();
  const layer = new CamLayer();
  const overlayHost = document.createElement('div');
  document.body.append(overlayHost);
  const frames = new ManualFrames();
  const markDirty = vi.fn();
  const kernel = vi.fn();
  const panel = new CamPanel({
    doc: project,
    cad,
    bodyCache: null,
    layer,
    unit: 'mm',
    markDirty,
    requestRender: () => undefined,
    overlayHost,
    offset,
    kernel,
    frames,
  });
  document.body.append(panel.panel);
  panels.push({ panel, project, cad });
  return { project, cad, layer, overlayHost, frames, markDirty, panel };
}

function addOp(panel: CamPanel, patch: Partial<CamOperation> & Pick<CamOperation, 'kind' | 'toolId' | 'targets'>): CamOperation {
  const tool = panel.tool(patch.toolId);
  const base = {
    id: `op${panel.cam.operations.length + 1}`,
    name: `Op ${panel.cam.operations.length + 1}`,
    enabled: true,
    depth: 2,
    startDepth: 0,
    stepdown: 1,
    stepover: 2,
    side: 'outside' as const,
    climb: true,
    allowance: 0,
    tabs: { enabled: false, count: 4, width: 6, height: 2 },
    plunge: 'vertical' as const,
    rampAngle: 5,
    rpm: 18000,
    feed: 1200,
    plungeFeed: 300,
    color: '#4fb3ff',
    angle3d: 0 as const,
  };
  const op: CamOperation = { ...base, ...patch };
  panel.cam.operations = [...panel.cam.operations, op];
  if (tool) panel.keepTool(tool);
  return op;
}

beforeEach(() => {
  localStorage.clear();
  files.write.mockReset();
  files.writeAt.mockReset();
});

/** Every panel a test set up, so that the programs it wrote are checked afterwards. */
const panels: { panel: CamPanel; project: ReturnType<typeof createProject>; cad: DrawingDocument }[] = [];

afterEach(() => {
  document.body.innerHTML = '';
  // Every NC program a test wrote goes through the checker.
  for (const { panel, project, cad } of panels.splice(0)) {
    for (const [name, text] of project.gcode) {
      const op = panel.cam.operations.find((o) => text.includes(`\r\n${gcodeComment(o.name)}\r\n`));
      const tool = op && panel.tool(op.toolId);
      expect(tool, name).toBeDefined();
      expect(checkNcProgram(text, ncContextFor(panel.cam, tool as Tool, (o) => curvesOf(o, cad).curves)), name).toEqual([]);
    }
  }
});

describe('formatDuration', () => {
  it.each([
    [0, '–'],
    [-1, '–'],
    [0.5, '30 s'],
    [0.001, '1 s'],
    [12.4, '12 min'],
    [119.7, '2 h 0 min'],
    [61, '1 h 1 min'],
  ])('%s minutes read %s', (minutes, text) => {
    expect(formatDuration(minutes)).toBe(text);
  });
});

describe('row times that add up to "Fräszeit gesamt"', () => {
  /** Seconds a time text stands for; "< 1 …" counts as nothing. */
  const seconds = (text: string): number => {
    if (text.startsWith('<') || text === '' || text === '–') return 0;
    const h = /(\d+) h/.exec(text)?.[1] ?? '0';
    const m = /(\d+) min/.exec(text)?.[1] ?? '0';
    const s = /(\d+) s$/.exec(text)?.[1] ?? '0';
    return Number(h) * 3600 + Number(m) * 60 + Number(s);
  };

  it.each([
    [[2.4, 2.4], ['3 min', '2 min'], '5 min'],
    [[1.5, 1.5, 1.5, 1.5], ['2 min', '2 min', '1 min', '1 min'], '6 min'],
    [[0.2, 0.2, 0.2], ['12 s', '12 s', '12 s'], '36 s'],
    [[45.3, 30.4, 0.2], ['45 min', '31 min', '< 1 min'], '1 h 16 min'],
    [[0, 3.2, -1], ['', '3 min', ''], '3 min'],
    [[], [], '–'],
  ])('%j read %j, together %s', (minutes, rows, total) => {
    expect(durationsAddingUp(minutes)).toEqual({ rows, total });
  });

  it('in 500 random jobs the rows sum to the total, the total is that of the sum, each row is near its time', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    for (let run = 0; run < 500; run++) {
      const minutes = Array.from({ length: 1 + Math.floor(random() * 6) }, () => (random() < 0.3 ? random() : random() * 90));
      const { rows, total } = durationsAddingUp(minutes);
      const sum = minutes.reduce((a, b) => a + b, 0);
      expect(total).toBe(formatDuration(sum));
      expect(rows.reduce((a, r) => a + seconds(r), 0)).toBe(seconds(total));
      const unit = sum < 1 ? 1 : 60;
      rows.forEach((r, i) => expect(Math.abs(seconds(r) - minutes[i] * 60)).toBeLessThan(unit + 1e-9));
    }
  });
});

describe('adding operations', () => {
  it('picks the engraver for an engraving, then whatever tool the last engraving used', async () => {
    saveToolLibrary([endmill, engraver]);
    const { panel, cad } = setup();
    const [line] = cad.addEntities([{ curve: { type: 'line', a: [10, 10], b: [50, 10] }, plane }]);
    const first = panel.addOperation('engrave', [line.id]);
    await settle();
    expect(document.querySelector('.modal-head h2')?.textContent).toBe('Gravur – neu');
    // Switch the first engraving to the end mill in the editor.
    const select = [...document.querySelectorAll('.modal select')][0] as HTMLSelectElement;
    select.value = 'em';
    select.dispatchEvent(new Event('change'));
    accept();
    expect(await first).toBe(true);
    expect(panel.cam.operations.map((o) => [o.name, o.toolId, o.side])).toEqual([['Gravur 1', 'em', 'on']]);
    expect(panel.cam.tools.map((t) => t.id)).toEqual(['em']);
    const second = panel.addOperation('engrave', [line.id]);
    await settle();
    accept();
    await second;
    expect(panel.cam.operations[1].toolId).toBe('em');
  });

  it('asks for a tool when the library is empty and adds nothing when that is cancelled', async () => {
    const { panel } = setup();
    const adding = panel.addOperation('pocket', ['x']);
    await settle();
    expect(toasts()).toContain('Zuerst ein Werkzeug anlegen – die Werkzeugbibliothek öffnet sich.');
    expect(document.querySelector('.modal-head h2')?.textContent).toBe('Werkzeug wählen');
    clickButton('Fertig');
    expect(await adding).toBe(false);
    expect(panel.cam.operations).toEqual([]);
  });

  it('places a new pocket before an outside through-cut and sets 3D creation values', async () => {
    saveToolLibrary([endmill, { ...makeTool('ballnose', 'bn', 3), cutting: cut() }]);
    const { panel } = setup();
    addOp(panel, { kind: 'contour', toolId: 'em', targets: ['a'], depth: 18 });
    const adding = panel.addOperation('pocket', ['b']);
    await settle();
    accept();
    await adding;
    expect(panel.cam.operations.map((o) => o.kind)).toEqual(['pocket', 'contour']);
    const finishing = panel.addOperation('finish3d', ['c']);
    await settle();
    accept();
    await finishing;
    const fin = panel.cam.operations.find((o) => o.kind === 'finish3d') as CamOperation;
    expect([fin.toolId, fin.depth, fin.stepover]).toEqual(['bn', 18, 0.45]);
  });
});

describe('recomputation', () => {
  it('keeps the cached result for an unchanged operation and recomputes after a target moved', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad } = setup();
    const [square] = cad.addEntities([{ curve: rect(0, 0, 100, 50), plane }]);
    const op = addOp(panel, { kind: 'contour', toolId: 'em', targets: [square.id] });
    await panel.recompute();
    const first = panel.results.get(op.id);
    expect(first?.path?.moves.length).toBeGreaterThan(0);
    // Opening the editor and accepting without a change keeps the key.
    (panel.panel.querySelector('.cam-op-main') as HTMLButtonElement).click();
    await settle();
    accept();
    await settle();
    await panel.recompute();
    expect(panel.results.get(op.id)).toBe(first);
    cad.updateCurves(new Map([[square.id, rect(10, 0, 110, 50)]]));
    await panel.recompute();
    expect(panel.results.get(op.id)).not.toBe(first);
  });

  it('takes the library version of the tool into the job when the editor is accepted', async () => {
    saveToolLibrary([endmill]);
    const { panel } = setup();
    addOp(panel, { kind: 'contour', toolId: 'em', targets: ['a'] });
    saveToolLibrary([{ ...endmill, diameter: 8 }]);
    expect(panel.tool('em')?.diameter).toBe(6); // the job's copy comes first
    (panel.panel.querySelector('.cam-op-main') as HTMLButtonElement).click();
    await settle();
    accept();
    await settle();
    expect(panel.cam.tools.map((t) => t.diameter)).toEqual([8]);
  });

  it('coalesces requests during a run into one further pass and drops results of removed operations', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad } = setup();
    const [square] = cad.addEntities([{ curve: rect(0, 0, 20, 20), plane }]);
    const op = addOp(panel, { kind: 'contour', toolId: 'em', targets: [square.id] });
    const original = panel.compute.bind(panel);
    let running: Promise<void> | null = null;
    const spy = vi.spyOn(panel, 'compute').mockImplementation((o) => {
      if (spy.mock.calls.length === 1) {
        // Two requests while the first pass runs: one further pass.
        expect(panel.recompute()).toBe(running);
        expect(panel.recompute()).toBe(running);
      }
      return original(o);
    });
    running = panel.recompute();
    await running;
    expect(spy).toHaveBeenCalledTimes(2);
    expect(panel.panel.textContent).toContain('Fräszeit gesamt');
    panel.cam.operations = [];
    panel.results.set('ghost', { key: '', path: null, minutes: 0 });
    await panel.recompute();
    expect([...panel.results.keys()]).toEqual([]);
    expect(op.id).toBe('op1');
  });

  it('reports missing curves and bodies as errors of the operation', async () => {
    saveToolLibrary([endmill]);
    const { panel } = setup();
    addOp(panel, { kind: 'contour', toolId: 'em', targets: ['gone'] });
    addOp(panel, { kind: 'rough3d', toolId: 'em', targets: ['gone'] });
    await panel.recompute();
    expect(panel.results.get('op1')?.error).toBe('Die Kurven dieser Bearbeitung gibt es nicht mehr – neu zuweisen.');
    expect(panel.results.get('op2')?.error).toBe('Die Körper dieser Bearbeitung gibt es nicht mehr.');
    expect(panel.panel.querySelector('.cam-op .cam-problem')?.textContent).toBe('Die Kurven dieser Bearbeitung gibt es nicht mehr – neu zuweisen.');
  });

  it('mills a mesh body in 3D and counts deleted curves in the warnings', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad } = setup();
    const positions = new Float32Array([0, 0, 10, 20, 0, 10, 20, 20, 10, 0, 20, 10]);
    const [body] = cad.addBodies([{ kind: 'mesh', mesh: { positions, indices: new Uint32Array([0, 1, 2, 0, 2, 3]) } }]);
    const [square] = cad.addEntities([{ curve: rect(0, 0, 20, 20), plane }]);
    addOp(panel, { kind: 'rough3d', toolId: 'em', targets: [body.id], depth: 18, stepdown: 6 });
    addOp(panel, { kind: 'contour', toolId: 'em', targets: [square.id, 'gone'] });
    await panel.recompute();
    expect(panel.results.get('op1')?.path?.moves.some((m) => m.to[2] < -5)).toBe(true);
    expect(panel.results.get('op1')?.minutes).toBeGreaterThan(0);
    expect(panel.results.get('op2')?.path?.warnings).toContain('1 Kurve fehlt (gelöscht?).');
  });
});

describe('panel rows', () => {
  it('shows the note without operations and disables simulation and G-code', () => {
    const { panel } = setup();
    expect(panel.panel.textContent).toContain('Noch keine. Links im Reiter „Fräsen“');
    expect(panel.panel.textContent).toContain('Hartholz, 18 mm');
    expect(panel.panel.textContent).toContain('vorne links, Z0 oben');
    const buttons = [...panel.panel.querySelectorAll('.cam-actions button')] as HTMLButtonElement[];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ['Simulation', true],
      ['G-Code', true],
    ]);
  });

  it('lists problems joined by a dot and refuses G-code naming them joined by commas', async () => {
    saveToolLibrary([{ ...endmill, cutting: [] }]);
    const { panel, cad } = setup();
    const [square] = cad.addEntities([{ curve: rect(0, 0, 20, 20), plane }]);
    addOp(panel, { kind: 'contour', toolId: 'em', targets: [square.id], name: 'Kontur 1', rpm: 0, feed: 0 });
    panel.render();
    const row = panel.panel.querySelector('.cam-op') as HTMLElement;
    expect(row.querySelector('.cam-problem')?.textContent).toBe('Drehzahl fehlt · Vorschub fehlt');
    expect(row.querySelector('small')?.textContent).toBe('außen · 2 mm tief · T1 Ø 6');
    await panel.exportGcode();
    expect(toasts()).toContain('G-Code nicht möglich – Kontur 1: Drehzahl fehlt, Vorschub fehlt');
    expect(files.write).not.toHaveBeenCalled();
  });

  it('refuses G-code when the kernel fails to offset one of the contours', async () => {
    saveToolLibrary([endmill]);
    const failing: CamOffsetFn = async (profiles, distances, separate) =>
      profiles[0].curve.type === 'circle' ? distances.map(() => ({ failed: true as const })) : fakeCamOffset(profiles, distances, separate);
    const { panel, cad } = setup(failing);
    const [part, hole] = cad.addEntities([
      { curve: rect(0, 0, 60, 40), plane },
      { curve: { type: 'circle', center: [30, 20], radius: 8 }, plane },
    ]);
    addOp(panel, { kind: 'contour', toolId: 'em', targets: [part.id, hole.id], name: 'Teil', side: 'inside' });
    await panel.exportGcode();
    expect(toasts()).toContain('G-Code nicht möglich – Teil: Kontur 2: Der Versatz ist im Geometriekern fehlgeschlagen – ohne diese Kontur wird kein G-Code geschrieben.');
    expect(files.write).not.toHaveBeenCalled();
  });

  it('moves, toggles, reassigns and deletes operations from their rows', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad, markDirty } = setup();
    const [a, b] = cad.addEntities([
      { curve: rect(0, 0, 20, 20), plane },
      { curve: rect(30, 0, 50, 20), plane },
    ]);
    addOp(panel, { kind: 'contour', toolId: 'em', targets: [a.id] });
    addOp(panel, { kind: 'pocket', toolId: 'em', targets: [a.id] });
    panel.render();
    (panel.panel.querySelectorAll('.cam-op')[1].querySelector('[title="nach oben"]') as HTMLButtonElement).click();
    expect(panel.cam.operations.map((o) => o.id)).toEqual(['op2', 'op1']);
    (panel.panel.querySelector('.cam-op [title="nach oben"]') as HTMLButtonElement).click();
    expect(panel.cam.operations.map((o) => o.id)).toEqual(['op2', 'op1']);
    const toggle = panel.panel.querySelector('.cam-op input[type=checkbox]') as HTMLInputElement;
    toggle.checked = false;
    toggle.dispatchEvent(new Event('change'));
    expect(panel.cam.operations[0].enabled).toBe(false);
    expect(panel.panel.querySelector('.cam-op')?.classList.contains('off')).toBe(true);
    (panel.panel.querySelector('.cam-op [title="Gewählte Objekte zuweisen"]') as HTMLButtonElement).click();
    expect(toasts()).toContain('Erst Kurven wählen, dann zuweisen.');
    cad.select([a.id, b.id]);
    (panel.panel.querySelector('.cam-op [title="Gewählte Objekte zuweisen"]') as HTMLButtonElement).click();
    expect(panel.cam.operations[0].targets).toEqual([a.id, b.id]);
    expect(toasts()).toContain('2 Kurven zugewiesen');
    (panel.panel.querySelector('.cam-op [title="Löschen"]') as HTMLButtonElement).click();
    expect(panel.cam.operations.map((o) => o.id)).toEqual(['op1']);
    expect(markDirty).toHaveBeenCalled();
    await settle();
  });

  it('drops tool copies that no operation uses any more', () => {
    saveToolLibrary([endmill, engraver]);
    const { panel } = setup();
    addOp(panel, { kind: 'contour', toolId: 'em', targets: ['a'] });
    panel.keepTool(engraver);
    panel.changed();
    expect(panel.cam.tools.map((t) => t.id)).toEqual(['em']);
    // A tool deleted from the library is still found through the job's copy.
    saveToolLibrary([engraver]);
    expect(panel.tool('em')?.name).toBe('Schaftfräser 6 mm');
  });
});

describe('G-code output', () => {
  function twoTools() {
    saveToolLibrary([endmill, engraver]);
    const ctx = setup();
    const [square, line] = ctx.cad.addEntities([
      { curve: rect(0, 0, 20, 20), plane },
      { curve: { type: 'line', a: [5, 5], b: [15, 5] }, plane },
    ]);
    addOp(ctx.panel, { kind: 'engrave', toolId: 'gr', targets: [line.id], side: 'on', depth: 0.5 });
    addOp(ctx.panel, { kind: 'contour', toolId: 'em', targets: [square.id] });
    return ctx;
  }

  it('refuses several tools in one file', async () => {
    const { panel } = twoTools();
    panel.cam.machine.splitByTool = false;
    await panel.exportGcode();
    expect(toasts()).toContain('Mehrere Werkzeuge: bitte „Je Werkzeug eine eigene Datei“ einschalten (Werkstück …).');
    expect(files.write).not.toHaveBeenCalled();
  });

  it('writes one file per tool and keeps them in the project', async () => {
    const { panel, project, markDirty } = twoTools();
    files.write.mockImplementation(async (name: string) => name);
    await panel.exportGcode();
    expect(files.write.mock.calls.map((c) => [c[0], c[1]])).toEqual([
      ['Schild_T2_Gravierstichel_3.175mm.nc', { name: 'G-Code (WinPC-NC)', extension: 'nc' }],
      ['Schild_T1_Schaftfraeser_6mm.nc', { name: 'G-Code', extension: 'nc' }],
    ]);
    expect([...project.gcode.keys()]).toEqual(['Schild_T2_Gravierstichel_3.175mm.nc', 'Schild_T1_Schaftfraeser_6mm.nc']);
    expect(project.gcode.get('Schild_T1_Schaftfraeser_6mm.nc')).toContain('(Op 2)\r\n');
    expect(toasts()).toContain('2 G-Code-Dateien gespeichert (je Werkzeug eine) – Reihenfolge: T2, T1');
    expect(markDirty).toHaveBeenCalled();
  });

  it('gives two tools with the same T number, type and diameter files of their own and names both', async () => {
    const other: Tool = { ...endmill, id: 'em2', name: 'Zweiter 6 mm', cutting: cut(16000) };
    saveToolLibrary([endmill, other]);
    const { panel, cad, project } = setup();
    const [a, b] = cad.addEntities([
      { curve: rect(0, 0, 20, 20), plane },
      { curve: rect(40, 0, 60, 20), plane },
    ]);
    addOp(panel, { kind: 'contour', toolId: 'em', targets: [a.id] });
    addOp(panel, { kind: 'contour', toolId: 'em2', targets: [b.id], rpm: 16000 });
    files.write.mockImplementation(async (name: string) => name);
    await panel.exportGcode();
    const names = ['Schild_T1_Schaftfraeser_6mm.nc', 'Schild_T1_Schaftfraeser_6mm_2.nc'];
    expect(files.write.mock.calls.map((c) => c[0])).toEqual(names);
    expect([...project.gcode.keys()]).toEqual(names);
    expect(project.gcode.get(names[0])).toContain('S18000');
    expect(project.gcode.get(names[1])).toContain('S16000');
    expect(toasts()).toContain(`2 G-Code-Dateien gespeichert (je Werkzeug eine) – Reihenfolge: T1, T1 (${names.join(', ')})`);
  });

  /** Answers the question that comes up before writing, with the button of that label. */
  async function answer(label: string): Promise<string> {
    const open = () => document.querySelector('.overlay:not(.closing) .dialog');
    for (let i = 0; i < 200 && !open(); i++) await new Promise((r) => setTimeout(r, 5));
    const dialog = open() as HTMLElement;
    const text = dialog.querySelector('.dialog-text')?.textContent ?? '';
    clickButton(label, dialog);
    return text;
  }

  it('asks before writing an operation whose curves are gone, and says in the toast what was left out', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad, project } = setup();
    const [hole] = cad.addEntities([{ curve: { type: 'circle', center: [10, 10], radius: 4 }, plane }]);
    addOp(panel, { kind: 'drill', toolId: 'em', name: 'Bohren 1', targets: [hole.id, 'deleted'] });
    files.write.mockImplementation(async (name: string) => name);
    const first = panel.exportGcode();
    expect(await answer('Abbrechen')).toBe('1 Kurve fehlt in „Bohren 1“ – trotzdem schreiben?');
    await first;
    expect(files.write).not.toHaveBeenCalled();
    expect(project.gcode.size).toBe(0);
    const second = panel.exportGcode();
    await answer('Trotzdem schreiben');
    await second;
    expect(files.write).toHaveBeenCalledTimes(1);
    expect(toasts()).toContain('G-Code gespeichert – ausgelassen: 1 Kurve in „Bohren 1“');
  });

  it('asks about curves off the top view as such, not as gone', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad } = setup();
    const [hole, upright] = cad.addEntities([
      { curve: { type: 'circle', center: [10, 10], radius: 4 }, plane },
      { curve: { type: 'circle', center: [30, 10], radius: 4 }, plane: { kind: 'xz', offset: 0 } },
    ]);
    addOp(panel, { kind: 'drill', toolId: 'em', name: 'Bohren 1', targets: [hole.id, upright.id, 'deleted'] });
    const first = panel.exportGcode();
    expect(await answer('Abbrechen')).toBe('1 Kurve fehlt, 1 Kurve liegt nicht in der Draufsicht in „Bohren 1“ – trotzdem schreiben?');
    await first;
  });

  it('writes an outside contour that cuts the part free after everything else', async () => {
    saveToolLibrary([endmill, engraver]);
    const { panel, cad, project } = setup();
    const [plate, hole, line] = cad.addEntities([
      { curve: rect(0, 0, 60, 40), plane },
      { curve: { type: 'circle', center: [15, 20], radius: 5 }, plane },
      { curve: { type: 'line', a: [30, 20], b: [50, 20] }, plane },
    ]);
    const through = project.cam.stock.thickness + 0.2;
    addOp(panel, { kind: 'drill', toolId: 'em', name: 'Loch', targets: [hole.id], depth: through });
    addOp(panel, { kind: 'contour', toolId: 'em', name: 'Außen', side: 'outside', targets: [plate.id], depth: through, stepdown: 6 });
    addOp(panel, { kind: 'engrave', toolId: 'gr', name: 'Gravur', side: 'on', targets: [line.id], depth: 0.5 });
    files.write.mockImplementation(async (name: string) => name);
    await panel.exportGcode();
    const names = ['Schild_T1_Schaftfraeser_6mm.nc', 'Schild_T2_Gravierstichel_3.175mm.nc', 'Schild_T1_Schaftfraeser_6mm_2.nc'];
    expect([...project.gcode.keys()]).toEqual(names);
    expect(project.gcode.get(names[0])).toContain('(Loch)');
    expect(project.gcode.get(names[0])).not.toContain('(Aussen)');
    expect(project.gcode.get(names[2])).toContain('(Aussen)');
    expect(toasts()).toContain(`3 G-Code-Dateien gespeichert (je Werkzeug eine) – Reihenfolge: T1, T2, T1 (${names.join(', ')})`);
    // In one file the cut that frees the part comes after the holes, whatever the list says.
    panel.cam.operations = panel.cam.operations.filter((o) => o.toolId === 'em').reverse();
    panel.cam.machine.splitByTool = false;
    panel.changed();
    await panel.exportGcode();
    const text = project.gcode.get('Schild_T1_Schaftfraeser_6mm.nc') as string;
    expect(text.indexOf('(Loch)')).toBeGreaterThan(0);
    expect(text.indexOf('(Aussen)')).toBeGreaterThan(text.indexOf('(Loch)'));
  });

  it('ends quietly when the first save dialog is cancelled', async () => {
    const { panel, project } = twoTools();
    files.write.mockResolvedValue(null);
    await panel.exportGcode();
    expect(files.write).toHaveBeenCalledTimes(1);
    expect(project.gcode.size).toBe(0);
    expect(toasts()).toEqual([]);
  });
});

describe('simulation player', () => {
  it('advances at least 64 steps per millisecond at 64× and ends a 20,000-step run within a third of a second', () => {
    expect(stepsPerFrame(20_000, 1, 64)).toBeGreaterThanOrEqual(64);
    expect(stepsPerFrame(20_000, 500, 1)).toBe(100); // frames are capped at 100 ms
    expect(stepsPerFrame(10, 1, 1)).toBe(1);
    let done = 0;
    let ms = 0;
    while (done < 20_000) {
      done += stepsPerFrame(20_000, 16, 64);
      ms += 16;
    }
    expect(ms).toBeLessThanOrEqual(340);
  });

  it('plays a through-cut, warns about the underside at the end and cleans up when closed', async () => {
    saveToolLibrary([endmill]);
    const { panel, cad, frames, layer, overlayHost } = setup();
    const [square] = cad.addEntities([{ curve: rect(0, 0, 20, 20), plane }]);
    addOp(panel, { kind: 'contour', toolId: 'em', targets: [square.id], depth: 18.2, stepdown: 6.1 });
    await panel.simulate();
    const bar = overlayHost.querySelector('.sim-bar') as HTMLElement;
    expect(bar.getAttribute('aria-label')).toBe('Simulation');
    expect(layer.simulating).toBe(true);
    expect(bar.textContent).toContain('Pause');
    expect(layer.tool.visible).toBe(true);
    frames.runAll(16);
    expect(bar.textContent).toContain('100 % · fertig');
    expect(bar.textContent).toContain('Weiter');
    expect(layer.tool.visible).toBe(false);
    expect(toasts()).toContain('Achtung: Es wird durch die Unterseite gefräst (Opferplatte!).');
    // Seeking back replays from untouched stock.
    const slider = bar.querySelector('input[type=range]') as HTMLInputElement;
    slider.value = '0';
    slider.dispatchEvent(new Event('input'));
    expect(layer.field?.z.every((h) => h === 0)).toBe(true);
    clickButton('Ergebnis', bar);
    expect(layer.field?.z.some((h) => h < -18)).toBe(true);
    (bar.querySelector('[title="Simulation beenden"]') as HTMLButtonElement).click();
    expect(overlayHost.querySelector('.sim-bar')).toBeNull();
    expect(layer.simulating).toBe(false);
    expect(panel.sim).toBeNull();
  });

  it('says so when there is nothing to simulate', async () => {
    saveToolLibrary([endmill]);
    const { panel } = setup();
    addOp(panel, { kind: 'contour', toolId: 'em', targets: ['gone'] });
    await panel.simulate();
    expect(toasts()).toContain('Keine Fräsbahnen zum Simulieren.');
    expect(panel.sim).toBeNull();
  });
});
