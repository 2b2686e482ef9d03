// The touch interface of the workspace: header, toolbar and status bar give way (class `mobile-ui`),
// the views fill the screen, and floating buttons (system menu, undo with select and delete zones,
// copy), the system wheel, a chip naming the active tool and the drawer take their place.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { toast } from '../base/toast';
import type { DocumentEvent, DrawingDocument } from '../document/drawing-document';
import { getBrushState, onBrushStateChange } from '../sketching/brush-state';
import { brushDefs } from '../strokes/brushes';
import { buildDrawer, type Drawer, type DrawerHost } from './phone-ui-drawer';
import { systemMenuCategories, systemMenuQuick, type SystemMenuHost } from './phone-ui-menu';
import { SystemWheel } from './system-wheel';
import { brushIcon, type ToolWheel } from './tool-wheel';
import { floatingButton, type FloatingButton } from './wheel-fab';

/** What the copy button needs of the copy modifier. */
export interface CopyModifierLike {
  readonly armed: boolean;
  readonly active: boolean;
  readonly copying: boolean;
  setArmed(on: boolean): void;
  press(draggingNow: boolean): void;
  release(tap: boolean): void;
  selection(count: number): void;
}

export interface PhoneUiHost extends Omit<SystemMenuHost, 'openDrawer'>, Omit<DrawerHost, 'closeWheels' | 'sidePanel'> {
  readonly doc: DrawingDocument;
  /** The workspace element (gets `mobile-ui`). */
  readonly root: HTMLElement;
  /** The views' element: floating buttons, drawer, tabs and chip go inside. */
  readonly viewportEl: HTMLElement;
  readonly sidePanel: HTMLElement | null;
  /** The coordinate display, moved into the views. */
  readonly coords: HTMLElement | null;
  readonly toolWheel: ToolWheel;
  activeId(): string | null;
  readonly copy: CopyModifierLike | null;
  gumballDragging(): boolean;
  freeformActive(): boolean;
  /** Maximises the active view when none is (one view to start with). */
  startSingle(): void;
}

export interface PhoneUi {
  readonly systemWheel: SystemWheel;
  readonly drawer: Drawer;
  /** Redraws the chip and the copy button (engine state, copy modifier). */
  refresh(): void;
  onDocumentChange(event: DocumentEvent): void;
  dispose(): void;
}

export type ChipContent =
  | { kind: 'hidden' }
  | { kind: 'sketch'; icon: string; label: string; color: string; straight: boolean }
  | { kind: 'copy'; text: string }
  | { kind: 'select' };

/** What the active-tool chip shows for the engine's running command, the copy modifier and the selection. */
export function chipContent(activeId: string | null, copyActive: boolean, selectionSize: number): ChipContent {
  if (activeId === 'sketch') {
    const s = getBrushState();
    return { kind: 'sketch', icon: brushIcon(s.brush), label: brushDefs[s.brush]?.label ?? s.brush, color: s.color, straight: s.straight };
  }
  if (activeId !== null) return { kind: 'hidden' };
  if (copyActive) return { kind: 'copy', text: selectionSize > 0 ? 'Objekt ziehen' : 'Objekt antippen' };
  return { kind: 'select' };
}

function drawChip(chip: HTMLElement, c: ChipContent): void {
  chip.hidden = c.kind === 'hidden';
  if (c.kind === 'sketch') {
    const dot = makeElement('span', { class: 'm-active-dot' });
    dot.style.setProperty('--c', c.color);
    chip.replaceChildren(makeIcon(c.icon, 14), makeElement('span', {}, c.label));
    if (c.straight) chip.appendChild(makeElement('span', { class: 'm-active-tag' }, 'gerade'));
    chip.appendChild(dot);
  } else if (c.kind === 'copy') {
    chip.replaceChildren(makeIcon('copy', 14), makeElement('span', {}, c.text));
  } else if (c.kind === 'select') {
    chip.replaceChildren(makeIcon('select', 14), makeElement('span', {}, 'Auswählen'), makeElement('span', { class: 'm-active-more' }, '· verschieben'));
  } else {
    chip.replaceChildren();
  }
}

/** Which zone of the undo button a tap hits: top without a tap point or above the centre, else left/right. */
export function undoZone(centre: { x: number; y: number }, tap: { x: number; y: number } | null): 'top' | 'select' | 'delete' {
  if (!tap || tap.y < centre.y) return 'top';
  return tap.x < centre.x ? 'select' : 'delete';
}

