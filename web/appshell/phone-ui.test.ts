// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSetting, saveSetting } from '../base/page-storage';
import { defaultSnapSettings, type SnapSettings } from '../snapping/snap-rules';
import { DrawingDocument } from '../document/drawing-document';
import { xyPlane } from '../geometry/plane';
import { CopyModifier } from '../drawtools/copy-modifier';
import { updateBrushState } from '../sketching/brush-state';
import { buildPhoneUi, chipContent, undoZone, type PhoneUi, type PhoneUiHost } from './phone-ui';
import { nextGridSpacing, systemMenuQuick } from './phone-ui-menu';
import { ToolWheel } from './tool-wheel';
import { fabPlacement, floatingButton } from './wheel-fab';
import type { DrawerViews } from './phone-ui-drawer';

function pointer(type: string, target: EventTarget, x: number, y: number, id = 1): void {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: id, button: 0, isPrimary: true }));
}

function hostBox(el: HTMLElement, width: number, height: number): void {
  Object.defineProperty(el, 'clientWidth', { value: width, configurable: true });
  Object.defineProperty(el, 'clientHeight', { value: height, configurable: true });
  el.getBoundingClientRect = () => ({ left: 0, top: 0, width, height, right: width, bottom: height, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
}

const line = (doc: DrawingDocument, label: string) => doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [10, 0] }, plane: xyPlane }], label);

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});

describe('floating buttons', () => {
  it('a press that moves less than 8 px is a tap; a drag stores the centre as fractions and keeps the button inside', async () => {
    const host = document.createElement('div');
    document.body.appendChild(host);
    hostBox(host, 800, 600);
    const taps: (object | null)[] = [];
    const fab = floatingButton(host, 'wheelFab', 'tools-fab', 'wheel', 'Werkzeugrad', (_x, _y, tap) => taps.push(tap));
    pointer('pointerdown', fab.button, 100, 100);
    pointer('pointermove', fab.button, 105, 104);
    pointer('pointerup', fab.button, 105, 104);
    expect(taps).toEqual([{ x: 105, y: 104 }]);
    expect(loadSetting('wheelFab', null)).toBeNull();

    pointer('pointerdown', fab.button, 100, 100);
    pointer('pointermove', fab.button, 400, 150);
    expect(fab.button.classList.contains('dragging')).toBe(true);
    pointer('pointerup', fab.button, 400, 150);
    expect(taps).toHaveLength(1);
    expect(loadSetting('wheelFab', null)).toEqual({ x: 0.5, y: 0.25 });
    expect(fab.button.classList.contains('dragging')).toBe(false);

    // After a resize the same relative place; a cancelled press is no tap.
    hostBox(host, 400, 300);
    fab.place();
    expect([fab.button.style.left, fab.button.style.top]).toEqual(['175px', '50px']);
    pointer('pointerdown', fab.button, 10, 10);
    fab.button.dispatchEvent(new PointerEvent('pointercancel', { bubbles: true, pointerId: 1 }));
    expect(taps).toHaveLength(1);
    // A keyboard activation has no tap point.
    await new Promise((r) => setTimeout(r, 0));
    fab.button.click();
    expect(taps[1]).toBeNull();
  });

  it.each([
    [{ x: 1, y: 1 }, { left: 750, top: 550 }],
    [{ x: 0, y: 0 }, { left: 0, top: 0 }],
    [{ x: 0.5, y: 0.5 }, { left: 375, top: 275 }],
  ])('places the stored centre %o clamped fully inside the views', (pos, expected) => {
    expect(fabPlacement(pos, { width: 800, height: 600 }, { width: 0, height: 0 })).toEqual(expected);
  });

  it.each([
    [null, 'top'],
    [{ x: 40, y: 10 }, 'top'],
    [{ x: 30, y: 60 }, 'select'],
    [{ x: 70, y: 60 }, 'delete'],
  ])('undo button tap %o hits %s', (tap, zone) => {
    expect(undoZone({ x: 50, y: 50 }, tap)).toBe(zone);
  });
});

describe('active-tool chip', () => {
  it.each([
    ['sketch', false, 0, 'sketch'],
    ['line', true, 1, 'hidden'],
    [null, true, 1, 'copy'],
    [null, false, 0, 'select'],
  ] as const)('with %s running, copy %s, %i selected: %s', (active, copy, n, kind) => {
    expect(chipContent(active, copy, n).kind).toBe(kind);
  });

  it('names the copy target by the selection', () => {
    expect(chipContent(null, true, 2)).toEqual({ kind: 'copy', text: 'Objekt ziehen' });
    expect(chipContent(null, true, 0)).toEqual({ kind: 'copy', text: 'Objekt antippen' });
  });
});

