// The import flows: a CAD file read by its extension and added in one undo step, photos placed as
// image bodies, and the layer resolver that gives imported layer names their drawing layers. Files
// are read completely before the document is touched, so a failure leaves the drawing unchanged.
import { errorText } from '../base/error-text';
import type { ChosenFile } from '../base/file-access';
import type { TriangleMesh } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { EntityRequest } from '../document/entity';
import type { ShapeId } from '../kernel/protocol';
import { readStlCounting } from '../kernel/stl';
import { readInBackground } from './import-reading';
import type { ExchangeFlowContext } from './import-export-context';
import { baseName, extensionOf } from './import-export-context';
import { imageExtensions, isImageFile, placePhoto, readPhoto } from './photo-import';
import { read3dmFile } from './rhino3dm-import';
import type { SkipCounts } from './skip-counts';
import { countText } from '../base/german-count';

/** The file kinds of the import dialog "CAD-Dateien". */
export const importExtensions: readonly string[] = ['dxf', 'svg', 'step', 'stp', '3dm', 'stl', 'igs', 'iges', ...imageExtensions];

export const importFailedPrefix = 'Import fehlgeschlagen: ';
export const openFailedPrefix = 'Datei konnte nicht geöffnet werden: ';
export const photoOpenFailedPrefix = 'Bild konnte nicht geöffnet werden: ';
export const noStepBodiesText = 'Die STEP-Datei enthält keine Körper.';
export const igesImportText = 'IGES kann noch nicht importiert werden – bitte als STEP speichern.';
export const nothingFoundText = 'In der Datei wurde nichts Passendes gefunden.';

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

/** A reading that found the file sound but unusable: shown as it is, without the failure prefix. */
class ImportRefusal extends Error {}

interface ImportOutcome {
  /** Ids of the new entities and bodies. */
  readonly ids: readonly string[];
  readonly skipped: number;
  /** What was skipped, by kind; empty when the reader cannot tell. */
  readonly skippedKinds: SkipCounts;
  readonly note: string;
}

/** "Texte" for one kind, "Blockreferenzen 4, Texte 2" for several; empty without kinds. */
export function skippedKindsText(kinds: SkipCounts): string {
  const entries = Object.entries(kinds).filter(([, n]) => n > 0);
  if (entries.length === 1) return entries[0][0];
  return entries
    .sort((a, b) => b[1] - a[1])
    .map(([kind, n]) => `${kind} ${n}`)
    .join(', ');
}

const utf8 = (bytes: Uint8Array) => new TextDecoder('utf-8').decode(bytes);

/** The key of the import's toasts: each progress report and the outcome replace the one shown. */
const importToastKey = 'import';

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

/** Reads a CAD file (asking for one when none is given) and adds what it holds in one undo step. */
export async function runImport(ctx: ExchangeFlowContext, file?: ChosenFile): Promise<void> {
  ctx.cancelCommand();
  let chosen: ChosenFile | null = file ?? null;
  if (!chosen) {
    try {
      chosen = await ctx.chooseFile('CAD-Dateien', importExtensions);
    } catch (error) {
      ctx.toast(openFailedPrefix + errorText(error), 'error');
      return;
    }
    if (!chosen) return;
  }
  if (isImageFile(chosen.fileName)) {
    await insertPhoto(ctx, chosen);
    return;
  }
  const ext = extensionOf(chosen.fileName);
  if (ext === 'igs' || ext === 'iges') {
    ctx.toast(igesImportText, 'error');
    return;
  }
  if (!['dxf', 'svg', 'step', 'stp', 'stl', '3dm'].includes(ext)) {
    ctx.toast(`Dateiformat .${ext} wird nicht unterstützt.`, 'error');
    return;
  }
  // The outcome replaces the progress reports of the same import.
  const say = (text: string, kind: 'info' | 'error' = 'info') => ctx.toast(text, kind, importToastKey);
  let outcome: ImportOutcome;
  try {
    outcome = await importByKind(ctx, chosen, ext);
  } catch (error) {
    say(error instanceof ImportRefusal ? error.message : importFailedPrefix + errorText(error), 'error');
    return;
  }
  const kinds = skippedKindsText(outcome.skippedKinds);
  if (outcome.ids.length === 0) {
    // A file of block references or texts only is not empty: the user learns what it held.
    if (outcome.skipped === 0) say(nothingFoundText, 'error');
    else say(`0 Objekte übernommen – ${outcome.skipped} übersprungen${kinds ? `: ${kinds}` : ''}${outcome.note}`, 'error');
    return;
  }
  const { entities, bodies } = ctx.doc.state;
  // Into an empty drawing, the imported objects are all there is: selecting everything selects
  // them and keeps the drawing's lists instead of a set of every id, which the views and panels
  // then ask once per object.
  if (entities.length + bodies.length === outcome.ids.length) ctx.doc.selectAll();
  else ctx.doc.select(outcome.ids, 'replace');
  ctx.zoomAll();
  const skipped = outcome.skipped > 0 ? ` · ${outcome.skipped} übersprungen${kinds ? ` (${kinds})` : ''}` : '';
  say(`${countText(outcome.ids.length, 'Objekt', 'Objekte')} importiert${outcome.note}${skipped}`);
}

