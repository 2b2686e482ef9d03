import { beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { makeHarness, pointerAt, settleMicrotasks, type Harness } from '../commands/testing/engine-harness';
import type { PlaneKind } from '../geometry/plane';
import { dimensionCommands } from './dimension-commands';
import { drawCommands } from './draw-commands';

/** Drives a command like a person: clicks, typed lines, options, a moving cursor. */
function driver(unit: 'mm' | 'cm' = 'mm') {
  const h = makeHarness(unit);
  h.engine.register([...drawCommands, ...dimensionCommands]);
  let done: Promise<void> = Promise.resolve();
  const d = {
    ...h,
    start(name: string) {
      done = h.engine.run(name);
      return d;
    },
    async click(p: Vec2, kind: PlaneKind = 'xy', offset = 0) {
      h.engine.onClick(pointerAt(p, { kind, offset }));
      await settleMicrotasks();
    },
    async type(line: string) {
      h.engine.submit(line);
      await settleMicrotasks();
    },
    async option(key: string) {
      h.engine.selectOption(key);
      await settleMicrotasks();
    },
    move(p: Vec2, kind: PlaneKind = 'xy') {
      h.engine.onCursor(pointerAt(p, { kind }));
    },
    finished: () => done,
    curves: (): Curve2D[] => h.doc.state.entities.map((e) => e.curve),
  };
  return d;
}

beforeEach(() => commandMemory.clear());

describe('line and polyline', () => {
  it('"50" then "<30" after the first point places the end at 50 mm and 30°', async () => {
    const d = driver().start('Linie');
    await d.click([0, 0]);
    await d.type('50');
    await d.type('<30');
    await d.finished();
    const [c] = d.curves();
    expect(c.type).toBe('line');
    if (c.type !== 'line') return;
    expect(c.b[0]).toBeCloseTo(50 * Math.cos(Math.PI / 6), 9);
    expect(c.b[1]).toBeCloseTo(25, 9);
    expect(d.doc.undoLabel).toBe('Linie');
  });

  it('a polyline finished with Enter after two points is stored as a line', async () => {
    const d = driver().start('PL');
    await d.click([0, 0]);
    await d.type(''); // one point: Enter is not accepted
    expect(d.engine.isRunning).toBe(true);
    await d.click([10, 0]);
    await d.type('');
    await d.finished();
    expect(d.curves()).toEqual([{ type: 'line', a: [0, 0], b: [10, 0] }]);
    expect(d.doc.undoLabel).toBe('Polylinie');
  });

  it('closing after three points gives a closed polyline without a repeated first point', async () => {
    const d = driver().start('polyline');
    await d.click([0, 0]);
    await d.click([10, 0]);
    await d.click([10, 0]); // the last point again: nothing
    await d.click([10, 10]);
    expect(d.ui.lastPrompt?.options.map((o) => o.label)).toEqual(['Schließen', 'Rückgängig']);
    await d.click([0, 0]); // the first point again closes
    await d.finished();
    expect(d.curves()).toEqual([{ type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: true }]);
  });

  it('"Rückgängig" after the second point leaves the start point; Enter waits for a second point', async () => {
    const d = driver().start('polyline');
    await d.click([0, 0]);
    await d.click([5, 5]);
    await d.option('undo');
    expect(d.ui.lastPrompt?.options).toEqual([]);
    await d.type('');
    expect(d.engine.isRunning).toBe(true);
    await d.click([3, 0]);
    await d.type('');
    await d.finished();
    expect(d.curves()).toEqual([{ type: 'line', a: [0, 0], b: [3, 0] }]);
  });

  it('a closed control-point curve is a periodic cubic B-spline', async () => {
    const d = driver().start('curve');
    for (const p of [[0, 0], [10, 0], [10, 10]] as Vec2[]) await d.click(p);
    await d.option('close');
    await d.finished();
    const [c] = d.curves();
    expect(c).toMatchObject({ type: 'nurbs', degree: 2 });
    expect(d.doc.undoLabel).toBe('Kurve');
  });
});

describe('round shapes', () => {
  it('circle in diameter mode: typed 20 gives r 10, a click 20 mm away gives r 20; the mode is remembered', async () => {
    const d = driver().start('circle');
    await d.click([0, 0]);
    await d.option('mode');
    expect(d.ui.lastPrompt).toMatchObject({ prompt: 'Durchmesser (oder Punkt klicken)', options: [{ key: 'mode', label: 'Radius' }] });
    await d.type('20');
    await d.finished();
    d.start('circle');
    await d.click([0, 0]);
    await d.click([20, 0]);
    await d.finished();
    expect(d.curves()).toEqual([
      { type: 'circle', center: [0, 0], radius: 10 },
      { type: 'circle', center: [0, 0], radius: 20 },
    ]);
  });

  it('arc by end point, with the direction flipped and remembered, and by a typed opening angle', async () => {
    const d = driver().start('arc');
    await d.click([0, 0]);
    await d.click([10, 0]);
    expect(d.ui.lastPrompt?.options[1]).toEqual({ key: 'flip', label: 'Richtung', value: 'links herum' });
    await d.option('flip');
    await d.click([0, 10]);
    await d.finished();
    const [arc] = d.curves();
    expect(arc).toMatchObject({ type: 'arc', center: [0, 0], radius: 10, start: 0 });
    if (arc.type === 'arc') expect(arc.sweep).toBeCloseTo(-1.5 * Math.PI, 9);

    d.start('arc');
    await d.click([0, 0]);
    await d.click([0, 5]);
    expect(d.ui.lastPrompt?.options[1].value).toBe('rechts herum');
    await d.option('angle');
    expect(d.ui.lastPrompt?.prompt).toBe('Öffnungswinkel in Grad <90>');
    await d.type('-45');
    await d.finished();
    const second = d.curves()[1];
    expect(second).toMatchObject({ type: 'arc', radius: 5, start: Math.PI / 2, sweep: -Math.PI / 4 });
  });

  it('ellipse: axis end and typed half axis', async () => {
    const d = driver().start('ellipse');
    await d.click([0, 0]);
    await d.click([0, 10]);
    await d.type('4');
    await d.finished();
    expect(d.curves()[0]).toMatchObject({ type: 'ellipse', rx: 10, ry: 4, rotation: Math.PI / 2 });
  });
});

describe('polygons', () => {
  it('a rectangle by typed sides extends left and down towards the cursor', async () => {
    const d = driver().start('rectangle');
    await d.click([0, 0]);
    await d.type('30');
    expect(d.ui.lastPrompt?.prompt).toBe('Seite B (Höhe) eintippen oder klicken – Seite A = 30 mm');
    d.move([-5, -5]);
    await d.type('20');
    await d.finished();
    expect(d.curves()).toEqual([{ type: 'polyline', points: [[0, 0], [-30, 0], [-30, -20], [0, -20]], closed: true }]);
  });

  it('a rectangle from its centre by two corners', async () => {
    const d = driver().start('rectangle');
    await d.option('center');
    expect(d.ui.lastPrompt).toMatchObject({ prompt: 'Mittelpunkt des Rechtecks', options: [{ key: 'center', label: 'Ecke' }] });
    await d.click([0, 0]);
    await d.click([2, 1]);
    await d.finished();
    expect(d.curves()).toEqual([{ type: 'polyline', points: [[-2, -1], [2, -1], [2, 1], [-2, 1]], closed: true }]);
  });

  it('a polygon radius typed with no cursor puts the first corner straight above the centre', async () => {
    const d = driver().start('polygon');
    await d.option('n');
    await d.type('4');
    expect(d.ui.lastPrompt?.options).toEqual([{ key: 'n', label: 'Ecken', value: '4' }]);
    await d.click([0, 0]);
    await d.type('10');
    await d.finished();
    const [c] = d.curves();
    expect(c.type === 'polyline' && c.points.length).toBe(4);
    if (c.type === 'polyline') {
      expect(c.points[0][0]).toBeCloseTo(0, 9);
      expect(c.points[0][1]).toBeCloseTo(10, 9);
    }
    expect(d.doc.undoLabel).toBe('Vieleck');
  });

  it('corner and tip counts stop at 1000 with a message and are asked again', async () => {
    const cases: [string, string, string, number][] = [
      ['polygon', 'Anzahl Ecken', 'Höchstens 1000 Ecken.', 1000],
      ['star', 'Anzahl Zacken', 'Höchstens 1000 Zacken.', 2000],
    ];
    for (const [name, prompt, text, points] of cases) {
      const d = driver().start(name);
      await d.option('n');
      await d.type('5000000');
      expect(d.ui.lastFlash, name).toEqual({ text, kind: 'error' });
      expect(d.ui.lastPrompt?.prompt, name).toContain(prompt);
      await d.type('1000,4');
      await d.click([0, 0]);
      await d.click([10, 0]);
      if (name === 'star') await d.type('');
      await d.finished();
      const [c] = d.curves();
      expect(c.type === 'polyline' && c.points.length, name).toBe(points);
      expect(commandMemory.get(`${name}.n`), name).toBe(1000);
    }
  });

  it('a star takes the default inner radius of 0.4 times the outer', async () => {
    const d = driver().start('star');
    await d.click([0, 0]);
    await d.click([10, 0]);
    expect(d.ui.lastPrompt?.prompt).toBe('Innenradius (oder Punkt klicken) <4 mm>');
    await d.type('');
    await d.finished();
    const [c] = d.curves();
    expect(c.type === 'polyline' && c.points.length).toBe(10);
    if (c.type === 'polyline') expect(Math.hypot(...c.points[1])).toBeCloseTo(4, 9);
  });
});

describe('refusals and cancellations leave the document unchanged', () => {
  const cases: [string, (d: ReturnType<typeof driver>) => Promise<void>, string | null][] = [
    ['a line without length', async (d) => { d.start('line'); await d.click([1, 1]); await d.click([1, 1]); }, 'Linie hat keine Länge.'],
    ['an arc without radius', async (d) => { d.start('arc'); await d.click([1, 1]); await d.click([1, 1]); }, 'Radius ist null.'],
    ['an ellipse without axis', async (d) => { d.start('ellipse'); await d.click([1, 1]); await d.click([1, 1]); }, 'Achse hat keine Länge.'],
    ['a flat rectangle', async (d) => { d.start('rectangle'); await d.click([0, 0]); await d.click([5, 0]); }, 'Rechteck hat keine Fläche.'],
    ['a star without radius', async (d) => { d.start('star'); await d.click([0, 0]); await d.click([0, 0]); }, 'Radius ist null.'],
    ['an arc with a zero opening', async (d) => { d.start('arc'); await d.click([0, 0]); await d.click([1, 0]); await d.option('angle'); await d.type('0'); }, 'Öffnungswinkel ist null.'],
    ['Esc in a polyline', async (d) => { d.start('polyline'); await d.click([0, 0]); await d.click([1, 0]); d.engine.escape(); }, null],
    ['another command replacing a circle', async (d) => { d.start('circle'); await d.click([0, 0]); d.start('line'); d.engine.escape(); }, null],
  ];
  it.each(cases)('%s', async (_name, act, message) => {
    const d = driver();
    const before = d.doc.state;
    await act(d);
    await d.finished();
    await settleMicrotasks();
    expect(d.doc.state).toBe(before);
    expect(d.doc.canUndo).toBe(false);
    expect(d.engine.isRunning).toBe(false);
    expect(d.ui.flashes).toEqual(message ? [{ text: message, kind: 'error' }] : []);
  });
});

describe('dimensions', () => {
  it('a linear dimension above the points measures horizontally, beside them vertically', async () => {
    const d = driver().start('dimLinear');
    await d.click([0, 0]);
    await d.click([30, 10]);
    await d.click([15, 40]);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Maß waagrecht/senkrecht: 30 mm', kind: 'info' });
    d.start('DL');
    await d.click([0, 0]);
    await d.click([30, 10]);
    await d.click([60, 5]);
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Maß waagrecht/senkrecht: 10 mm');
    const [first] = d.doc.state.entities;
    expect(first).toMatchObject({ dim: 'linear', curve: { type: 'polyline', points: [[0, 0], [30, 10], [15, 40]], closed: false } });
    expect(d.doc.undoLabel).toBe('Maß waagrecht/senkrecht');
  });

  it('coinciding points restart the dimension', async () => {
    const d = driver().start('dimAligned');
    await d.click([1, 1]);
    await d.click([1, 1]);
    expect(d.ui.lastFlash).toEqual({ text: 'Die Punkte liegen aufeinander.', kind: 'error' });
    expect(d.ui.lastPrompt?.prompt).toBe('Erster Punkt des Maßes');
    await d.click([0, 0]);
    await d.click([3, 4]);
    await d.click([0, 10]);
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Maß schräg: 5 mm');
  });

  it('an angle dimension reports degrees with one decimal', async () => {
    const d = driver().start('dimAngle');
    await d.click([0, 0]);
    await d.click([10, 0]);
    await d.click([10 * Math.cos((37.5 * Math.PI) / 180), 10 * Math.sin((37.5 * Math.PI) / 180)]);
    await d.click([5, 1]);
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Winkelmaß: 37,5°');
    expect(d.doc.state.entities[0].curve).toMatchObject({ type: 'polyline' });
  });

  it('a radius dimension picked on an arc in a side view lies in the arc\'s plane', async () => {
    const d = driver('cm');
    const sidePlane = { kind: 'yz' as const, offset: 3 };
    const [arc] = d.doc.addEntities([{ curve: { type: 'arc', center: [1, 2], radius: 5, start: 0, sweep: 1 }, plane: sidePlane }]);
    const [dim] = d.doc.addEntities([{ curve: { type: 'polyline', points: [[0, 0], [1, 0], [0, 1]], closed: false }, plane: sidePlane, dim: 'linear' }]);
    d.start('dimDiameter');
    d.view.entitiesUnderCursor = [dim, arc];
    await d.click([0, 0], 'xy', 0);
    d.view.entitiesUnderCursor = [];
    await d.click([1, 12], 'yz', 3);
    await d.finished();
    const stored = d.doc.state.entities[2];
    expect(stored.plane).toBe(sidePlane);
    expect(stored).toMatchObject({ dim: 'diameter', curve: { points: [[1, 2], [1, 7]] } });
    expect(d.ui.lastFlash?.text).toBe('Durchmessermaß: 1 cm');
  });
});

describe('the command lists', () => {
  it('keep the registry order with labels and aliases', () => {
    expect(drawCommands.map((c) => c.id)).toEqual(['line', 'polyline', 'curve', 'arc', 'circle', 'ellipse', 'rectangle', 'polygon', 'star']);
    expect(dimensionCommands.map((c) => [c.id, c.label, c.short])).toEqual([
      ['dimLinear', 'Maß', 'Linear'],
      ['dimAligned', 'MaßSchräg', 'Schräg'],
      ['dimAngle', 'Winkelmaß', 'Winkel'],
      ['dimRadius', 'Radiusmaß', 'Radius'],
      ['dimDiameter', 'Durchmessermaß', 'Durchm.'],
    ]);
    const h: Harness = makeHarness();
    h.engine.register([...drawCommands, ...dimensionCommands]);
    expect(h.engine.findCommands('sechseck')[0].id).toBe('polygon');
    expect(h.engine.conflicts).toEqual([]);
  });
});
