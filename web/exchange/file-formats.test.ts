// The file format table drives the export dialog, the export and the import: every card the dialog
// offers writes its file, and the import takes each written file the way it always has. The
// expected names, filters and outcomes are the program's behaviour written out by hand, not read
// from the table. The kernel is a fake here: the test is about which reader and writer run, not
// about geometry (the writers' own tests use the real kernel where geometry matters).
import type { RhinoModule } from 'rhino3dm';
import { beforeAll, describe, expect, it } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import type { ShapeMesh } from '../kernel/protocol';
import { exportFormats, type ExportChoice, type ExportTarget } from './export-dialog';
import { runExport } from './file-export';
import { igesImportText, importExtensions, runImport } from './file-import';
import { fakeFlows, fileOf, type KernelTable } from './testing/import-export-fakes';

const xy = { kind: 'xy' as const, offset: 0 };

/** A line, a sketch stroke and a solid: something for every kind of export. */
function drawing(): DrawingDocument {
  const doc = new DrawingDocument();
  doc.addEntities([
    { curve: { type: 'line', a: [0, 0], b: [40, 0] }, plane: xy },
    {
      curve: { type: 'polyline', points: [[0, 0], [20, 5], [40, 0]], closed: false },
      plane: xy,
      sketch: { brush: 'felt', color: '#ff0000', opacity: 1, width: 2, pressure: [] },
    },
  ]);
  doc.addBodies([{ kind: 'solid', brep: 'b', name: 'Platte' }]);
  return doc;
}

const box = { visible: [[0, 0, 100, 0, 100, 20, 0, 20, 0, 0]], hidden: [], circles: [] };
const kernel: KernelTable = {
  toStep: () => 'ISO-10303-21;',
  fromStep: () => ['s1'],
  nurbsFaces: () => [],
  mesh: (): Partial<ShapeMesh> => ({ positions: new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0]), indices: new Uint32Array([0, 1, 2]) }),
  projectViews: () => ({ front: box, top: box }),
};

type Outcome = 'read' | 'photo' | 'refused' | 'unsupported';

// What the program wrote for each card of the dialog, and how its import takes that file.
const expected: [ExportTarget, string, string, string, Outcome][] = [
  ['cad', 'dxf', 'Regal.dxf', 'DXF-Zeichnung', 'read'],
  ['cad', 'svg', 'Regal.svg', 'SVG-Grafik', 'read'],
  ['cad', 'pdf', 'Regal Zeichnung.pdf', 'PDF-Zeichnung', 'unsupported'],
  ['model', 'step', 'Regal.step', 'STEP-Modell', 'read'],
  ['model', 'iges', 'Regal.igs', 'IGES-Modell', 'refused'],
  ['model', '3dm', 'Regal.3dm', 'Rhino-Modell', 'read'],
  ['model', 'stl', 'Regal.stl', 'STL-Netz', 'read'],
  ['model', '3mf', 'Regal.3mf', '3MF-Modell', 'unsupported'],
  ['model', 'obj', 'Regal.obj', 'OBJ-Netz', 'unsupported'],
  ['sketch', 'png', 'Regal Skizze.png', 'PNG-Bild', 'photo'],
  ['sketch', 'jpeg', 'Regal Skizze.jpg', 'JPEG-Bild', 'photo'],
  ['sketch', 'svg', 'Regal Skizze.svg', 'SVG-Grafik', 'read'],
  ['sketch', 'pdf', 'Regal Skizze.pdf', 'PDF-Dokument', 'unsupported'],
];

/** How an import went, by what it did; the last toast when it fits none of the four. */
function outcomeOf(flows: ReturnType<typeof fakeFlows>, decodedPhoto: boolean): Outcome | string {
  const [text] = flows.toasts[flows.toasts.length - 1] ?? [''];
  if (decodedPhoto) return 'photo';
  if (text === igesImportText) return 'refused';
  if (/^Dateiformat \.\w+ wird nicht unterstützt\.$/.test(text)) return 'unsupported';
  const { entities, bodies } = flows.ctx.doc.state;
  return entities.length + bodies.length > 0 ? 'read' : text;
}

describe('the file format table', () => {
  let rh: RhinoModule;
  beforeAll(async () => {
    const factory = (await import('rhino3dm/rhino3dm.module.js')).default;
    rh = await factory();
  }, 60_000);

  it('lists the formats in the import filter and on the dialog cards in their usual order', () => {
    expect(importExtensions).toEqual(['dxf', 'svg', 'step', 'stp', '3dm', 'stl', 'igs', 'iges', 'png', 'jpg', 'jpeg', 'webp']);
    expect(Object.fromEntries(Object.entries(exportFormats).map(([target, cards]) => [target, cards.map((c) => c.title)]))).toEqual({
      cad: ['DXF', 'SVG', 'Zeichnung (PDF)'],
      model: ['STEP', 'IGES', '3DM', 'STL', '3MF', 'OBJ'],
      sketch: ['PNG', 'JPEG', 'SVG', 'PDF'],
    });
  });

  it('writes a file for every card of the export dialog, and the import takes each as before', async () => {
    const decoded: string[] = [];
    const overrides = {
      loadRhino: async () => rh,
      photoCodec: {
        decode: (_bytes: Uint8Array, mime: string) => {
          decoded.push(mime);
          return Promise.reject(new Error('kein Bild'));
        },
        encode: () => Promise.reject(new Error('kein Bild')),
      },
    };
    const seen: [string, string, string, string, Outcome | string][] = [];
    for (const [target, cards] of Object.entries(exportFormats) as [ExportTarget, (typeof exportFormats)['cad']][]) {
      for (const card of cards) {
        const choice: ExportChoice = { target, format: card.id, scope: 'all', background: 'white' };
        const out = fakeFlows({ doc: drawing(), choice, kernel, overrides });
        await runExport(out.ctx);
        expect(out.saved, `${target} ${card.id}: ${JSON.stringify(out.toasts)}`).toHaveLength(1);
        const [file] = out.saved;
        expect(file.name.endsWith(`.${file.filter.extension}`)).toBe(true);

        const back = fakeFlows({ kernel, overrides });
        decoded.length = 0;
        await runImport(back.ctx, fileOf(file.name, file.data));
        seen.push([target, card.id, file.name, file.filter.name, outcomeOf(back, decoded.length > 0)]);
      }
    }
    expect(seen).toEqual(expected);
  });

  it('refuses what it cannot read by the extension, without case', async () => {
    for (const [name, text] of [
      ['Teil.IGES', igesImportText],
      ['Teil.gif', 'Dateiformat .gif wird nicht unterstützt.'],
      ['Teil', 'Dateiformat . wird nicht unterstützt.'],
    ]) {
      const f = fakeFlows();
      await runImport(f.ctx, fileOf(name, 'x'));
      expect(f.toasts).toEqual([[text, 'error']]);
    }
  });
});
