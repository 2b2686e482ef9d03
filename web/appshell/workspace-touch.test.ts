// @vitest-environment happy-dom
// The touch interface of a workspace built as the page builds it: undo and redo with an empty
// history say so in a toast, from the keys as from the undo button (the desktop stays quiet), and
// the system wheel's work-area flows are the side panel's.
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

const env = vi.hoisted(() => ({ tablet: false }));
vi.mock('../base/platform', async (original) => ({
  ...(await original<object>()),
  get isTabletUi() {
    return env.tablet;
  },
}));

const { defaultWorkspacePieces } = await import('./workspace-pieces');
const { createWorkspace } = await import('./workspace');
const { sidePanelsOf } = await import('./side-panels-piece');
let context: import('./workspace').WorkspaceContext | null = null;
const pieces = [
  ...defaultWorkspacePieces,
  {
    name: 'probe',
    build: (ctx: import('./workspace').WorkspaceContext) => {
      context = ctx;
      return {};
    },
  },
];
const { createProject } = await import('../project/project-document');

beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
  document.body.replaceChildren();
});

function open(tablet: boolean): HTMLElement & { project?: unknown } {
  env.tablet = tablet;
  const project = createProject({ name: 'Leer', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  const ws = createWorkspace(project, { onSave: () => undefined, onHome: () => undefined }, pieces);
  document.body.append(ws.root);
  dispose = () => ws.dispose();
  opened = project;
  return ws.root;
}
let opened: ReturnType<typeof createProject> | null = null;

const key = (k: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, ctrlKey: true, bubbles: true, cancelable: true }));
const toasts = watchToasts();

describe('undo with nothing to undo', () => {
  it.each([
    [true, 'z', ['Nichts mehr rückgängig zu machen']],
    [true, 'y', ['Nichts zum Wiederherstellen']],
    [false, 'z', []],
    [false, 'y', []],
  ])('touch interface %s: Ctrl+%s toasts %j', (tablet, k, expected) => {
    open(tablet);
    key(k);
    expect(toasts()).toEqual(expected);
  });
});

describe('work areas from the system wheel', () => {
  const settle = async () => {
    for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
  };
  const tap = (el: Element) => {
    const init = { bubbles: true, pointerId: 3, pointerType: 'touch', button: 0, buttons: 1, clientX: 20, clientY: 20 };
    el.dispatchEvent(new PointerEvent('pointerdown', init));
    el.dispatchEvent(new PointerEvent('pointerup', { ...init, buttons: 0 }));
    (el as HTMLElement).click();
  };
  const byLabel = (selector: string, label: string) =>
    [...document.querySelectorAll<HTMLElement>(selector)].find((b) => (b.getAttribute('aria-label') ?? b.textContent ?? '').includes(label));

  it('an area added through the wheel shows at once on the project page and reaches a running live view', async () => {
    const { syncService } = await import('../devicesync/sync-service');
    const sceneChanged = vi.spyOn(syncService, 'sceneChanged');
    const root = open(true);
    // The project page's area list, wherever the touch interface keeps the side panel.
    const list = sidePanelsOf(context!.doc)!.workAreas.list;
    const listed = () => list.textContent ?? '';
    expect(listed()).not.toContain('Fläche 2');
    tap(root.querySelector('.sys-fab')!);
    await settle();
    tap(byLabel('.wheel-cat', 'Arbeits')!);
    await settle();
    tap(byLabel('.wheel-tool', 'Hinzufügen')!);
    await settle();
    const dialog = document.querySelector('.overlay')!;
    expect(dialog).not.toBeNull();
    [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Hinzufügen')!.click();
    await settle();
    expect(opened!.data.extraAreas).toHaveLength(1);
    expect(listed()).toContain(opened!.data.extraAreas[0].name);
    expect(sceneChanged).toHaveBeenCalled();
    sceneChanged.mockRestore();
  });
});
