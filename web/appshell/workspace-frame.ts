// The workspace's frame as far as it is built here: the header with home, save, name, dirty mark
// and path, undo and redo, the layout toggle, and the status bar with the coordinate display. The
// toolbar, side panel, snap bar and grid selector attach to the places this frame leaves.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import type { LengthUnit } from '../geometry/length';
import type { CursorInfo } from '../viewing/viewport';
import { buildCoordinateDisplay } from './status-bar-coords';

export interface FrameActions {
  onHome(): void;
  onSave(saveAs: boolean): void;
  onUndo(): void;
  onRedo(): void;
  onToggleLayout(): void;
}

export interface WorkspaceFrame {
  readonly root: HTMLElement;
  /** Left of the views: the toolbar's place. */
  readonly toolbarSlot: HTMLElement;
  /** Holds the views and the command line. */
  readonly main: HTMLElement;
  /** Right of the views: the side panel's place. */
  readonly panelSlot: HTMLElement;
  /** In the status bar after the coordinates: snap bar and grid selector. */
  readonly statusSlot: HTMLElement;
  setTitle(name: string, dirty: boolean, path: string): void;
  setUndoRedo(undoLabel: string | null, redoLabel: string | null): void;
  setLayout(single: boolean): void;
  showCursor(info: CursorInfo | null): void;
  showIdleHint(): void;
}


export function buildWorkspaceFrame(unit: LengthUnit, actions: FrameActions): WorkspaceFrame {
  const iconButton = (icon: string, title: string, onClick: () => void) =>
    makeElement('button', { type: 'button', class: 'icon-btn', title, 'aria-label': title, onClick: () => onClick() }, makeIcon(icon, 20));
  const title = makeElement('span', { class: 'ws-title-name' });
  const dirtyMark = makeElement('span', { class: 'ws-dirty', title: 'Ungespeicherte Änderungen' }, '●');
  const path = makeElement('div', { class: 'ws-path' });
  const undo = iconButton('undo', 'Rückgängig (Strg+Z)', actions.onUndo);
  const redo = iconButton('redo', 'Wiederherstellen (Strg+Y)', actions.onRedo);
  const bar = makeElement(
    'header',
    { class: 'ws-bar' },
    iconButton('home', 'Startseite', actions.onHome),
    iconButton('save', 'Speichern (Strg+S)', () => actions.onSave(false)),
    iconButton('saveAs', 'Speichern unter … (Strg+Umschalt+S)', () => actions.onSave(true)),
    makeElement('div', { class: 'tb-sep' }),
    makeElement('div', { class: 'ws-name' }, makeElement('div', { class: 'ws-title' }, title, dirtyMark), path),
    makeElement('div', { class: 'ws-spacer' }),
    undo,
    redo,
    makeElement('div', { class: 'tb-sep' }),
  );
  // The layout switch is part of the header's view controls, which attach after the separator.
  const coords = buildCoordinateDisplay(unit);
  const statusSlot = makeElement('div', { class: 'ws-status-tools' });
  const status = makeElement('footer', { class: 'statusbar' }, coords.root, statusSlot);
  const toolbarSlot = makeElement('div', { class: 'ws-toolbar' });
  const main = makeElement('div', { class: 'ws-main' });
  const panelSlot = makeElement('aside', { class: 'ws-panel' });
  const body = makeElement('div', { class: 'ws-body panel-closed' }, toolbarSlot, main, panelSlot);
  const root = makeElement('div', { class: 'workspace' }, bar, body, status);


  return {
    root,
    toolbarSlot,
    main,
    panelSlot,
    statusSlot,
    setTitle(name, dirty, pathText) {
      title.textContent = name;
      dirtyMark.hidden = !dirty;
      path.textContent = pathText;
      path.title = pathText;
    },
    setUndoRedo(undoLabel, redoLabel) {
      undo.toggleAttribute('disabled', undoLabel === null);
      redo.toggleAttribute('disabled', redoLabel === null);
      undo.title = undoLabel !== null ? `Rückgängig: ${undoLabel} (Strg+Z)` : 'Rückgängig (Strg+Z)';
      redo.title = redoLabel !== null ? `Wiederherstellen: ${redoLabel} (Strg+Y)` : 'Wiederherstellen (Strg+Y)';
    },
    setLayout() {
      // The view controls refresh themselves on every state change of the views.
    },
    showCursor(info) {
      coords.show(info ? info.point : null);
    },
    showIdleHint() {
      coords.show(null);
    },
  };
}