describe('quick actions', () => {
  it('"Raster" at the last spacing goes back to the first', () => {
    expect(nextGridSpacing('mm', 100)).toBe(0.1);
    expect(nextGridSpacing('mm', 10)).toBe(20);
  });
});

interface Rig {
  ui: PhoneUi;
  doc: DrawingDocument;
  viewportEl: HTMLElement;
  log: string[];
  copy: CopyModifier;
}

function rig(): Rig {
  const doc = new DrawingDocument();
  const root = document.createElement('div');
  const viewportEl = document.createElement('div');
  const sidePanel = document.createElement('div');
  sidePanel.className = 'side-panel';
  const coords = document.createElement('div');
  const toolbarSlot = document.createElement('div');
  toolbarSlot.className = 'ws-toolbar';
  root.append(toolbarSlot, viewportEl, sidePanel, coords);
  document.body.appendChild(root);
  hostBox(viewportEl, 800, 600);
  const log: string[] = [];
  let snap: SnapSettings = defaultSnapSettings;
  let grid = 10;
  let maximized: number | null = null;
  const views: DrawerViews = {
    active: 0,
    get maximized() {
      return maximized;
    },
    slots: [0, 1, 2, 3].map(() => ({ cam: { def: { kind: 'top' as const } }, mode: 'shaded' as const })),
    setViewKind: () => undefined,
    setDisplayMode: () => undefined,
    toggleMaximize: (slot = 0) => {
      maximized = maximized === slot ? null : slot;
    },
    zoomExtents: () => undefined,
  };
  const copy = new CopyModifier();
  const host: PhoneUiHost = {
    doc,
    unit: 'mm',
    views,
    root,
    viewportEl,
    sidePanel,
    coords,
    toolWheel: new ToolWheel(new Map(), () => undefined),
    activeId: () => null,
    copy,
    gumballDragging: () => false,
    freeformActive: () => false,
    startSingle: () => {
      if (maximized === null) views.toggleMaximize(0);
    },
    save: (as) => log.push(as ? 'saveAs' : 'save'),
    runImport: () => log.push('import'),
    insertPhoto: () => log.push('photo'),
    runExport: () => log.push('export'),
    onHome: () => log.push('home'),
    openInfo: () => log.push('info'),
    openSettings: () => log.push('settings'),
    viewsChanged: () => undefined,
    areas: { add: () => undefined, change: () => undefined, remove: () => undefined, count: () => 0 },
    snap: () => snap,
    setSnap: (s) => (snap = s),
    gridSpacing: () => grid,
    setGridSpacing: (mm) => (grid = mm),
    cam: null,
    syncEntries: () => [],
    isDirty: () => true,
    undo: () => doc.undo(),
    redo: () => doc.redo(),
    deleteAction: () => {
      log.push('delete');
      if (doc.selection.size > 0) doc.removeEntities([...doc.selection]);
    },
    cancelForUndo: () => undefined,
    cancelCommand: () => log.push('cancel'),
  };
  return { ui: buildPhoneUi(host), doc, viewportEl, log, copy };
}

let current: Rig | null = null;
afterEach(() => {
  current?.ui.dispose();
  current = null;
});

