// @vitest-environment happy-dom
// A closed workspace is let go entirely: nothing that lives on (the shared kernel client, the
// page's global listeners, timers, module-level subscriptions) keeps its document, scenes or views.
// The oracle is the garbage collector itself: weak references to what the workspace built must
// come back empty once the workspace is disposed and a collection ran.
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

const env = vi.hoisted(() => ({ tablet: false }));
vi.mock('../base/platform', async (original) => ({
  ...(await original<object>()),
  get isTabletUi() {
    return env.tablet;
  },
}));

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc') as () => void;

const { defaultWorkspacePieces } = await import('./workspace-pieces');
const { createWorkspace } = await import('./workspace');
const { createProject } = await import('../project/project-document');

// What each workspace built, held weakly.
const built: { doc: WeakRef<object>; viewport: WeakRef<object>; root: WeakRef<object> }[] = [];
const pieces = [
  ...defaultWorkspacePieces,
  {
    name: 'probe',
    build: (ctx: import('./workspace').WorkspaceContext) => {
      built.push({ doc: new WeakRef(ctx.doc), viewport: new WeakRef(ctx.viewport), root: new WeakRef(ctx.frame.root) });
      return {};
    },
  },
];

beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterAll(() => vi.restoreAllMocks());

function openAndClose(): void {
  const project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  const ws = createWorkspace(project, { onSave: () => undefined, onHome: () => undefined }, pieces);
  document.body.append(ws.root);
  ws.dispose();
  ws.root.remove();
}

// A weak reference keeps its target during the job that read it, so each collection runs in a task
// of its own.
async function collect(): Promise<void> {
  for (let i = 0; i < 4; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    gc();
  }
}

describe('a closed workspace', () => {
  it.each([
    ['desktop', false],
    ['touch interface', true],
  ])('is held by nothing once disposed, also after several opens (%s)', async (_, tablet) => {
    env.tablet = tablet;
    built.length = 0;
    for (let i = 0; i < 3; i++) openAndClose();
    await collect();
    const held = built.map((b) => [b.doc.deref() !== undefined, b.viewport.deref() !== undefined, b.root.deref() !== undefined]);
    expect(held).toEqual(built.map(() => [false, false, false]));
  });

});
