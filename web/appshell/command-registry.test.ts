// @vitest-environment happy-dom
// The command list is read from workspaces built as the page builds them, once as in the desktop
// host and the browser and once as on Android, so every id counted here is wired to the real code.
import { watchToasts } from '../base/testing/toast-log';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

const env = vi.hoisted(() => ({ notAndroid: true }));
vi.mock('../base/platform', async (original) => ({
  ...(await original<object>()),
  get isNotAndroid() {
    return env.notAndroid;
  },
}));

const { defaultWorkspacePieces } = await import('./workspace-pieces');
const { createWorkspace } = await import('./workspace');
const { commandListConflicts, tabOfCommand, toolbarTabsFor } = await import('./command-registry');
const { createProject } = await import('../project/project-document');
const { workspaceToolsOf } = await import('./workspace-wiring');
type Context = import('./workspace').WorkspaceContext;

let context: Context | null = null;
const pieces = [
  ...defaultWorkspacePieces,
  {
    name: 'probe',
    build: (ctx: Context) => {
      context = ctx;
      return {};
    },
  },
];

function buildWorkspace(notAndroid: boolean) {
  env.notAndroid = notAndroid;
  const project = createProject({ name: 'Liste', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  const workspace = createWorkspace(project, { onSave: () => undefined, onHome: () => undefined }, pieces);
  document.body.append(workspace.root);
  const ctx = context!;
  return { workspace, ctx, list: ctx.engine.allCommands };
}

const camIds = ['camOutside', 'camInside', 'camOnLine', 'camPocket', 'camDrill', 'camEngrave', 'camRough', 'camFinish', 'camTools', 'camStock', 'camSimulate', 'camGcode'];

let desktop: ReturnType<typeof buildWorkspace>['list'];
let android: ReturnType<typeof buildWorkspace>['list'];
let live: ReturnType<typeof buildWorkspace>;

beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const onAndroid = buildWorkspace(false);
  android = onAndroid.list;
  onAndroid.workspace.dispose();
  live = buildWorkspace(true);
  desktop = live.list;
});
afterAll(() => {
  live.workspace.dispose();
  vi.restoreAllMocks();
});

const idsOf = (list: typeof desktop) => list.map((d) => d.id);
const settle = () => new Promise((r) => setTimeout(r, 0));
const toastTexts = watchToasts();

describe('command list of the workspace', () => {
  it('registers the 126 commands (114 on Android) and import and export, each once', () => {
    expect(desktop).toHaveLength(128);
    expect(android).toHaveLength(116);
    expect(idsOf(desktop).slice(-2)).toEqual(['import', 'export']);
    expect(idsOf(android).filter((id) => id.startsWith('cam'))).toEqual([]);
    expect(commandListConflicts(desktop).ids).toEqual([]);
    expect(live.ctx.engine.conflicts).toEqual([]);
  });

  it('keeps the fixed order of the lists', () => {
    const ids = idsOf(desktop);
    const order = [
      ['line', 'star'],
      ['dimLinear', 'dimDiameter'],
      ['move', 'delete'],
      ['group', 'splitBody'],
      ['area', 'pf-exclude'],
      ['text', 'textToCurves'],
      ['quarvel', 'section'],
      ['freeformSrf', 'freeformEdit'],
      ['details', 'selectAll'],
      ['offset', 'offset'],
      ['sketch', 'brush-spray'],
      ['camOutside', 'camGcode'],
      ['import', 'export'],
    ];
    const spans = order.map(([first, last]) => [ids.indexOf(first), ids.indexOf(last)]);
    for (const [a, b] of spans) expect(a).toBeGreaterThanOrEqual(0), expect(b).toBeGreaterThanOrEqual(a);
    for (let i = 1; i < spans.length; i++) expect(spans[i][0]).toBe(spans[i - 1][1] + 1);
    expect(ids.slice(ids.indexOf('quarvel'), ids.indexOf('quarvel') + 17)).toEqual([
      'quarvel', 'extrude', 'revolve', 'loft', 'sweep', 'box', 'cylinder', 'sphere', 'union', 'difference', 'intersection',
      'filletEdge', 'chamferEdge', 'planarSrf', 'edgeSrf', 'networkSrf', 'booleanSplit',
    ]);
    expect(ids.slice(ids.indexOf('details'), ids.indexOf('selectAll') + 1)).toEqual([
      'details', 'fillColor', 'strokeColor', 'insertImage', 'objectInfo', 'pointsOn', 'pointsOff', 'undo', 'redo', 'selectAll',
    ]);
    expect(ids.slice(ids.indexOf('camOutside'), ids.indexOf('camGcode') + 1)).toEqual(camIds);
  });

  it('gives every brush but "Pinsel" its own command', () => {
    const brushes = desktop.filter((d) => d.id.startsWith('brush-'));
    expect(brushes).toHaveLength(20);
    expect(brushes.some((d) => d.label === 'Pinsel')).toBe(false);
    expect(brushes[0].id).toBe('brush-graphite');
  });

  it('reports repeated ids and typed names claimed twice', () => {
    const def = (id: string, label: string, aliases: string[]) => ({ ...desktop[0], id, label, aliases });
    const a = def('a', 'Alpha', ['X']);
    const b = def('b', 'Beta', ['x']);
    expect(commandListConflicts([a, b, a])).toEqual({ ids: ['a'], names: ['x: a / b', 'x: b / a'] });
    expect(commandListConflicts(desktop).names).toEqual([]);
  });
});

