import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync, unzipSync } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Drawing } from '../document/drawing';
import type { Entity } from '../document/entity';
import type { HistorySnapshot } from '../document/history';
import { dxfPart, extentsTracker, joinedExtents, writeDxf, type DxfExtents } from '../exchange/dxf-writer';
import { drawingJsonParts } from './drawing-json';
import { serializeHistory } from './history-json';
import { doDeflateWork, packedHandedBack, piecesHandedOver, type DeflateWork } from './deflate-pool';
import { crc32Joined, deflatedRun, joinedRuns } from './deflate-runs';
import { doDxfCopyWork, dxfCopyHandedBack, type DxfCopyAnswer, type DxfCopyWork } from './dxf-copy-work';
import { doProjectFileWork, handedOver, unpackInWorker, type ProjectFileAnswer, type ProjectFileWork } from './project-file-work';
import { crc32, readArchiveDirectory } from './zip-archive';
import { writeArchive, type PackedData } from './zip-writing';
import { newProjectData, ProjectFileError } from './project-data';
import type { ProjectDocument } from './project-document';
import { bodies, layers, pngBytes, sampleCamJob, sampleDrawing, sampleHistory } from './testing/project-fixtures';
import { buildProjectZip } from './project-save-pack';
import { runInSlices } from '../base/paused-work';
import { desktopReadLimits, projectZipContent, projectZipReading, readProjectZip, writeProjectZip } from './project-zip';

/** A drawing of n entities of every stored shape, with text, strokes and odd numbers, so that pieces cut through all kinds. */
function drawingOf(n: number): Drawing {
  const base = sampleDrawing();
  const entities: Entity[] = [];
  for (let i = 0; i < n; i++) {
    const e = base.entities[i % base.entities.length];
    entities.push({ ...e, id: `${e.id}-${i}`, curve: e.id === 'e-line' ? { type: 'line', a: [i / 3, -(i + 1) * 1e-7], b: [i * 1.5e3, 0.1 + 0.2] } : e.curve });
  }
  return { ...base, entities };
}

function projectOf(drawing: Drawing): ProjectDocument {
  return {
    data: newProjectData('p-9', 'Schrank „groß“', 'mm', { widthMm: 900, depthMm: 500 }, new Date('2026-05-01T08:00:00.000Z')),
    notes: 'Eiche\n',
    path: null,
    dirty: false,
    drawing,
    cam: sampleCamJob(),
    gcode: new Map([['teil.nc', 'G0 X0\n']]),
  };
}

/** A history over the drawing whose steps add its entities one block at a time. */
function historyOver(drawing: Drawing, steps: number): HistorySnapshot {
  const undo = [];
  for (let s = 0; s < steps; s++) {
    const count = Math.floor((drawing.entities.length * s) / steps);
    undo.push({ label: `Schritt ${s}`, state: { ...drawing, entities: drawing.entities.slice(0, count) } });
  }
  return { undo, redo: sampleHistory().redo };
}

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe('the project file a save builds in pieces', () => {
  it.each([
    ['an empty drawing', 0, 0],
    ['a drawing cut into many pieces', 4321, 7],
  ])('has the entries, order and bytes of the file written at once, for %s', async (_, count, steps) => {
    const drawing = drawingOf(count);
    const doc = projectOf(drawing);
    const history = historyOver(drawing, steps);
    // The copy holds the entities of the first layer only.
    const dxf = { entities: drawing.entities.filter((e) => e.layerId === layers[0].id), layers: [layers[0]] };
    const zip = await buildProjectZip({ doc, previewPng: pngBytes.slice(), dxfLayers: dxf.layers, modelStep: 'ISO-10303-21;', history });
    const once = writeProjectZip(doc, pngBytes, { drawingDxf: writeDxf(dxf), modelStep: 'ISO-10303-21;', files: serializeHistory(history) });

    const built = unzipSync(zip);
    const expected = unzipSync(once);
    expect(Object.keys(built)).toEqual(Object.keys(expected));
    for (const name of Object.keys(expected)) expect([name, Buffer.compare(built[name], expected[name])]).toEqual([name, 0]);

    // The documents are the texts their formats define, whole: the drawing with an indent of one
    // space, the history without indentation.
    expect(text(built['cad/zeichnung.json'])).toBe(
      JSON.stringify(
        {
          format: 'pramo-cad-zeichnung',
          formatVersion: 1,
          einheit: 'mm',
          layers: drawing.layers,
          entities: drawing.entities,
          bodies: JSON.parse(text(expected['cad/zeichnung.json'])).bodies,
          currentLayerId: drawing.currentLayerId,
          currentSketchLayerId: null,
        },
        null,
        1,
      ),
    );
    const historyText = text(built['sync/verlauf.json']);
    expect(historyText).toBe(JSON.stringify(JSON.parse(historyText)));

    // Opened the way files always were read, and the way an open now reads them.
    const read = readProjectZip(zip);
    const readNow = await runInSlices(projectZipReading(await unpackInWorker(once, desktopReadLimits)), 0);
    // The reading pauses within the drawing and within the history, not only between them.
    let pauses = 0;
    const reading = projectZipReading(await unpackInWorker(once, desktopReadLimits));
    while (!reading.next().done) pauses++;
    expect(pauses).toBeGreaterThan(count > 0 ? 3 : 1);
    // The big documents are read piece by piece where the unpacking found their lists; read
    // whole, they give the same project.
    const unpacked = await unpackInWorker(once, desktopReadLimits);
    expect([...unpacked.cuts.keys()]).toEqual(['cad/zeichnung.json', 'sync/verlauf.json']);
    expect(unpacked.cuts.get('cad/zeichnung.json')!.length).toBeGreaterThan(count > 0 ? 2 : 1);
    const readWhole = projectZipContent({ ...unpacked, cuts: new Map() });
    expect(projectZipContent(unpacked)).toEqual(readWhole);
    for (const r of [read, readNow, readWhole]) {
      expect(r.drawing.entities).toEqual(drawing.entities);
      expect(r.drawing.bodies.map((b) => b.id)).toEqual(bodies.map((b) => b.id));
      expect(r.history?.undo.map((s) => s.state.entities.length)).toEqual(history.undo.map((s) => s.state.entities.length));
      expect(r.data.name).toBe('Schrank „groß“');
    }
  });
});

