// @vitest-environment happy-dom
// The header of a workspace built as the page builds it: its buttons, their texts and their order.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

const { defaultWorkspacePieces } = await import('./workspace-pieces');
const { createWorkspace } = await import('./workspace');
const { createProject } = await import('../project/project-document');

let root: HTMLElement;
let project: import('../project/project-document').ProjectDocument;
let workspace: import('./workspace').Workspace;
let dispose = () => undefined as void;
const calls: string[] = [];
beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  const ws = createWorkspace(project, { onSave: (saveAs) => calls.push(saveAs ? 'saveAs' : 'save'), onHome: () => calls.push('home') }, defaultWorkspacePieces);
  root = ws.root;
  workspace = ws;
  document.body.append(root);
  dispose = () => ws.dispose();
});
afterAll(() => {
  dispose();
  vi.restoreAllMocks();
});

const describeItem = (el: Element) => {
  const text = [...el.querySelectorAll('.hide-narrow')].map((s) => s.textContent).join('');
  return [el.className, el.getAttribute('title') ?? '', text];
};

describe('the workspace header', () => {
  it('holds the buttons in their fixed order with their texts', () => {
    const items = [...root.querySelectorAll('.ws-bar > *')].map(describeItem);
    expect(items).toEqual([
      ['icon-btn', 'Startbildschirm', ''],
      ['ws-name', '', ''],
      ['ws-spacer', '', ''],
      ['icon-btn', 'Rückgängig (Strg+Z)', ''],
      ['icon-btn', 'Wiederherstellen (Strg+Y)', ''],
      ['tb-sep', '', ''],
      ['seg', '', ''],
      ['btn btn-secondary tb-mode', 'Anzeigemodus der aktiven Ansicht (Perspektive)', 'Schattiert'],
      ['icon-btn on', 'Seitenleiste ein/aus', ''],
      ['tb-sep', '', ''],
      ['btn btn-secondary', 'Importieren (DXF, SVG, STEP, 3DM, STL) – Strg+I', 'Import'],
      ['btn btn-secondary', 'Exportieren (DXF, SVG, STEP, IGES, 3DM, STL, 3MF, OBJ, Bilder)', 'Export'],
      ['btn btn-secondary', 'Sync: an/aus, Live-Sync, Übergabe, Live-Ansicht, Verbindungen', 'Sync'],
      ['icon-btn', 'Einstellungen (hell/dunkel, Hintergrund)', ''],
      ['btn btn-secondary', 'Speichern unter (Strg+Umschalt+S)', 'Speichern unter'],
      ['btn btn-primary', 'Speichern (Strg+S)', 'Speichern'],
    ]);
  });

  it('names undo, redo and settings briefly, and the save and home buttons call the application', () => {
    const named = (name: string) => root.querySelector<HTMLButtonElement>(`.ws-bar [aria-label="${name}"]`);
    for (const name of ['Rückgängig', 'Wiederherstellen', 'Einstellungen', 'Startbildschirm']) expect(named(name), name).not.toBeNull();
    named('Speichern unter')!.click();
    named('Speichern')!.click();
    named('Startbildschirm')!.click();
    expect(calls).toEqual(['saveAs', 'save', 'home']);
  });

  it('a new name (save under) shows in the header and goes to a running live view at once, as the scene that carries it', async () => {
    const { syncService } = await import('../devicesync/sync-service');
    const sceneChanged = vi.spyOn(syncService, 'sceneChanged');
    workspace.refresh();
    expect(sceneChanged).not.toHaveBeenCalled();
    project.data = { ...project.data, name: 'Regal 2' };
    workspace.refresh();
    expect(root.querySelector('.ws-name')?.textContent).toContain('Regal 2');
    expect(sceneChanged.mock.calls).toEqual([[true]]);
    workspace.refresh();
    expect(sceneChanged).toHaveBeenCalledTimes(1);
    sceneChanged.mockRestore();
  });
});
