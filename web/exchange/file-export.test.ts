import { describe, expect, it } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import type { EntityRequest } from '../document/entity';
import { readStl } from '../kernel/stl';
import { readDxf } from './dxf-reader';
import type { ExportChoice } from './export-dialog';
import { exportModel, meshesAsStepText, noBodiesText, noConstructionText, noSketchText, runExport } from './file-export';
import { fakeFlows, textOf, type KernelTable } from './testing/import-export-fakes';
import type { ShapeMesh } from '../kernel/protocol';

const xy = { kind: 'xy' as const, offset: 0 };
const line = (a: [number, number], b: [number, number], extra: Partial<EntityRequest> = {}): EntityRequest => ({
  curve: { type: 'line', a, b },
  plane: xy,
  ...extra,
});
const stroke = (extra: Partial<EntityRequest> = {}): EntityRequest => ({
  curve: { type: 'polyline', points: [[0, 0], [20, 5], [40, 0]], closed: false },
  plane: xy,
  sketch: { brush: 'felt', color: '#ff0000', opacity: 1, width: 2, pressure: [] },
  ...extra,
});
const triangle = () => ({ positions: new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0]), indices: new Uint32Array([0, 1, 2]) });

/** A drawing with a line, a dimension and a sketch stroke on "Ebene 1", a line on a hidden layer. */
function drawing(): { doc: DrawingDocument; lineId: string } {
  const doc = new DrawingDocument();
  const first = doc.currentLayer.id;
  const [l] = doc.addEntities([line([0, 0], [100, 0]), line([0, 0], [0, 50], { dim: 'linear' }), stroke()]);
  const hidden = doc.addLayer('Versteckt');
  doc.addEntities([line([0, 0], [5, 5])]);
  doc.setCurrentLayer(first);
  doc.updateLayer(hidden.id, { visible: false });
  return { doc, lineId: l.id };
}

const cad = (format: 'dxf' | 'svg' | 'pdf', scope: 'all' | 'selection' = 'all'): ExportChoice => ({ target: 'cad', format, scope });

