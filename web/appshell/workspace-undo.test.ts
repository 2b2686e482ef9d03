// @vitest-environment happy-dom
// Undo and redo with an empty history in a workspace built as the page builds it: the touch
// interface says so in a toast, from the keys as from its undo button; the desktop stays quiet.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

const env = vi.hoisted(() => ({ tablet: false }));
vi.mock('../base/platform', async (original) => ({
  ...(await original<object>()),
  get isTabletUi() {
    return env.tablet;
  },
}));

await import('../workspace-plug-ins');
const { createWorkspace } = await import('./workspace');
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

function open(tablet: boolean): HTMLElement {
  env.tablet = tablet;
  const project = createProject({ name: 'Leer', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  const ws = createWorkspace(project, { onSave: () => undefined, onHome: () => undefined });
  document.body.append(ws.root);
  dispose = () => ws.dispose();
  return ws.root;
}

const key = (k: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, ctrlKey: true, bubbles: true, cancelable: true }));
const toasts = () => [...document.querySelectorAll('.toast')].map((t) => t.textContent);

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
