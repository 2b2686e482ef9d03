// The readers of the CAD formats that the import takes: each reads a chosen file completely and only
// then adds what it holds to the document, in one undo step, so that a failure leaves the drawing
// unchanged. The file format table (file-formats.ts) names the reader of every extension.
import type { ChosenFile } from '../base/file-access';
import type { TriangleMesh } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { EntityRequest } from '../document/entity';
import type { ShapeId } from '../kernel/protocol';
import { readStlCounting } from '../kernel/stl';
import { readInBackground } from './import-reading';
import type { ExchangeFlowContext } from './import-export-context';
import { baseName } from './import-export-context';
import { read3dmFile } from './rhino3dm-import';
import type { SkipCounts } from './skip-counts';
import { countText } from '../base/german-count';

export const noStepBodiesText = 'Die STEP-Datei enthält keine Körper.';

/** What a reader added to the document, and what it left out. */
export interface ImportOutcome {
  /** Ids of the new entities and bodies. */
  readonly ids: readonly string[];
  readonly skipped: number;
  /** What was skipped, by kind; empty when the reader cannot tell. */
  readonly skippedKinds: SkipCounts;
  readonly note: string;
}

/** Reads the file into the document; throws on a failure, an `ImportRefusal` for a sound but unusable file. */
export type FormatReader = (ctx: ExchangeFlowContext, file: ChosenFile) => Promise<ImportOutcome>;

/** A reading that found the file sound but unusable: shown as it is, without the failure prefix. */
export class ImportRefusal extends Error {}

const colourPattern = /^#[0-9a-f]{6}$/i;

/**
 * The id of the CAD layer for an imported layer name: an existing layer of that name (compared
 * without case), else a new one with the colour (a #rrggbb other than black). The current layer
 * stays current.
 */
export function importLayer(doc: DrawingDocument, name: string, colour?: string): string {
  const wanted = name.trim() || 'Import';
  const key = wanted.toLowerCase();
  const existing = doc.state.layers.find((l) => l.kind === 'cad' && l.name.toLowerCase() === key);
  if (existing) return existing.id;
  const previous = doc.currentLayer.id;
  const layer = doc.addLayer(wanted);
  if (colour && colourPattern.test(colour) && colour.toLowerCase() !== '#000000') doc.updateLayer(layer.id, { color: colour.toLowerCase() });
  if (doc.currentLayer.id !== previous) doc.setCurrentLayer(previous);
  return layer.id;
}

const utf8 = (bytes: Uint8Array) => new TextDecoder('utf-8').decode(bytes);

/** The key of the import's toasts: each progress report and the outcome replace the one shown. */
export const importToastKey = 'import';

/** Imports that take longer than this say how far they have come. */
const progressAfterMs = 1000;

/**
 * Progress toasts of a read in the background once it has run for a second, and before a large
 * transaction a last one, given a frame to show before the page is busy with the new entities.
 */
function progressReports(ctx: ExchangeFlowContext, fileName: string) {
  const started = Date.now();
  const late = () => Date.now() - started >= progressAfterMs;
  return {
    read: (share: number) => {
      if (late()) ctx.toast(`${fileName} wird gelesen … ${Math.round(share * 100)} %`, 'info', importToastKey);
    },
    taking: async (count: number) => {
      if (!late() || count === 0) return;
      ctx.toast(`${countText(count, 'Objekt wird', 'Objekte werden')} übernommen …`, 'info', importToastKey);
      await nextPaint();
    },
  };
}

/** After the next frame has been drawn (at most 100 ms; at once where nothing is drawn). */
function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') return resolve();
    const timer = setTimeout(resolve, 100);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}

const labelOf = (file: ChosenFile) => `Import ${file.fileName}`;