describe('runExport', () => {
  it('counts the visible construction, bodies and strokes for the dialog, and a cancelled dialog does nothing', async () => {
    const { doc, lineId } = drawing();
    doc.addBodies([{ kind: 'mesh', mesh: triangle() }, { kind: 'image', image: { src: 'data:,', mime: 'image/png', w: 1, h: 1 } }]);
    doc.select([lineId]);
    const f = fakeFlows({ doc, choice: null });
    await runExport(f.ctx);
    expect(f.asked).toEqual([{ selection: 1, counts: { cad: 1, model: 1, sketch: 1 } }]);
    expect(f.saved).toEqual([]);
    expect(f.toasts).toEqual([]);
  });

  it('writes the visible construction as DXF without strokes and dimensions', async () => {
    const { doc } = drawing();
    const f = fakeFlows({ doc, choice: cad('dxf') });
    await runExport(f.ctx);
    expect(f.saved.map((s) => [s.name, s.filter])).toEqual([['Regal.dxf', { name: 'DXF-Zeichnung', extension: 'dxf' }]]);
    const back = readDxf(textOf(f.saved[0].data));
    expect(back.curves).toHaveLength(1);
    expect(f.toasts).toEqual([['DXF gespeichert: 1 Objekt', 'info']]);
  });

  it('refuses a construction export when the only layer with lines is hidden', async () => {
    const doc = new DrawingDocument();
    doc.addEntities([stroke()]);
    const hidden = doc.addLayer('Linien');
    doc.addEntities([line([0, 0], [1, 1])]);
    doc.setCurrentLayer(doc.state.layers[0].id);
    doc.updateLayer(hidden.id, { visible: false });
    for (const format of ['dxf', 'svg'] as const) {
      const f = fakeFlows({ doc, choice: cad(format) });
      await runExport(f.ctx);
      expect(f.saved).toEqual([]);
      expect(f.toasts).toEqual([[noConstructionText, 'error']]);
    }
  });

  it('exports only the selection, and SVG reports entities off the top view', async () => {
    const doc = new DrawingDocument();
    const [a, , c] = doc.addEntities([line([0, 0], [10, 0]), line([0, 0], [20, 0]), line([0, 0], [5, 5], { plane: { kind: 'xz', offset: 0 } })]);
    doc.select([a.id]);
    let f = fakeFlows({ doc, choice: cad('svg', 'selection') });
    await runExport(f.ctx);
    expect(f.saved[0].name).toBe('Regal.svg');
    expect(f.toasts).toEqual([['SVG gespeichert: 1 Objekt', 'info']]);

    doc.select([a.id, c.id]);
    f = fakeFlows({ doc, choice: cad('svg', 'selection') });
    await runExport(f.ctx);
    expect(f.toasts).toEqual([['SVG gespeichert. 1 Objekt aus Front-/Seitenebene übersprungen (SVG = Draufsicht).', 'info']]);
  });

  it('shows nothing when the save dialog is cancelled', async () => {
    const { doc } = drawing();
    const f = fakeFlows({ doc, choice: cad('dxf'), save: false });
    await runExport(f.ctx);
    expect(f.toasts).toEqual([]);
  });

  it('draws the technical drawing from curves alone, and from projected solids through the kernel', async () => {
    const doc = new DrawingDocument();
    doc.addEntities([{ curve: { type: 'circle', center: [0, 0], radius: 10 }, plane: xy }]);
    let f = fakeFlows({ doc, choice: cad('pdf') });
    await runExport(f.ctx);
    expect(f.kernelCalls).toEqual([]);
    expect(f.saved.map((s) => [s.name, s.filter.name])).toEqual([['Regal Zeichnung.pdf', 'PDF-Zeichnung']]);
    expect(textOf(f.saved[0].data).startsWith('%PDF-1.4')).toBe(true);
    expect(f.toasts).toEqual([['Zeichnung gespeichert: A4 quer, Maßstab 5:1', 'info']]);

    const solid = new DrawingDocument();
    solid.addBodies([{ kind: 'solid', brep: 'b', name: 'Platte' }]);
    const box = { visible: [[0, 0, 100, 0, 100, 20, 0, 20, 0, 0]], hidden: [], circles: [] };
    f = fakeFlows({ doc: solid, choice: cad('pdf'), kernel: { projectViews: () => ({ front: box, top: box }) } });
    await runExport(f.ctx);
    expect(f.kernelCalls).toEqual([{ op: 'projectViews', args: [['k-Platte'], ['front', 'top', 'left']] }]);
    expect(f.toasts[0][0]).toMatch(/^Zeichnung gespeichert: A4 quer, Maßstab /);

    f = fakeFlows({ doc: new DrawingDocument(), choice: cad('pdf') });
    await runExport(f.ctx);
    expect(f.toasts).toEqual([['Es gibt nichts zu zeichnen.', 'error']]);
  });

  it('exports sketches as pictures and vectors under "<project> Skizze", a JPEG never transparent', async () => {
    const { doc } = drawing();
    const rendered: unknown[] = [];
    const cases: [ExportChoice, string, string, string][] = [
      [
        { target: 'sketch', format: 'jpeg', scope: 'all', dpi: 150, quality: 0.7, background: 'transparent', includeCad: false },
        'Regal Skizze.jpg',
        'JPEG-Bild',
        'Skizze als JPEG gespeichert (1 Strich)',
      ],
      [
        { target: 'sketch', format: 'png', scope: 'all', dpi: 300, quality: 0.9, background: 'transparent', includeCad: true },
        'Regal Skizze.png',
        'PNG-Bild',
        'Skizze als PNG gespeichert (1 Strich)',
      ],
      [{ target: 'sketch', format: 'svg', scope: 'all', background: 'white' }, 'Regal Skizze.svg', 'SVG-Grafik', 'Skizze als SVG gespeichert (1 Strich)'],
      [{ target: 'sketch', format: 'pdf', scope: 'all', background: 'white' }, 'Regal Skizze.pdf', 'PDF-Dokument', 'Skizze als PDF gespeichert (1 Strich)'],
    ];
    for (const [choice, name, filter, text] of cases) {
      const f = fakeFlows({
        doc,
        choice,
        overrides: {
          renderImage: async (_data, options) => {
            rendered.push(options);
            return new Uint8Array([1]);
          },
        },
      });
      await runExport(f.ctx);
      expect(f.saved.map((s) => [s.name, s.filter.name])).toEqual([[name, filter]]);
      expect(f.toasts).toEqual([[text, 'info']]);
      if (choice.format === 'pdf') expect(f.saved[0].data).toBeInstanceOf(Uint8Array);
    }
    expect(rendered).toEqual([
      { dpi: 150, format: 'jpeg', quality: 0.7, background: 'white' },
      { dpi: 300, format: 'png', quality: 0.9, background: 'transparent' },
    ]);
  });

  it('refuses a sketch export without strokes in the top view', async () => {
    const doc = new DrawingDocument();
    doc.addEntities([line([0, 0], [1, 0]), stroke({ plane: { kind: 'xz', offset: 0 } })]);
    const f = fakeFlows({ doc, choice: { target: 'sketch', format: 'png', scope: 'all', background: 'dark' } });
    await runExport(f.ctx);
    expect(f.toasts).toEqual([[noSketchText, 'error']]);
  });

  it('reports a failing writer as "Export fehlgeschlagen"', async () => {
    const doc = new DrawingDocument();
    doc.addBodies([{ kind: 'solid', brep: 'b', name: 'Teil' }]);
    const f = fakeFlows({
      doc,
      choice: { target: 'model', format: 'step', scope: 'all' },
      kernel: { toStep: () => Promise.reject(new Error('Geometriekern abgestürzt.')) },
    });
    await runExport(f.ctx);
    expect(f.toasts).toEqual([['Export fehlgeschlagen: Geometriekern abgestürzt.', 'error']]);
    expect(f.saved).toEqual([]);
  });
});

