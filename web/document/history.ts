// Undo and redo steps. One step is always the whole drawing; the selection is
// not part of it.
//
// `UndoHistory` is the bookkeeping only: the two stacks, the snapshot an open
// transaction started from and the one a running slider drag started from.
// It emits nothing; the document decides when "history" is announced.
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

/** A step that has begun but is not recorded yet: the snapshot before it and its label. */
export interface OpenStep {
  readonly start: Drawing;
  readonly label: string;
}

export class UndoHistory {
  private undoStack: HistoryEntry[] = [];
  private redoStack: HistoryEntry[] = [];
  private depth = 0;
  private transaction: OpenStep | null = null;
  private running: OpenStep | null = null;

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  get undoLabel(): string | null {
    return this.undoStack.length ? this.undoStack[this.undoStack.length - 1].label : null;
  }

  get redoLabel(): string | null {
    return this.redoStack.length ? this.redoStack[this.redoStack.length - 1].label : null;
  }

  /** All undo labels, newest first. */
  get undoLabels(): string[] {
    return this.undoStack.map((e) => e.label).reverse();
  }

  /** All redo labels, newest first. */
  get redoLabels(): string[] {
    return this.redoStack.map((e) => e.label).reverse();
  }

  /** Adds an undo entry for a step that began at `previous`: beyond
   * `maxUndoSteps` the oldest entries go, and a new step ends every redo. */
  record(previous: Drawing, label: string): void {
    this.undoStack.push({ state: previous, label });
    if (this.undoStack.length > maxUndoSteps) this.undoStack.splice(0, this.undoStack.length - maxUndoSteps);
    this.redoStack = [];
  }

  // ---- transactions ----

  /** Whether a transaction is open: its steps are recorded when it closes. */
  get inTransaction(): boolean {
    return this.depth > 0;
  }

  /** Opens a transaction, or joins the open one (whose label then names the step). */
  enter(current: Drawing, label: string): void {
    if (this.depth === 0) this.transaction = { start: current, label };
    this.depth++;
  }

  /** Closes one level; when the outermost closes, returns the step it made
   * (the caller records it if the drawing changed). A slider drag begun
   * inside the transaction belongs to that step and is forgotten. */
  leave(): OpenStep | null {
    this.depth--;
    if (this.depth > 0) return null;
    const step = this.transaction;
    this.transaction = null;
    this.running = null;
    return step;
  }

  // ---- a step that runs over several calls (a slider drag) ----

  /** Begins the running step at `current` unless one runs already. */
  beginRunning(current: Drawing, label: string): void {
    if (this.running === null) this.running = { start: current, label };
  }

  /** Ends the running step and records it when the drawing is no longer the
   * one it began with; true when it recorded. */
  endRunning(current: Drawing): boolean {
    const step = this.running;
    if (step === null) return false;
    this.running = null;
    if (step.start === current) return false;
    this.record(step.start, step.label);
    return true;
  }

  /** Ends the running step without recording it. */
  dropRunning(): void {
    this.running = null;
  }

  // ---- moving through the steps ----

  /** Takes the newest undo entry and keeps `current` for its redo; null when there is none. */
  undo(current: Drawing): HistoryEntry | null {
    const entry = this.undoStack.pop();
    if (!entry) return null;
    this.redoStack.push({ state: current, label: entry.label });
    return entry;
  }

  /** Takes the newest redo entry and keeps `current` for its undo; null when there is none. */
  redo(current: Drawing): HistoryEntry | null {
    const entry = this.redoStack.pop();
    if (!entry) return null;
    this.undoStack.push({ state: current, label: entry.label });
    return entry;
  }

  // ---- saving and restoring ----

  /** Copies of both stacks, oldest first (the entries themselves are shared). */
  snapshot(): HistorySnapshot {
    return { undo: [...this.undoStack], redo: [...this.redoStack] };
  }

  /** Installs saved stacks (the newest `maxUndoSteps` entries of each) and ends a running step. */
  restore(snapshot: HistorySnapshot): void {
    this.running = null;
    this.undoStack = snapshot.undo.slice(-maxUndoSteps);
    this.redoStack = snapshot.redo.slice(-maxUndoSteps);
  }
}
