// The menus of the views: the menu at a view's title (view kind, display mode, zoom, full view,
// example bodies) and the header's display-mode button for the active view.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { popupMenu, type MenuSection } from '../base/popup-menu';
import { displayModeLabel, displayModes, type DisplayMode } from '../viewing/display-modes';
import { viewDefinitions, viewMenuOrder, type ViewKind } from '../viewing/view-definitions';

/** What the menus need of the views. */
export interface MenuViews {
  readonly root: HTMLElement;
  readonly active: number;
  readonly maximized: number | null;
  readonly slots: readonly { readonly cam: { readonly def: { readonly kind: ViewKind } }; readonly mode: DisplayMode }[];
  readonly demoVisible: boolean;
  setViewKind(slot: number, kind: ViewKind): void;
  setDisplayMode(slot: number, mode: DisplayMode): void;
  toggleMaximize(slot?: number): void;
  zoomExtents(slot?: number): void;
  setDemoVisible(flag: boolean): void;
  isLightView(slot: number): boolean;
}

function modeItems(views: MenuViews, slot: number, after: () => void) {
  return displayModes.map((m) => ({
    label: m.label,
    checked: views.slots[slot]?.mode === m.mode,
    onSelect: () => {
      views.setDisplayMode(slot, m.mode);
      after();
    },
  }));
}

export function viewTitleMenuSections(views: MenuViews, slot: number, after: () => void = () => undefined): MenuSection[] {
  const kind = views.slots[slot]?.cam.def.kind;
  return [
    {
      title: 'Ansicht',
      items: viewMenuOrder.map((k) => ({
        label: viewDefinitions[k].label,
        checked: k === kind,
        onSelect: () => {
          views.setViewKind(slot, k);
          after();
        },
      })),
    },
    { title: 'Anzeige', items: modeItems(views, slot, after) },
    {
      items: [
        { label: 'Alles zeigen', hint: 'Pos1', onSelect: () => views.zoomExtents(slot) },
        {
          label: views.maximized === slot ? 'Vier Ansichten' : 'Vollbild',
          hint: 'Doppelklick Titel',
          onSelect: () => {
            views.toggleMaximize(slot);
            after();
          },
        },
        {
          label: 'Beispielkörper zeigen',
          checked: views.demoVisible,
          onSelect: () => views.setDemoVisible(!views.demoVisible),
        },
      ],
    },
  ];
}

export function openViewTitleMenu(views: MenuViews, slot: number, title: HTMLElement, after?: () => void): void {
  popupMenu(title, viewTitleMenuSections(views, slot, after));
}

const activeLabel = (views: MenuViews) => {
  const kind = views.slots[views.active]?.cam.def.kind;
  return kind ? viewDefinitions[kind].label : '';
};

export interface ViewButtons {
  /** The layout group, the display-mode button and the side-panel switch, in header order. */
  readonly elements: readonly HTMLElement[];
  refresh(panelOpen: boolean): void;
}

/** The header's view controls; `refresh` runs at start and on every state change of the views. */
export function buildViewButtons(views: MenuViews, actions: { onTogglePanel(): void; after(): void }): ViewButtons {
  const seg = (icon: string, title: string, onClick: () => void) =>
    makeElement('button', { type: 'button', class: 'seg-btn', title, 'aria-label': title, onClick }, makeIcon(icon, 18));
  const single = seg('viewSingle', 'Eine Ansicht (Strg+M)', () => {
    if (views.maximized === null) views.toggleMaximize(views.active);
    actions.after();
  });
  const quad = seg('viewQuad', 'Vier Ansichten (Strg+M)', () => {
    if (views.maximized !== null) views.toggleMaximize(views.maximized);
    actions.after();
  });
  single.setAttribute('aria-label', 'Eine Ansicht');
  quad.setAttribute('aria-label', 'Vier Ansichten');
  const layout = makeElement('div', { class: 'seg', role: 'group', 'aria-label': 'Ansichten' }, single, quad);
  const mode = makeElement('button', { type: 'button', class: 'btn btn-secondary tb-mode' });
  mode.addEventListener('click', () => {
    const slot = views.active;
    popupMenu(mode, [{ title: `Anzeige – ${activeLabel(views)}`, items: modeItems(views, slot, actions.after) }]);
  });
  const panel = makeElement(
    'button',
    { type: 'button', class: 'icon-btn', title: 'Seitenleiste ein/aus', 'aria-label': 'Seitenleiste ein/aus', onClick: () => actions.onTogglePanel() },
    makeIcon('panel', 20),
  );
  const press = (button: HTMLElement, on: boolean) => {
    button.classList.toggle('on', on);
    button.setAttribute('aria-pressed', String(on));
  };
  return {
    elements: [layout, mode, panel],
    refresh(panelOpen) {
      views.root.classList.toggle('light-bg', views.isLightView(views.active));
      press(single, views.maximized !== null);
      press(quad, views.maximized === null);
      const label = activeLabel(views);
      mode.title = `Anzeigemodus der aktiven Ansicht (${label})`;
      const current = views.slots[views.active]?.mode;
      mode.replaceChildren(
        makeIcon('display', 18),
        makeElement('span', { class: 'hide-narrow' }, current ? displayModeLabel(current) : ''),
        makeElement('span', { class: 'caret' }, '▾'),
      );
      press(panel, panelOpen);
    },
  };
}
