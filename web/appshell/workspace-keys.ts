// The workspace's keyboard map: one key handler on the document. Keys are ignored while a dialog or
// popup menu is open and while the focus is in a form field other than the command line's input.
import { isPopupMenuOpen } from '../base/popup-menu';
import type { CommandEngine } from '../commands/command-engine';
import type { DrawingDocument } from '../document/drawing-document';
import type { WorkspaceParts } from './workspace-parts';

export interface WorkspaceKeyActions {
  readonly commandInput: HTMLInputElement;
  readonly engine: CommandEngine;
  readonly doc: DrawingDocument;
  undo(): void;
  redo(): void;
  importFile(): void;
  toggleLayout(): void;
  toggleSnap(): void;
  pointsOn(): void;
  hideGrips(): void;
  zoomAll(all: boolean): void;
  escape(): void;
  deleteSelection(): void;
  focusCommandLine(): void;
  /** Opens or closes the tool wheel at a page point; absent until the wheel is attached. */
  toggleWheel?(at: { x: number; y: number } | null): void;
  lastPointer(): { x: number; y: number } | null;
}

function inOtherField(el: Element | null, commandInput: HTMLInputElement): boolean {
  if (!el || el === commandInput) return false;
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement;
}

/** Installs the handler; returns the function that removes it. */
export function bindWorkspaceKeys(a: WorkspaceKeyActions): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    if (document.querySelector('.overlay') || isPopupMenuOpen()) return;
    const focus = document.activeElement;
    if (inOtherField(focus, a.commandInput)) return;
    const inLine = focus === a.commandInput;
    const free = !inLine || a.commandInput.value === '';
    const ctrl = e.ctrlKey || e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const handled = (action: () => void) => {
      e.preventDefault();
      action();
    };

    if (ctrl && !e.altKey) {
      if (key === 'z' && !e.shiftKey) return handled(a.undo);
      if (key === 'y' || (key === 'z' && e.shiftKey)) return handled(a.redo);
      if (key === 'i') return handled(a.importFile);
      if (key === 'm') return handled(a.toggleLayout);
      if (key === 'a' && free) return handled(() => a.doc.selectAll());
      return;
    }
    if (key === 'F9') return handled(a.toggleSnap);
    if (key === 'F10') return handled(a.pointsOn);
    if (key === 'F11') return handled(a.hideGrips);
    if (key === 'Tab' && free && a.toggleWheel) return handled(() => a.toggleWheel?.(a.lastPointer()));
    if (key === 'Home' && free) return handled(() => a.zoomAll(e.shiftKey));
    const idleWithSelection = !a.engine.isRunning && a.doc.selection.size > 0;
    // In an empty command line Delete has nothing to delete, so it removes the selection.
    if (key === 'Delete' && free && idleWithSelection) return handled(a.deleteSelection);
    if (inLine) return;
    if (key === 'Backspace' && idleWithSelection) return handled(a.deleteSelection);
    if (key === 'Escape') return handled(a.escape);
    if (key === 'Enter' || key === ' ') return handled(() => a.engine.submit(''));
    if (e.key.length === 1 && !e.altKey) {
      // The character itself reaches the command line once it has the focus.
      a.focusCommandLine();
    }
  };
  document.addEventListener('keydown', onKey);
  return () => document.removeEventListener('keydown', onKey);
}

/** The keys of a complete workspace: its actions, its engine and views, the tool wheel when a piece has one. */
export function workspaceKeyActions(parts: WorkspaceParts): WorkspaceKeyActions {
  const { doc, engine, commandLine, viewport, actions, state, pieces } = parts;
  return {
    commandInput: commandLine.input,
    engine,
    doc,
    undo: () => actions.undo(false),
    redo: () => actions.undo(true),
    importFile: () => actions.importFile(),
    toggleLayout: () => actions.toggleLayout(),
    toggleSnap: () => {
      actions.setSnapSettings({ ...state.snap, enabled: !state.snap.enabled });
      commandLine.flash(state.snap.enabled ? 'Fang an' : 'Fang aus');
    },
    pointsOn: () => engine.submit('pointsOn'),
    hideGrips: () => parts.tools.hideGrips(),
    zoomAll: (all) => {
      if (all) for (let i = 0; i < viewport.slots.length; i++) viewport.zoomExtents(i);
      else viewport.zoomExtents(viewport.maximized ?? viewport.active);
    },
    escape: () => actions.escape(),
    deleteSelection: () => doc.removeEntities([...doc.selection]),
    focusCommandLine: () => commandLine.focusWith(),
    lastPointer: () => state.lastPointer,
    toggleWheel: pieces.some((p) => p.toggleToolWheel) ? (at) => actions.toggleToolWheel(at) : undefined,
  };
}
