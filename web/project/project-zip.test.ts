import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync, strToU8, unzipSync, zipSync, type Zippable } from 'fflate';
import { describe, expect, it } from 'vitest';
import { serializeHistory } from './history-json';
import type { ProjectDocument } from './project-document';
import { createProject } from './project-document';
import { newProjectData } from './project-data';
import { defaultCamJob } from '../machining/cam-job';
import { pngBytes, sampleCamJob, sampleDrawing, sampleHistory } from './testing/project-fixtures';
import { runAtOnce } from '../base/paused-work';
import {
  androidReadLimits,
  desktopReadLimits,
  laterHistoryReading,
  projectFromZip,
  projectZipReading,
  readmeText,
  readProjectZip,
  unpackProjectPart,
  writeProjectZip,
  type ProjectZipContent,
} from './project-zip';

const readme = [
  'Quarvel – Projektdatei',
  '========================',
  '',
  'Diese Datei ist ein normales ZIP-Archiv (offenes Format).',
  'Zum Hineinschauen die Endung .prcad in .zip ändern.',
  '',
  'Inhalt:',
  '  projekt.json        Projektdaten (lesbares JSON, alle Maße in Millimetern)',
  '  notizen.md          Notizen zum Projekt (Material, Fräszeiten …)',
  '  vorschau.png        Vorschaubild',
  '  cad/zeichnung.json  Ebenen und Kurven (lesbares JSON, mm)',
  '  cad/zeichnung.dxf   Dieselbe Zeichnung als DXF – öffnet in Rhino, Fusion, FreeCAD …',
  '  cad/koerper/*.brep  3D-Körper exakt (Open-CASCADE-BREP, Text)',
  '  cad/netze/*.stl     importierte Dreiecksnetze (STL, mm)',
  '  cad/modell.step     alle Körper zusammen als STEP – öffnet in jedem 3D-CAD',
  '',
  '  cam/cam.json        Fräsen: Werkstück, Maschine, Bearbeitungen (lesbares JSON, mm)',
  '  cam/werkzeuge.json  benutzte Werkzeuge (gemeinsames pramo-Werkzeugformat)',
  '  gcode/*.nc          zuletzt erzeugter G-Code (DIN 66025, WinPC-NC)',
  '',
  '',
].join('\n');

function sampleProject(): ProjectDocument {
  return {
    data: newProjectData('p-1', 'Regal', 'mm', { widthMm: 600, depthMm: 400, templateId: 'eigene' }, new Date('2026-03-01T08:00:00.000Z')),
    notes: '# Regal\nBirke, 18 mm',
    path: '/home/anna/Regal.prcad',
    dirty: false,
    drawing: sampleDrawing(),
    cam: sampleCamJob(),
    gcode: new Map([
      ['a/b.nc', 'G0 X0\n'],
      ['c\\d.nc', 'G1 X1\n'],
    ]),
  };
}

/** The archive read as an open reads it: the first part, then the history and the copies (unpackProjectPart). */
function readInParts(bytes: Uint8Array, limits = desktopReadLimits): ProjectZipContent {
  const first = unpackProjectPart(bytes, limits, 'first');
  const content = runAtOnce(projectZipReading(first));
  return runAtOnce(laterHistoryReading(content, unpackProjectPart(bytes, limits, { used: first.used, historyDropped: first.historyDropped })));
}

function expectRefusal(bytes: Uint8Array, message: string, limits = desktopReadLimits): void {
  expect(() => readProjectZip(bytes, limits)).toThrow(message);
  expect(() => readInParts(bytes, limits)).toThrow(message);
}

