import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { RhinoModule } from 'rhino3dm';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { writeStl } from '../kernel/stl';
import { exportModel } from './file-export';
import { igesImportText, importLayer, insertPhoto, noStepBodiesText, nothingFoundText, runImport } from './file-import';
import { fakeFlows, fileOf } from './testing/import-export-fakes';
import type { PhotoCodec } from './photo-import';

/** A DXF with one LINE per (layer, x) pair and the given $INSUNITS. */
function dxf(lines: [string, number][], insunits = 4): string {
  const pairs = ['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', String(insunits), '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES'];
  for (const [layer, x] of lines) {
    pairs.push('0', 'LINE', '8', layer, '10', String(x), '20', '0', '30', '0', '11', String(x + 10), '21', '0', '31', '0');
  }
  pairs.push('0', 'TEXT', '8', '0', '10', '0', '20', '0', '40', '2', '1', 'Hallo');
  pairs.push('0', 'ENDSEC', '0', 'EOF');
  return pairs.join('\n') + '\n';
}

const layerNames = (doc: DrawingDocument) => doc.state.layers.map((l) => l.name);

describe('importLayer', () => {
  it('reuses a layer of the same name without case, adds others with their colour and keeps the current layer', () => {
    const doc = new DrawingDocument();
    const current = doc.currentLayer.id;
    const walls = doc.addLayer('wände');
    doc.setCurrentLayer(current);
    expect(importLayer(doc, '  Wände ')).toBe(walls.id);
    const red = importLayer(doc, 'Rot', '#FF0000');
    const black = importLayer(doc, 'Schwarz', '#000000');
    const unnamed = importLayer(doc, '   ');
    expect(doc.layer(red)?.color).toBe('#ff0000');
    expect(doc.layer(black)?.color).not.toBe('#000000');
    expect(doc.layer(unnamed)?.name).toBe('Import');
    expect(importLayer(doc, 'import')).toBe(unnamed);
    expect(doc.currentLayer.id).toBe(current);
  });
});

