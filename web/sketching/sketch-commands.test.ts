import { beforeEach, describe, expect, it } from 'vitest';
import type { PlaneKind } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { makeHarness, pointerAt, settleMicrotasks } from '../commands/testing/engine-harness';
import type { PerspectiveGuide } from '../strokes/perspective';
import { ellipseStroke } from '../strokes/testing/stroke-fixtures';
import type { StrokePoint } from '../strokes/stroke-point';
import { type BrushState, currentStrokeStyle, defaultBrushState, getBrushState, readBrushState, updateBrushState } from './brush-state';
import { prepareSketchPoints, sketchCommands } from './sketch-commands';
import type { LiveStroke, SketchCommandHooks, SmoothingPanelOptions } from './sketch-hooks';

function setup() {
  const h = makeHarness();
  const live: (LiveStroke | null)[] = [];
  const guides: (PerspectiveGuide | null)[] = [];
  const panels: SmoothingPanelOptions[] = [];
  const hooks: SketchCommandHooks = {
    brushBar: () => null,
    smoothingPanel: (o) => {
      panels.push(o);
      return {} as HTMLElement;
    },
    // Kept for later: its points list changes with the next move.
    setLiveStroke: (s) => live.push(s && { ...s, points: s.points.slice() }),
    previewGuide: (_id, g) => guides.push(g),
  };
  h.engine.register(sketchCommands(hooks));
  let done: Promise<void> = Promise.resolve();
  const d = {
    ...h,
    live,
    guides,
    panels,
    start(name: string) {
      done = h.engine.run(name);
      return d;
    },
    /** Draws a stroke with a synthetic pen: points with pressures in a view. */
    async draw(points: readonly Vec2[], pressures: number[] = [], kind: PlaneKind = 'xy') {
      const at = (i: number) => pointerAt(points[i], { kind, pressure: pressures[i] ?? 0.5, pointerType: 'pen' });
      h.engine.strokeStart(at(0));
      for (let i = 1; i < points.length - 1; i++) h.engine.strokeMove(at(i));
      h.engine.strokeEnd(at(points.length - 1));
      await settleMicrotasks();
    },
    async type(line: string) {
      h.engine.submit(line);
      await settleMicrotasks();
    },
    finished: () => done,
  };
  return d;
}

const straightLine = (n: number, length = 20): Vec2[] => Array.from({ length: n }, (_, i) => [(i * length) / (n - 1), 0]);

beforeEach(() => {
  commandMemory.clear();
  const d = defaultBrushState();
  updateBrushState({ ...d });
});

describe('brush settings', () => {
  it('a stored width of 0 or 150 mm falls back for that pen only; bad fields fall back field by field', () => {
    const s = readBrushState({
      brush: 'ink',
      color: '#ABCDEF',
      width: { felt: 0, ink: 150, marker: 7.5 },
      opacity: { ink: 0.5, felt: 2 },
      recent: ['#000000', 'rot', 5, ...Array(20).fill('#111111')],
      smoothing: 3,
      stabilizer: -1,
      straight: 'true',
    });
    const d = defaultBrushState();
    expect(s.brush).toBe('ink');
    expect(s.color).toBe('#ABCDEF');
    expect(s.width.felt).toBe(d.width.felt);
    expect(s.width.ink).toBe(d.width.ink);
    expect(s.width.marker).toBe(7.5);
    expect(s.opacity.ink).toBe(0.5);
    expect(s.opacity.felt).toBe(d.opacity.felt);
    expect(s.recent).toHaveLength(12);
    expect(s.recent[0]).toBe('#000000');
    expect([s.smoothing, s.stabilizer, s.straight]).toEqual([1, 0, false]);
    expect(readBrushState({ brush: 'pinsel', color: 'weiß' })).toMatchObject({ brush: 'graphite', color: '#e8e8e8' });
    expect(readBrushState('kaputt')).toEqual(d);
  });
});