describe('the workspace\'s own commands', () => {
  const run = async (id: string) => {
    await live.ctx.engine.run(id);
    await settle();
  };

  it.each([
    ['details', 'hud', 'Details an: Länge und Winkel beim Zeichnen; markierte Objekte – Wert antippen zum Ändern', 'Details aus'],
    ['objectInfo', 'objectInfo', 'Objekt-Info an: Lage und Größe der Auswahl – Wert antippen zum Ändern', 'Objekt-Info aus'],
  ] as const)('%s toggles its box, saying so each time', async (id, box, on, off) => {
    const tools = workspaceToolsOf(live.ctx.doc)!;
    const flash = vi.spyOn(live.ctx.commandLine, 'flash');
    for (let i = 0; i < 2; i++) {
      const was = tools[box].isEnabled;
      await run(id);
      expect(tools[box].isEnabled).toBe(!was);
      expect(flash).toHaveBeenLastCalledWith(was ? off : on, 'info');
    }
    flash.mockRestore();
  });

  it.each([
    ['undo', 'Nichts mehr rückgängig zu machen.'],
    ['redo', 'Nichts wiederherzustellen.'],
  ])('%s answers with its own message', async (id, message) => {
    await run(id);
    expect(toastTexts()).toContain(message);
  });

  it.each(['fillColor', 'strokeColor'])('%s opens the colour picker a tick later, and nothing says it is missing', async (id) => {
    await run(id);
    expect(document.querySelector('.color-picker')).not.toBeNull();
    expect(document.querySelector('.paint-anchor')).not.toBeNull();
    document.querySelector<HTMLButtonElement>('.color-picker .cp-close')!.click();
    expect(toastTexts().filter((t) => t.includes('nicht verfügbar'))).toEqual([]);
  });

  it('selectAll selects what was drawn', async () => {
    const { doc } = live.ctx;
    doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [5, 0] }, plane: { kind: 'xy', offset: 0 } }]);
    doc.clearSelection();
    await run('selectAll');
    expect(doc.selection.size).toBe(1);
  });
});

describe('toolbar tabs', () => {
  it('list only registered commands, each tab id once', () => {
    for (const withCam of [true, false]) {
      const tabs = toolbarTabsFor(withCam);
      expect(tabs.map((t) => t.label)).toEqual(['Zeichnen', 'Bearbeiten', '3D', '3D ändern', 'Fräsen'].slice(0, withCam ? 5 : 4));
      const known = new Set(idsOf(withCam ? desktop : android));
      for (const tab of tabs) for (const id of tab.ids) expect(known.has(id), `${tab.id}: ${id}`).toBe(true);
    }
    expect(toolbarTabsFor(true)[4].ids).toEqual(camIds);
  });

  it('find the first tab of a command, none for untabbed ones', () => {
    const tabs = toolbarTabsFor(true);
    expect([tabOfCommand('offset', tabs), tabOfCommand('camDrill', tabs), tabOfCommand('dimLinear', tabs), tabOfCommand('splitBody', tabs)]).toEqual([
      'edit',
      'cam',
      null,
      'solidEdit',
    ]);
  });
});

describe('typed captions', () => {
  const openTab = (id: string) => live.workspace.root.querySelector<HTMLButtonElement>(`.tools-tab[data-tab="${id}"]`)!.click();

  it('every toolbar caption, typed with its tab open, means that button first', () => {
    for (const tab of toolbarTabsFor(true)) {
      openTab(tab.id);
      const buttons = [...live.workspace.root.querySelectorAll<HTMLElement>('.tools-list .tool')];
      expect(buttons.length, tab.id).toBe(tab.ids.length);
      for (const button of buttons) {
        // The caption as a person reads it: without the soft hyphens that break it in the column.
        const caption = button.querySelector('.tool-label')!.textContent!.replace(/\u00ad/g, '');
        expect(live.ctx.engine.findCommands(caption)[0]?.id, `${tab.id}: ${caption}`).toBe(button.dataset.command);
      }
    }
  });

  it.each([
    ['edit', 'join', 'Verbinden', '„Verbinden“: Verbinden gestartet – für Flächen verbinden „FV“ eintippen.'],
    ['draw', 'join', 'Verbinden', '„Verbinden“: Verbinden gestartet – für Flächen verbinden „FV“ eintippen.'],
    ['solidEdit', 'joinSrf', 'Verbinden', '„Verbinden“: Flächen verbinden gestartet – für Verbinden „VB“ eintippen.'],
    ['draw', 'capHoles', 'schließen', null],
    ['draw', 'splitBody', 'Trennen', null],
  ])('with "%s" open, %s starts when "%s" is typed', async (tab, id, typed, said) => {
    openTab(tab);
    const flash = vi.spyOn(live.ctx.commandLine, 'flash');
    live.ctx.engine.submit(typed);
    expect(live.ctx.engine.activeCommand?.id).toBe(id);
    const texts = flash.mock.calls.map((c) => c[0]);
    if (said) expect(texts).toContain(said);
    else expect(texts).toEqual([]);
    flash.mockRestore();
    live.ctx.engine.cancel();
    await settle();
  });
});