describe('runImport', () => {
  it('adds DXF curves on the layers Import and an existing wände in one undo step', async () => {
    const doc = new DrawingDocument();
    const current = doc.currentLayer.id;
    doc.addLayer('wände');
    doc.setCurrentLayer(current);
    const before = doc.state.layers.length;
    const f = fakeFlows({ doc });
    await runImport(f.ctx, fileOf('grundriss.dxf', dxf([['0', 0], ['Wände', 20], ['Wände', 40]])));
    expect(layerNames(doc)).toEqual(['Ebene 1', 'wände', 'Import']);
    const byLayer = doc.state.entities.map((e) => doc.layer(e.layerId)?.name);
    expect(byLayer).toEqual(['Import', 'wände', 'wände']);
    expect([...doc.selection].sort()).toEqual(doc.state.entities.map((e) => e.id).sort());
    expect(f.events).toEqual(['cancel', 'zoom']);
    expect(f.toasts).toEqual([['3 Objekte importiert · 1 übersprungen (Texte)', 'info']]);
    expect(doc.currentLayer.id).toBe(current);
    expect(doc.undo()).toBe('Import grundriss.dxf');
    expect(doc.state.entities).toHaveLength(0);
    expect(doc.state.layers).toHaveLength(before);
  });

  it('gives the page its turns while a large DXF is taken in and before its selection, and puts its curves on the layers as they are by then', async () => {
    const doc = new DrawingDocument();
    const current = doc.currentLayer.id;
    const walls = doc.addLayer('Wände');
    doc.setCurrentLayer(current);
    const f = fakeFlows({ doc });
    const lines: [string, number][] = Array.from({ length: 6000 }, (_, i) => [['0', 'Wände', 'Neu'][i % 3], i]);
    // A clock that runs fast: the records are made in several parts.
    let t = 0;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => (t += 1));
    let seen: number | null = null;
    // What is selected when the page gets its turn after the step.
    let selectedInTurn: number | null = null;
    const transact = doc.transact.bind(doc);
    vi.spyOn(doc, 'transact').mockImplementation((label, fn) => {
      const result = transact(label, fn);
      setTimeout(() => (selectedInTurn = doc.selection.size), 0);
      return result;
    });
    try {
      // Meanwhile, in a turn of the page: a layer "neu" made and the layer "Wände" removed.
      setTimeout(() => {
        seen = doc.state.entities.length;
        doc.addLayer('neu');
        doc.setCurrentLayer(current);
        doc.deleteLayer(walls.id);
      }, 0);
      await runImport(f.ctx, fileOf('gross.dxf', dxf(lines)));
    } finally {
      clock.mockRestore();
    }
    expect(seen).toBe(0);
    // The step and the selection of what it brought are tasks of their own.
    expect(selectedInTurn).toBe(0);
    expect(layerNames(doc)).toEqual(['Ebene 1', 'neu', 'Import', 'Wände']);
    const count = (name: string) => doc.state.entities.filter((e) => doc.layer(e.layerId)?.name === name).length;
    expect([count('neu'), count('Wände'), count('Import')]).toEqual([2000, 2000, 2000]);
    expect(f.toasts.at(-1)).toEqual(['6000 Objekte importiert · 1 übersprungen (Texte)', 'info']);
    expect(doc.selection.size).toBe(6000);
    // One step took it all in, the layers it made with it.
    expect(doc.undo()).toBe('Import gross.dxf');
    expect(doc.state.entities).toHaveLength(0);
    expect(layerNames(doc)).toEqual(['Ebene 1', 'neu']);
  });

  it('notes a DXF unit other than mm, also a file without a unit', async () => {
    const cases: [number, string][] = [
      [5, '1 Objekt importiert (Einheit cm → mm) · 1 übersprungen (Texte)'],
      [4, '1 Objekt importiert · 1 übersprungen (Texte)'],
      [0, '1 Objekt importiert (Einheit ohne Angabe (als mm gelesen) → mm) · 1 übersprungen (Texte)'],
    ];
    for (const [units, text] of cases) {
      const f = fakeFlows();
      await runImport(f.ctx, fileOf('a.DXF', dxf([['0', 0]], units)));
      expect(f.toasts).toEqual([[text, 'info']]);
    }
  });

  it('reads DXF files of ezdxf (testdata/make-dxf-fixtures.py) with their text, model space only, and says what it left out', async () => {
    const fixture = (name: string) => fileOf(name, new Uint8Array(readFileSync(join(__dirname, 'testdata', name))));
    const doc = new DrawingDocument();
    const current = doc.currentLayer.id;
    const walls = doc.addLayer('Wände');
    doc.setCurrentLayer(current);
    const f = fakeFlows({ doc });
    // Release 12 in code page 1252, the Greek name as escapes: the existing "Wände" is reused.
    await runImport(f.ctx, fixture('ezdxf-r12-ansi1252.dxf'));
    expect(layerNames(doc)).toEqual(['Ebene 1', 'Wände', 'ΛΑΓΕΡ']);
    expect(doc.state.entities[0].layerId).toBe(walls.id);
    await runImport(f.ctx, fixture('ezdxf-r2000-paper-space.dxf'));
    await runImport(f.ctx, fixture('ezdxf-r2010-blocks-only.dxf'));
    await runImport(f.ctx, fixture('ezdxf-r2010-microns.dxf'));
    expect(f.toasts.slice(1)).toEqual([
      ['2 Objekte importiert · 3 übersprungen (Papierbereich)', 'info'],
      ['0 Objekte übernommen – 6 übersprungen: Blockreferenzen', 'error'],
      ['1 Objekt importiert (Einheit µm → mm)', 'info'],
    ]);
    expect(doc.state.entities).toHaveLength(5);
  });

  it('refuses by extension, reports broken files and leaves the drawing unchanged', async () => {
    const cases: [string, string | Uint8Array, string][] = [
      ['teil.igs', 'x', igesImportText],
      ['teil.IGES', 'x', igesImportText],
      ['notiz.txt', 'x', 'Dateiformat .txt wird nicht unterstützt.'],
      ['ohne', 'x', 'Dateiformat . wird nicht unterstützt.'],
      ['kaputt.dxf', 'kein dxf', 'Import fehlgeschlagen: Die Datei ist keine DXF-Datei.'],
      ['kaputt.stl', new Uint8Array(10), 'Import fehlgeschlagen: Die Datei ist kein gültiges STL.'],
      ['leer.svg', '<svg xmlns="http://www.w3.org/2000/svg"><g/></svg>', nothingFoundText],
      // What was found and left out is named when nothing came in.
      ['text.dxf', dxf([], 5), '0 Objekte übernommen – 1 übersprungen: Texte'],
      ['text.svg', '<svg xmlns="http://www.w3.org/2000/svg"><text>Hallo</text><image/><text/></svg>', '0 Objekte übernommen – 3 übersprungen: Texte 2, Bilder 1'],
    ];
    for (const [name, content, text] of cases) {
      const doc = new DrawingDocument();
      const state = doc.state;
      const f = fakeFlows({ doc });
      await runImport(f.ctx, fileOf(name, content));
      expect(f.toasts).toEqual([[text, 'error']]);
      expect(doc.state).toBe(state);
    }
  });

  it('puts SVG curves on the top view of the current layer', async () => {
    const doc = new DrawingDocument();
    const current = doc.addLayer('Oben');
    const f = fakeFlows({ doc });
    await runImport(f.ctx, fileOf('logo.svg', '<svg xmlns="http://www.w3.org/2000/svg"><rect width="10" height="5"/><line x1="0" y1="0" x2="5" y2="5"/></svg>'));
    expect(doc.state.entities.map((e) => [e.layerId, e.plane])).toEqual([
      [current.id, { kind: 'xy', offset: 0 }],
      [current.id, { kind: 'xy', offset: 0 }],
    ]);
    expect(f.toasts).toEqual([['2 Objekte importiert', 'info']]);
    expect(doc.undoLabel).toBe('Import logo.svg');
  });

  it('turns STEP shapes into solids named after the file, and refuses a STEP without bodies', async () => {
    const doc = new DrawingDocument();
    let f = fakeFlows({ doc, kernel: { fromStep: () => ['k3', 'k4'] } });
    await runImport(f.ctx, fileOf('halter.stp', 'ISO-10303-21;'));
    expect(f.kernelCalls).toEqual([{ op: 'fromStep', args: ['ISO-10303-21;'] }]);
    expect(doc.state.bodies.map((b) => [b.name, b.brep])).toEqual([
      ['halter', 'brep k3'],
      ['halter', 'brep k4'],
    ]);
    expect(doc.undoLabel).toBe('Import halter.stp');
    expect(f.toasts).toEqual([['2 Objekte importiert', 'info']]);

    f = fakeFlows({ doc, kernel: { fromStep: () => [] } });
    await runImport(f.ctx, fileOf('leer.step', 'ISO-10303-21;'));
    expect(f.toasts).toEqual([[noStepBodiesText, 'error']]);
    f = fakeFlows({ doc, kernel: { fromStep: () => Promise.reject(new Error('Die STEP-Datei ist nicht lesbar.')) } });
    await runImport(f.ctx, fileOf('kaputt.step', 'x'));
    expect(f.toasts).toEqual([['Import fehlgeschlagen: Die STEP-Datei ist nicht lesbar.', 'error']]);
    expect(doc.state.bodies).toHaveLength(2);
  });

  it('reads an STL as one mesh body named after the file', async () => {
    const doc = new DrawingDocument();
    const stl = writeStl([{ positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) }]);
    const f = fakeFlows({ doc });
    await runImport(f.ctx, fileOf('Becher.stl', stl));
    expect(doc.state.bodies.map((b) => [b.kind, b.name, b.mesh?.indices.length])).toEqual([['mesh', 'Becher', 3]]);
    expect(f.toasts).toEqual([['1 Objekt importiert', 'info']]);
  });

  it('drops STL triangles with corners that are not finite or out of range and counts them', async () => {
    const doc = new DrawingDocument();
    const bad = [NaN, Infinity, 1e30];
    const positions = [0, 0, 0, 1, 0, 0, 0, 1, 0];
    for (const v of bad) positions.push(0, 0, 5, v, 0, 5, 0, 1, 5);
    const stl = writeStl([{ positions: new Float32Array(positions), indices: new Uint32Array(positions.map((_, i) => i).slice(0, positions.length / 3)) }]);
    const f = fakeFlows({ doc });
    await runImport(f.ctx, fileOf('Becher.stl', stl));
    const mesh = doc.state.bodies[0].mesh;
    expect(mesh && [...mesh.positions].every((v) => Number.isFinite(v) && Math.abs(v) < 1e9)).toBe(true);
    expect(mesh?.indices.length).toBe(3);
    expect(f.toasts).toEqual([['1 Objekt importiert · 3 übersprungen (Dreiecke mit ungültigen Ecken)', 'info']]);
    const allBad = writeStl([{ positions: new Float32Array([NaN, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) }]);
    await runImport(f.ctx, fileOf('kaputt.stl', allBad));
    expect(f.toasts.at(-1)).toEqual(['Import fehlgeschlagen: Das STL ist beschädigt.', 'error']);
    expect(doc.state.bodies).toHaveLength(1);
  });

  it('never adds corrupt curves: they are counted as skipped, and a file of only such curves adds nothing', async () => {
    const corrupt = ['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', '7', '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES'];
    corrupt.push('0', 'LINE', '10', '0', '20', '0', '11', '1e303', '21', '0');
    corrupt.push('0', 'LWPOLYLINE', '90', '2', '10', '0', '20', '0', '42', '1e200', '10', '1', '20', '0');
    corrupt.push('0', 'ENDSEC', '0', 'EOF');
    const doc = new DrawingDocument();
    const f = fakeFlows({ doc });
    await runImport(f.ctx, fileOf('karte.dxf', corrupt.join('\n') + '\n'));
    expect(doc.state.entities).toHaveLength(0);
    expect(f.toasts).toEqual([['0 Objekte übernommen – 2 übersprungen: unbrauchbare Geometrie', 'error']]);
    await runImport(f.ctx, fileOf('grafik.svg', '<svg width="1e400mm" viewBox="0 0 10 10"><circle r="3"/></svg>'));
    expect(doc.state.entities).toHaveLength(0);
  });

  it('asks with the dialog "CAD-Dateien", and reports a dialog failure; a cancel does nothing', async () => {
    let f = fakeFlows({ open: null });
    await runImport(f.ctx);
    expect(f.events).toEqual(['cancel', 'open CAD-Dateien dxf,svg,step,stp,3dm,stl,igs,iges,png,jpg,jpeg,webp']);
    expect(f.toasts).toEqual([]);
    f = fakeFlows({ open: new Error('Zugriff verweigert') });
    await runImport(f.ctx);
    expect(f.toasts).toEqual([['Datei konnte nicht geöffnet werden: Zugriff verweigert', 'error']]);
  });

  it('sends photos to the photo insertion', async () => {
    const doc = new DrawingDocument();
    const codec: PhotoCodec = {
      decode: async () => ({ width: 96, height: 48 }),
      encode: async () => 'data:image/jpeg;base64,AA==',
    };
    const f = fakeFlows({ doc, overrides: { photoCodec: codec } });
    await runImport(f.ctx, fileOf('Skizze.JPG', new Uint8Array([1, 2])));
    expect(doc.state.bodies.map((b) => [b.kind, b.name, b.image?.w, b.image?.h])).toEqual([['image', 'Skizze', 25.4, 12.7]]);
  });
});

