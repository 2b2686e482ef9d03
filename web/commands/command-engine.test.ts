import { describe, expect, it, vi } from 'vitest';
import { xyPlane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { CommandCancelled } from './command-cancelled';
import type { CommandContext } from './command-context';
import type { CommandDefinition, InputResult } from './command-types';
import { makeHarness, pointerAt, settleMicrotasks } from './testing/engine-harness';

function def(id: string, run: (ctx: CommandContext) => Promise<void>, extra: Partial<CommandDefinition> = {}): CommandDefinition {
  return { id, label: id, aliases: [], group: 'draw', icon: id, run, ...extra };
}

/** A command that asks through `ask` and records what it got or threw. */
function probe<T>(ask: (ctx: CommandContext) => Promise<T>) {
  const out: { value?: T; error?: unknown; done: boolean; ctx?: CommandContext } = { done: false };
  const command = def('probe', async (ctx) => {
    out.ctx = ctx;
    try {
      out.value = await ask(ctx);
    } catch (error) {
      out.error = error;
      throw error;
    } finally {
      out.done = true;
    }
  });
  return { command, out };
}

const close = (a: Vec2, b: Vec2) => {
  expect(a[0]).toBeCloseTo(b[0], 9);
  expect(a[1]).toBeCloseTo(b[1], 9);
};

describe('typed lengths and angles on a point request', () => {
  async function lineAfterFirstPoint() {
    const h = makeHarness('mm');
    const points: Vec2[] = [];
    h.engine.register([
      def('line', async (ctx) => {
        const a = await ctx.point('Startpunkt');
        points.push(a);
        points.push(await ctx.point('Endpunkt', { base: a }));
      }, { label: 'Linie', aliases: ['L'] }),
    ]);
    const running = h.engine.run('line');
    h.engine.onClick(pointerAt([10, 10]));
    await settleMicrotasks();
    return { ...h, points, running };
  }

  it('"50" locks the length, then "<30" places the point at 50 mm and 30°', async () => {
    const h = await lineAfterFirstPoint();
    h.engine.submit('50');
    expect(h.ui.lastPrompt?.hint).toBe('Länge, <Winkel, x;y oder @dx;dy eintippen · gesperrt: Länge 50 mm');
    h.engine.submit('<30');
    await h.running;
    close(h.points[1], [10 + 50 * Math.cos(Math.PI / 6), 10 + 25]);
    expect(h.engine.isRunning).toBe(false);
  });

  it('the length lock makes the cursor run on a circle round the base; "-50" locks 50', async () => {
    const h = await lineAfterFirstPoint();
    h.engine.submit('-50');
    const moved = h.engine.constrain([10, 30, 0], 'xy', false);
    close([moved[0], moved[1]], [10, 60]);
    h.engine.onClick(pointerAt([moved[0], moved[1]]));
    await h.running;
    close(h.points[1], [10, 60]);
  });

  it('an angle lock alone keeps the cursor on the ray and shows both locks in the hint', async () => {
    const h = await lineAfterFirstPoint();
    h.engine.submit('<90');
    const moved = h.engine.constrain([13, 20, 0], 'xy', false);
    close([moved[0], moved[1]], [10, 20]);
    expect(h.ui.lastPrompt?.hint).toMatch(/gesperrt: Winkel 90°$/);
    h.engine.submit('12,5');
    await h.running;
    close(h.points[1], [10, 22.5]);
  });

  it('Shift makes the rubber band horizontal or vertical with the projected length', async () => {
    const h = await lineAfterFirstPoint();
    const p = h.engine.constrain([14, 11, 0], 'xy', true);
    close([p[0], p[1]], [14, 10]);
    const q = h.engine.constrain([11, 4, 0], 'xy', true);
    close([q[0], q[1]], [10, 4]);
    expect(h.engine.constrain([14, 11, 0], 'xy', false)).toEqual([14, 11, 0]);
    expect(h.engine.constrain([14, 0, 11], 'xz', true)).toEqual([14, 0, 11]); // other view kind
  });

  it('relative and absolute points; refusals without a base', async () => {
    const h = await lineAfterFirstPoint();
    h.engine.submit('@ 5 ; -5');
    await h.running;
    close(h.points[1], [15, 5]);

    const { command } = probe((ctx) => ctx.point('Punkt'));
    h.engine.register([command]);
    void h.engine.run('probe');
    const cases: [string, string][] = [
      ['@1;1', 'Relative Eingabe braucht einen vorherigen Punkt.'],
      ['50', 'Für eine Länge zuerst einen Startpunkt setzen.'],
      ['50<30', 'Für Länge/Winkel zuerst einen Startpunkt setzen.'],
      ['  quatsch ', '„quatsch“ verstehe ich nicht.'],
    ];
    for (const [line, message] of cases) {
      h.engine.submit(line);
      expect(h.ui.lastFlash).toEqual({ text: message, kind: 'error' });
      expect(h.engine.pending?.type).toBe('point');
    }
  });

  it('a typed first point in the front view fixes the plane as xz with offset 0', async () => {
    const h = makeHarness();
    const { command, out } = probe((ctx) => ctx.point('Punkt'));
    h.engine.register([command]);
    const done = h.engine.run('probe');
    h.engine.onCursor(pointerAt([3, 3], { kind: 'xz', offset: 7 }));
    h.engine.submit('10;20');
    await done;
    expect(out.value).toEqual([10, 20]);
    expect(out.ctx?.plane).toEqual({ kind: 'xz', offset: 0 });
  });

  it('a click fixes the plane at the clicked offset and gives plane coordinates', async () => {
    const h = makeHarness();
    const { command, out } = probe((ctx) => ctx.point('Punkt'));
    h.engine.register([command]);
    const done = h.engine.run('probe');
    expect(h.engine.onClick(pointerAt([4, 6], { kind: 'yz', offset: 12 }))).toBe(true);
    await done;
    expect(out.value).toEqual([4, 6]);
    expect(out.ctx?.plane).toEqual({ kind: 'yz', offset: 12 });
  });
});

describe('answers of other kinds', () => {
  it('point() throws CommandCancelled on Enter or an option; getPoint() returns them', async () => {
    const h = makeHarness();
    const results: (InputResult | string)[] = [];
    h.engine.register([
      def('p', async (ctx) => {
        results.push(await ctx.getPoint({ prompt: 'A', allowEnter: true }));
        results.push(await ctx.getPoint({ prompt: 'B', options: [{ key: 'close', label: 'Schließen' }] }));
        try {
          await ctx.point('C', { allowEnter: true });
        } catch (e) {
          results.push(e instanceof CommandCancelled ? e.message : 'falsch');
        }
      }),
    ]);
    const done = h.engine.run('p');
    h.engine.submit('');
    await settleMicrotasks();
    expect(h.ui.lastPrompt?.options).toEqual([{ key: 'close', label: 'Schließen' }]);
    h.engine.submit('sch');
    await settleMicrotasks();
    expect(h.ui.lastPrompt?.hint).toBe('Klicken oder x;y eintippen · Enter = fertig');
    h.engine.submit(' ');
    await done;
    expect(results).toEqual([{ t: 'enter' }, { t: 'option', key: 'close' }, 'Abgebrochen']);
    expect(h.ui.flashes).toEqual([]); // cancellation is never reported
  });

  it('number requests: default, enter, min, polar length, click distance', async () => {
    const h = makeHarness('cm');
    const got: InputResult[] = [];
    h.engine.register([
      def('n', async (ctx) => {
        got.push(await ctx.getNumber({ prompt: 'Radius', default: 5 }));
        got.push(await ctx.getNumber({ prompt: 'Faktor', unitless: true, default: 2.5 }));
        got.push(await ctx.getNumber({ prompt: 'Abstand', min: 1e-6 }));
        got.push(await ctx.getNumber({ prompt: 'Länge' }));
        ctx.plane = xyPlane;
        got.push(await ctx.getNumber({ prompt: 'Radius', base: [0, 0] }));
      }),
    ]);
    const done = h.engine.run('n');
    expect(h.ui.lastPrompt).toMatchObject({ prompt: 'Radius <0,5 cm>', hint: 'Enter = Vorgabe übernehmen' });
    h.engine.submit('');
    await settleMicrotasks();
    expect(h.ui.lastPrompt?.prompt).toBe('Faktor <2,5>');
    h.engine.submit('3');
    await settleMicrotasks();
    h.engine.submit('0');
    expect(h.ui.lastFlash).toEqual({ text: 'Bitte eine gültige Zahl eingeben.', kind: 'error' });
    h.engine.submit('1;2');
    expect(h.ui.flashes).toHaveLength(2);
    h.engine.submit('2 mm<45');
    await settleMicrotasks();
    h.engine.submit('');
    await settleMicrotasks();
    expect(h.engine.onClick(pointerAt([0, 0]))).toBe(true); // on the base: swallowed
    expect(h.engine.pending?.type).toBe('number');
    h.engine.onClick(pointerAt([3, 4]));
    await done;
    expect(got).toEqual([
      { t: 'number', v: 5 },
      { t: 'number', v: 3 },
      { t: 'number', v: 2 },
      { t: 'enter' },
      { t: 'number', v: 5, fromPoint: true },
    ]);
  });
});

describe('running commands', () => {
  it('unknown names are reported; the idle line repeats the last command, also a view command', async () => {
    const h = makeHarness();
    const runs: string[] = [];
    h.engine.register([def('zoom', async () => void runs.push('zoom'), { group: 'view', label: 'Zoom' })]);
    await h.engine.run('nix');
    expect(h.ui.lastFlash).toEqual({ text: 'Unbekannter Befehl: nix', kind: 'error' });
    h.engine.submit('  blub ');
    expect(h.ui.lastFlash).toEqual({ text: 'Unbekannter Befehl: blub', kind: 'error' });
    h.engine.submit('zoom');
    await settleMicrotasks();
    h.engine.submit('');
    await settleMicrotasks();
    expect(runs).toEqual(['zoom', 'zoom']);
    expect(h.ui.cleared).toBe(3);
  });

  it('starting a command cancels the waiting one silently; its clean-up leaves the new prompt alone', async () => {
    const h = makeHarness();
    const circle = probe((ctx) => ctx.number({ prompt: 'Radius' }));
    h.engine.register([{ ...circle.command, id: 'circle', label: 'Kreis' }]);
    h.engine.register([def('line', async (ctx) => void (await ctx.point('Startpunkt')), { label: 'Linie' })]);
    void h.engine.run('circle');
    void h.engine.run('Linie');
    await settleMicrotasks();
    expect(circle.out.error).toBeInstanceOf(CommandCancelled);
    expect(h.engine.activeCommand?.id).toBe('line');
    expect(h.engine.pending?.type).toBe('point');
    expect(h.ui.lastPrompt?.prompt).toBe('Startpunkt');
    expect(h.ui.idle).toEqual([]);
    expect(h.ui.flashes).toEqual([]);
  });

  it('a replaced command that was computing cannot take over its successor\'s input', async () => {
    const h = makeHarness();
    let release!: () => void;
    const late: unknown[] = [];
    h.engine.register([
      def('slow', async (ctx) => {
        await new Promise<void>((r) => (release = r));
        try {
          await ctx.point('Spät');
        } catch (e) {
          late.push(e);
          throw e;
        }
      }),
      def('line', async (ctx) => void (await ctx.point('Startpunkt'))),
    ]);
    void h.engine.run('slow');
    void h.engine.run('line');
    release();
    await settleMicrotasks();
    expect(late[0]).toBeInstanceOf(CommandCancelled);
    expect(h.ui.lastPrompt?.prompt).toBe('Startpunkt');
    expect(h.engine.pending?.type).toBe('point');
  });

  it('a request that replaces a pending one settles the old one', async () => {
    const h = makeHarness();
    const outcomes: string[] = [];
    h.engine.register([
      def('twice', async (ctx) => {
        const first = ctx.point('Erster').catch((e) => void outcomes.push(e instanceof CommandCancelled ? 'abgebrochen' : 'falsch'));
        const second = ctx.point('Zweiter');
        h.engine.onClick(pointerAt([1, 2]));
        outcomes.push(String(await second));
        await first;
      }),
    ]);
    await h.engine.run('twice');
    expect(outcomes.sort()).toEqual(['1,2', 'abgebrochen']);
  });

  it('a request while no command runs is refused', async () => {
    const h = makeHarness();
    await expect(h.engine.request({ type: 'point', opts: { prompt: 'x' } })).rejects.toBeInstanceOf(CommandCancelled);
  });

  it('a failing command is reported once with its message, and the engine goes idle', async () => {
    const h = makeHarness();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    h.engine.register([def('boom', async () => { throw new Error('Mit diesem Radius ist keine Verrundung möglich.'); })]);
    const states: boolean[] = [];
    h.engine.onStateChange = () => states.push(h.engine.isRunning);
    await h.engine.run('boom');
    expect(h.ui.flashes).toEqual([{ text: 'Mit diesem Radius ist keine Verrundung möglich.', kind: 'error' }]);
    expect(states).toEqual([true, false]);
    expect(h.ui.idle).toEqual(['']);
    error.mockRestore();
  });

  it('the context refuses solids without a kernel and keeps option memory', async () => {
    const h = makeHarness();
    h.engine.register([
      def('k', async (ctx) => {
        ctx.store('k.flag', false);
        expect(ctx.remember('k.flag', true)).toBe(false);
        expect(ctx.remember('k.missing', 7)).toBe(7);
        void ctx.solids;
      }),
    ]);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await h.engine.run('k');
    expect(h.ui.lastFlash).toEqual({ text: 'Der 3D-Kern ist hier nicht verfügbar.', kind: 'error' });
    vi.restoreAllMocks();
  });

  it('findCommands lists the exact name first, then label and alias prefixes, never id prefixes', () => {
    const h = makeHarness();
    h.engine.register([
      def('kreis', async () => {}, { label: 'Kreis', aliases: ['C'] }),
      def('kegel', async () => {}, { label: 'Kegel', aliases: ['k'] }),
      def('kurve', async () => {}, { label: 'Freiform', aliases: [] }),
      def('kopie', async () => {}, { label: 'Kopieren', aliases: ['cp'] }),
    ]);
    expect(h.engine.findCommands(' K ').map((d) => d.id)).toEqual(['kegel', 'kreis', 'kopie']);
    expect(h.engine.findCommands('')).toEqual([]);
    h.engine.register([def('kreis2', async () => {}, { label: 'Kreis' })]);
    expect(h.engine.conflicts).toEqual(['kreis: kreis / kreis2']);
    expect(h.engine.findCommands('kreis')[0].id).toBe('kreis2');
  });
});

describe('objects, picks and strokes', () => {
  function withCircles() {
    const h = makeHarness();
    const [a, b] = h.doc.addEntities([
      { curve: { type: 'circle', center: [0, 0], radius: 1 }, plane: xyPlane },
      { curve: { type: 'circle', center: [5, 0], radius: 1 }, plane: xyPlane },
    ]);
    return { ...h, a, b };
  }

  it('getObjects takes a fitting selection at once, and asks for single with two selected', async () => {
    const h = withCircles();
    h.doc.select([h.a.id, h.b.id]);
    const all = probe((ctx) => ctx.getObjects('Objekte wählen'));
    h.engine.register([all.command]);
    await h.engine.run('probe');
    expect(all.out.value).toEqual([h.a, h.b]);
    expect(h.ui.prompts).toEqual([]);

    const one = probe((ctx) => ctx.getObjects('Ein Objekt', { single: true }));
    h.engine.register([one.command]);
    const done = h.engine.run('probe');
    expect(h.ui.lastPrompt).toMatchObject({ prompt: 'Ein Objekt', hint: 'Klicken oder Rahmen ziehen · Enter = fertig' });
    h.doc.clearSelection();
    h.view.entitiesUnderCursor = [h.b];
    h.engine.onClick(pointerAt([5, 1]));
    await done;
    expect(one.out.value).toEqual([h.b]);
  });

  it('an objects request: window replace adds, Enter with nothing says "Nichts gewählt."', async () => {
    const h = withCircles();
    const { command, out } = probe((ctx) => ctx.getSelection('Wählen', { bodies: true }));
    h.engine.register([command]);
    const done = h.engine.run('probe');
    h.engine.submit('');
    expect(h.ui.lastFlash).toEqual({ text: 'Nichts gewählt.', kind: 'error' });
    h.engine.onWindowSelected([h.a.id], 'replace');
    h.engine.onWindowSelected([h.b.id, 'unbekannt'], 'replace');
    expect(h.doc.selection.size).toBe(2);
    h.engine.submit('');
    await done;
    expect(out.value).toEqual({ entities: [h.a, h.b], bodies: [] });
    h.engine.onWindowSelected([h.a.id], 'replace'); // idle: replaces
    expect([...h.doc.selection]).toEqual([h.a.id]);
  });

  it('pick clicks report misses and fix the plane from the picked curve', async () => {
    const h = withCircles();
    const { command, out } = probe((ctx) => ctx.pickCurve('Kurve wählen', (e) => e.id === h.b.id));
    h.engine.register([command]);
    const done = h.engine.run('probe');
    expect(h.ui.lastPrompt?.hint).toBe('Kurve anklicken');
    h.view.entitiesUnderCursor = [h.a];
    h.engine.onClick(pointerAt([0, 1]));
    expect(h.ui.lastFlash).toEqual({ text: 'Dort ist keine passende Kurve.', kind: 'error' });
    h.view.entitiesUnderCursor = [h.a, h.b];
    h.engine.onClick(pointerAt([5, 1]));
    await done;
    expect(out.value).toMatchObject({ t: 'curve', entity: h.b, point: [5, 1] });
    expect(out.ctx?.plane).toBe(xyPlane);
  });

  it('edge and face picks need a body under the cursor', async () => {
    const h = makeHarness();
    const [body] = h.doc.addBodies([{ brep: 'B' }]);
    const { command, out } = probe(async (ctx) => [await ctx.getEdge({ prompt: 'Kante' }), await ctx.getFace({ prompt: 'Fläche' })]);
    h.engine.register([command]);
    const done = h.engine.run('probe');
    h.engine.onClick(pointerAt([0, 0]));
    expect(h.ui.lastFlash?.text).toBe('Dort ist keine Kante.');
    h.view.bodiesUnderCursor = [body];
    h.view.edge = { bodyId: body.id, edge: 3, point: [1, 2, 3] };
    h.engine.onClick(pointerAt([0, 0]));
    await settleMicrotasks();
    h.engine.onClick(pointerAt([0, 0]));
    expect(h.ui.lastFlash?.text).toBe('Dort ist keine passende Fläche.');
    h.view.face = { bodyId: body.id, face: 1, point: [0, 0, 1], normal: [0, 0, 1] };
    h.engine.onClick(pointerAt([0, 0]));
    await done;
    expect(out.value).toEqual([
      { t: 'edge', body, edge: 3, point: [1, 2, 3] },
      { t: 'face', body, face: 1, point: [0, 0, 1], normal: [0, 0, 1] },
    ]);
  });

  it('a stroke collects plane points with pressure in one growing list', async () => {
    const h = makeHarness();
    const seen: number[] = [];
    const { command, out } = probe((ctx) => ctx.getStroke({ prompt: 'Zeichnen', onPoints: (pts) => seen.push(pts.length) }));
    h.engine.register([command]);
    const done = h.engine.run('probe');
    expect(h.engine.wantsStroke).toBe(true);
    expect(h.engine.onClick(pointerAt([0, 0]))).toBe(false);
    h.engine.strokeStart(pointerAt([0, 0], { kind: 'xz', offset: 4 }));
    h.engine.strokeMove(pointerAt([1, 0], { kind: 'xz', offset: 4, pressure: 0.8 }));
    h.engine.strokeMove(pointerAt([2, 1], { kind: 'xz', offset: 4, pressure: 0 }));
    h.engine.strokeEnd(pointerAt([3, 1], { kind: 'xz', offset: 4 }));
    await done;
    expect(out.value).toEqual({ t: 'stroke', points: [[0, 0, 0.5], [1, 0, 0.8], [2, 1, 0.5], [3, 1, 0.5]] });
    expect(out.ctx?.plane).toEqual({ kind: 'xz', offset: 4 });
    expect(seen).toEqual([2, 3]);
    expect(h.engine.isStroking).toBe(false);
  });

  it.each([
    [false, 'Linke Maustaste / Stift gedrückt halten und zeichnen'],
    [true, 'Stift oder Finger aufsetzen und zeichnen'],
  ])('a stroke request on the touch interface (%s) names the input there is: %s', async (touch, hint) => {
    const h = makeHarness();
    h.engine.touch = touch;
    const { command } = probe((ctx) => ctx.getStroke({ prompt: 'Zeichnen' }));
    h.engine.register([command]);
    void h.engine.run('probe');
    await settleMicrotasks();
    expect(h.ui.lastPrompt?.hint).toBe(hint);
    h.engine.escape();
  });

  it('Esc cancels a running command, and clears the selection when idle', async () => {
    const h = withCircles();
    const { command, out } = probe((ctx) => ctx.point('P'));
    h.engine.register([command]);
    const done = h.engine.run('probe');
    h.engine.escape();
    await done;
    expect(out.error).toBeInstanceOf(CommandCancelled);
    h.doc.select([h.a.id]);
    h.engine.escape();
    expect(h.doc.selection.size).toBe(0);
  });
});

describe('previews', () => {
  it('follow the cursor on the command plane; a preview returning nothing keeps the last', async () => {
    const h = makeHarness();
    let answer = true;
    h.engine.register([
      def('prev', async (ctx) => {
        const a = await ctx.point('A');
        await ctx.point('B', {
          base: a,
          preview: (p) => (answer ? [{ type: 'line', a, b: p }] : undefined),
        });
      }),
    ]);
    void h.engine.run('prev');
    h.engine.onClick(pointerAt([1, 1]));
    await settleMicrotasks();
    h.engine.onCursor(pointerAt([4, 5]));
    expect(h.view.preview).toEqual([{ curve: { type: 'line', a: [1, 1], b: [4, 5] }, plane: { kind: 'xy', offset: 0 } }]);
    expect(h.engine.liveSegment).toMatchObject({ a: [1, 1], b: [4, 5], slot: 0 });
    expect(h.engine.basePoint3).toEqual([1, 1, 0]);
    answer = false;
    h.engine.onCursor(pointerAt([9, 9]));
    expect(h.view.preview).toHaveLength(1);
    h.engine.escape();
    await settleMicrotasks();
    expect(h.view.preview).toEqual([]);
  });
});
