// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Vec3 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { surfacePole } from '../kernel/freeform-surface';
import { freeformCommands } from './freeform-commands';
import { FreeformOverlay, type FreeformViewport } from './freeform-overlay';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

beforeEach(() => commandMemory.clear());

/** One view of 800 × 600 pixels with its corner at (100, 50): the top view, 5 px per mm, centred on the origin. */
function topView(): FreeformViewport & { renders: number } {
  const root = document.createElement('div');
  return {
    root,
    slots: [{}],
    rects: [{ x: 100, y: 50, width: 800, height: 600 }],
    maximized: null,
    renders: 0,
    projector: () => (p: Vec3) => [400 + 5 * p[0], 300 - 5 * p[1]],
    requestRender() {
      this.renders++;
    },
  };
}

/** Canvas pixels of a plane point in the top view. */
const at = (x: number, y: number): [number, number] => [100 + 400 + 5 * x, 50 + 300 - 5 * y];

function driver() {
  const d = modellingDriver(freeformCommands);
  const viewport = topView();
  const overlay = new FreeformOverlay(viewport, d.doc);
  Object.assign(d.view, { freeform: overlay });
  const circle = d.draw({ type: 'circle', center: [0, 0], radius: 40 });
  return { ...d, overlay, viewport, circle };
}

async function newSurface(d: ReturnType<typeof driver>, points = '9') {
  d.select(d.circle.id);
  await d.start('Formbare Fläche');
  await d.type(points);
  return d.doc.state.bodies[d.doc.state.bodies.length - 1];
}

const surfaceOf = (d: ReturnType<typeof driver>) => d.doc.state.bodies[0].srf!;
const poleZ = (d: ReturnType<typeof driver>, index: number) => surfacePole(surfaceOf(d), index)[2];