async function importByKind(ctx: ExchangeFlowContext, file: ChosenFile, ext: string): Promise<ImportOutcome> {
  const doc = ctx.doc;
  const label = `Import ${file.fileName}`;
  const name = baseName(file.fileName);
  switch (ext) {
    case 'dxf': {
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
    }
    case 'svg': {
      const progress = progressReports(ctx, file.fileName);
      const result = await readInBackground('svg', file.bytes, progress.read);
      await progress.taking(result.curves.length);
      const requests: EntityRequest[] = result.curves.map((curve) => ({ curve, plane: { kind: 'xy', offset: 0 } }));
      const ids = requests.length ? doc.addEntities(requests, label).map((e) => e.id) : [];
      return { ids, skipped: result.skipped, skippedKinds: result.skippedKinds, note: '' };
    }
    case 'step':
    case 'stp': {
      const shapes = await ctx.kernel<ShapeId[]>('fromStep', utf8(file.bytes));
      if (!Array.isArray(shapes) || shapes.length === 0) throw new ImportRefusal(noStepBodiesText);
      const bodies = await ctx.addSolids(shapes, { label, name });
      return { ids: bodies.map((b) => b.id), skipped: 0, skippedKinds: {}, note: '' };
    }
    case 'stl': {
      const { mesh, skipped } = readStlCounting(file.bytes);
      const [body] = doc.addBodies([{ kind: 'mesh', mesh, name }], label);
      return { ids: [body.id], skipped, skippedKinds: { 'Dreiecke mit ungültigen Ecken': skipped }, note: '' };
    }
    default: {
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
    }
  }
}

/** Places a photo (asking for one when none is given) as an image body on the layer or the active layer. */
export async function insertPhoto(ctx: ExchangeFlowContext, file?: ChosenFile, layerId?: string): Promise<void> {
  ctx.cancelCommand();
  let chosen: ChosenFile | null = file ?? null;
  if (!chosen) {
    try {
      chosen = await ctx.chooseFile('Fotos und Bilder', imageExtensions);
    } catch (error) {
      ctx.toast(photoOpenFailedPrefix + errorText(error), 'error');
      return;
    }
    if (!chosen) return;
  }
  const doc = ctx.doc;
  try {
    const photo = await readPhoto(chosen.bytes, chosen.fileName, ctx.photoCodec);
    const place = placePhoto(photo.px, ctx.workArea(), ctx.activePlane(), 0, ctx.displayUnit() === 'px');
    const layer = (layerId ? doc.layer(layerId) : undefined) ?? doc.activeLayer;
    const label = 'Foto einfügen';
    const [body] = doc.transact(label, () => {
      if (!layer.visible || layer.locked) {
        // The current layer is always visible and unlocked; any other layer is changed directly.
        if (doc.isCurrentLayer(layer.id)) doc.setCurrentLayer(layer.id);
        else doc.updateLayer(layer.id, { visible: true, locked: false });
      }
      return doc.addBodies(
        [
          {
            kind: 'image',
            name: baseName(chosen.fileName) || 'Bild',
            layerId: layer.id,
            image: { src: photo.src, mime: photo.mime, w: place.w, h: place.h },
            xf: place.xf,
          },
        ],
        label,
      );
    });
    doc.select([body.id], 'replace');
    ctx.zoomAll();
    ctx.toast(`Foto auf „${layer.name}“ eingefügt – Gumball: verschieben/drehen · Objekt-Info: Größe · Ebenen: Deckkraft`);
  } catch (error) {
    ctx.toast(errorText(error), 'error');
  }
}
