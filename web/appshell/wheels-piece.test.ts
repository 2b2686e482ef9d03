// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { defaultSnapSettings } from '../snapping/snap-rules';
import type { CommandDefinition } from '../commands/command-types';
import { DrawingDocument } from '../document/drawing-document';
import { createProject } from '../project/project-document';
import type { WorkspaceContext } from './workspace';
import { wheelsPiece } from './wheels-piece';

function fakeContext() {
  const project = createProject({ name: 'P', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  const root = document.createElement('div');
  root.innerHTML = '<div class="ws-body"><div class="ws-main"></div><aside class="ws-panel"><div class="side-panel"></div></aside></div><footer><div class="coords"></div></footer>';
  document.body.appendChild(root);
  const vpRoot = document.createElement('div');
  root.querySelector('.ws-main')!.appendChild(vpRoot);
  vpRoot.getBoundingClientRect = () => ({ left: 100, top: 50, width: 800, height: 600, right: 900, bottom: 650, x: 100, y: 50, toJSON: () => ({}) }) as DOMRect;
  let maximized: number | null = null;
  const viewport = {
    root: vpRoot,
    active: 0,
    get maximized() {
      return maximized;
    },
    slots: [0, 1, 2, 3].map(() => ({ cam: { def: { kind: 'top' } }, mode: 'shaded' })),
    setViewKind: () => undefined,
    setDisplayMode: () => undefined,
    toggleMaximize: (slot = 0) => {
      maximized = maximized === slot ? null : slot;
    },
    zoomExtents: () => undefined,
    requestRender: () => undefined,
  };
  const copy: CommandDefinition = { id: 'copy', label: 'Kopieren', aliases: ['CO'], group: 'edit', icon: 'copy', run: async () => undefined };
  const ran: string[] = [];
  const engine = {
    commands: new Map([['copy', copy]]),
    activeCommand: null,
    isRunning: false,
    run: async (id: string) => {
      ran.push(id);
    },
    cancel: () => undefined,
  };
  const ctx = {
    project,
    doc: new DrawingDocument(),
    engine,
    viewport,
    commandLine: { root: document.createElement('div'), flash: () => undefined },
    frame: { root, panelSlot: root.querySelector('.ws-panel')! },
    markDirty: () => undefined,
    refresh: () => undefined,
    snapSettings: () => defaultSnapSettings,
    setSnapSettings: () => undefined,
    hooks: { onSave: () => undefined, onHome: () => undefined },
    undoAction: () => undefined,
    deleteAction: () => undefined,
  } as unknown as WorkspaceContext;
  return { ctx, root, vpRoot, ran, viewport };
}

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});

describe('wheels in the workspace', () => {
  it('the desktop interface has the tool-wheel button only; Tab without a pointer opens the wheel at the views centre', () => {
    const { ctx, vpRoot, root } = fakeContext();
    const piece = wheelsPiece(ctx, false);
    expect([...vpRoot.querySelectorAll('.wheel-fab')].map((b) => b.classList[1])).toEqual(['tools-fab']);
    expect(root.classList.contains('mobile-ui')).toBe(false);
    expect(piece.commands).toEqual([]);
    piece.toggleToolWheel?.(null);
    const wheel = document.querySelector<HTMLElement>('.wheel');
    expect(wheel?.getAttribute('aria-label')).toBe('Werkzeugrad');
    expect([wheel?.style.left, wheel?.style.top]).toEqual(['500px', '350px']);
    piece.toggleToolWheel?.({ x: 10, y: 10 });
    expect(document.querySelector('.wheel')).toBeNull();
    piece.dispose?.();
    expect(vpRoot.querySelector('.wheel-fab')).toBeNull();
  });

  it('the touch interface adds system, undo and copy buttons, starts with one view', () => {
    const { ctx, vpRoot, root, viewport } = fakeContext();
    const piece = wheelsPiece(ctx, true);
    expect([...vpRoot.querySelectorAll('.wheel-fab')].map((b) => b.classList[1])).toEqual(['tools-fab', 'sys-fab', 'undo-fab']);
    expect(root.classList.contains('mobile-ui')).toBe(true);
    expect(viewport.maximized).toBe(0);
    expect(vpRoot.querySelector('.m-coords')).not.toBeNull();
    (vpRoot.querySelector('.sys-fab') as HTMLElement).click();
    expect(document.querySelector('.wheel.system-wheel')).not.toBeNull();
    expect([...document.querySelectorAll('.wheel-cat')].map((b) => b.getAttribute('aria-label'))).toEqual([
      'Datei',
      'Ansicht',
      'Arbeits\u00adflächen',
      'Fang',
      'Raster',
      'Sync',
      'Einstel\u00adlungen',
    ]);
    piece.dispose?.();
    expect(document.querySelector('.wheel')).toBeNull();
  });
});