describe('the workers of project files', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /**
   * Workers that do the work their scripts do, in this thread, answering in a later task; what
   * is handed over is moved as postMessage moves it, leaving the sender's buffers empty. Each
   * message is noted as "kind:what" (the DXF work's kind, the text run, or the buffers handed over).
   */
  function stubScriptWorkers() {
    const seen: string[] = [];
    const dxfWorkers = new Map<object, DxfCopyWork[]>();
    class ScriptWorker extends EventTarget {
      constructor(private readonly url: URL) {
        super();
      }
      postMessage(request: { id: number; input: DeflateWork | DxfCopyWork | ProjectFileWork }, transfer: Transferable[]): void {
        const [kind, work, handBack] = this.url.href.includes('project-deflate.worker')
          ? ['deflate', doDeflateWork, packedHandedBack]
          : this.url.href.includes('project-dxf.worker')
            ? ['dxf', doDxfCopyWork, dxfCopyHandedBack]
            : ['unpack', doProjectFileWork, handedOver];
        const input = request.input;
        const what = kind === 'dxf' && 'kind' in input ? input.kind : 'kind' in input && input.kind === 'text' ? `text-${input.run}` : transfer.length;
        seen.push(`${kind}:${what}`);
        if (kind === 'dxf') dxfWorkers.set(this, [...(dxfWorkers.get(this) ?? []), input as DxfCopyWork]);
        const moved = structuredClone(input, { transfer });
        setTimeout(() => {
          let data: unknown;
          try {
            const value = (work as (w: unknown) => unknown)(moved);
            data = structuredClone({ id: request.id, ok: true, value }, { transfer: (handBack as (v: unknown) => Transferable[])(value) });
          } catch (error) {
            data = { id: request.id, ok: false, error: (error as Error).message };
          }
          this.dispatchEvent(new MessageEvent('message', { data }));
        });
      }
      terminate(): void {}
    }
    vi.stubGlobal('Worker', ScriptWorker);
    return { seen, dxfWorkers };
  }

  it('deflate the big entries of a save side by side, inflate an open, and give refusals back as file errors', async () => {
    const { seen, dxfWorkers } = stubScriptWorkers();
    vi.spyOn(Date, 'now').mockReturnValue(new Date(2026, 4, 1, 8, 0, 0).getTime());
    const drawing = drawingOf(6000);
    const doc = projectOf(drawing);
    const history = historyOver(drawing, 3);
    const dxf = { entities: drawing.entities, layers };
    const zip = await buildProjectZip({ doc, previewPng: async () => pngBytes.slice(), dxfLayers: layers, modelStep: Promise.resolve('ISO-10303-21;'), history });
    // The DXF copy was written in two workers, each from its half of the entities, which came as
    // the pieces of the drawing document's list the page wrote, and deflated there: the first
    // half's run does not end the text, the second's does. The deflating workers got the
    // drawing's and the history's text only, each whole (they are not big), to encode and deflate.
    const parts = [...dxfWorkers.values()];
    expect(parts.map((work) => work.map((w) => w.kind).join(' '))).toEqual([
      expect.stringMatching(/^start( json)+ end$/),
      expect.stringMatching(/^start( json)+ end$/),
    ]);
    expect(parts.map((work) => work[0].kind === 'start' && work[0].last)).toEqual([false, true]);
    const pieces = parts.flatMap((work) => work.flatMap((w) => (w.kind === 'json' ? [w.text] : [])));
    expect(pieces.join('')).toBe([...drawingJsonParts(drawing)].filter((p) => p.entitiesFrom !== undefined).map((p) => p.text).join(''));
    expect(seen.filter((s) => s.startsWith('deflate'))).toEqual(['deflate:text-whole', 'deflate:text-whole']);
    // The same entries as the file written at once; the DXF copy, deflated in runs, is packed in
    // other blocks, every other entry has the same packed bytes.
    const once = writeProjectZip(doc, pngBytes, { drawingDxf: writeDxf(dxf), modelStep: 'ISO-10303-21;', files: serializeHistory(history) });
    const [built, expected] = [unzipSync(zip), unzipSync(once)];
    expect(Object.keys(built)).toEqual(Object.keys(expected));
    for (const name of Object.keys(expected)) expect([name, Buffer.compare(built[name], expected[name])]).toEqual([name, 0]);
    // Another program finds every entry sound, the streamed one too.
    const file = join(mkdtempSync(join(tmpdir(), 'save-pack-')), 'probe.prcad');
    writeFileSync(file, zip);
    expect(execFileSync('unzip', ['-t', file], { encoding: 'utf8' })).toMatch(/testing: cad\/zeichnung\.dxf +OK[\s\S]*No errors detected/);
    const packedSizes = (bytes: Uint8Array) => new Map(readArchiveDirectory(bytes).map((e) => [e.name, e.packedSize]));
    const [builtSizes, expectedSizes] = [packedSizes(zip), packedSizes(once)];
    for (const [name, size] of expectedSizes) if (name !== 'cad/zeichnung.dxf') expect([name, builtSizes.get(name)]).toEqual([name, size]);

    const opened = projectZipContent(await unpackInWorker(zip, desktopReadLimits));
    expect(opened.drawing.entities).toEqual(drawing.entities);
    expect(seen.at(-1)).toBe('unpack:1');
    // The file's bytes stay the caller's: the worker got a copy.
    expect(readArchiveDirectory(zip).length).toBe(Object.keys(expected).length);

    const refused = unpackInWorker(new Uint8Array([1, 2, 3]), desktopReadLimits);
    await expect(refused).rejects.toBeInstanceOf(ProjectFileError);
    await expect(refused).rejects.toThrow('Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
  });

  it('encode and deflate a big document in the workers, run by run as it is written, into an entry another program reads whole', async () => {
    const { seen } = stubScriptWorkers();
    vi.spyOn(Date, 'now').mockReturnValue(new Date(2026, 4, 1, 8, 0, 0).getTime());
    // Free-hand outlines of many points: a drawing document of megabytes from a few entities.
    const base = sampleDrawing();
    const outline = (k: number): Entity => ({
      ...base.entities[0],
      id: `umriss-${k}`,
      curve: { type: 'polyline', points: Array.from({ length: 20_000 }, (_, i) => [k + i / 7, Math.sin(i + k) * 1e3]), closed: false },
    });
    const drawing: Drawing = { ...base, entities: [...base.entities, ...Array.from({ length: 12 }, (_, k) => outline(k))] };
    const doc = projectOf(drawing);
    // Fresh modules: the pool's workers started by the tests before are kept by the modules they loaded.
    vi.resetModules();
    const fresh = await import('./project-save-pack');
    const zip = await fresh.buildProjectZip({ doc });

    // The text went to the workers in runs, the last run ending the entry.
    const runs = seen.filter((s) => s.startsWith('deflate:text'));
    expect(runs.length).toBeGreaterThan(2);
    expect(runs).toEqual([...runs.slice(1).map(() => 'deflate:text-more'), 'deflate:text-last']);
    // Info-ZIP finds the entry sound and reads the drawing document written at once.
    const file = join(mkdtempSync(join(tmpdir(), 'save-pack-')), 'runs.prcad');
    writeFileSync(file, zip);
    expect(execFileSync('unzip', ['-t', file], { encoding: 'utf8' })).toMatch(/testing: cad\/zeichnung\.json +OK[\s\S]*No errors detected/);
    const read = execFileSync('unzip', ['-p', file, 'cad/zeichnung.json'], { maxBuffer: 1 << 28 });
    expect(Buffer.compare(read, Buffer.from(unzipSync(writeProjectZip(doc))['cad/zeichnung.json']))).toBe(0);
    expect(readProjectZip(zip).drawing.entities).toEqual(drawing.entities);
  });

  it('write the DXF copy on the page when its worker fails, into the same file', async () => {
    class FailingWorker extends EventTarget {
      postMessage(request: { id: number }): void {
        setTimeout(() => this.dispatchEvent(new MessageEvent('message', { data: { id: request.id, ok: false, error: 'kein Speicher' } })));
      }
      terminate(): void {}
    }
    vi.stubGlobal('Worker', FailingWorker);
    vi.spyOn(Date, 'now').mockReturnValue(new Date(2026, 4, 1, 8, 0, 0).getTime());
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const drawing = drawingOf(40);
    const doc = projectOf(drawing);
    const dxf = { entities: drawing.entities, layers };
    // Fresh modules: workers started by the test before are kept by the modules it loaded.
    vi.resetModules();
    const fresh = await import('./project-save-pack');
    const zip = await fresh.buildProjectZip({ doc, dxfLayers: layers });
    expect(Buffer.compare(zip, writeProjectZip(doc, undefined, { drawingDxf: writeDxf(dxf) }))).toBe(0);
    expect(logged).toHaveBeenCalledWith('DXF-Kopie im Hintergrund nicht möglich', expect.any(Error));
  });

  it.each([
    ['written in one worker', 3000],
    ['written in several workers', 9000],
  ])('let go of a DXF copy whose worker fails while writing its first piece, and write the copy on the page: %s', async (_, count) => {
    // Fresh modules, so that the workers are this test's; the scripts' work is that of the fresh modules.
    vi.resetModules();
    const pool = await import('./deflate-pool');
    const copyWork = await import('./dxf-copy-work');
    const fresh = await import('./project-save-pack');
    const copies = new Set<number>();
    let slices = 0;
    // A worker doing its script's work in this thread; the DXF worker fails (as with an entity it
    // cannot write) on the first piece it writes, after it answered that it took the piece.
    class BreakingWorker extends EventTarget {
      constructor(private readonly url: URL) {
        super();
      }
      postMessage(request: { id: number; input: DeflateWork | DxfCopyWork }, transfer: Transferable[]): void {
        const input = structuredClone(request.input, { transfer });
        setTimeout(() => {
          let data: unknown;
          try {
            let value: unknown;
            if (this.url.href.includes('project-deflate.worker')) {
              value = pool.doDeflateWork(input as DeflateWork);
              data = structuredClone({ id: request.id, ok: true, value }, { transfer: pool.packedHandedBack(value as PackedData) });
            } else {
              let work = input as DxfCopyWork;
              copies.add(work.copy);
              if (work.kind === 'json' && ++slices === 1) work = { ...work, text: `[\n${JSON.stringify({ ...drawing.entities[0], plane: null })}` };
              value = copyWork.doDxfCopyWork(work);
              data = structuredClone({ id: request.id, ok: true, value }, { transfer: copyWork.dxfCopyHandedBack(value as DxfCopyAnswer) });
            }
          } catch (error) {
            data = { id: request.id, ok: false, error: (error as Error).message };
          }
          this.dispatchEvent(new MessageEvent('message', { data }));
        });
      }
      terminate(): void {}
    }
    vi.stubGlobal('Worker', BreakingWorker);
    vi.spyOn(Date, 'now').mockReturnValue(new Date(2026, 4, 1, 8, 0, 0).getTime());
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const drawing = drawingOf(count);
    const doc = projectOf(drawing);
    const dxf = { entities: drawing.entities, layers };
    const zip = await fresh.buildProjectZip({ doc, dxfLayers: layers });

    expect(logged).toHaveBeenCalledWith('DXF-Kopie im Hintergrund nicht möglich', expect.any(Error));
    // No worker holds anything of the copy: the failed run was dropped at the page's next message
    // about it, the other runs were written to their end.
    expect(copies.size > 1).toBe(count > 4000);
    for (const copy of copies) expect(() => copyWork.doDxfCopyWork({ kind: 'end', copy })).toThrow('DXF-Kopie unbekannt');
    // The file has the copy written on the page, sound for another program and for the reader.
    expect(text(unzipSync(zip)['cad/zeichnung.dxf'])).toBe(writeDxf(dxf));
    const file = join(mkdtempSync(join(tmpdir(), 'save-pack-')), 'broken-copy.prcad');
    writeFileSync(file, zip);
    expect(execFileSync('unzip', ['-t', file], { encoding: 'utf8' })).toMatch(/testing: cad\/zeichnung\.dxf +OK[\s\S]*No errors detected/);
    expect(readProjectZip(zip).drawing.entities).toEqual(drawing.entities);
  });

  it.each([
    ['an empty drawing', 0, 0],
    ['a first part without entities', 30, 0],
    ['a split within the list', 30, 17],
    ['a last part without entities', 30, 30],
  ])('join DXF parts to the text writeDxf writes: %s', (_, count, split) => {
    const { entities } = drawingOf(count);
    const [first, second] = [entities.slice(0, split), entities.slice(split)];
    const boxOf = (list: readonly Entity[]): DxfExtents => {
      const bounds = extentsTracker();
      for (const e of list) bounds.add(e);
      return bounds.box();
    };
    const box = joinedExtents(boxOf(first), boxOf(second));
    const joined = [...dxfPart({ entities: first, layers }, box, false), ...dxfPart({ entities: second, layers }, null, true)].join('');
    expect(joined).toBe(writeDxf({ entities, layers }));
  });

  it.each([
    ['the end', false],
    ['the next slice', true],
  ])('let go of a DXF copy whose writing failed in the worker, refusing %s', async (_, moreSlices) => {
    const [piece] = [...drawingJsonParts(drawingOf(3))].filter((p) => p.entitiesFrom !== undefined);
    const broken = `${piece.text.replace(/\n$/, '')},\n${JSON.stringify({ ...drawingOf(1).entities[0], plane: null })}`;
    const copy = 424_242 + Number(moreSlices);
    doDxfCopyWork({ kind: 'start', copy, layers, last: true });
    doDxfCopyWork({ kind: 'json', copy, text: broken });
    if (moreSlices) {
      // The piece was taken at once and fails when it is written afterwards.
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(() => doDxfCopyWork({ kind: 'json', copy, text: piece.text })).toThrow(TypeError);
    } else expect(() => doDxfCopyWork({ kind: 'end', copy })).toThrow(TypeError);
    // Nothing of the copy is kept: the page never asks for it again after a failure.
    expect(() => doDxfCopyWork({ kind: 'end', copy })).toThrow('DXF-Kopie unbekannt');
  });

  it.each<[string, string[]]>([
    ['one run', ['0\r\nLINE\r\n'.repeat(3000)]],
    ['runs of several sizes, one of them empty', ['999\r\nKopf\r\n', '8\r\nL1\r\n'.repeat(20_000), '', 'x', '10\r\n0.5\r\n'.repeat(70_000), '0\r\nEOF\r\n']],
    ['nothing at all', ['']],
  ])('join runs deflated apart into one entry that another program reads as the whole text: %s', (_, texts) => {
    const bytes = texts.map((t) => new TextEncoder().encode(t));
    const packed = joinedRuns(bytes.map((b, i) => deflatedRun(b, i === bytes.length - 1)));
    const whole = new TextEncoder().encode(texts.join(''));
    expect([packed.crc, packed.size, packed.level]).toEqual([crc32(whole), whole.length, 6]);
    // Info-ZIP checks the CRC and inflates the stream of all runs.
    const file = join(mkdtempSync(join(tmpdir(), 'save-pack-')), 'runs.zip');
    writeFileSync(file, writeArchive([['text.dxf', packed]], new Date(2026, 4, 1).getTime()));
    expect(execFileSync('unzip', ['-t', file], { encoding: 'utf8' })).toMatch(/testing: text\.dxf +OK[\s\S]*No errors detected/);
    expect(Buffer.compare(execFileSync('unzip', ['-p', file, 'text.dxf']), whole)).toBe(0);
  });

  it('join the CRCs of two texts into that of the text of both', () => {
    const random = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7919 + seed * 104_729) % 251);
    for (const [a, b] of [
      [0, 0],
      [5, 0],
      [0, 9],
      [1, 1],
      [1000, 3],
      [17, 65_537],
    ]) {
      const [first, second] = [random(a, 1), random(b, 2)];
      const both = new Uint8Array(a + b);
      both.set(first);
      both.set(second, a);
      expect([a, b, crc32Joined(crc32(first), crc32(second), b)]).toEqual([a, b, crc32(both)]);
    }
  });

  it("hand over each buffer of an entry's pieces once", () => {
    const shared = new Uint8Array(8);
    const own = new Uint8Array(4);
    expect(piecesHandedOver({ kind: 'pack', pieces: [shared.subarray(0, 4), shared.subarray(4), own], level: 6 })).toEqual([shared.buffer, own.buffer]);
  });
});
