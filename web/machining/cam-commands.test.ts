import { describe, expect, it, vi } from 'vitest';
import { makeHarness, settleMicrotasks } from '../commands/testing/engine-harness';
import type { CamCommandHooks } from './cam-commands';
import { camCommandIds, camCommands } from './cam-commands';

function setup() {
  const hooks = {
    addOperation: vi.fn(),
    openStock: vi.fn(),
    openTools: vi.fn(),
    simulate: vi.fn(),
    exportGcode: vi.fn(),
  } satisfies CamCommandHooks;
  const h = makeHarness();
  const defs = camCommands(hooks);
  h.engine.register(defs);
  const plane = { kind: 'xy' as const, offset: 0 };
  const [square, line, hole, stroke, dim] = h.doc.addEntities([
    { curve: { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true }, plane },
    { curve: { type: 'line', a: [0, 0], b: [5, 5] }, plane },
    { curve: { type: 'circle', center: [5, 5], radius: 2 }, plane },
    {
      curve: { type: 'polyline', points: [[0, 0], [1, 1], [0, 1]], closed: true },
      plane,
      sketch: { brush: 'pencil', color: '#000000', opacity: 1, width: 1, pressure: [1, 1, 1] },
    },
    { curve: { type: 'line', a: [0, 0], b: [10, 0] }, plane, dim: 'linear' },
  ]);
  const [solid, image] = h.doc.addBodies([
    { kind: 'mesh', mesh: { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) } },
    { kind: 'image', image: { src: 'data:,', mime: 'image/png', w: 1, h: 1 } },
  ]);
  return { h, hooks, defs, ids: { square: square.id, line: line.id, hole: hole.id, stroke: stroke.id, dim: dim.id, solid: solid.id, image: image.id } };
}

describe('CAM commands', () => {
  it('are the twelve of the toolbar tab, in table order, each in group cam with its own icon', () => {
    const { defs } = setup();
    expect(defs.map((d) => d.id)).toEqual(camCommandIds);
    expect(defs.map((d) => [d.label, d.short, d.aliases.join(' ')])).toEqual([
      ['Kontur außen', 'Außen', 'KA'],
      ['Kontur innen', 'Innen', 'KI'],
      ['Auf der Linie', 'Auf Linie', 'AL'],
      ['Tasche', 'Tasche', 'TA'],
      ['Bohren', 'Bohren', 'BO'],
      ['Gravur', 'Gravur', 'GR'],
      ['3D Schruppen', '3D Schrupp.', '3S'],
      ['3D Schlichten', '3D Schlicht.', '3F'],
      ['Werkzeuge', 'Werkzeuge', 'WZ'],
      ['Werkstück', 'Werkstück', 'WS'],
      ['Simulation', 'Simulation', 'SIM'],
      ['G-Code speichern', 'G-Code', 'GC NC'],
    ]);
    expect(defs.every((d) => d.group === 'cam' && d.icon === d.id)).toBe(true);
  });

  it.each([
    ['camOutside', ['square', 'hole'], 'contour', 'outside'],
    ['camInside', ['square', 'hole'], 'contour', 'inside'],
    ['camOnLine', ['square', 'line', 'hole'], 'contour', 'on'],
    ['camPocket', ['square', 'hole'], 'pocket', undefined],
    ['camDrill', ['hole'], 'drill', undefined],
    ['camEngrave', ['square', 'line', 'hole'], 'engrave', 'on'],
  ])('%s takes the fitting curves of the selection (no strokes, no dimensions)', async (id, expected, kind, side) => {
    const { h, hooks, ids } = setup();
    h.doc.select(Object.values(ids));
    await h.engine.run(id);
    await settleMicrotasks();
    const wanted = (expected as (keyof typeof ids)[]).map((k) => ids[k]);
    expect(hooks.addOperation).toHaveBeenCalledWith(kind, wanted, side);
  });

  it('3D commands take model bodies, not images', async () => {
    const { h, hooks, ids } = setup();
    h.doc.select(Object.values(ids));
    await h.engine.run('camFinish');
    await settleMicrotasks();
    expect(hooks.addOperation).toHaveBeenCalledWith('finish3d', [ids.solid]);
  });

  it('asks with the prompt when the selection holds nothing that fits, and adds nothing when cancelled', async () => {
    const { h, hooks, ids } = setup();
    h.doc.select([ids.line]);
    const running = h.engine.run('camDrill');
    await settleMicrotasks();
    expect(h.ui.lastPrompt?.prompt).toBe('Kreise wählen, Enter');
    h.engine.escape();
    await running;
    expect(hooks.addOperation).not.toHaveBeenCalled();
  });

  it('opens the panel actions', async () => {
    const { h, hooks } = setup();
    for (const id of ['camTools', 'camStock', 'camSimulate', 'camGcode']) await h.engine.run(id);
    expect([hooks.openTools, hooks.openStock, hooks.simulate, hooks.exportGcode].map((f) => f.mock.calls.length)).toEqual([1, 1, 1, 1]);
  });
});