describe('3DM export and import', () => {
  let rh: RhinoModule;
  beforeAll(async () => {
    const factory = (await import('rhino3dm/rhino3dm.module.js')).default;
    rh = await factory();
  }, 60_000);

  it('writes curves and meshes with their layers and reads them back onto layers of those names', async () => {
    const source = new DrawingDocument();
    const walls = source.addLayer('Wände');
    source.updateLayer(walls.id, { color: '#ff6b5e' });
    source.addEntities([{ curve: { type: 'circle', center: [10, 20], radius: 5 }, plane: { kind: 'xy', offset: 0 } }]);
    source.addBodies([{ kind: 'mesh', name: 'Netz A', mesh: { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) } }]);
    const out = fakeFlows({ doc: source, overrides: { loadRhino: async () => rh } });
    await exportModel(out.ctx, '3dm', 'all');
    expect(out.toasts).toEqual([['3DM gespeichert: 1 Körper', 'info']]);
    expect(out.saved.map((s) => [s.name, s.filter.name])).toEqual([['Regal.3dm', 'Rhino-Modell']]);

    const target = new DrawingDocument();
    const f = fakeFlows({ doc: target, overrides: { loadRhino: async () => rh } });
    await runImport(f.ctx, fileOf('Regal.3dm', out.saved[0].data as Uint8Array));
    expect(f.toasts).toEqual([['2 Objekte importiert', 'info']]);
    const wallsBack = target.state.layers.find((l) => l.name === 'Wände');
    expect(wallsBack?.color).toBe('#ff6b5e');
    expect(target.state.entities.map((e) => [e.curve.type, e.layerId])).toEqual([['nurbs', wallsBack?.id]]);
    expect(target.state.bodies.map((b) => [b.name, b.layerId])).toEqual([['Netz A', wallsBack?.id]]);
    expect(target.undo()).toBe('Import Regal.3dm');
    expect(target.state.layers.map((l) => l.name)).toEqual(['Ebene 1']);
  });

  it('says what it left out of a 3DM that holds only a tilted curve and a solid without mesh', async () => {
    const file = new rh.File3dm();
    file.objects().add(new rh.LineCurve([0, 0, 0], [10, 10, 10]), new rh.ObjectAttributes());
    file.objects().add(rh.Brep.createFromBoundingBox(new rh.BoundingBox([0, 0, 0], [5, 5, 5])), new rh.ObjectAttributes());
    const bytes = file.toByteArray();
    const f = fakeFlows({ overrides: { loadRhino: async () => rh } });
    await runImport(f.ctx, fileOf('Teil.3dm', bytes));
    expect(f.toasts).toEqual([['0 Objekte übernommen – 2 übersprungen – schräge Kurven und Körper ohne Netz werden nicht übernommen', 'error']]);
  });
});

