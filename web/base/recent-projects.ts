// The list of recently opened or saved projects on the start screen, newest first, with the in-app
// project copies that belong to its entries.
import { deleteProjectCopy } from './page-database';
import { loadSetting, saveSetting } from './page-storage';

export interface RecentEntry {
  readonly id: string;
  readonly name: string;
  /** File path or content URI; null in a plain browser. */
  readonly path: string | null;
  /** ISO time of the last opening or saving. */
  readonly openedAt: string;
  /** PNG data URL, or null. */
  readonly thumbnail: string | null;
  readonly widthMm: number;
  readonly depthMm: number;
}

export const maxRecentEntries = 12;

/**
 * Windows file names ignore letter case and take either slash; there two spellings of one file must
 * give one entry. Elsewhere (Linux, the phone's content URIs) the path is compared exactly, so two
 * different files never merge into one entry (which would delete the other's in-app copy).
 */
const pathsFoldCase =
  typeof navigator !== 'undefined' && /windows/i.test(navigator.userAgent) && !/android/i.test(navigator.userAgent);

export function samePath(a: string, b: string, foldCase: boolean = pathsFoldCase): boolean {
  if (!foldCase || /^content:\/\//i.test(a) || /^content:\/\//i.test(b)) return a === b;
  const key = (p: string) => p.replace(/\\/g, '/').toLowerCase();
  return key(a) === key(b);
}

function isRecordWithId(value: unknown): value is RecentEntry {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && typeof (value as { id?: unknown }).id === 'string';
}

/** The stored list; anything but a list reads as empty, elements without a text id are dropped. */
export function loadRecentList(): RecentEntry[] {
  const stored = loadSetting('recent', []);
  return Array.isArray(stored) ? (stored as unknown[]).filter(isRecordWithId) : [];
}

async function deleteCopiesOf(entries: readonly RecentEntry[]): Promise<void> {
  await Promise.all(entries.map((e) => deleteProjectCopy(e.id)));
}

/**
 * Puts the entry first, dropping older entries of the same project or the same file, keeps 12, and
 * deletes the in-app copies of the entries that left the list. When storage is full the list is
 * stored with only the newest thumbnail; when even that fails the old list stays as it was, copies
 * included.
 */
export async function saveRecentList(entry: RecentEntry, foldCase: boolean = pathsFoldCase): Promise<void> {
  const old = loadRecentList();
  const list = [
    entry,
    ...old.filter((e) => e.id !== entry.id && !(entry.path && e.path && samePath(entry.path, e.path, foldCase))),
  ].slice(0, maxRecentEntries);
  const stored =
    saveSetting('recent', list) || saveSetting('recent', list.map((e, i) => (i === 0 ? e : { ...e, thumbnail: null })));
  if (!stored) return;
  const kept = new Set(list.map((e) => e.id));
  await deleteCopiesOf(old.filter((e) => !kept.has(e.id)));
}

/** Takes the project off the list and deletes its in-app copy; the file itself is never touched. */
export async function removeRecentEntry(projectId: string): Promise<void> {
  saveSetting(
    'recent',
    loadRecentList().filter((e) => e.id !== projectId),
  );
  await deleteProjectCopy(projectId);
}