export function buildPhoneUi(h: PhoneUiHost): PhoneUi {
  const { doc, viewportEl } = h;
  h.root.classList.add('mobile-ui');

  const systemWheel = new SystemWheel({
    categories: () => systemMenuCategories(menuHost),
    quick: () => systemMenuQuick(menuHost),
    onHome: () => h.onHome(),
  });
  const closeWheels = () => {
    systemWheel.close();
    h.toolWheel.close();
  };
  const drawer = buildDrawer({ ...h, closeWheels, sidePanel: h.sidePanel });
  const menuHost: SystemMenuHost = { ...h, openDrawer: (page) => drawer.open(page) };

  // The side panel lives in the drawer; it leaves the frame's body.
  h.sidePanel?.remove();
  // The toolbar's place in the frame's grid would otherwise keep the only column from the views.
  for (const slot of h.root.querySelectorAll<HTMLElement>('.ws-toolbar')) slot.hidden = true;

  const chip = makeElement('div', { class: 'm-active', role: 'status', 'aria-live': 'polite' });
  viewportEl.append(drawer.root, drawer.tabs, chip);
  if (h.coords) {
    h.coords.classList.add('m-coords');
    viewportEl.appendChild(h.coords);
  }

  const fabs: FloatingButton[] = [];
  fabs.push(
    floatingButton(viewportEl, 'sysFab', 'sys-fab', 'gear', 'Menü – Datei, Rückgängig, Fang, Raster, Ansicht', (x, y) => systemWheel.toggle(x, y), undefined, 22),
  );

  const zone = (cls: string, icon: string, size: number) => makeElement('span', { class: `undo-fab-half ${cls}` }, makeIcon(icon, size));
  const top = zone('top', 'undo', 17);
  const select = zone('select', 'select', 15);
  const del = zone('delete', 'trash', 15);
  const undoContent = document.createDocumentFragment();
  undoContent.append(top, makeElement('span', { class: 'undo-fab-bottom' }, select, del));
  const flash = (el: HTMLElement) => {
    el.classList.remove('flash');
    void el.offsetWidth;
    el.classList.add('flash');
  };
  fabs.push(
    floatingButton(
      viewportEl,
      'undoFab',
      'undo-fab',
      undoContent,
      'Oben: Rückgängig · unten links: Auswählen/Verschieben · unten rechts: Objekt löschen · ziehen: verschieben',
      (x, y, tap) => {
        const which = undoZone({ x, y }, tap);
        if (which === 'top') {
          flash(top);
          h.undo();
        } else if (which === 'select') {
          flash(select);
          h.cancelCommand();
          h.copy?.setArmed(false);
          toast('Auswählen – Objekte antippen und verschieben');
        } else {
          flash(del);
          h.deleteAction();
        }
      },
    ),
  );

  let copyFab: FloatingButton | null = null;
  const copy = h.copy;
  if (copy) {
    const content = document.createDocumentFragment();
    content.append(makeIcon('copy', 22), makeElement('span', { class: 'copy-fab-label' }, 'Kopie'));
    copyFab = floatingButton(
      viewportEl,
      'copyFab',
      'copy-fab',
      content,
      'Kopieren – antippen und dann das Objekt wegziehen, oder halten und mit dem zweiten Finger ziehen · ziehen: Knopf verschieben',
      (_x, _y, tap) => {
        if (tap === null) copy.setArmed(!copy.armed);
        refresh();
      },
      {
        down: () => copy.press(h.gumballDragging()),
        up: (tap) => {
          copy.release(tap);
          refresh();
        },
        fixed: () => h.gumballDragging() || copy.copying,
      },
    );
    copyFab.button.addEventListener('contextmenu', (e) => e.preventDefault());
    fabs.push(copyFab);
  }

  const refreshCopy = () => {
    if (!copyFab || !copy) return;
    const b = copyFab.button;
    if (!h.gumballDragging()) b.hidden = h.activeId() !== null || h.freeformActive() || doc.selection.size === 0;
    b.classList.toggle('on', copy.active || copy.copying);
    b.setAttribute('aria-pressed', String(copy.armed));
  };
  const refresh = () => {
    drawChip(chip, chipContent(h.activeId(), copy?.active ?? false, doc.selection.size));
    refreshCopy();
    systemWheel.refresh();
  };
  const offBrush = onBrushStateChange(() => refresh());

  h.startSingle();
  refresh();

  return {
    systemWheel,
    drawer,
    refresh,
    onDocumentChange(event) {
      if (event === 'selection') copy?.selection(doc.selection.size);
      if (event === 'history' || event === 'entities' || event === 'selection') drawer.refreshSteps();
      refresh();
    },
    dispose() {
      offBrush();
      systemWheel.close();
      for (const f of fabs) f.dispose();
    },
  };
}