describe('sketch', () => {
  it('shows after every move the stroke conditioned from the samples so far and stores the one from all of them', async () => {
    const samples: Vec2[] = Array.from({ length: 160 }, (_, i) => [i * 0.17, 4 * Math.sin(i / 12) + 0.05 * Math.sin(i * 1.9)]);
    const pressures = samples.map((_, i) => 0.2 + 0.7 * Math.abs(Math.sin(i / 17)));
    const cases: Partial<BrushState>[] = [
      { brush: 'graphite' },
      { brush: 'oil', stabilizer: 1 },
      { brush: 'fineliner2', stabilizer: 0.9 },
      { brush: 'fineliner2', stabilizer: 0 },
      { brush: 'chalk', straight: true },
    ];
    for (const c of cases) {
      updateBrushState({ ...defaultBrushState(), ...c });
      const d = setup().start('sketch');
      await d.draw(samples, pressures);
      d.engine.escape();
      await d.finished();
      const width = currentStrokeStyle().width;
      const raw: StrokePoint[] = samples.map((p, i) => [p[0], p[1], pressures[i]]);
      const shown = d.live.filter((l): l is LiveStroke => l !== null);
      // One live stroke per move, each the conditioned stroke of the samples up to that move, with its pressures as stored.
      const asStored = (points: StrokePoint[]) => points.map((p) => [p[0], p[1], Math.round(p[2] * 1000) / 1000]);
      expect(shown.map((l) => l.points), c.brush).toEqual(shown.map((_, i) => asStored(prepareSketchPoints(raw.slice(0, i + 2), width, null))));
      const final = prepareSketchPoints(raw, width, null);
      const [e] = d.doc.state.entities;
      expect(e.curve, c.brush).toEqual({ type: 'polyline', points: final.map((p) => [p[0], p[1]]), closed: false });
      expect(e.sketch?.pressure).toEqual(final.map((p) => Math.round(p[2] * 1000) / 1000));
    }
  });

  it('stores a pressure stroke as a sketch entity with its pen style, one step per stroke', async () => {
    const d = setup().start('sketch');
    expect(d.ui.lastPrompt?.prompt).toBe('Skizzieren – mit gedrückter Maustaste oder Stift zeichnen');
    const pts = straightLine(5);
    await d.draw(pts, [0.1234, 0.2, 0.35, 0.8, 0.9999]);
    expect(d.live.some((l) => l && l.style.pressure.length === 0 && l.points.length > 0)).toBe(true);
    expect(d.live[d.live.length - 1]).toBeNull();
    const [e] = d.doc.state.entities;
    expect(e.curve.type).toBe('polyline');
    expect(e.sketch).toMatchObject({ brush: 'graphite', color: '#e8e8e8', width: 0.5, opacity: 0.72 });
    expect(e.sketch!.pressure.length).toBe(e.curve.type === 'polyline' ? e.curve.points.length : -1);
    expect(e.sketch!.pressure.every((p) => Math.round(p * 1000) / 1000 === p)).toBe(true);
    expect(d.doc.undoLabel).toBe('Skizzieren');
    expect(getBrushState().recent[0]).toBe('#e8e8e8');
    expect(d.ui.lastPrompt?.prompt).toBe('Skizzieren (1 Strich)');
    await d.draw([[0, 5], [0, 25]]);
    expect(d.ui.lastPrompt?.prompt).toBe('Skizzieren (2 Striche)');
    d.engine.escape();
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(2); // strokes already added stay
    expect(d.doc.undoLabels).toEqual(['Skizzieren', 'Skizzieren']);
  });

  it('a pen tap gives a visible stroke of two points 0.001 mm apart', async () => {
    const d = setup().start('sketch');
    await d.draw([[3, 4], [3, 4]], [0.7, 0.7]);
    d.engine.escape();
    await d.finished();
    const [e] = d.doc.state.entities;
    expect(e.curve).toEqual({ type: 'polyline', points: [[3, 4], [3.001, 4]], closed: false });
  });

  it('a stroke takes the plane of the view it starts in', async () => {
    const d = setup().start('sketch');
    await d.draw(straightLine(3), [], 'xz');
    await d.draw(straightLine(3), [], 'yz');
    d.engine.escape();
    await d.finished();
    expect(d.doc.state.entities.map((e) => e.plane.kind)).toEqual(['xz', 'yz']);
  });

  it('with straight on, a stroke in the top view ends on a guide direction near it', async () => {
    const d = setup();
    updateBrushState({ straight: true });
    const guide: PerspectiveGuide = { type: 1, vps: [[100, 100]], visible: true, size: 300 };
    d.doc.setLayerGuide(d.doc.currentLayer.id, guide);
    d.start('sketch');
    // Towards (100, 100) but 4° off the diagonal.
    const a = (49 * Math.PI) / 180;
    await d.draw(Array.from({ length: 20 }, (_, i) => [i * 2 * Math.cos(a), i * 2 * Math.sin(a)] as Vec2));
    d.engine.escape();
    await d.finished();
    const c = d.doc.state.entities[0].curve;
    if (c.type !== 'polyline') throw new Error('polyline erwartet');
    const end = c.points[c.points.length - 1];
    expect(end[0]).toBeCloseTo(end[1], 6);
  });

  it('pen commands: 20 of them, pencilHB under its extra names, none for the paintbrush', () => {
    const defs = sketchCommands({ brushBar: () => null, smoothingPanel: () => ({}) as HTMLElement, setLiveStroke: () => {}, previewGuide: () => {} });
    const pens = defs.filter((c) => c.id.startsWith('brush-'));
    expect(pens).toHaveLength(20);
    expect(pens.find((c) => c.id === 'brush-paintbrush')).toBeUndefined();
    const h = makeHarness();
    h.engine.register(defs);
    expect(h.engine.findCommands('Bleistift2')[0].id).toBe('brush-pencilHB');
    expect(h.engine.findCommands('bleistiftbeta')[0].id).toBe('brush-pencilHB');
    expect(h.engine.findCommands('Pinsel')[0].id).toBe('sketch');
    expect(pens.find((c) => c.id === 'brush-pencil2H')?.label).toBe('Bleistift β 2H');
  });

  it('a pen command selects its pen and sketches with it', async () => {
    const d = setup().start('brush-ink');
    expect(getBrushState().brush).toBe('ink');
    await d.draw(straightLine(4));
    d.engine.escape();
    await d.finished();
    expect(d.doc.state.entities[0].sketch?.brush).toBe('ink');
  });
});

