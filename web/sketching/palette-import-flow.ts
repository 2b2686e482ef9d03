// Importing a palette file the way the tool wheel offers it: choose a file,
// read it as UTF-8, keep the palette among the imported ones and say what came
// of it. Cancelling the file choice gives nothing to report.
import { readChosenFile } from '../base/file-access';
import { storageFailedText } from '../base/storage-report';
import { PaletteImportError, readPaletteFile } from './palette-import';
import { type Palette, saveImportedPalette } from './palettes';

export const paletteFileFilter = { name: 'Farbpalette', extensions: ['gpl', 'csv', 'json', 'txt'] } as const;

export type PaletteImportOutcome =
  | { readonly ok: true; readonly palette: Palette; readonly message: string }
  | { readonly ok: false; readonly message: string };

const colorCount = (p: Palette): number => p.groups.reduce((n, g) => n + g.colors.length, 0);

/** The message of a finished import; skipped lines are counted so that a half-read file does not pass unnoticed. */
export function importedMessage(palette: Palette, skipped: number): string {
  const text = `Palette „${palette.name}“ mit ${colorCount(palette)} Farben übernommen`;
  return skipped > 0 ? `${text} (${skipped} übersprungen)` : text;
}

/** Imports the text of a file; the palette is stored only when reading succeeds. */
export function importPaletteText(text: string, fileName: string): PaletteImportOutcome {
  try {
    const { palette, skipped } = readPaletteFile(text, fileName);
    if (!saveImportedPalette(palette)) return { ok: false, message: storageFailedText(`Die Palette „${palette.name}“`) };
    return { ok: true, palette, message: importedMessage(palette, skipped) };
  } catch (error) {
    return { ok: false, message: error instanceof PaletteImportError ? error.message : 'Die Datei konnte nicht gelesen werden.' };
  }
}

/** Lets the user choose a palette file and imports it; null when the choice was cancelled. */
export async function importPaletteFile(): Promise<PaletteImportOutcome | null> {
  let chosen;
  try {
    chosen = await readChosenFile(paletteFileFilter.name, paletteFileFilter.extensions);
  } catch {
    return { ok: false, message: 'Die Datei konnte nicht gelesen werden.' };
  }
  if (!chosen) return null;
  return importPaletteText(new TextDecoder('utf-8').decode(chosen.bytes), chosen.fileName);
}