/** Runs the standard unzip tool on the archive written to a file: unzip <args> <file> <after>. */
function unzipTool(args: string[], zip: Uint8Array, after: string[] = []): string {
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-project-'));
  try {
    const file = join(dir, 'Regal.prcad');
    writeFileSync(file, zip);
    return execFileSync('unzip', [...args, file, ...after], { encoding: 'utf8' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** One entry's bytes as the standard unzip tool unpacks them. */
function unzipEntry(zip: Uint8Array, name: string): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-project-'));
  try {
    const file = join(dir, 'Regal.prcad');
    writeFileSync(file, zip);
    return new Uint8Array(execFileSync('unzip', ['-p', file, name]));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A project archive built by hand from entry name -> text or bytes (level 0 keeps sizes patchable). */
function handMade(entries: Record<string, string | Uint8Array>, level: 0 | 6 = 6): Uint8Array {
  const files: Zippable = {};
  for (const [name, content] of Object.entries(entries)) {
    files[name] = [typeof content === 'string' ? strToU8(content) : content, { level }];
  }
  return zipSync(files);
}

const validProjectJson = () => JSON.stringify(newProjectData('p', 'P', 'mm', { widthMm: 0, depthMm: 0 }));

/**
 * Rewrites the unpacked size of entries in the central directory (and, with
 * `local`, in their local headers too), as a damaged or crafted archive would
 * declare them.
 */
function declareSizes(zip: Uint8Array, sizes: Record<string, number>, local = false): Uint8Array {
  const out = zip.slice();
  const view = new DataView(out.buffer);
  const decoder = new TextDecoder();
  for (let at = 0; at + 46 < out.length; at++) {
    const signature = view.getUint32(at, true);
    const central = signature === 0x02014b50;
    if (!central && !(local && signature === 0x04034b50)) continue;
    const nameStart = at + (central ? 46 : 30);
    const nameLength = view.getUint16(at + (central ? 28 : 26), true);
    const name = decoder.decode(out.subarray(nameStart, nameStart + nameLength));
    if (name in sizes) view.setUint32(at + (central ? 24 : 22), sizes[name], true);
  }
  return out;
}

describe('project archive', () => {
  it('round-trips a whole project and is an ordinary ZIP with the readme and entry order', () => {
    const doc = sampleProject();
    const history = sampleHistory();
    const preview = new Uint8Array(2000).map((_, i) => (i * 7) % 256);
    const zip = writeProjectZip(doc, preview, {
      drawingDxf: '0\r\nEOF\r\n',
      modelStep: 'ISO-10303-21;',
      files: serializeHistory(history),
    });
    // Read in two parts, as an open reads it, it is the same project.
    expect(readInParts(zip)).toEqual(readProjectZip(zip));

    expect(unzipTool(['-Z1'], zip).trim().split('\n')).toEqual([
      'projekt.json',
      'notizen.md',
      'LIESMICH.txt',
      'cad/zeichnung.json',
      'cad/zeichnung.dxf',
      'cad/modell.step',
      'cad/koerper/b-solid.brep',
      'cad/netze/b-mesh.stl',
      'cad/bilder/b-image.png',
      'cam/cam.json',
      'cam/werkzeuge.json',
      'gcode/a_b.nc',
      'gcode/c_d.nc',
      'sync/verlauf.json',
      'sync/verlauf/0-b-solid.brep',
      'sync/verlauf/1-b-mesh.stl',
      'sync/verlauf/2-b-image.png',
      'vorschau.png',
    ]);
    expect(unzipTool(['-p'], zip, ['LIESMICH.txt'])).toBe(readme);
    expect(readmeText).toBe(readme);
    expect(unzipTool(['-tq'], zip)).toMatch(/No errors detected/);

    const methods: Record<string, number> = {};
    unzipSync(zip, { filter: (f) => ((methods[f.name] = f.compression), false) });
    expect(methods['vorschau.png']).toBe(0);
    expect(Object.entries(methods).filter(([name, m]) => name !== 'vorschau.png' && m !== 8)).toEqual([]);
    expect(JSON.parse(new TextDecoder().decode(unzipSync(zip)['projekt.json']))).toEqual(doc.data);

    const read = readProjectZip(zip);
    expect(read.data).toEqual(doc.data);
    expect(read.notes).toBe(doc.notes);
    expect(read.drawing).toEqual(doc.drawing);
    expect(read.cam).toEqual(doc.cam);
    expect([...read.gcode]).toEqual([
      ['a_b.nc', 'G0 X0\n'],
      ['c_d.nc', 'G1 X1\n'],
    ]);
    expect(read.history).toEqual(history);
    expect(read.previewPng).toEqual(preview);
    expect(read.skippedObjects).toBe(0);
    expect(read.historyDropped).toBe(false);

    const opened = projectFromZip(zip, '/tmp/Regal.prcad');
    expect(opened.doc.path).toBe('/tmp/Regal.prcad');
    expect(opened.doc.dirty).toBe(false);
    expect(opened.doc.warnings).toEqual([]);
    expect(opened.doc.history).toEqual(history);
    expect(opened.thumbnail).toBe(`data:image/png;base64,${Buffer.from(preview).toString('base64')}`);
  });

  it('creates a new unsaved project that survives its first save', () => {
    const doc = createProject({ name: ' Regal ', displayUnit: 'cm', workArea: { name: 'Eigene Größe', widthMm: 500, depthMm: 300 } });
    expect(doc.dirty).toBe(true);
    expect(doc.path).toBeNull();
    expect(doc.data.name).toBe('Regal');
    expect(doc.data.units).toEqual({ internal: 'mm', display: 'cm' });
    expect(doc.data.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(doc.drawing.layers.map((l) => l.name)).toEqual(['Ebene 1']);
    expect(doc.cam).toEqual(defaultCamJob());
    const opened = projectFromZip(writeProjectZip(doc), null).doc;
    expect(opened.data).toEqual(doc.data);
    expect(opened.drawing).toEqual(doc.drawing);
    expect(opened.dirty).toBe(false);
  });

  it('reads G-code files but not folder entries that other ZIP tools add', () => {
    const zip = handMade({ 'projekt.json': validProjectJson(), 'gcode/': '', 'gcode/teile/': '', 'gcode/teile/a.nc': 'G0\n' });
    expect([...readProjectZip(zip).gcode.keys()]).toEqual(['teile/a.nc']);
  });

  it('opens a project without history, preview or notes', () => {
    const doc = { ...sampleProject(), gcode: new Map<string, string>() };
    const opened = projectFromZip(writeProjectZip(doc), null);
    expect(opened.thumbnail).toBeNull();
    expect('history' in opened.doc).toBe(false);
    const bare = projectFromZip(handMade({ 'projekt.json': validProjectJson(), 'vorschau.png': new Uint8Array(0) }), null);
    expect(bare.doc.notes).toBe('');
    expect(bare.doc.drawing.layers.map((l) => l.name)).toEqual(['Ebene 1']);
    expect(bare.thumbnail).toBeNull();
    expect(bare.doc.cam).toEqual(defaultCamJob());
  });

  it('refuses what is no readable project with the messages for the user', () => {
    const random = new Uint8Array(4096).map((_, i) => (i * 2654435761) >>> 24);
    expectRefusal(random, 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
    expectRefusal(new Uint8Array(0), 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
    expectRefusal(zipSync({}), 'In der Datei fehlt projekt.json.');
    expectRefusal(handMade({ 'notizen.md': 'x' }), 'In der Datei fehlt projekt.json.');
    expectRefusal(handMade({ 'projekt.json': '{"format":' }), 'projekt.json ist beschädigt.');
    const newer = JSON.stringify({ ...JSON.parse(validProjectJson()), formatVersion: 2 });
    expectRefusal(
      handMade({ 'projekt.json': newer }),
      'Das Projekt wurde mit einer neueren Version von Quarvel gespeichert. Bitte die App aktualisieren.',
    );
    expectRefusal(handMade({ 'projekt.json': '{"format":"pramo-cam"}' }), 'Die Datei ist kein Quarvel-Projekt.');

    // An entry compressed with a method other than stored or deflated.
    const zip = handMade({ 'projekt.json': validProjectJson() });
    const view = new DataView(zip.buffer);
    for (let at = 0; at + 4 < zip.length; at++) {
      const s = view.getUint32(at, true);
      if (s === 0x04034b50) view.setUint16(at + 8, 12, true);
      if (s === 0x02014b50) view.setUint16(at + 10, 12, true);
    }
    expectRefusal(zip, 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');

    // Deflated data damaged in the middle, and an archive cut short.
    const whole = writeProjectZip(sampleProject());
    const damaged = whole.slice();
    const dataStart = 30 + 'projekt.json'.length;
    for (let i = dataStart + 5; i < dataStart + 40; i++) damaged[i] ^= 0xa5;
    expectRefusal(damaged, 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
    expectRefusal(whole.subarray(0, whole.length >> 1), 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
  });

  it('refuses an archive of more than 50,000 entries even when it is small', () => {
    const files: Zippable = { 'projekt.json': strToU8(validProjectJson()) };
    for (let i = 0; i < 50_000; i++) files[`x/${i}`] = [new Uint8Array(0), { level: 0 }];
    expectRefusal(zipSync(files), 'Die Datei ist entpackt zu groß (über 2048 MB) und wird nicht geöffnet.');
  });

  it('tells on opening how many steps of a longer history came back', () => {
    const drawing = sampleDrawing();
    const step = (k: number) => ({ label: `Schritt ${k}`, state: { ...drawing, layers: drawing.layers.map((l) => ({ ...l, name: `${l.name} ${k}` })) } });
    const history = { undo: Array.from({ length: 1050 }, (_, k) => step(k)), redo: [] };
    const zip = handMade({ 'projekt.json': validProjectJson(), ...Object.fromEntries(serializeHistory(history)) });
    const opened = projectFromZip(zip, null);
    expect(opened.doc.warnings).toEqual(['Vom Verlauf wurden die letzten 1000 von 1050 Schritten geladen.']);
    expect(opened.doc.history?.undo.map((u) => u.label)).toEqual(history.undo.slice(50).map((u) => u.label));
  });

  it('drops a history that alone makes the archive too large, and refuses when that does not help', () => {
    const GiB = 1_073_741_824;
    const zip = declareSizes(
      handMade(
        {
          'projekt.json': validProjectJson(),
          'notizen.md': 'a',
          'LIESMICH.txt': 'b',
          'cad/zeichnung.dxf': 'c',
          'sync/verlauf.json': JSON.stringify({ format: 'pramo-cad-verlauf', undo: [], redo: [] }),
        },
        0,
      ),
      { 'notizen.md': GiB / 2, 'LIESMICH.txt': GiB / 2, 'cad/zeichnung.dxf': GiB / 2, 'sync/verlauf.json': GiB },
    );
    const opened = projectFromZip(zip, null, desktopReadLimits);
    expect(opened.doc.warnings).toEqual(['Der Rückgängig-Verlauf der Datei ist zu groß und wurde weggelassen.']);
    // The same read in parts (its empty drawing has layers of fresh ids).
    expect({ ...readInParts(zip), drawing: null }).toEqual({ ...readProjectZip(zip), drawing: null });
    expect(opened.doc.history).toBeUndefined();
    expect(() => projectFromZip(zip, null, androidReadLimits)).toThrow(
      'Die Datei ist entpackt zu groß (über 1024 MB) und wird nicht geöffnet.',
    );
  });

  it('counts the bytes it actually inflates, not the sizes an archive declares', () => {
    const limits = { bytes: 1_000_000, entries: 50_000 };
    const honest = handMade({ 'projekt.json': validProjectJson(), 'cad/zeichnung.dxf': new Uint8Array(5_000_000) });
    expectRefusal(honest, 'Die Datei ist entpackt zu groß (über 1 MB) und wird nicht geöffnet.', limits);
    // The same archive claiming its big entry unpacks to 1000 bytes, in both headers.
    const lying = declareSizes(honest, { 'cad/zeichnung.dxf': 1000 }, true);
    expect(deflateSync(new Uint8Array(5_000_000)).length).toBeLessThan(10_000);
    expectRefusal(lying, 'Die Datei ist entpackt zu groß (über 1 MB) und wird nicht geöffnet.', limits);
  });

  it('counts the bytes of both parts an open unpacks against one limit', () => {
    const limits = { bytes: 1_000_000, entries: 50_000 };
    // Each part alone stays within the limit; the copy claims a small size.
    const zip = declareSizes(
      handMade({ 'projekt.json': validProjectJson(), 'cad/bilder/a.png': new Uint8Array(600_000), 'cad/zeichnung.dxf': new Uint8Array(600_000) }),
      { 'cad/zeichnung.dxf': 1000 },
      true,
    );
    expectRefusal(zip, 'Die Datei ist entpackt zu groß (über 1 MB) und wird nicht geöffnet.', limits);
    // A damaged copy, which an open only checks, refuses the file as before.
    const copy = handMade({ 'projekt.json': validProjectJson(), 'cad/zeichnung.dxf': '0\r\nSECTION\r\n' }, 0);
    const damaged = copy.slice();
    damaged[findBytes(copy, 'SECTION')] = 's'.charCodeAt(0);
    expectRefusal(damaged, 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
  });

  it('opens a file with unreadable objects without them and says how many were skipped', () => {
    const top = { kind: 'xy', offset: 0 };
    const zip = handMade({
      'projekt.json': validProjectJson(),
      'cad/zeichnung.json': JSON.stringify({
        layers: [{ id: 'L1' }],
        entities: [
          { id: 'ok', layerId: 'L1', plane: top, curve: { type: 'line', a: [0, 0], b: [1, 1] } },
          { id: 'r0', layerId: 'L1', plane: top, curve: { type: 'arc', center: [0, 0], radius: 0, start: 0, sweep: 1 } },
          { id: 'ab', layerId: 'L1', plane: { kind: 'ab', offset: 0 }, curve: { type: 'line', a: [0, 0], b: [1, 1] } },
        ],
      }),
      'cam/cam.json': JSON.stringify({
        format: 'pramo-cam',
        formatVersion: 1,
        operations: [
          { id: 'op-1', kind: 'contour', toolId: 't-1' },
          { id: 'op-2', kind: 'fräsen', toolId: 't-1' },
        ],
      }),
    });
    const opened = projectFromZip(zip, null);
    expect(opened.doc.warnings).toEqual(['3 unlesbare Objekte in der Datei wurden übersprungen.']);
    expect(opened.doc.drawing.entities.map((e) => e.id)).toEqual(['ok']);
    expect(opened.doc.cam.operations.map((op) => op.id)).toEqual(['op-1']);
    expect(opened.doc.dirty).toBe(false);
  });

  it('reports an unreadable drawing document and keeps the project unsaved', () => {
    for (const drawing of ['{"layers": [', '[]']) {
      const opened = projectFromZip(handMade({ 'projekt.json': validProjectJson(), 'cad/zeichnung.json': drawing }), '/x.prcad');
      expect(opened.doc.warnings).toEqual([
        'Die Zeichnung der Datei (cad/zeichnung.json) ließ sich nicht lesen – das Projekt ist ohne sie geöffnet.',
      ]);
      expect(opened.drawingUnreadable).toBe(true);
      expect(opened.doc.dirty).toBe(true);
    }
  });

  it('gives a project without a usable id a fresh one and keeps it unsaved until that is written', () => {
    const base = JSON.parse(validProjectJson());
    delete base.id;
    const cases: [string, unknown][] = [
      ['missing', undefined],
      ['number', 42],
      ['object', { a: 1 }],
      ['empty', ''],
    ];
    const ids = new Set<string>();
    for (const [label, id] of cases) {
      const data = id === undefined ? base : { ...base, id };
      const { doc } = projectFromZip(handMade({ 'projekt.json': JSON.stringify(data) }), '/x.prcad');
      expect(doc.data.id, label).toMatch(/^[0-9a-f-]{36}$/);
      expect(doc.dirty, label).toBe(true);
      ids.add(doc.data.id);
      // The fresh id is what the next save writes.
      expect(projectFromZip(writeProjectZip(doc), null).doc.data.id, label).toBe(doc.data.id);
    }
    expect(ids.size).toBe(cases.length);
    const kept = projectFromZip(handMade({ 'projekt.json': JSON.stringify({ ...base, id: 'p-7' }) }), null).doc;
    expect([kept.data.id, kept.dirty]).toEqual(['p-7', false]);
  });

  it('lets an extra file replace an entry of the same name and keeps the preview last', () => {
    const zip = writeProjectZip(sampleProject(), pngBytes, {
      files: new Map([
        ['notizen.md', strToU8('ersetzt')],
        ['sync/verlauf.json', strToU8('{}')],
      ]),
    });
    const names = unzipTool(['-Z1'], zip).trim().split('\n');
    expect(names.filter((n) => n === 'notizen.md')).toHaveLength(1);
    expect(names.slice(-3)).toEqual(['notizen.md', 'sync/verlauf.json', 'vorschau.png']);
    expect(readProjectZip(zip).notes).toBe('ersetzt');
  });

  it('marks entry names that are not plain ASCII as UTF-8', () => {
    const doc = { ...sampleProject(), gcode: new Map([['Tür.nc', 'G0\n']]) };
    const zip = writeProjectZip(doc);
    const flags = new Map<string, number>();
    const view = new DataView(zip.buffer, zip.byteOffset);
    for (let at = 0; at + 46 < zip.length; at++) {
      if (view.getUint32(at, true) !== 0x02014b50) continue;
      const name = new TextDecoder().decode(zip.subarray(at + 46, at + 46 + view.getUint16(at + 28, true)));
      flags.set(name, view.getUint16(at + 8, true) & 0x800);
    }
    expect(flags.get('gcode/Tür.nc')).toBe(0x800);
    expect(flags.get('projekt.json')).toBe(0);
    expect([...readProjectZip(zip).gcode.keys()]).toEqual(['Tür.nc']);
  });

  // Written by `zip` to a pipe: every entry ends with a data descriptor, and the notes and the
  // preview hold the descriptor's and the directory's signatures in their data. The third is
  // written with zip64 records (`zip -fz`), which place the directory through the zip64 end record.
  it.each(['streamed-stored.prcad', 'streamed-deflated.prcad', 'zip64.prcad'])('reads %s exactly as unzip reads it', (name) => {
    const zip = new Uint8Array(readFileSync(new URL(`./test-archives/${name}`, import.meta.url)));
    const read = readProjectZip(zip);
    const decode = (entry: string) => new TextDecoder().decode(unzipEntry(zip, entry));
    expect(read.notes).toBe(decode('notizen.md'));
    expect(read.notes).toBe('Anfang PK\x07\x08 Mitte PK\x01\x02 Ende\n');
    expect(read.previewPng).toEqual(unzipEntry(zip, 'vorschau.png'));
    expect(read.data).toEqual(JSON.parse(decode('projekt.json')));
    expect(read.drawing.entities.map((e) => e.curve)).toEqual([{ type: 'line', a: [0, 0], b: [600, 400] }]);
    expect([...read.gcode]).toEqual([['teil.nc', decode('gcode/teil.nc')]]);
    expect(read.skippedObjects).toBe(0);
  });

  it('refuses every single-bit flip of a deflated drawing instead of opening another drawing', () => {
    const drawing = JSON.stringify({
      layers: [{ id: 'L1' }],
      entities: [0, 1, 2].map((i) => ({ id: `e${i}`, layerId: 'L1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [i, 0], b: [10, 20 + i] } })),
    });
    const zip = handMade({ 'projekt.json': validProjectJson(), 'cad/zeichnung.json': drawing });
    const original = readProjectZip(zip).drawing;
    const view = new DataView(zip.buffer);
    let local = 0;
    while (new TextDecoder().decode(zip.subarray(local + 30, local + 30 + view.getUint16(local + 26, true))) !== 'cad/zeichnung.json') {
      local += 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true) + view.getUint32(local + 18, true);
    }
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const packed = view.getUint32(local + 18, true);
    let refused = 0;
    for (let bit = 0; bit < packed * 8; bit++) {
      const flipped = zip.slice();
      flipped[start + (bit >> 3)] ^= 1 << (bit & 7);
      let drawingRead;
      try {
        drawingRead = readProjectZip(flipped).drawing;
      } catch (error) {
        expect((error as Error).message).toBe('Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
        refused++;
        continue;
      }
      // A flip the inflater never looks at (padding bits) leaves the drawing as it was.
      expect(drawingRead, `bit ${bit}`).toEqual(original);
    }
    expect(refused).toBeGreaterThan(0);
    // One read per bit: generous room for a busy machine.
  }, 60_000);

  it('refuses stored data or a directory CRC that do not match', () => {
    const zip = handMade({ 'projekt.json': validProjectJson(), 'notizen.md': 'Birke, 18 mm' }, 0);
    const notesAt = findBytes(zip, 'Birke');
    const changedData = zip.slice();
    changedData[notesAt] = 'b'.charCodeAt(0);
    expectRefusal(changedData, 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
    const changedCrc = zip.slice();
    const view = new DataView(changedCrc.buffer);
    const central = findBytes(zip, 'PK\x01\x02');
    view.setUint32(central + 16, view.getUint32(central + 16, true) ^ 0x100, true);
    expectRefusal(changedCrc, 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
  });

  it('refuses a central directory that is damaged or reaches past the end of the file', () => {
    const zip = handMade({ 'projekt.json': validProjectJson(), 'notizen.md': 'Birke, 18 mm' });
    expect(readProjectZip(zip).notes).toBe('Birke, 18 mm');
    const end = zip.length - 22;
    const firstEntry = findBytes(zip, 'PK\x01\x02');
    const secondEntry = firstEntry + 4 + findBytes(zip.subarray(firstEntry + 4), 'PK\x01\x02');
    const damages: [string, (view: DataView) => void][] = [
      ['the signature of the second directory entry', (v) => v.setUint8(secondEntry + 3, 0x03)],
      ['a directory size past the end', (v) => v.setUint32(end + 12, v.getUint32(end + 12, true) + 64, true)],
      ['a directory offset past the end', (v) => v.setUint32(end + 16, zip.length + 10, true)],
    ];
    for (const [what, damage] of damages) {
      const bytes = zip.slice();
      damage(new DataView(bytes.buffer));
      expect(() => readProjectZip(bytes), what).toThrow('Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).');
    }
  });
});

function findBytes(haystack: Uint8Array, needle: string): number {
  const bytes = new TextEncoder().encode(needle);
  outer: for (let at = 0; at + bytes.length <= haystack.length; at++) {
    for (let i = 0; i < bytes.length; i++) if (haystack[at + i] !== bytes[i]) continue outer;
    return at;
  }
  throw new Error(`${needle} not found`);
}
