// The tool-list file "pramo-werkzeuge": a tool list exported on its own and
// the tools stored inside a project.
import type { Tool } from './tools';
import { repairToolCutting, validateTool } from './tools';

export const toolListFormat = 'pramo-werkzeuge';
export const toolListVersion = 1;
export const toolListFileName = 'pramo-Werkzeuge.json';

/** A refusal of a whole tool-list file; its message is meant for the user. */
export class ToolListError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ToolListError';
  }
}

/** The file text: format, version, unit and every tool with all its fields as held. */
export function writeToolList(tools: readonly Tool[]): string {
  return JSON.stringify({ format: toolListFormat, formatVersion: toolListVersion, einheit: 'mm', tools }, null, 2);
}

export interface ToolListRead {
  tools: Tool[];
  /** "<name>: <reason>" for every entry that was left out. */
  skipped: string[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Reads a tool list; throws ToolListError for a file that is not JSON, not a tool list or too new. */
export function readToolList(text: string): ToolListRead {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new ToolListError('Die Datei ist kein gültiges JSON.');
  }
  if (!isRecord(value) || value.format !== toolListFormat) throw new ToolListError('Die Datei ist keine pramo-Werkzeugliste.');
  const version = value.formatVersion;
  if (typeof version !== 'number' || !(version <= toolListVersion)) {
    throw new ToolListError('Die Werkzeugliste ist zu neu für diese Version.');
  }
  const entries = Array.isArray(value.tools) ? (value.tools as unknown[]) : [];
  const tools: Tool[] = [];
  const skipped: string[] = [];
  for (const entry of entries) {
    const reason = validateTool(entry);
    if (reason !== null) {
      const name = isRecord(entry) && typeof entry.name === 'string' && entry.name !== '' ? entry.name : '?';
      skipped.push(`${name}: ${reason}`);
      continue;
    }
    const record = entry as Record<string, unknown>;
    const copy = JSON.parse(JSON.stringify(record)) as Record<string, unknown>;
    if (!Array.isArray(copy.cutting)) copy.cutting = [];
    tools.push(repairToolCutting(copy as unknown as Tool));
  }
  return { tools, skipped };
}
