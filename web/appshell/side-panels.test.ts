// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings } from '../base/app-settings';
import { createProject } from '../project/project-document';
import { buildProjectPage, buildSidePanel, type CamPage } from './side-panels';
import { buildViewButtons, viewTitleMenuSections, type MenuViews } from './view-menus';

function camPage() {
  const visible: boolean[] = [];
  const page: CamPage = { panel: document.createElement('section'), setVisible: (v) => visible.push(v) };
  return { page, visible };
}

const tabTexts = (root: HTMLElement) => [...root.querySelectorAll('.panel-tabs button')].map((b) => b.textContent);

describe('side panel', () => {
  it('starts on the layers tab; the CAM preview shows while the panel or the toolbar tab is the CAM one', () => {
    const cam = camPage();
    const layers = document.createElement('div');
    const project = document.createElement('div');
    const panel = buildSidePanel({ layers, cam: cam.page, project });
    expect(tabTexts(panel.root)).toEqual(['Ebenen', 'Fräsen', 'Projekt']);
    expect(panel.tab).toBe('layers');
    expect(panel.root.querySelector('.pane-host')!.firstChild).toBe(layers);
    panel.root.querySelector<HTMLButtonElement>('[data-tab="cam"]')!.click();
    expect(panel.root.querySelector('.pane-host')!.firstChild).toBe(cam.page.panel);
    expect(panel.root.querySelector('[data-tab="cam"]')!.classList.contains('on')).toBe(true);
    expect(cam.visible.at(-1)).toBe(true);
    panel.setToolbarTab('cam');
    panel.setTab('project');
    expect(cam.visible.at(-1)).toBe(true);
    panel.setToolbarTab('draw');
    expect(cam.visible.at(-1)).toBe(false);
  });

  it('without a CAM panel (Android) there are only Ebenen and Projekt, and cam counts as layers', () => {
    const panel = buildSidePanel({ layers: null, cam: null, project: document.createElement('div') });
    expect(tabTexts(panel.root)).toEqual(['Ebenen', 'Projekt']);
    panel.setTab('cam');
    expect(panel.tab).toBe('layers');
    const layers = document.createElement('div');
    panel.setLayersPage(layers);
    expect(panel.root.querySelector('.pane-host')!.firstChild).toBe(layers);
  });

  it('typing notes writes them to the project and marks it dirty', () => {
    const project = createProject({ name: 'P', displayUnit: 'cm', workArea: { widthMm: 0, depthMm: 0 } });
    project.dirty = false;
    const onNotes = vi.fn(() => {
      project.dirty = true;
    });
    const page = buildProjectPage(project, document.createElement('div'), onNotes);
    expect(page.querySelector('.facts')!.textContent).toBe('Einheitcm (intern mm)');
    const notes = page.querySelector<HTMLTextAreaElement>('#notes')!;
    expect(notes.placeholder).toBe('Material, Fräszeiten, Werkzeuge, Ideen …');
    notes.value = 'Buche 18 mm';
    notes.dispatchEvent(new Event('input'));
    expect(project.notes).toBe('Buche 18 mm');
    expect(onNotes).toHaveBeenCalledOnce();
    expect(project.dirty).toBe(true);
  });
});

function fakeViews(): MenuViews & { calls: string[] } {
  const calls: string[] = [];
  const views = {
    calls,
    root: document.createElement('div'),
    active: 0,
    maximized: null as number | null,
    slots: [
      { cam: { def: { kind: 'top' as const } }, mode: 'wireframe' as const },
      { cam: { def: { kind: 'perspective' as const } }, mode: 'shaded' as const },
    ],
    demoVisible: false,
    setViewKind: (slot: number, kind: string) => calls.push(`kind ${slot} ${kind}`),
    setDisplayMode: (slot: number, mode: string) => calls.push(`mode ${slot} ${mode}`),
    toggleMaximize(slot?: number) {
      calls.push(`max ${slot}`);
      views.maximized = views.maximized === null ? (slot ?? 0) : null;
    },
    zoomExtents: (slot?: number) => calls.push(`zoom ${slot}`),
    setDemoVisible: (flag: boolean) => calls.push(`demo ${flag}`),
    isLightView: (slot: number) => slot === 1,
  };
  return views;
}

describe('view menus', () => {
  beforeEach(() => localStorage.clear());

  it('the title menu checks the slot kind and mode and offers Vier Ansichten for the maximised view', () => {
    const views = fakeViews();
    const [kinds, modes, rest] = viewTitleMenuSections(views, 1);
    expect(kinds.title).toBe('Ansicht');
    expect(kinds.items.map((i) => i.label)).toEqual(['Draufsicht', 'Front', 'Seite rechts', 'Perspektive', 'Unten', 'Hinten', 'Seite links']);
    expect(kinds.items.filter((i) => i.checked).map((i) => i.label)).toEqual(['Perspektive']);
    expect(modes.items.filter((i) => i.checked).map((i) => i.label)).toEqual(['Schattiert']);
    expect(rest.items.map((i) => i.label)).toEqual(['Alles zeigen', 'Vollbild', 'Beispielkörper zeigen']);
    kinds.items[1].onSelect();
    rest.items[1].onSelect();
    expect(views.calls).toEqual(['kind 1 front', 'max 1']);
    expect(viewTitleMenuSections(views, 1)[2].items[1].label).toBe('Vier Ansichten');
  });

  it('the header buttons follow the layout, the active view and the panel state', () => {
    localStorage.clear();
    const views = fakeViews();
    let toggles = 0;
    const buttons = buildViewButtons(views, { onTogglePanel: () => toggles++, after: () => buttons.refresh(true) });
    buttons.refresh(false);
    const [layout, mode, panel] = buttons.elements;
    const [single, quad] = [...layout.querySelectorAll('button')];
    expect(quad.getAttribute('aria-pressed')).toBe('true');
    expect(mode.title).toBe('Anzeigemodus der aktiven Ansicht (Draufsicht)');
    expect(mode.querySelector('.hide-narrow')!.textContent).toBe('Drahtmodell');
    expect(panel.getAttribute('aria-pressed')).toBe('false');
    expect(views.root.classList.contains('light-bg')).toBe(false);
    single.click();
    expect(views.maximized).toBe(0);
    expect(single.getAttribute('aria-pressed')).toBe('true');
    panel.click();
    expect(toggles).toBe(1);
    expect(loadSettings().panelOpen).toBe(true);
  });
});
