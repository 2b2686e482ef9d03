// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, saveSettings } from '../base/app-settings';
import { defaultSnapSettings } from '../snapping/snap-rules';
import { createProject } from '../project/project-document';
import type { WorkspaceContext } from './workspace';

vi.mock('../machining/cam-panel-piece', () => ({
  camPanelPiece: () => ({
    onShowPanel: null,
    panel: { panel: document.createElement('section'), setVisible: () => undefined },
    commands: [],
  }),
}));

const { sidePanelsPiece } = await import('./side-panels-piece');

function fakeContext() {
  const project = createProject({ name: 'P', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  project.dirty = false;
  const root = document.createElement('div');
  root.innerHTML = '<header class="ws-bar"></header><div class="ws-body"><aside class="ws-panel"></aside></div><footer><div class="st"></div></footer>';
  const viewport = {
    root: document.createElement('div'),
    active: 0,
    maximized: null,
    slots: [{ cam: { def: { kind: 'top' } }, mode: 'shaded' }],
    demoVisible: false,
    setViewKind: () => undefined,
    setDisplayMode: () => undefined,
    toggleMaximize: () => undefined,
    zoomExtents: () => undefined,
    setDemoVisible: () => undefined,
    isLightView: () => false,
  };
  let snap = defaultSnapSettings;
  const ctx = {
    project,
    doc: {},
    viewport,
    frame: { root, panelSlot: root.querySelector('.ws-panel')!, statusSlot: root.querySelector('.st')! },
    markDirty: () => {
      project.dirty = true;
    },
    refresh: () => undefined,
    snapSettings: () => snap,
    setSnapSettings: (next: typeof snap) => {
      snap = next;
    },
  } as unknown as WorkspaceContext;
  return { ctx, root, project };
}

describe('side panels in the workspace', () => {
  beforeEach(() => localStorage.clear());

  it('closing the side panel is stored and the next workspace starts closed', () => {
    const first = fakeContext();
    sidePanelsPiece(first.ctx);
    expect(first.root.querySelector('.ws-body')!.classList.contains('panel-closed')).toBe(false);
    first.root.querySelector<HTMLButtonElement>('[aria-label="Seitenleiste ein/aus"]')!.click();
    expect(first.root.querySelector('.ws-body')!.classList.contains('panel-closed')).toBe(true);
    expect(loadSettings().panelOpen).toBe(false);
    const second = fakeContext();
    sidePanelsPiece(second.ctx);
    expect(second.root.querySelector('.ws-body')!.classList.contains('panel-closed')).toBe(true);
  });

  it('the project tab lists the main area and the status bar holds the snap bar and grid selector', () => {
    saveSettings({ panelOpen: true });
    const { ctx, root } = fakeContext();
    const piece = sidePanelsPiece(ctx);
    piece.chooseTab('project');
    expect(root.querySelector('.area-row-name')!.textContent).toMatch(/ 300 mm × 200 mm$/);
    expect(root.querySelector('.st .snapbar')).not.toBeNull();
    expect(root.querySelector('.st .grid-select')).not.toBeNull();
  });
});
