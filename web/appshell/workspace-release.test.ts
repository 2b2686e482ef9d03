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
/** Lines the probe draws into each workspace: enough that the views leave building them to idle time. */
let linesDrawn = 0;
/** Whether each drawing so drawn was left to idle time when its workspace was closed. */
const buildsLeft: boolean[] = [];
const pieces = [
  ...defaultWorkspacePieces,
  {
    name: 'probe',
    build: (ctx: import('./workspace').WorkspaceContext) => {
      built.push({ doc: new WeakRef(ctx.doc), viewport: new WeakRef(ctx.viewport), root: new WeakRef(ctx.frame.root) });
      if (linesDrawn > 0) {
        const plane = { kind: 'xy', offset: 0 } as const;
        ctx.doc.addEntities(Array.from({ length: linesDrawn }, (_, i) => ({ curve: { type: 'line', a: [i % 500, 0], b: [(i % 500) + 3, 2] }, plane })));
        // Followed at once, as a step is once the workspace is built.
        ctx.drawingScene.update(ctx.doc.state.entities, ctx.doc.state.layers, ctx.doc.entityChange);
        buildsLeft.push(ctx.drawingScene.buildsPending);
      }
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
    ['desktop, closed while its drawing is still being built', false, 20_000],
  ])('is held by nothing once disposed, also after several opens (%s)', async (_, tablet, lines = 0) => {
    env.tablet = tablet;
    linesDrawn = lines;
    built.length = 0;
    buildsLeft.length = 0;
    for (let i = 0; i < 3; i++) openAndClose();
    await collect();
    const held = built.map((b) => [b.doc.deref() !== undefined, b.viewport.deref() !== undefined, b.root.deref() !== undefined]);
    expect(held).toEqual(built.map(() => [false, false, false]));
    // The drawing was still being built when its workspace closed.
    expect(buildsLeft).toEqual(lines > 0 ? [true, true, true] : []);
  });

});