describe('freeform surface', () => {
  it('9 points give a 9 × 9 net of degree 3 centred over the outline; 20 gives 15 × 15; 3 is asked again', async () => {
    const d = driver();
    const body = await newSurface(d);
    expect([body.name, body.kind, body.srf?.nu, body.srf?.nv, body.srf?.degree]).toEqual(['Formbare Fläche', 'mesh', 9, 9, 3]);
    expect(surfacePole(body.srf!, 40).map((x) => Math.round(x * 1e9) / 1e9)).toEqual([0, 0, 0]);
    expect(body.mesh!.indices.length).toBeGreaterThan(0);
    expect(d.overlay.active).toBe(true);
    expect(d.ui.lastPrompt?.options.map((o) => o.label)).toEqual(['Weich', 'Höhe', 'Alle', 'Keine']);
    await d.type('');
    await d.finished();
    expect(d.overlay.active).toBe(false);

    await newSurface(d, '20');
    expect(d.doc.state.bodies[1].srf?.nu).toBe(15);
    await d.escape();
    expect(d.overlay.active).toBe(false);

    d.select(d.circle.id);
    await d.start('FF');
    await d.type('3');
    expect(d.engine.pending?.type).toBe('number');
    await d.escape();
  });

  it('a tap selects a point and a second tap deselects it; a press moving under 6 px is a tap', async () => {
    const d = driver();
    const body = await newSurface(d);
    const middle = surfacePole(body.srf!, 40);
    expect(d.overlay.grab({ slot: 0, screen: at(middle[0] + 2, middle[1]) })).toBe(true);
    d.overlay.move({ screen: at(middle[0] + 2, middle[1] + 1) });
    d.overlay.end();
    expect(d.overlay.selected()).toEqual([40]);
    await new Promise((r) => setTimeout(r, 0));
    expect(d.ui.lastPrompt?.prompt).toBe('1 Punkt gewählt – Punkt greifen und nach oben/unten ziehen');
    expect(d.engine.pending?.type).toBe('stroke');
    d.overlay.draw();
    expect(d.overlay.svg.querySelectorAll('circle.ff-pt').length).toBe(81);
    expect(d.overlay.svg.querySelectorAll('circle.on').length).toBe(1);
    d.overlay.grab({ slot: 0, screen: at(middle[0], middle[1]) });
    d.overlay.end();
    expect(d.overlay.selected()).toEqual([]);
    expect(d.overlay.grab({ slot: 0, screen: [5, 5] })).toBe(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(d.ui.lastPrompt?.prompt).toMatch(/^Punkt antippen/);
    await d.escape();
    await d.finished();
    expect(d.overlay.active).toBe(false);
    expect(d.doc.state.bodies[0]).toBe(body);
  });

  it('dragging in the top view raises by screen-up in 0.1 mm steps; undo restores the net', async () => {
    const d = driver();
    const body = await newSurface(d);
    d.overlay.sel = new Set([0]);
    const [x, y] = surfacePole(body.srf!, 40);
    d.overlay.grab({ slot: 0, screen: at(x, y) });
    // 5 px per mm: 51.3 px up is 10.26 mm, taken as 10.3.
    d.overlay.move({ screen: [at(x, y)[0], at(x, y)[1] - 51.3] });
    expect(d.overlay.selected()).toEqual([40]);
    d.overlay.draw();
    expect(d.overlay.svg.querySelector('path.ff-iso')).not.toBeNull();
    d.overlay.end();
    expect(poleZ(d, 40)).toBeCloseTo(10.3, 9);
    expect(poleZ(d, 41)).toBe(0);
    expect(d.doc.undoLabel).toBe('Flächenpunkte verschieben');
    d.doc.undo();
    expect(d.doc.state.bodies[0].srf).toBe(body.srf);
    expect(d.doc.state.bodies[0].mesh).toBe(body.mesh);
  });

  it('with softness "mittel" a drag of 10 mm raises neighbours by 7.5 and two steps away by 2.5', async () => {
    const d = driver();
    const body = await newSurface(d);
    await d.option('soft');
    await d.option('soft');
    expect(d.ui.lastFlash?.text).toBe('Weich: mittel – Nachbarpunkte gehen mit');
    const [x, y] = surfacePole(body.srf!, 40);
    d.overlay.grab({ slot: 0, screen: at(x, y) });
    d.overlay.move({ screen: [at(x, y)[0], at(x, y)[1] - 50] });
    d.overlay.end();
    expect([40, 41, 49, 42, 58, 43].map((k) => Math.round(poleZ(d, k) * 1e9) / 1e9)).toEqual([10, 7.5, 7.5, 2.5, 2.5, 0]);
  });

  it('dragging a selected point moves every selected point; a cancelled drag changes nothing', async () => {
    const d = driver();
    const body = await newSurface(d);
    d.overlay.sel = new Set([10, 40]);
    const [x, y] = surfacePole(body.srf!, 40);
    d.overlay.grab({ slot: 0, screen: at(x, y) });
    d.overlay.move({ screen: [at(x, y)[0], at(x, y)[1] + 25] });
    d.overlay.cancel();
    expect(d.doc.state.bodies[0]).toBe(body);
    d.overlay.grab({ slot: 0, screen: at(x, y) });
    d.overlay.move({ screen: [at(x, y)[0], at(x, y)[1] + 25] });
    d.overlay.end();
    expect([poleZ(d, 10), poleZ(d, 40), poleZ(d, 11)]).toEqual([-5, -5, 0]);
  });

  it('"Höhe" asks nothing without points and sets the chosen points otherwise', async () => {
    const d = driver();
    await newSurface(d);
    await d.option('height');
    expect(d.ui.lastFlash).toEqual({ text: 'Erst Punkte antippen.', kind: 'error' });
    expect(d.engine.pending?.type).toBe('stroke');
    await d.option('all');
    expect(d.ui.lastPrompt?.prompt).toBe('81 Punkte gewählt – Punkt greifen und nach oben/unten ziehen');
    await d.option('height');
    expect(d.engine.pending?.type === 'number' && d.engine.pending.opts.default).toBe(0);
    await d.type('4');
    expect(surfaceOf(d).poles.filter((_, i) => i % 3 === 2).every((z) => z === 4)).toBe(true);
    expect(d.doc.undoLabel).toBe('Flächenpunkte Höhe');
    await d.option('none');
    expect(d.overlay.selected()).toEqual([]);
  });

  it('editing an existing surface reopens its points; without an overlay it is refused', async () => {
    const d = driver();
    const body = await newSurface(d);
    await d.type('');
    await d.finished();
    d.select(body.id);
    await d.start('Flächenpunkte');
    expect(d.overlay.bodyId).toBe(body.id);
    await d.type('');
    await d.finished();

    Object.assign(d.view, { freeform: undefined });
    d.select(body.id);
    await d.start('FPU');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Punkte bearbeiten geht nur in der Zeichenfläche.', kind: 'error' });
  });
});
