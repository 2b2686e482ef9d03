// The export flows: the dialog's choice dispatched to the writer the file format table names for
// it, the file saved under the project's name, and one toast for the outcome. Nothing here changes
// the document.
import { errorText } from '../base/error-text';
import { isModelBody } from '../document/body';
import { isGeometryEntity, isSketchStroke } from '../document/entity';
import type { ExportChoice, ExportScope, ModelFormat } from './export-dialog';
import { formatById, type ExportTarget, type FileFormat } from './file-formats';
import { writeModelFile, writeSketchFile, type ExportFile } from './format-writers';
import type { ExchangeFlowContext } from './import-export-context';
import { visibleLayerIds } from './import-export-context';

export { meshesAsStepText, noBodiesText, noConstructionText, noSketchText } from './format-writers';
export const exportFailedPrefix = 'Export fehlgeschlagen: ';

/** Asks with the dialog, then exports; every failure ends as the toast "Export fehlgeschlagen: …". */
export async function runExport(ctx: ExchangeFlowContext): Promise<void> {
  const visible = visibleLayerIds(ctx.doc);
  const entities = ctx.doc.state.entities.filter((e) => visible.has(e.layerId));
  const bodies = ctx.doc.state.bodies.filter((b) => visible.has(b.layerId));
  const counts = {
    cad: entities.filter(isGeometryEntity).length,
    model: bodies.filter(isModelBody).length,
    sketch: entities.filter(isSketchStroke).length,
  };
  const choice = await ctx.askExport(ctx.doc.selection.size, counts);
  if (!choice) return;
  try {
    await exportChoice(ctx, choice);
  } catch (error) {
    ctx.toast(exportFailedPrefix + errorText(error), 'error');
  }
}

type FormatExports = NonNullable<FileFormat['exports']>;

/** The table's card and writer of a format for what the target takes, and the file it writes. */
function exportOf<T extends ExportTarget>(target: T, id: string): { card: NonNullable<FormatExports[T]>; file: ExportFile } {
  const format = formatById(id);
  const card = format?.exports?.[target];
  // The dialog offers only the table's formats; anything else is a caller's fault.
  if (!format || !card) throw new Error(`Unbekanntes Exportformat: ${id}`);
  return { card, file: { extension: format.extensions[0], filter: card.filter } };
}

async function exportChoice(ctx: ExchangeFlowContext, choice: ExportChoice): Promise<void> {
  if (choice.target === 'sketch') {
    const { card, file } = exportOf('sketch', choice.format);
    return writeSketchFile(ctx, choice, card.write, file);
  }
  if (choice.target === 'model') return exportModelOrThrow(ctx, choice.format as ModelFormat, choice.scope);
  const { card, file } = exportOf('cad', choice.format);
  return card.write(ctx, choice.scope, file);
}

/** The technical drawing of the visible solids and axis-plane curves as a PDF. */
export async function exportDrawingPdf(ctx: ExchangeFlowContext, scope: ExportScope): Promise<void> {
  try {
    const { card, file } = exportOf('cad', 'pdf');
    await card.write(ctx, scope, file);
  } catch (error) {
    ctx.toast(exportFailedPrefix + errorText(error), 'error');
  }
}

/** Bodies (and for formats that take them also curves) in a model format; failures as the export toast. */
export async function exportModel(ctx: ExchangeFlowContext, format: ModelFormat, scope: ExportScope): Promise<void> {
  try {
    await exportModelOrThrow(ctx, format, scope);
  } catch (error) {
    ctx.toast(exportFailedPrefix + errorText(error), 'error');
  }
}

async function exportModelOrThrow(ctx: ExchangeFlowContext, format: ModelFormat, scope: ExportScope): Promise<void> {
  const { card, file } = exportOf('model', format);
  await writeModelFile(ctx, format, scope, card, file);
}
