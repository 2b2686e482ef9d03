// Undo and redo steps. One step is always the whole drawing; the selection is
// not part of it.
import type { Drawing } from './drawing';

export interface HistoryEntry {
  readonly state: Drawing;
  readonly label: string;
}

/** Both stacks, oldest first; saved and restored with a project. */
export interface HistorySnapshot {
  readonly undo: readonly HistoryEntry[];
  readonly redo: readonly HistoryEntry[];
}

export const maxUndoSteps = 1000;