describe('exportModel', () => {
  const solidMesh: Partial<ShapeMesh> = {
    positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]),
    indices: new Uint32Array([0, 1, 2, 3, 4, 5]),
  };
  const kernel: KernelTable = {
    toStep: () => 'ISO-10303-21;',
    mesh: () => solidMesh,
    nurbsFaces: () => [],
  };

  /** A solid, a mesh placed 100 mm up, an image and a line. */
  function model(): DrawingDocument {
    const doc = new DrawingDocument();
    doc.addBodies([
      { kind: 'solid', brep: 'b', name: 'Platte' },
      { kind: 'mesh', mesh: triangle(), name: 'Netz A', xf: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 100] },
      { kind: 'image', image: { src: 'data:,', mime: 'image/png', w: 1, h: 1 } },
    ]);
    doc.addEntities([line([0, 0], [10, 0])]);
    return doc;
  }

  it('writes STEP from the solids and notes skipped meshes; meshes alone are refused', async () => {
    let f = fakeFlows({ doc: model(), kernel });
    await exportModel(f.ctx, 'step', 'all');
    expect(f.kernelCalls).toEqual([{ op: 'toStep', args: [['k-Platte']] }]);
    expect(f.saved.map((s) => [s.name, s.filter.name, s.data])).toEqual([['Regal.step', 'STEP-Modell', 'ISO-10303-21;']]);
    expect(f.toasts).toEqual([['STEP gespeichert: 2 Körper (Netze übersprungen – dafür STL/3MF nutzen)', 'info']]);

    const meshes = new DrawingDocument();
    meshes.addBodies([{ kind: 'mesh', mesh: triangle() }]);
    f = fakeFlows({ doc: meshes, kernel });
    await exportModel(f.ctx, 'step', 'all');
    expect(f.toasts).toEqual([[meshesAsStepText, 'error']]);
  });

  it('meshes solids with 0.01 and 0.2, moves mesh bodies by their placement and welds both', async () => {
    const f = fakeFlows({ doc: model(), kernel });
    await exportModel(f.ctx, 'stl', 'all');
    expect(f.kernelCalls).toEqual([{ op: 'mesh', args: ['k-Platte', 0.01, 0.2] }]);
    const [file] = f.saved;
    expect([file.name, file.filter.name]).toEqual(['Regal.stl', 'STL-Netz']);
    const bytes = file.data as Uint8Array;
    expect(new TextDecoder().decode(bytes.subarray(0, 12))).toBe('Quarvel Rega');
    const back = readStl(bytes);
    expect(back.indices.length / 3).toBe(3);
    const zs = Array.from(back.positions).filter((_, i) => i % 3 === 2);
    expect(Math.max(...zs)).toBe(100);
    expect(f.toasts).toEqual([['STL gespeichert: 2 Körper', 'info']]);
  });

  it('names OBJ and 3MF files and counts the bodies', async () => {
    for (const [format, name, filter] of [
      ['obj', 'Regal.obj', 'OBJ-Netz'],
      ['3mf', 'Regal.3mf', '3MF-Modell'],
    ] as const) {
      const f = fakeFlows({ doc: model(), kernel });
      await exportModel(f.ctx, format, 'all');
      expect(f.saved.map((s) => [s.name, s.filter.name])).toEqual([[name, filter]]);
      expect(f.toasts).toEqual([[`${format.toUpperCase()} gespeichert: 2 Körper`, 'info']]);
    }
    const f = fakeFlows({ doc: model(), kernel });
    await exportModel(f.ctx, 'obj', 'all');
    expect(textOf(f.saved[0].data)).toMatch(/o Netz_A/);
  });

  it('writes IGES of curves alone without asking the kernel; without bodies other formats are refused', async () => {
    const doc = new DrawingDocument();
    doc.addEntities([line([0, 0], [10, 0]), stroke()]);
    let f = fakeFlows({ doc, kernel });
    await exportModel(f.ctx, 'iges', 'all');
    expect(f.kernelCalls).toEqual([]);
    expect(f.saved.map((s) => [s.name, s.filter.name])).toEqual([['Regal.igs', 'IGES-Modell']]);
    // One curve entity: the line, not the sketch stroke.
    expect(textOf(f.saved[0].data)).toMatch(/^S {6}1G {6}3D {6}2P {6}1 +T {6}1$/m);
    expect(f.toasts).toEqual([['IGES gespeichert: 0 Körper', 'info']]);

    f = fakeFlows({ doc, kernel });
    await exportModel(f.ctx, 'stl', 'all');
    expect(f.toasts).toEqual([[noBodiesText, 'error']]);
  });

  it('notes skipped meshes in IGES and takes only selected bodies in the selection scope', async () => {
    const doc = model();
    let f = fakeFlows({ doc, kernel });
    await exportModel(f.ctx, 'iges', 'all');
    expect(f.kernelCalls).toEqual([{ op: 'nurbsFaces', args: [['k-Platte']] }]);
    expect(f.toasts).toEqual([['IGES gespeichert: 2 Körper (Netze übersprungen)', 'info']]);

    const mesh = doc.state.bodies.find((b) => b.kind === 'mesh');
    doc.select([mesh!.id]);
    f = fakeFlows({ doc, kernel });
    await exportModel(f.ctx, 'obj', 'selection');
    expect(f.kernelCalls).toEqual([]);
    expect(f.toasts).toEqual([['OBJ gespeichert: 1 Körper', 'info']]);
  });
});
