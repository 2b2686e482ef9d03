// The workspace's frame as far as it is built here: the header with home, name, dirty mark and
// path, undo and redo, the separators and the save buttons, and the status bar with the coordinate
// display. The view controls, import, export, sync and settings take their places in the header;
// the toolbar, side panel, snap bar and grid selector attach to the places this frame leaves.
import { makeElement } from '../base/element';
import { placeInHeader, type HeaderPlace } from '../base/header-order';
import { makeIcon } from '../base/icons';
import type { LengthUnit } from '../geometry/length';
import type { CursorInfo } from '../viewing/viewport';
import { buildCoordinateDisplay } from './status-bar-coords';
import { isTabletUi } from '../base/platform';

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
  const iconButton = (icon: string, title: string, onClick: () => void, name = title) =>
    makeElement('button', { type: 'button', class: 'icon-btn', title, 'aria-label': name, onClick: () => onClick() }, makeIcon(icon, 20));
  const textButton = (cls: string, icon: string, text: string, title: string, onClick: () => void) =>
    makeElement(
      'button',
      { type: 'button', class: cls, title, 'aria-label': text, onClick: () => onClick() },
      makeIcon(icon, 18),
      makeElement('span', { class: 'hide-narrow' }, text),
    );
  const title = makeElement('span', { class: 'ws-title-name' });
  const dirtyMark = makeElement('span', { class: 'ws-dirty', title: 'Ungespeicherte Änderungen' }, '●');
  const path = makeElement('div', { class: 'ws-path' });
  const undo = iconButton('undo', 'Rückgängig (Strg+Z)', actions.onUndo, 'Rückgängig');
  const redo = iconButton('redo', 'Wiederherstellen (Strg+Y)', actions.onRedo, 'Wiederherstellen');
  const bar = makeElement('header', { class: 'ws-bar' });
  const places: [HeaderPlace, HTMLElement][] = [
    ['home', iconButton('home', 'Startbildschirm', actions.onHome)],
    ['name', makeElement('div', { class: 'ws-name' }, makeElement('div', { class: 'ws-title' }, title, dirtyMark), path)],
    ['spacer', makeElement('div', { class: 'ws-spacer' })],
    ['undo', undo],
    ['redo', redo],
    ['edit-sep', makeElement('div', { class: 'tb-sep' })],
    ['views-sep', makeElement('div', { class: 'tb-sep' })],
    ['saveAs', textButton('btn btn-secondary', 'saveAs', 'Speichern unter', 'Speichern unter (Strg+Umschalt+S)', () => actions.onSave(true))],
    ['save', textButton('btn btn-primary', 'save', 'Speichern', 'Speichern (Strg+S)', () => actions.onSave(false))],
  ];
  for (const [place, element] of places) placeInHeader(bar, place, element);
  const coords = buildCoordinateDisplay(unit, isTabletUi);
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
