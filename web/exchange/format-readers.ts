// The readers of the CAD formats that the import takes: each reads a chosen file completely and only
// then adds what it holds to the document, in one undo step, so that a failure leaves the drawing
// unchanged. The file format table (file-formats.ts) names the reader of every extension.
import type { ChosenFile } from '../base/file-access';
import type { TriangleMesh } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import { type EntityRequest, newEntity, orderedEntity } from '../document/entity';
import { newId } from '../document/ids';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { ShapeId } from '../kernel/protocol';
import { readStlCounting } from '../kernel/stl';
import { readInBackground } from './import-reading';
import { recordsInSlices } from './import-records';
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
export function importLayer(doc: DrawingDocument, name: string, colour?: string, id?: string): string {
  const wanted = name.trim() || 'Import';
  const existing = existingImportLayer(doc, wanted);
  if (existing) return existing;
  const previous = doc.currentLayer.id;
  const layer = doc.addLayer(wanted, undefined, id);
  if (colour && colourPattern.test(colour) && colour.toLowerCase() !== '#000000') doc.updateLayer(layer.id, { color: colour.toLowerCase() });
  if (doc.currentLayer.id !== previous) doc.setCurrentLayer(previous);
  return layer.id;
}

/** The id of the CAD layer that importLayer would use for the name, or undefined when it would make one. */
function existingImportLayer(doc: DrawingDocument, name: string): string | undefined {
  const key = (name.trim() || 'Import').toLowerCase();
  return doc.state.layers.find((l) => l.kind === 'cad' && l.name.toLowerCase() === key)?.id;
}

/**
 * Adds the curves of a file in one step, each on the layer `importLayer` gives its layer name.
 * The records are made first, in slices (see import-records.ts), for the layers as the drawing
 * has them then, with ids chosen for those still to be made; the step makes those layers and
 * appends the records. Where the drawing changed meanwhile (a layer of that name made or one
 * removed) the records follow the layers the step resolves.
 */
async function addCurvesOnLayers<C>(
  doc: DrawingDocument,
  label: string,
  curves: readonly C[],
  request: (c: C) => EntityRequest,
  layerName: (c: C) => string,
): Promise<string[]> {
  if (curves.length === 0) return [];
  const planned = new Map<string, string>();
  const fresh = new Set<string>();
  const layerOf = (name: string) => {
    let id = planned.get(name);
    if (id === undefined) {
      id = existingImportLayer(doc, name);
      if (id === undefined) fresh.add((id = newId()));
      planned.set(name, id);
    }
    return id;
  };
  const records = await recordsInSlices(curves, (c) => newEntity(request(c), layerOf(layerName(c))));
  return doc.transact(label, () => {
    const actual = new Map<string, string>();
    for (const [name, id] of planned) actual.set(id, importLayer(doc, name, undefined, fresh.has(id) ? id : undefined));
    const moved = [...actual].some(([id, now]) => id !== now);
    const entities = moved ? records.map((e) => orderedEntity({ ...e, layerId: actual.get(e.layerId) ?? e.layerId })) : records;
    return doc.addNewEntities(entities, label).map((e) => e.id);
  });
}

/** Adds the curves on the top view on the current layer in one step, the records made first in slices. */
async function addCurvesOnCurrentLayer(doc: DrawingDocument, label: string, curves: readonly Curve2D[]): Promise<string[]> {
  if (curves.length === 0) return [];
  const plane: Plane = { kind: 'xy', offset: 0 };
  const layerId = doc.currentLayer.id;
  const records = await recordsInSlices(curves, (curve) => newEntity({ curve, plane }, layerId));
  // Another layer made current meanwhile receives them, as it would have at once.
  const current = doc.currentLayer.id;
  const entities = current === layerId ? records : records.map((e) => orderedEntity({ ...e, layerId: current }));
  return doc.addNewEntities(entities, label).map((e) => e.id);
}

const utf8 = (bytes: Uint8Array) => new TextDecoder('utf-8').decode(bytes);

/** The key of the import's toasts: each progress report and the outcome replace the one shown. */
export const importToastKey = 'import';

/** Imports that take longer than this say how far they have come. */
const progressAfterMs = 1000;

/**
 * Progress toasts of a read in the background once it has run for a second — from a timer, so that
 * a read whose last share came early but whose curves take long to come back still says so — and
 * before a large transaction a last one, given a frame to show before the page is busy with the
 * new entities.
 */
export function progressReports(ctx: Pick<ExchangeFlowContext, 'toast'>, fileName: string) {
  const started = Date.now();
  const late = () => Date.now() - started >= progressAfterMs;
  let share = 0;
  const show = () => ctx.toast(`${fileName} wird gelesen … ${Math.round(share * 100)} %`, 'info', importToastKey);
  let timer: ReturnType<typeof setTimeout> | null = setTimeout(() => {
    timer = null;
    show();
  }, progressAfterMs);
  const readEnded = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    read: (now: number) => {
      share = now;
      if (late()) show();
    },
    readEnded,
    taking: async (count: number) => {
      readEnded();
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
  const result = await readInBackground('dxf', file.bytes, progress.read).finally(progress.readEnded);
  await progress.taking(result.curves.length);
  // Layer "0" of a DXF file is the layer "Import".
  const ids = await addCurvesOnLayers(
    doc,
    label,
    result.curves,
    (c) => ({ curve: c.curve, plane: c.plane }),
    (c) => (c.layer === '0' ? 'Import' : c.layer),
  );
  // A file without a unit is named too: the user learns that it was taken as millimetres.
  const note = ids.length > 0 && result.unit !== 'mm' ? ` (Einheit ${result.unit} → mm)` : '';
  return { ids, skipped: result.skipped, skippedKinds: result.skippedKinds, note };
};

/** SVG: curves in the top view on the current layer, read in the background. */
export const readSvgFile: FormatReader = async (ctx, file) => {
  const progress = progressReports(ctx, file.fileName);
  const result = await readInBackground('svg', file.bytes, progress.read).finally(progress.readEnded);
  await progress.taking(result.curves.length);
  const ids = await addCurvesOnCurrentLayer(ctx.doc, labelOf(file), result.curves);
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