describe('touch interface', () => {
  it('builds sys, undo and copy buttons inside the views, moves the side panel out of the body, starts with one view', () => {
    current = rig();
    const { viewportEl } = current;
    expect(document.querySelector('.mobile-ui')).not.toBeNull();
    expect([...viewportEl.querySelectorAll('.wheel-fab')].map((b) => b.classList[1])).toEqual(['sys-fab', 'undo-fab', 'copy-fab']);
    expect(viewportEl.querySelector('.m-drawer')).not.toBeNull();
    expect(viewportEl.querySelector('.m-coords')).not.toBeNull();
    expect(document.querySelector('.side-panel')).toBeNull();
    expect(document.querySelector<HTMLElement>('.ws-toolbar')?.hidden).toBe(true);
    current.ui.drawer.open('layers');
    expect(viewportEl.querySelector('.m-drawer-body .side-panel')).not.toBeNull();
  });

  it('the copy button is hidden while nothing is selected', () => {
    current = rig();
    const copyBtn = current.viewportEl.querySelector('.copy-fab') as HTMLElement;
    expect(copyBtn.hidden).toBe(true);
    const [e] = line(current.doc, 'Linie');
    current.doc.select([e.id]);
    current.ui.onDocumentChange('selection');
    expect(copyBtn.hidden).toBe(false);
    copyBtn.click();
    expect(current.copy.armed).toBe(true);
    expect(copyBtn.getAttribute('aria-pressed')).toBe('true');
  });

  it('a tap on the lower right of the undo button deletes the selection, or starts delete without one', () => {
    current = rig();
    const undoBtn = current.viewportEl.querySelector('.undo-fab') as HTMLElement;
    undoBtn.getBoundingClientRect = () => ({ left: 0, top: 0, width: 54, height: 54, right: 54, bottom: 54, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
    const [e] = line(current.doc, 'Linie');
    current.doc.select([e.id]);
    pointer('pointerdown', undoBtn, 45, 45);
    pointer('pointerup', undoBtn, 45, 45);
    expect(current.log).toEqual(['delete']);
    expect(current.doc.state.entities).toHaveLength(0);
    pointer('pointerdown', undoBtn, 10, 45);
    pointer('pointerup', undoBtn, 10, 45);
    expect(current.log).toEqual(['delete', 'cancel']);
    pointer('pointerdown', undoBtn, 27, 5);
    pointer('pointerup', undoBtn, 27, 5);
    expect(current.doc.state.entities).toHaveLength(1);
  });

  it('the steps page lists the most recent step right below "jetzt"; pressing it undoes exactly one step', () => {
    current = rig();
    const { doc, ui, viewportEl } = current;
    line(doc, 'Erste');
    line(doc, 'Zweite');
    line(doc, 'Dritte');
    doc.undo();
    ui.drawer.open('steps');
    const rows = [...viewportEl.querySelectorAll('.m-step-list > *')].map((r) => r.textContent);
    expect(rows).toEqual(['Dritte', 'jetzt', 'Zweite', 'Erste']);
    (viewportEl.querySelectorAll('.m-step:not(.undone)')[0] as HTMLElement).click();
    expect(doc.state.entities).toHaveLength(1);
    ui.onDocumentChange('history');
    expect([...viewportEl.querySelectorAll('.m-step-list > *')].map((r) => r.textContent)).toEqual(['Dritte', 'Zweite', 'jetzt', 'Erste']);
    // Pressing the farthest redo step redoes both.
    (viewportEl.querySelector('.m-step.undone') as HTMLElement).click();
    expect(doc.state.entities).toHaveLength(3);
  });

  it('an empty history says so; the tab of the open page closes the drawer', () => {
    current = rig();
    const tabs = current.viewportEl.querySelectorAll<HTMLElement>('.m-tab');
    tabs[2].click();
    expect(current.viewportEl.querySelector('.m-step-list')?.textContent).toBe('Noch keine Schritte.');
    expect(tabs[2].classList.contains('on')).toBe(true);
    tabs[2].click();
    expect(current.ui.drawer.page).toBeNull();
    expect(current.viewportEl.querySelector('.m-drawer')?.classList.contains('open')).toBe(false);
  });

  it('the chip follows the brush state while sketch runs and shows "gerade"', () => {
    current = rig();
    const chip = current.viewportEl.querySelector('.m-active') as HTMLElement;
    expect(chip.textContent).toBe('Auswählen· verschieben');
    updateBrushState({ straight: true });
    expect(chipContent('sketch', false, 0)).toMatchObject({ kind: 'sketch', straight: true });
  });

  it('quick records: undo count, nothing to redo, save state', () => {
    const doc = new DrawingDocument();
    line(doc, 'A');
    line(doc, 'B');
    saveSetting('x', 1);
    const quick = systemMenuQuick({
      doc,
      unit: 'mm',
      snap: () => defaultSnapSettings,
      gridSpacing: () => 10,
      isDirty: () => false,
    } as unknown as Parameters<typeof systemMenuQuick>[0]);
    expect(quick.map((q) => [q.label, q.value, q.disabled ?? false])).toEqual([
      ['Zurück', '2', false],
      ['Vor', '–', true],
      ['Fang', 'an', false],
      ['Raster', '10 mm', false],
      ['Speichern', 'gesichert', false],
    ]);
    expect(quick[0].title).toBe('Rückgängig: B');
    expect(quick[4].on).toBe(true);
  });
});
