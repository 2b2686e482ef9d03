// The import flows: a file taken as the file format table says for its extension (a CAD file read
// and added in one undo step, a picture placed as an image body, a known but unread format refused
// with its reason), and the outcome said in one toast. The readers (format-readers.ts) read a file
// completely before the document is touched, so a failure leaves the drawing unchanged.
import { errorText } from '../base/error-text';
import type { ChosenFile } from '../base/file-access';
import { countText } from '../base/german-count';
import { formatOfExtension, igesImportText, importExtensions, photoExtensions } from './file-formats';
import { ImportRefusal, importToastKey, type ImportOutcome } from './format-readers';
import type { ExchangeFlowContext } from './import-export-context';
import { baseName, extensionOf } from './import-export-context';
import { placePhoto, readPhoto } from './photo-import';
import type { SkipCounts } from './skip-counts';
import { pageTurn } from './import-records';

export { importExtensions, igesImportText };
export { importLayer, noStepBodiesText } from './format-readers';

export const importFailedPrefix = 'Import fehlgeschlagen: ';
export const openFailedPrefix = 'Datei konnte nicht geöffnet werden: ';
export const photoOpenFailedPrefix = 'Bild konnte nicht geöffnet werden: ';
export const nothingFoundText = 'In der Datei wurde nichts Passendes gefunden.';

/** Imports of this many objects and more are selected in a task of their own. */
const selectApartFrom = 5000;

/** "Texte" for one kind, "Blockreferenzen 4, Texte 2" for several; empty without kinds. */
export function skippedKindsText(kinds: SkipCounts): string {
  const entries = Object.entries(kinds).filter(([, n]) => n > 0);
  if (entries.length === 1) return entries[0][0];
  return entries
    .sort((a, b) => b[1] - a[1])
    .map(([kind, n]) => `${kind} ${n}`)
    .join(', ');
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
  const ext = extensionOf(chosen.fileName);
  const taken = formatOfExtension(ext)?.import;
  if (taken?.kind === 'photo') {
    await insertPhoto(ctx, chosen);
    return;
  }
  if (taken?.kind === 'refused') {
    ctx.toast(taken.text, 'error');
    return;
  }
  if (!taken) {
    ctx.toast(`Dateiformat .${ext} wird nicht unterstützt.`, 'error');
    return;
  }
  // The outcome replaces the progress reports of the same import.
  const say = (text: string, kind: 'info' | 'error' = 'info') => ctx.toast(text, kind, importToastKey);
  let outcome: ImportOutcome;
  try {
    outcome = await taken.read(ctx, chosen);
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
  const afterStep = ctx.doc.state;
  // A large import is selected and framed in a task after its step's: each task then takes a
  // share of what the new objects cost (the page answers in between).
  if (outcome.ids.length >= selectApartFrom) await pageTurn();
  const { entities, bodies } = ctx.doc.state;
  // Into an empty drawing, the imported objects are all there is: selecting everything selects
  // them and keeps the drawing's lists instead of a set of every id, which the views and panels
  // then ask once per object.
  if (ctx.doc.state === afterStep && entities.length + bodies.length === outcome.ids.length) ctx.doc.selectAll();
  else ctx.doc.select(outcome.ids, 'replace');
  ctx.zoomAll();
  const skipped = outcome.skipped > 0 ? ` · ${outcome.skipped} übersprungen${kinds ? ` (${kinds})` : ''}` : '';
  say(`${countText(outcome.ids.length, 'Objekt', 'Objekte')} importiert${outcome.note}${skipped}`);
}

/** Places a photo (asking for one when none is given) as an image body on the layer or the active layer. */
export async function insertPhoto(ctx: ExchangeFlowContext, file?: ChosenFile, layerId?: string): Promise<void> {
  ctx.cancelCommand();
  let chosen: ChosenFile | null = file ?? null;
  if (!chosen) {
    try {
      chosen = await ctx.chooseFile('Fotos und Bilder', photoExtensions);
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
