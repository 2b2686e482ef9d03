// The drawer of the touch interface: a panel sliding in from the left with the pages "Ansichten"
// (layout, view direction, display mode of the active view), "Ebenen" (the side panel moved in) and
// "Schritte" (undo, redo, delete, the list of steps to jump back to, clearing the sheet), opened from
// a strip of three tabs at the left edge of the views.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { toast } from '../base/toast';
import type { DrawingDocument } from '../document/drawing-document';
import { displayModes, type DisplayMode } from '../viewing/display-modes';
import { viewDefinitions, viewMenuOrder, type ViewKind } from '../viewing/view-definitions';

export type DrawerPage = 'views' | 'layers' | 'steps';

/** What the views page needs of the views. */
export interface DrawerViews {
  readonly active: number;
  readonly maximized: number | null;
  readonly slots: readonly { readonly cam: { readonly def: { readonly kind: ViewKind } }; readonly mode: DisplayMode }[];
  setViewKind(slot: number, kind: ViewKind): void;
  setDisplayMode(slot: number, mode: DisplayMode): void;
  toggleMaximize(slot?: number): void;
  zoomExtents(slot?: number): void;
}

export interface DrawerHost {
  readonly doc: DrawingDocument;
  readonly views: DrawerViews;
  /** The side panel (tabs and pages), moved into the drawer for the page "Ebenen". */
  readonly sidePanel: HTMLElement | null;
  /** Closes the system wheel and the tool wheel. */
  closeWheels(): void;
  undo(): void;
  redo(): void;
  deleteAction(): void;
  /** Cancels a running command unless it is `sketch` (before jumping back). */
  cancelForUndo(): void;
  /** Cancels any running command (before clearing the sheet). */
  cancelCommand(): void;
  /** After a view change, so header controls and pieces follow. */
  viewsChanged(): void;
}

export interface Drawer {
  readonly root: HTMLElement;
  readonly tabs: HTMLElement;
  readonly page: DrawerPage | null;
  open(page: DrawerPage): void;
  close(): void;
  /** Redraws the steps page while it is shown. */
  refreshSteps(): void;
}

const titles: Record<DrawerPage, string> = { views: 'Ansichten', layers: 'Ebenen', steps: 'Schritte' };

function row(label: string, icon: string | null, on: boolean, onPress: () => void, extraClass = ''): HTMLButtonElement {
  return makeElement(
    'button',
    { type: 'button', class: `m-row${on ? ' on' : ''}${extraClass}`, 'aria-pressed': String(on), onClick: onPress },
    icon ? makeIcon(icon, 16) : makeElement('span', { class: 'm-dot' }, on ? '●' : '○'),
    makeElement('span', {}, label),
  );
}

