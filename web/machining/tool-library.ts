// The machine-wide tool library, kept as the page setting "tools".
import { loadSetting } from '../base/page-storage';
import { saveUserSetting } from '../base/storage-report';
import type { Tool } from './tools';
import { repairToolCutting, validateTool } from './tools';

const settingName = 'tools';
const listeners: (() => void)[] = [];

/** The stored tools that pass validation, by T number (equal numbers keep their stored order). */
export function loadToolLibrary(): Tool[] {
  const stored = loadSetting<unknown>(settingName, null);
  if (!Array.isArray(stored)) return [];
  const tools = ((stored as unknown[]).filter((t) => validateTool(t) === null) as unknown as Tool[]).map(repairToolCutting);
  return tools
    .map((tool, i) => ({ tool, i }))
    .sort((a, b) => (a.tool.number ?? 0) - (b.tool.number ?? 0) || a.i - b.i)
    .map((x) => x.tool);
}

/**
 * Stores the list, then tells every listener in registration order; false (and said to the user)
 * when the storage refused it, so the library keeps its previous content.
 */
export function saveToolLibrary(tools: readonly Tool[]): boolean {
  const stored = saveUserSetting(settingName, tools, 'Die Werkzeugbibliothek');
  for (const listener of listeners.slice()) listener();
  return stored;
}

export function putTool(tool: Tool): boolean {
  return saveToolLibrary([...loadToolLibrary().filter((t) => t.id !== tool.id), tool]);
}

export function removeTool(id: string): boolean {
  return saveToolLibrary(loadToolLibrary().filter((t) => t.id !== id));
}

/** The largest T number of the library plus 1. */
export function nextToolNumber(): number {
  const numbers = loadToolLibrary().map((t) => (Number.isFinite(t.number) ? t.number : 0));
  return numbers.length === 0 ? 1 : Math.max(...numbers) + 1;
}

/** Registers a listener; the returned function unregisters it. */
export function onToolLibraryChange(listener: () => void): () => void {
  listeners.push(listener);
  return () => {
    const i = listeners.indexOf(listener);
    if (i >= 0) listeners.splice(i, 1);
  };
}

/** Appends the project's tools that the library does not hold yet; returns how many. */
export function adoptProjectTools(tools: readonly Tool[]): number {
  const library = loadToolLibrary();
  const known = new Set(library.map((t) => t.id));
  const fresh: Tool[] = [];
  for (const t of tools) {
    if (known.has(t.id)) continue;
    known.add(t.id);
    fresh.push(repairToolCutting(t));
  }
  if (fresh.length > 0) saveToolLibrary([...library, ...fresh]);
  return fresh.length;
}
