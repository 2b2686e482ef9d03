// Automatic backups in the page database: one ZIP per project with its whole undo history, and
// the list the start screen shows (newest first, at most twelve).
import { runStoreRequest } from '../base/page-database';
import { loadSetting, saveSetting } from '../base/page-storage';
import type { HistorySnapshot } from '../document/history';
import { serializeHistory } from '../project/history-json';
import type { ProjectDocument } from '../project/project-document';
import { projectFromZip, writeProjectZip } from '../project/project-zip';

export interface BackupEntry {
  readonly id: string;
  readonly name: string;
  readonly path: string | null;
  readonly savedAt: string;
  readonly thumbnail: string | null;
  readonly widthMm: number;
  readonly depthMm: number;
  readonly steps: number;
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

/** Writes the project's backup (replacing its previous one); the dirty mark is left as it is. */
export async function writeBackup(doc: ProjectDocument, history: HistorySnapshot, thumbnail: string | null): Promise<void> {
  const zip = writeProjectZip(doc, undefined, { files: serializeHistory(history) });
  await putBackupZip(doc.data.id, zip);
  const entry: BackupEntry = {
    id: doc.data.id,
    name: doc.data.name,
    path: doc.path,
    savedAt: new Date().toISOString(),
    thumbnail,
    widthMm: doc.data.workArea.widthMm,
    depthMm: doc.data.workArea.depthMm,
    steps: history.undo.length,
  };
  const old = loadBackupList();
  const list = [entry, ...old.filter((e) => e.id !== entry.id)].slice(0, maxBackups);
  if (!saveSetting('backups', list)) {
    saveSetting(
      'backups',
      list.map((e, i) => (i === 0 ? e : { ...e, thumbnail: null })),
    );
  }
  const kept = new Set(list.map((e) => e.id));
  await Promise.all(old.filter((e) => !kept.has(e.id)).map((e) => deleteBackupZip(e.id)));
}

/** The backed-up project, dirty (it exists only in the page until saved), with its path kept. */
export async function openBackup(entry: BackupEntry): Promise<ProjectDocument> {
  const zip = await getBackupZip(entry.id);
  if (!zip) throw new BackupError();
  const { doc } = projectFromZip(zip, entry.path);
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