export function buildDrawer(host: DrawerHost): Drawer {
  const { doc, views } = host;
  const title = makeElement('div', { class: 'm-drawer-title' });
  const body = makeElement('div', { class: 'm-drawer-body' });
  const closeBtn = makeElement(
    'button',
    { type: 'button', class: 'icon-btn', title: 'Schließen', 'aria-label': 'Schublade schließen', onClick: () => drawer.close() },
    makeIcon('close', 20),
  );
  const root = makeElement('aside', { class: 'm-drawer', 'aria-hidden': 'true' }, makeElement('div', { class: 'm-drawer-head' }, title, closeBtn), body);
  const tabButtons = new Map<DrawerPage, HTMLButtonElement>();
  const tab = (page: DrawerPage, icon: string, label: string) => {
    const b = makeElement(
      'button',
      { type: 'button', class: 'm-tab', title: label, 'aria-label': label, onClick: () => (current === page ? drawer.close() : drawer.open(page)) },
      makeIcon(icon, 16),
      makeIcon('chevronRight', 12),
    );
    tabButtons.set(page, b);
    return b;
  };
  const tabs = makeElement(
    'div',
    { class: 'm-tabs' },
    tab('views', 'display', 'Ansichten'),
    tab('layers', 'layers', 'Ebenen'),
    tab('steps', 'undo', 'Schritte – Rückgängig, Blatt leeren'),
  );
  // Presses on the drawer and its tabs belong to them, not to the views below.
  for (const el of [root, tabs]) el.addEventListener('pointerdown', (e) => e.stopPropagation());

  let current: DrawerPage | null = null;

  const fill = () => {
    if (current === 'views') body.replaceChildren(viewsPage());
    else if (current === 'steps') body.replaceChildren(stepsPage());
    else if (current === 'layers') body.replaceChildren(...(host.sidePanel ? [host.sidePanel] : []));
  };

  const viewsPage = (): HTMLElement => {
    const slot = views.active;
    const after = () => {
      host.viewsChanged();
      fill();
    };
    const kind = views.slots[slot]?.cam.def.kind;
    const mode = views.slots[slot]?.mode;
    return makeElement(
      'div',
      { class: 'm-views' },
      makeElement('div', { class: 'm-sub' }, 'Aufteilung'),
      row('Eine Ansicht', 'viewSingle', views.maximized !== null, () => {
        if (views.maximized === null) views.toggleMaximize(views.active);
        after();
      }),
      row('Vier Ansichten', 'viewQuad', views.maximized === null, () => {
        if (views.maximized !== null) views.toggleMaximize(views.maximized);
        after();
      }),
      row('Alles zeigen', 'zoomAll', false, () => {
        for (let i = 0; i < views.slots.length; i++) views.zoomExtents(i);
        after();
      }),
      makeElement('div', { class: 'm-sub' }, 'Blickrichtung'),
      ...viewMenuOrder.map((k) =>
        row(viewDefinitions[k].label, null, k === kind, () => {
          views.setViewKind(views.active, k);
          after();
        }),
      ),
      makeElement('div', { class: 'm-sub' }, 'Darstellung'),
      ...displayModes.map((m) =>
        row(m.label, null, m.mode === mode, () => {
          views.setDisplayMode(views.active, m.mode);
          after();
        }),
      ),
    );
  };

  const stepsPage = (): HTMLElement => {
    const n = doc.selection.size;
    const drawn = doc.state.entities.length > 0 || doc.state.bodies.length > 0;
    const stepBtn = (icon: string, text: string, tip: string, disabled: boolean, onPress: () => void) =>
      makeElement('button', { type: 'button', class: 'm-step-btn', title: tip, 'aria-label': tip, disabled, onClick: onPress }, makeIcon(icon, 16), makeElement('span', {}, text));
    const undoLabel = doc.undoLabel;
    const redoLabel = doc.redoLabel;
    const buttons = makeElement(
      'div',
      { class: 'm-step-row' },
      stepBtn('undo', 'Zurück', undoLabel !== null ? `Rückgängig: ${undoLabel}` : 'Rückgängig', !doc.canUndo, () => host.undo()),
      stepBtn('redo', 'Vor', redoLabel !== null ? `Wiederherstellen: ${redoLabel}` : 'Wiederherstellen', !doc.canRedo, () => host.redo()),
      stepBtn(
        'trash',
        n > 0 ? `Löschen (${n})` : 'Löschen',
        n > 0 ? 'Ausgewählte Objekte löschen' : 'Objekt löschen – danach Objekte antippen und mit ✓ bestätigen',
        !drawn,
        () => {
          drawer.close();
          host.deleteAction();
        },
      ),
    );
    const list = makeElement('div', { class: 'm-step-list' });
    const redo = doc.redoLabels;
    const undo = doc.undoLabels;
    if (redo.length === 0 && undo.length === 0) {
      list.appendChild(makeElement('div', { class: 'muted small' }, 'Noch keine Schritte.'));
    } else {
      // Farthest redo step first; the k-th from the bottom of this group redoes k steps.
      for (let i = redo.length - 1; i >= 0; i--) {
        const k = i + 1;
        list.appendChild(
          makeElement(
            'button',
            { type: 'button', class: 'm-row m-step undone', title: 'Wiederherstellen bis hier', onClick: () => redoSteps(k) },
            makeIcon('redo', 14),
            makeElement('span', {}, redo[i]),
          ),
        );
      }
      list.appendChild(makeElement('div', { class: 'm-step-now' }, 'jetzt'));
      undo.forEach((label, i) => {
        const k = i + 1;
        list.appendChild(
          makeElement(
            'button',
            { type: 'button', class: 'm-row m-step', title: 'Bis vor diesen Schritt zurück', onClick: () => undoSteps(k) },
            makeIcon('undo', 14),
            makeElement('span', {}, label),
          ),
        );
      });
    }
    const clear = makeElement(
      'button',
      { type: 'button', class: 'btn m-clear', disabled: !drawn, onClick: () => void clearSheet() },
      makeIcon('trash', 16),
      makeElement('span', {}, 'Blatt leeren'),
    );
    return makeElement('div', { class: 'm-steps' }, buttons, makeElement('div', { class: 'm-sub' }, 'Schritte – antippen springt dorthin zurück'), list, clear);
  };

  const undoSteps = (k: number) => {
    host.cancelForUndo();
    for (let i = 0; i < k; i++) if (doc.undo() === null) break;
  };
  const redoSteps = (k: number) => {
    for (let i = 0; i < k; i++) if (doc.redo() === null) break;
  };

  const clearSheet = async () => {
    const yes = await choiceDialog<boolean>({
      title: 'Blatt leeren?',
      text: 'Alles Gezeichnete wird gelöscht – Striche, Kurven und Körper. Die Ebenen bleiben. Mit „Rückgängig“ holst du alles zurück.',
      buttons: [
        { label: 'Abbrechen', value: false },
        { label: 'Ja, Blatt leeren', value: true, kind: 'danger' },
      ],
      cancelValue: false,
    });
    if (!yes) return;
    host.cancelCommand();
    if (doc.clearDrawing()) toast('Blatt geleert – „Rückgängig“ holt alles zurück');
  };

  const drawer: Drawer = {
    root,
    tabs,
    get page() {
      return current;
    },
    open(page) {
      host.closeWheels();
      current = page;
      title.textContent = titles[page];
      fill();
      for (const [p, b] of tabButtons) b.classList.toggle('on', p === page);
      root.classList.add('open');
      root.setAttribute('aria-hidden', 'false');
    },
    close() {
      current = null;
      root.classList.remove('open');
      root.setAttribute('aria-hidden', 'true');
      for (const b of tabButtons.values()) b.classList.remove('on');
    },
    refreshSteps() {
      if (current === 'steps' && root.classList.contains('open')) fill();
    },
  };
  return drawer;
}
