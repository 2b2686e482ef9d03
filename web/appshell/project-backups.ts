// Automatic backups in the page database: one ZIP per project with its whole undo history, and
// the list the start screen shows (newest first, at most twelve).
import { runStoreRequest } from '../base/page-database';
import { loadSetting, saveSetting } from '../base/page-storage';
import type { HistorySnapshot } from '../document/history';
import { newId } from '../document/ids';
import type { ProjectDocument } from '../project/project-document';
import { openProjectArchive } from '../project/project-open';
import { buildProjectZip } from '../project/project-save-pack';

export interface BackupEntry {
  readonly id: string;
  readonly name: string;
  readonly path: string | null;
  readonly savedAt: string;
  readonly thumbnail: string | null;
  readonly widthMm: number;
  readonly depthMm: number;
  readonly steps: number;
  /**
   * The unchanged bytes of a file whose drawing could not be read, kept under an id of its own so that
   * no later backup of the project replaces them; opening it offers the file for saving as it is.
   */
  readonly original?: true;
}

export const maxBackups = 12;

export class BackupError extends Error {
  constructor(message = 'Diese Sicherung ist nicht mehr vorhanden.') {
    super(message);
    this.name = 'BackupError';
  }
}

export function loadBackupList(): BackupEntry[] {
  const stored = loadSetting('backups', []);
  if (!Array.isArray(stored)) return [];
  return (stored as unknown[]).filter(
    (e): e is BackupEntry =>
      typeof e === 'object' && e !== null && !Array.isArray(e) && typeof (e as { id?: unknown }).id === 'string',
  );
}

function putBackupZip(id: string, bytes: Uint8Array): Promise<unknown> {
  return runStoreRequest('sicherungen', 'readwrite', (store) => store.put(bytes, id));
}

async function getBackupZip(id: string): Promise<Uint8Array | null> {
  const value = await runStoreRequest<unknown>('sicherungen', 'readonly', (store) => store.get(id));
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return null;
}

async function deleteBackupZip(id: string): Promise<void> {
  try {
    await runStoreRequest('sicherungen', 'readwrite', (store) => store.delete(id));
  } catch {
    // A ZIP that cannot be deleted only takes space.
  }
}

export const backupListFullText = 'Die Liste der Sicherungen konnte nicht gespeichert werden – der Speicher ist voll oder nicht verfügbar.';

/**
 * Puts the entry first in the list (replacing an older entry of its id), keeps the first twelve and
 * deletes the ZIPs of the entries that fell off. When even the list without the older thumbnails
 * cannot be stored, the entry's ZIP is removed again and the failure reaches the caller.
 */
async function listFirst(entry: BackupEntry): Promise<void> {
  const old = loadBackupList();
  const list = [entry, ...old.filter((e) => e.id !== entry.id)].slice(0, maxBackups);
  const stored =
    saveSetting('backups', list) ||
    saveSetting(
      'backups',
      list.map((e, i) => (i === 0 ? e : { ...e, thumbnail: null })),
    );
  if (!stored) {
    if (!old.some((e) => e.id === entry.id)) await deleteBackupZip(entry.id);
    throw new Error(backupListFullText);
  }
  const kept = new Set(list.map((e) => e.id));
  await Promise.all(old.filter((e) => !kept.has(e.id)).map((e) => deleteBackupZip(e.id)));
}

/** Writes the project's backup (replacing its previous one); the dirty mark is left as it is. */
export async function writeBackup(doc: ProjectDocument, history: HistorySnapshot, thumbnail: string | null): Promise<void> {
  // The texts are written in pieces and packed in a worker, so the project is taken as it is now.
  const snapshot = { ...doc, data: structuredClone(doc.data), cam: structuredClone(doc.cam), gcode: new Map(doc.gcode) };
  const zip = await buildProjectZip({ doc: snapshot, history });
  await putBackupZip(doc.data.id, zip);
  await listFirst({
    id: doc.data.id,
    name: doc.data.name,
    path: doc.path,
    savedAt: new Date().toISOString(),
    thumbnail,
    widthMm: doc.data.workArea.widthMm,
    depthMm: doc.data.workArea.depthMm,
    steps: history.undo.length,
  });
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Keeps the bytes of a file whose drawing could not be read as a backup entry of its own, before
 * anything (a save, the project's next backup, the in-app copy) can overwrite them. The same file
 * opened again reuses its entry. Never throws: the project's warnings say whether it was kept.
 */
export async function keepUnreadableOriginal(doc: ProjectDocument, bytes: Uint8Array, thumbnail: string | null): Promise<void> {
  const name = `${doc.data.name} (Original)`;
  const warnings = (doc.warnings ??= []);
  try {
    for (const e of loadBackupList()) {
      if (!e.original || e.path !== doc.path || e.name !== name) continue;
      const kept = await getBackupZip(e.id);
      if (kept && sameBytes(kept, bytes)) {
        warnings.push(keptOriginalText(name));
        return;
      }
    }
    const id = newId();
    await putBackupZip(id, bytes);
    await listFirst({
      id,
      name,
      path: doc.path,
      savedAt: new Date().toISOString(),
      thumbnail,
      widthMm: doc.data.workArea.widthMm,
      depthMm: doc.data.workArea.depthMm,
      steps: 0,
      original: true,
    });
    warnings.push(keptOriginalText(name));
  } catch (error) {
    console.error('Originaldatei nicht gesichert', error);
    warnings.push(
      'Die unveränderte Datei ließ sich nicht als Sicherung ablegen. Speichern ersetzt ihre Zeichnung – vorher eine Kopie der Datei anlegen.',
    );
  }
}

function keptOriginalText(name: string): string {
  return `Die unveränderte Datei liegt als Sicherung „${name}“ auf der Startseite.`;
}

/** The kept bytes of an original file, exactly as they were opened. */
export async function readKeptOriginal(entry: BackupEntry): Promise<Uint8Array> {
  const zip = await getBackupZip(entry.id);
  if (!zip) throw new BackupError();
  return zip;
}

/**
 * The backed-up project, dirty (it exists only in the page until saved), with its path kept. A
 * backup whose drawing cannot be read is kept aside first, since the project's next backup replaces it.
 */
export async function openBackup(entry: BackupEntry): Promise<ProjectDocument> {
  const zip = await getBackupZip(entry.id);
  if (!zip) throw new BackupError();
  // Read as a file is opened: a backup of a big project would otherwise hold the page for seconds.
  const { doc, thumbnail, drawingUnreadable } = await openProjectArchive(zip, entry.path);
  if (drawingUnreadable) await keepUnreadableOriginal(doc, zip, thumbnail ?? entry.thumbnail);
  doc.dirty = true;
  return doc;
}

export async function deleteBackup(id: string): Promise<void> {
  saveSetting(
    'backups',
    loadBackupList().filter((e) => e.id !== id),
  );
  await deleteBackupZip(id);
}
