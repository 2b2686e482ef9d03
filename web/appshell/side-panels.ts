// The side panel right of the views: the tab row "Ebenen", "Fräsen" (only with a CAM panel) and
// "Projekt", and the page host that shows the chosen page. The project page holds the work-area
// list, the unit and the notes.
import { makeElement } from '../base/element';
import type { ProjectDocument } from '../project/project-document';

export type SidePanelTab = 'layers' | 'project' | 'cam';

/** What the side panel needs of the CAM panel. */
export interface CamPage {
  readonly panel: HTMLElement;
  setVisible(visible: boolean): void;
}

export interface SidePanelPages {
  /** Absent until a layers panel is attached; the tab then shows an empty page. */
  layers: HTMLElement | null;
  readonly cam: CamPage | null;
  readonly project: HTMLElement;
}

export interface SidePanel {
  readonly root: HTMLElement;
  readonly tab: SidePanelTab;
  setTab(tab: SidePanelTab): void;
  /** The toolbar's tab: the CAM preview stays visible while either tab is the CAM one. */
  setToolbarTab(tab: string): void;
  setLayersPage(page: HTMLElement): void;
}

const tabLabels: readonly { tab: SidePanelTab; label: string }[] = [
  { tab: 'layers', label: 'Ebenen' },
  { tab: 'cam', label: 'Fräsen' },
  { tab: 'project', label: 'Projekt' },
];

export function buildSidePanel(pages: SidePanelPages): SidePanel {
  let tab: SidePanelTab = 'layers';
  let toolbarTab = '';
  const host = makeElement('div', { class: 'pane-host' });
  const buttons = tabLabels
    .filter((t) => t.tab !== 'cam' || pages.cam !== null)
    .map((t) => {
      const button = makeElement(
        'button',
        { type: 'button', class: 'seg-btn seg-text', role: 'tab', 'data-tab': t.tab, onClick: () => setTab(t.tab) },
        t.label,
      );
      return { tab: t.tab, button };
    });
  const tabs = makeElement('div', { class: 'seg seg-wide panel-tabs', role: 'tablist' }, ...buttons.map((b) => b.button));
  const root = makeElement('div', { class: 'side-panel' }, tabs, host);

  const applyCamVisibility = () => pages.cam?.setVisible(tab === 'cam' || toolbarTab === 'cam');

  function setTab(next: SidePanelTab): void {
    tab = next === 'cam' && !pages.cam ? 'layers' : next;
    for (const b of buttons) {
      b.button.classList.toggle('on', b.tab === tab);
      b.button.setAttribute('aria-selected', String(b.tab === tab));
    }
    const page = tab === 'cam' ? pages.cam?.panel : tab === 'project' ? pages.project : pages.layers;
    host.replaceChildren(...(page ? [page] : []));
    applyCamVisibility();
  }
  setTab('layers');

  return {
    root,
    get tab() {
      return tab;
    },
    setTab,
    setToolbarTab(next) {
      toolbarTab = next;
      applyCamVisibility();
    },
    setLayersPage(page) {
      pages.layers = page;
      if (tab === 'layers') host.replaceChildren(page);
    },
  };
}

/** The project page: the work-area list, the unit and the notes. */
export function buildProjectPage(project: ProjectDocument, areaList: HTMLElement, onNotes: () => void): HTMLElement {
  const unit = project.data.units.display;
  const notes = makeElement('textarea', {
    id: 'notes',
    class: 'notes',
    placeholder: 'Material, Fräszeiten, Werkzeuge, Ideen …',
    spellcheck: 'true',
  });
  notes.value = project.notes;
  notes.addEventListener('input', () => {
    project.notes = notes.value;
    onNotes();
  });
  return makeElement(
    'div',
    { class: 'project-pane' },
    areaList,
    makeElement('dl', { class: 'facts' }, makeElement('dt', {}, 'Einheit'), makeElement('dd', {}, `${unit} (intern mm)`)),
    makeElement('label', { class: 'field-label', for: 'notes' }, 'Notizen'),
    notes,
  );
}