describe('insertPhoto', () => {
  const codec: PhotoCodec = {
    decode: async () => ({ width: 1920, height: 1080 }),
    encode: async () => 'data:image/jpeg;base64,AA==',
  };

  it('places the photo on a given hidden layer, shows and unlocks it, and undoes in one step', async () => {
    const doc = new DrawingDocument();
    const first = doc.currentLayer.id;
    const photos = doc.addLayer('Fotos');
    doc.setCurrentLayer(first);
    doc.updateLayer(photos.id, { visible: false, locked: true });
    const before = doc.state;
    const f = fakeFlows({ doc, overrides: { photoCodec: codec, workArea: () => ({ widthMm: 300, depthMm: 200 }) } });
    await insertPhoto(f.ctx, fileOf('Wand.jpeg', new Uint8Array([1])), photos.id);
    const [body] = doc.state.bodies;
    expect([body.kind, body.name, body.layerId, body.image?.mime, body.image?.w]).toEqual(['image', 'Wand', photos.id, 'image/jpeg', 270]);
    expect(body.image?.h).toBeCloseTo(151.875, 6);
    expect(body.xf?.[3]).toBeCloseTo(15, 9);
    expect(doc.layer(photos.id)).toMatchObject({ visible: true, locked: false });
    expect([...doc.selection]).toEqual([body.id]);
    expect(f.events).toEqual(['cancel', 'zoom']);
    expect(f.toasts).toEqual([
      ['Foto auf „Fotos“ eingefügt – Gumball: verschieben/drehen · Objekt-Info: Größe · Ebenen: Deckkraft', 'info'],
    ]);
    expect(doc.undo()).toBe('Foto einfügen');
    expect(doc.state.bodies).toEqual(before.bodies);
    expect(doc.layer(photos.id)).toMatchObject({ visible: false, locked: true });
  });

  it('asks with "Fotos und Bilder" and reports unreadable pictures and dialog failures without changing the drawing', async () => {
    const doc = new DrawingDocument();
    const state = doc.state;
    let f = fakeFlows({ doc, open: fileOf('.png', new Uint8Array([1])) });
    await insertPhoto(f.ctx);
    expect(f.events[1]).toBe('open Fotos und Bilder png,jpg,jpeg,webp');
    expect(f.toasts).toEqual([['Das Bild konnte nicht gelesen werden (PNG, JPG oder WebP).', 'error']]);
    f = fakeFlows({ doc, open: new Error('weg') });
    await insertPhoto(f.ctx);
    expect(f.toasts).toEqual([['Bild konnte nicht geöffnet werden: weg', 'error']]);
    expect(doc.state).toBe(state);
  });

  it('names a photo without a base name "Bild"', async () => {
    const doc = new DrawingDocument();
    const f = fakeFlows({ doc, overrides: { photoCodec: codec } });
    await insertPhoto(f.ctx, fileOf('.webp', new Uint8Array([1])));
    expect(doc.state.bodies[0].name).toBe('Bild');
  });
});