/** DXF: curves on layers of the file's layer names ("0" becomes "Import"), read in the background. */
export const readDxfFile: FormatReader = async (ctx, file) => {
  const doc = ctx.doc;
  const label = labelOf(file);
  const progress = progressReports(ctx, file.fileName);
  const result = await readInBackground('dxf', file.bytes, progress.read);
  await progress.taking(result.curves.length);
  const ids = result.curves.length
    ? doc.transact(label, () => {
        // One look-up per DXF layer, not per curve: a file holds a few layers and many curves.
        const layerIds = new Map<string, string>();
        const layerOf = (name: string) => {
          let id = layerIds.get(name);
          if (id === undefined) layerIds.set(name, (id = importLayer(doc, name === '0' ? 'Import' : name)));
          return id;
        };
        const requests = result.curves.map((c) => ({ curve: c.curve, plane: c.plane, layerId: layerOf(c.layer) }));
        return doc.addEntities(requests, label).map((e) => e.id);
      })
    : [];
  // A file without a unit is named too: the user learns that it was taken as millimetres.
  const note = ids.length > 0 && result.unit !== 'mm' ? ` (Einheit ${result.unit} → mm)` : '';
  return { ids, skipped: result.skipped, skippedKinds: result.skippedKinds, note };
};

/** SVG: curves in the top view on the current layer, read in the background. */
export const readSvgFile: FormatReader = async (ctx, file) => {
  const progress = progressReports(ctx, file.fileName);
  const result = await readInBackground('svg', file.bytes, progress.read);
  await progress.taking(result.curves.length);
  const requests: EntityRequest[] = result.curves.map((curve) => ({ curve, plane: { kind: 'xy', offset: 0 } }));
  const ids = requests.length ? ctx.doc.addEntities(requests, labelOf(file)).map((e) => e.id) : [];
  return { ids, skipped: result.skipped, skippedKinds: result.skippedKinds, note: '' };
};

/** STEP: the kernel reads the solids; a file without any is refused. */
export const readStepFile: FormatReader = async (ctx, file) => {
  const shapes = await ctx.kernel<ShapeId[]>('fromStep', utf8(file.bytes));
  if (!Array.isArray(shapes) || shapes.length === 0) throw new ImportRefusal(noStepBodiesText);
  const bodies = await ctx.addSolids(shapes, { label: labelOf(file), name: baseName(file.fileName) });
  return { ids: bodies.map((b) => b.id), skipped: 0, skippedKinds: {}, note: '' };
};

/** STL: one mesh body named after the file. */
export const readStlFile: FormatReader = async (ctx, file) => {
  const { mesh, skipped } = readStlCounting(file.bytes);
  const [body] = ctx.doc.addBodies([{ kind: 'mesh', mesh, name: baseName(file.fileName) }], labelOf(file));
  return { ids: [body.id], skipped, skippedKinds: { 'Dreiecke mit ungültigen Ecken': skipped }, note: '' };
};

/** 3DM: curves and meshes on layers of the file's layer names and colours. */
export const read3dmIntoDrawing: FormatReader = async (ctx, file) => {
  const doc = ctx.doc;
  const label = labelOf(file);
  const name = baseName(file.fileName);
  const result = await read3dmFile(file.bytes, () => ctx.loadRhino());
  const layerOf = (index: number) => result.layers.find((l) => l.index === index);
  const ids =
    result.curves.length + result.meshes.length > 0
      ? doc.transact(label, () => {
          const resolve = (index: number) => {
            const layer = layerOf(index);
            return importLayer(doc, layer?.name ?? 'Import', layer?.color);
          };
          const curves = doc.addEntities(
            result.curves.map((c) => ({ curve: c.curve, plane: c.plane, layerId: resolve(c.layer) })),
            label,
          );
          const meshes = doc.addBodies(
            result.meshes.map((m) => ({ kind: 'mesh' as const, mesh: m.mesh as TriangleMesh, name: m.name || name, layerId: resolve(m.layer) })),
            label,
          );
          return [...curves, ...meshes].map((x) => x.id);
        })
      : [];
  const note = result.skipped > 0 ? ' – schräge Kurven und Körper ohne Netz werden nicht übernommen' : '';
  return { ids, skipped: result.skipped, skippedKinds: {}, note };
};