describe('freehand', () => {
  const circle = ellipseStroke([0, 0], 20, 20, 0, 0, 2 * Math.PI * 0.97, 80);

  it('a recognised circle taken with "AlsKreis" and Enter is stored as a circle "Kreis"', async () => {
    const d = setup().start('freehand');
    expect(d.ui.lastPrompt?.options).toEqual([]);
    await d.draw(circle);
    expect(d.ui.lastPrompt?.options.map((o) => o.label)).toEqual(['AlsKreis', 'Übernehmen']);
    await d.type('AlsKreis');
    expect(d.ui.lastPrompt?.options[0].label).toBe('AlsKurve');
    d.panels[d.panels.length - 1].onInput(0.6); // the slider switches the shape off
    expect(d.ui.lastPrompt?.options[0].label).toBe('AlsKreis');
    await d.type('AlsKreis');
    await d.type('');
    await d.finished();
    const [e] = d.doc.state.entities;
    expect(e.curve.type).toBe('circle');
    expect(e.sketch).toBeUndefined();
    expect(d.doc.undoLabel).toBe('Kreis');
    expect(d.ui.lastFlash).toEqual({ text: 'Kreis übernommen', kind: 'info' });
  });

  it('a second stroke replaces the first; a stroke of two points is ignored', async () => {
    const d = setup().start('freehand');
    await d.draw(straightLine(10));
    await d.draw([[50, 50], [60, 60]]);
    expect(d.panels).toHaveLength(1);
    await d.draw(circle);
    expect(d.panels).toHaveLength(2);
    await d.type('');
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(1);
    expect(d.doc.undoLabel).toBe('Freihand');
    expect(d.ui.lastFlash?.text).toBe('Kontur übernommen (Glättung 50 %)');
  });

  it('cancelling leaves the document unchanged', async () => {
    const d = setup().start('freehand');
    const before = d.doc.state;
    await d.draw(circle);
    d.engine.escape();
    await d.finished();
    expect(d.doc.state).toBe(before);
  });
});

describe('sketchToCurve', () => {
  it('turns the chosen strokes into curves in one step and removes them on request', async () => {
    const d = setup().start('sketch');
    await d.draw(straightLine(10));
    await d.draw(straightLine(10, 40), [], 'xz');
    d.engine.escape();
    await d.finished();
    const [a, b] = d.doc.state.entities;
    d.doc.select([a.id, b.id]);
    d.start('IK');
    await settleMicrotasks();
    expect(d.doc.selection.size).toBe(0);
    expect(d.panels[0]).toMatchObject({ count: 2, value: 0.5 });
    await d.type('orig');
    expect(d.ui.lastPrompt?.options).toEqual([{ key: 'remove', label: 'OriginalLöschen', value: 'Ja' }]);
    await d.type('');
    await d.finished();
    const entities = d.doc.state.entities;
    expect(entities).toHaveLength(2);
    expect(entities.every((e) => !e.sketch)).toBe(true);
    expect(entities.map((e) => e.plane.kind)).toEqual(['xy', 'xz']);
    expect(d.doc.undoLabel).toBe('In Kontur');
    expect(d.ui.lastFlash?.text).toBe('2 Kontur(en) erzeugt (aktuelle CAD-Ebene „Ebene 1“)');
  });
});

describe('perspective', () => {
  it('without a guide on the current layer the command ends with an error', async () => {
    const d = setup().start('perspective');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die aktuelle Ebene hat keine Perspektive – unter Ebenen mit + anlegen', kind: 'error' });
  });

  it('shows a hidden guide, refuses a front view and moves the nearest point in the top view', async () => {
    const d = setup();
    const id = d.doc.currentLayer.id;
    d.doc.setLayerGuide(id, { type: 2, vps: [[-100, 50], [100, 50]], visible: false, size: 300 });
    d.start('perspective');
    expect(d.doc.undoLabel).toBe('Fluchtpunkte einblenden');
    await d.draw([[0, 0], [10, 0], [10, 10]], [], 'xz');
    expect(d.ui.lastFlash).toEqual({ text: 'Fluchtpunkte lassen sich nur in der Draufsicht verschieben', kind: 'error' });
    expect(d.doc.currentLayer.guide?.vps).toEqual([[-100, 50], [100, 50]]);
    await d.draw([[90, 40], [95, 45], [100, 50]]);
    expect(d.guides.some((g) => g !== null)).toBe(true);
    expect(d.doc.currentLayer.guide?.vps).toEqual([[-100, 60], [110, 60]]); // two points share the horizon
    expect(d.doc.undoLabel).toBe('Fluchtpunkt verschieben');
    await d.type('fertig');
    await d.finished();
    expect(d.guides[d.guides.length - 1]).toBeNull();
  });
});
