// The recently used tools and brushes, most recent first, kept in the page's
// settings storage for the tool wheel.
import { loadSetting, saveSetting } from '../base/page-storage';

const maxRecent = 6;

/** The stored list: anything that is not an array reads as empty; non-texts are dropped. */
function loadList(name: string): string[] {
  const value = loadSetting<unknown>(name, []);
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function moveToFront(name: string, id: string): void {
  const list = loadList(name);
  const next = [id, ...list.filter((x) => x !== id)].slice(0, maxRecent);
  if (next.length === list.length && next.every((x, i) => x === list[i])) return;
  saveSetting(name, next);
}

export function loadRecentTools(): string[] {
  return loadList('recentTools');
}

export function loadRecentBrushes(): string[] {
  return loadList('recentBrushes');
}

/** Sketching, the details display, the object info and the brush commands are
 * not tools the user returns to through this list. */
export function addRecentTool(id: string): void {
  if (id === 'sketch' || id === 'details' || id === 'objectInfo' || id.startsWith('brush-')) return;
  moveToFront('recentTools', id);
}

export function addRecentBrush(id: string): void {
  moveToFront('recentBrushes', id);
}
