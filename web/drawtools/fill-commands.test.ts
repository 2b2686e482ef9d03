// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { drawCommands } from './draw-commands';
import { editCommands } from './edit-commands';
import { commandDriver, line, top } from './testing/edit-commands-test-driver';
import { applyPaint, areaRing, fillCommands, isFillableArea } from './fill-commands';
import { currentPaint, defaultFillStyle, getFillStyle, loadFillStyle, setFillStyle } from './fill-style';

const square = (x: number, y: number, s: number): Curve2D => ({
  type: 'polyline',
  points: [[x, y], [x + s, y], [x + s, y + s], [x, y + s]],
  closed: true,
});

beforeEach(() => {
  localStorage.clear();
  loadFillStyle();
  commandMemory.clear();
});

describe('fill style', () => {
  it('starts from the defaults, stores every change and merges the stored record over the defaults on load', () => {
    expect(getFillStyle()).toEqual(defaultFillStyle);
    expect(currentPaint()).toEqual({ fill: '#f2a33a' });
    setFillStyle({ fillOpacity: 0.5, stroke: '#112233' });
    expect(JSON.parse(localStorage.getItem('pramo.cad.illustration')!)).toEqual({ fill: '#f2a33a', fillOpacity: 0.5, stroke: '#112233' });
    expect(currentPaint()).toEqual({ fill: '#f2a33a', fillOpacity: 0.5, stroke: '#112233' });
    localStorage.setItem('pramo.cad.illustration', JSON.stringify({ fill: '#00ff00' }));
    expect(loadFillStyle()).toEqual({ ...defaultFillStyle, fill: '#00ff00' });
    localStorage.setItem('pramo.cad.illustration', '[1, 2]');
    expect(loadFillStyle()).toEqual(defaultFillStyle);
  });
});

describe('painting entities', () => {
  it('sets no fill on open curves or holes, never stores an opacity of 1, stores 0.5', () => {
    const d = commandDriver([]);
    const [open, hole, closed, other] = d.add(
      line([0, 0], [1, 0]),
      { curve: square(1, 1, 1), plane: top, paint: { hole: true } },
      { curve: square(0, 0, 5), plane: top },
      { curve: square(9, 9, 1), plane: top, paint: { fill: '#000000', fillOpacity: 0.3 } },
    );
    expect(applyPaint(d.doc, [], { fill: '#ff0000' }, 'Füllen')).toBe(0);
    expect(d.steps()).toEqual(['Zeichnen']);
    expect(applyPaint(d.doc, [open, hole, closed], { fill: '#ff0000', fillOpacity: 0.5, stroke: '' }, 'Füllen')).toBe(3);
    expect(d.doc.entity(open.id)).toEqual(open);
    expect(d.doc.entity(hole.id)).toEqual(hole);
    expect(d.doc.entity(closed.id)).toMatchObject({ fill: '#ff0000', fillOpacity: 0.5 });
    expect(d.doc.entity(closed.id)).not.toHaveProperty('stroke');
    applyPaint(d.doc, [other], { fill: '#ffffff', fillOpacity: 1, stroke: 'none' }, 'Füllen');
    expect(d.doc.entity(other.id)).not.toHaveProperty('fillOpacity');
    expect(d.doc.entity(other.id)).toMatchObject({ fill: '#ffffff', stroke: 'none' });
    expect(d.steps()).toEqual(['Zeichnen', 'Füllen', 'Füllen']);
    expect([...d.doc.selection]).toEqual([other.id]);
  });

  it('fillable areas are closed plain curves; a ring does not repeat its first point', () => {
    const d = commandDriver([]);
    const [open, closed, circle] = d.add(
      line([0, 0], [1, 0]),
      { curve: square(0, 0, 5), plane: top },
      { curve: { type: 'circle', center: [0, 0], radius: 3 }, plane: top },
    );
    expect([open, closed, circle].map(isFillableArea)).toEqual([false, true, true]);
    expect(isFillableArea({ ...closed, dim: 'linear' })).toBe(false);
    expect(areaRing(closed.curve)).toEqual([[0, 0], [5, 0], [5, 5], [0, 5]]);
    const ring = areaRing(circle.curve);
    expect(ring[0]).not.toEqual(ring[ring.length - 1]);
  });
});

describe('area and applyFill', () => {
  const driver = () => commandDriver(fillCommands);

  it('draws a closed filled polyline in the current fill style and selects it', async () => {
    setFillStyle({ fill: '#123456', fillOpacity: 0.25 });
    const d = driver().start('FL');
    for (const p of [[0, 0], [10, 0], [10, 10]] as Vec2[]) await d.click(p);
    d.move([0, 10]);
    expect(d.view.preview[0].curve).toMatchObject({ type: 'polyline', closed: true });
    await d.type('');
    await d.finished();
    const [area] = d.doc.state.entities;
    expect(area).toMatchObject({ curve: { type: 'polyline', closed: true }, fill: '#123456', fillOpacity: 0.25 });
    expect(d.doc.undoLabel).toBe('Fläche');
    expect([...d.doc.selection]).toEqual([area.id]);
  });

  it('fewer than three points add nothing', async () => {
    const d = driver().start('area');
    await d.click([0, 0]);
    await d.click([10, 0]);
    await d.type('');
    await d.finished();
    expect(d.doc.state.entities).toEqual([]);
    expect(d.errors()).toEqual([]);
  });

  it('applyFill offers only closed curves and paints them with the current style', async () => {
    const d = driver();
    const [open, closed] = d.add(line([0, 0], [1, 0]), { curve: square(0, 0, 5), plane: top });
    d.doc.select([open.id, closed.id]);
    d.start('Fill');
    await d.finished();
    expect(d.doc.entity(open.id)).toEqual(open);
    expect(d.doc.entity(closed.id)?.fill).toBe('#f2a33a');
    expect(d.doc.undoLabel).toBe('Füllen');
  });

  it('registers with the draw and edit commands without a name clash', () => {
    const d = commandDriver([...drawCommands, ...editCommands, ...fillCommands]);
    expect(d.engine.conflicts).toEqual([]);
    expect(fillCommands.map((c) => c.id)).toEqual(['area', 'applyFill', 'pf-divide', 'pf-unite', 'pf-minusFront', 'pf-intersect', 'pf-exclude']);
  });
});
