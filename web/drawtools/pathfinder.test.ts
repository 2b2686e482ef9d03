import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import type { Entity } from '../document/entity';
import { commandDriver, front, top } from './testing/edit-commands-test-driver';
import { pathfinderCombine, ringArea, type PathfinderArea, type PathfinderOp } from './pathfinder';
import { pathfinderCommands } from './pathfinder-commands';

const squareRing = (x: number, y: number, s: number): Vec2[] => [[x, y], [x + s, y], [x + s, y + s], [x, y + s]];
const square = (x: number, y: number, s: number): Curve2D => ({ type: 'polyline', points: squareRing(x, y, s), closed: true });
const area = (ring: Vec2[], fill: string, ...holes: Vec2[][]): PathfinderArea => ({ rings: [ring, ...holes], fill });

describe('pathfinderCombine', () => {
  const red = area(squareRing(0, 0, 10), 'red');
  const blue = area(squareRing(5, 5, 10), 'blue');

  it('divide of two overlapping squares gives the lower remainder, the overlap in the upper colour and the upper remainder', () => {
    const out = pathfinderCombine('divide', [red, blue]);
    expect(out.map((a) => [a.fill, ringArea(a.outer)])).toEqual([
      ['red', 75],
      ['blue', 25],
      ['blue', 75],
    ]);
    // Rings come back open.
    for (const a of out) expect(a.outer[0]).not.toEqual(a.outer[a.outer.length - 1]);
  });

  it.each([
    ['unite', [['blue', 175]]],
    ['intersect', [['blue', 25]]],
    ['minusFront', [['red', 75]]],
    ['exclude', [['blue', 75], ['blue', 75]]],
  ] as const)('%s takes its style from the right area', (op, expected) => {
    const out = pathfinderCombine(op, [red, blue]);
    expect(out.map((a) => [a.fill, ringArea(a.outer)])).toEqual(expected);
  });

  it('every result takes fill and opacity from the area its colour came from', () => {
    const opaqueRed = area(squareRing(0, 0, 10), 'red');
    const faintBlue: PathfinderArea = { ...area(squareRing(5, 5, 10), 'blue'), fillOpacity: 0.3 };
    const cases: [PathfinderOp, [string | undefined, number | undefined][]][] = [
      ['minusFront', [['red', undefined]]],
      ['unite', [['blue', 0.3]]],
      ['divide', [['red', undefined], ['blue', 0.3], ['blue', 0.3]]],
    ];
    for (const [op, expected] of cases) {
      expect(pathfinderCombine(op, [opaqueRed, faintBlue]).map((a) => [a.fill, a.fillOpacity]), op).toEqual(expected);
    }
    // Reversed stacking: a faint area below an opaque one.
    const faintRed: PathfinderArea = { ...opaqueRed, fillOpacity: 0.6 };
    const opaqueBlue = area(squareRing(5, 5, 10), 'blue');
    expect(pathfinderCombine('minusFront', [faintRed, opaqueBlue]).map((a) => a.fillOpacity)).toEqual([0.6]);
    expect(pathfinderCombine('intersect', [faintRed, opaqueBlue]).map((a) => a.fillOpacity)).toEqual([undefined]);
  });

  it('keeps holes, drops slivers below 1e-4 mm² and fails on non-finite points', () => {
    const holed = area(squareRing(0, 0, 10), 'red', squareRing(2, 2, 2), squareRing(6, 6, 0.005));
    const [out] = pathfinderCombine('unite', [holed, area(squareRing(20, 20, 1), 'red')]).filter((a) => a.holes.length > 0);
    expect(out.holes).toHaveLength(1);
    expect(ringArea(out.holes[0])).toBeCloseTo(4, 9);
    expect(pathfinderCombine('unite', [area(squareRing(0, 0, 0.005), 'red'), area(squareRing(3, 3, 0.005), 'red')])).toEqual([]);
    expect(() => pathfinderCombine('unite', [area([[0, 0], [Infinity, 0], [1, 1]], 'red')])).toThrow();
  });
});

describe('pathfinder commands', () => {
  const driver = () => commandDriver(pathfinderCommands);
  const circle: Curve2D = { type: 'circle', center: [10, 10], radius: 5 };

  function redSquareBlueCircle(d: ReturnType<typeof driver>): Entity[] {
    const made = d.add(
      { curve: square(0, 0, 10), plane: top, paint: { fill: '#ff0000', stroke: '#000000' } },
      { curve: circle, plane: top, paint: { fill: '#0000ff', fillOpacity: 0.5 } },
    );
    // Chosen top first: the stacking order is the document's, not the choice's.
    d.doc.select([made[1].id, made[0].id]);
    return made;
  }

  it('unite of a red square below a blue circle gives one blue area on the top area\'s layer', async () => {
    const d = driver();
    redSquareBlueCircle(d);
    d.start('PFV');
    await d.finished();
    const [only, ...rest] = d.doc.state.entities;
    expect(rest).toEqual([]);
    expect(only).toMatchObject({ curve: { type: 'polyline', closed: true }, fill: '#0000ff', fillOpacity: 0.5 });
    expect(only).not.toHaveProperty('stroke');
    expect(only.group).toBeUndefined();
    expect(d.doc.undoLabel).toBe('Vereinen');
    expect(d.ui.lastFlash).toEqual({ text: 'Vereinen: 1 Fläche', kind: 'info' });
    expect([...d.doc.selection]).toEqual([only.id]);
  });

  it('minus front of the same pair leaves the red square with the circle cut away', async () => {
    const d = driver();
    redSquareBlueCircle(d);
    d.start('pf-minusFront');
    await d.finished();
    const [only] = d.doc.state.entities;
    expect(d.doc.state.entities).toHaveLength(1);
    // Colour and opacity come from the same (bottom) area: the opaque red square.
    expect(only).toMatchObject({ fill: '#ff0000', stroke: '#000000' });
    expect(only).not.toHaveProperty('fillOpacity');
    const points = (only.curve as { points: Vec2[] }).points;
    expect(ringArea(points)).toBeCloseTo(100 - (25 * Math.PI) / 4, 1);
  });

  it('divide of two overlapping squares makes three filled polylines', async () => {
    const d = driver();
    const made = d.add(
      { curve: square(0, 0, 10), plane: top, paint: { fill: '#ff0000' } },
      { curve: square(5, 5, 10), plane: top, paint: { fill: '#0000ff' } },
    );
    d.doc.select(made.map((e) => e.id));
    d.start('Teilen');
    await d.finished();
    expect(d.doc.state.entities.map((e) => e.fill)).toEqual(['#ff0000', '#0000ff', '#0000ff']);
    expect(d.ui.lastFlash?.text).toBe('Teilen: 3 Flächen');
  });

  it('refusals change nothing: one area, areas that do not overlap', async () => {
    const d = driver();
    const [a, b] = d.add({ curve: square(0, 0, 1), plane: top, paint: { fill: '#ff0000' } }, { curve: square(5, 5, 1), plane: top });
    d.doc.select([a.id]);
    d.start('pf-unite');
    await d.finished();
    d.doc.select([a.id, b.id]);
    d.start('pf-intersect');
    await d.finished();
    expect(d.errors()).toEqual(['Bitte mindestens zwei geschlossene Flächen wählen.', 'Schnittmenge 2D: es bleibt nichts übrig.']);
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('a failure inside the polygon booleans is reported and changes nothing', async () => {
    const d = driver();
    const broken: Curve2D = { type: 'polyline', points: [[0, 0], [Infinity, 0], [1, 1]], closed: true };
    const made = d.add({ curve: broken, plane: top, paint: { fill: '#ff0000' } }, { curve: square(0, 0, 1), plane: top });
    d.doc.select(made.map((e) => e.id));
    d.start('pf-unite');
    await d.finished();
    expect(d.errors()).toEqual(['Vereinen ging nicht – die Flächen sind zu verwickelt.']);
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('a chosen hole stays a hole: the united area and its hole share a new group', async () => {
    const d = driver();
    const made = d.add(
      { curve: square(0, 0, 10), plane: top, group: 'g', paint: { fill: '#ff0000', stroke: '#333333' } },
      { curve: square(2, 2, 2), plane: top, group: 'g', paint: { hole: true } },
      { curve: square(8, 8, 5), plane: top, paint: { fill: '#00ff00', stroke: '#333333' } },
    );
    d.doc.select(made.map((e) => e.id));
    d.start('pf-unite');
    await d.finished();
    const [outer, hole] = d.doc.state.entities;
    expect(d.doc.state.entities).toHaveLength(2);
    expect(outer).toMatchObject({ fill: '#00ff00', stroke: '#333333' });
    expect(hole).toMatchObject({ hole: true, stroke: '#333333' });
    expect(hole).not.toHaveProperty('fill');
    expect(outer.group).toBeDefined();
    expect(outer.group).not.toBe('g');
    expect(hole.group).toBe(outer.group);
  });

  it('minus front of an opaque red square under a faint blue area gives an opaque red area', async () => {
    const d = driver();
    const made = d.add(
      { curve: square(0, 0, 10), plane: top, paint: { fill: '#ff0000' } },
      { curve: square(5, 5, 10), plane: top, paint: { fill: '#0000ff', fillOpacity: 0.3 } },
    );
    d.doc.select(made.map((e) => e.id));
    d.start('pf-minusFront');
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(1);
    expect(d.doc.state.entities[0].fill).toBe('#ff0000');
    expect(d.doc.state.entities[0]).not.toHaveProperty('fillOpacity');
  });

  it('with fewer than two areas in the first chosen plane nothing changes', async () => {
    for (const [op, label] of [['pf-unite', 'Vereinen'], ['pf-intersect', 'Schnittmenge 2D'], ['pf-divide', 'Teilen']]) {
      const d = driver();
      const made = d.add(
        { curve: { type: 'circle', center: [0, 0], radius: 5 }, plane: top, paint: { fill: '#ff0000' } },
        { curve: square(0, 0, 10), plane: front, paint: { fill: '#00ff00' } },
      );
      d.doc.select(made.map((e) => e.id));
      d.start(op);
      await d.finished();
      expect(d.errors(), op).toEqual([
        'Nur Flächen in derselben Ebene werden verrechnet.',
        `${label}: weniger als zwei Flächen übrig – nichts geändert.`,
      ]);
      expect(d.doc.state.entities, op).toEqual(made);
      expect(d.steps(), op).toEqual(['Zeichnen']);
    }
  });

  it('an area whose hole is not chosen (locked layer) is left out and keeps its hole', async () => {
    const d = driver();
    const locked = d.doc.addLayer('Gesperrt');
    const drawing = d.doc.state.layers[0];
    d.doc.setCurrentLayer(drawing.id);
    const [holed, hole, b, c] = d.add(
      { curve: square(0, 0, 10), plane: top, group: 'g', paint: { fill: '#ff0000' } },
      { curve: square(2, 2, 2), plane: top, group: 'g', layerId: locked.id, paint: { hole: true } },
      { curve: square(8, 8, 5), plane: top, paint: { fill: '#00ff00' } },
      { curve: square(11, 11, 5), plane: top, paint: { fill: '#0000ff' } },
    );
    d.doc.updateLayer(locked.id, { locked: true });
    d.doc.select([holed.id, b.id, c.id]);
    expect(d.doc.selection.has(hole.id)).toBe(false);
    d.start('pf-unite');
    await d.finished();
    expect(d.errors()).toEqual(['1 Fläche bleibt außen vor: ihr Loch ist nicht gewählt (gesperrte oder ausgeblendete Ebene).']);
    const ids = d.doc.state.entities.map((e) => e.id);
    expect(ids.slice(0, 2)).toEqual([holed.id, hole.id]);
    expect(ids).not.toContain(b.id);
    expect(ids).not.toContain(c.id);
    expect(d.doc.state.entities.slice(2).map((e) => e.fill)).toEqual(['#0000ff']);

    // With only one other area left, nothing changes at all.
    d.doc.undo();
    d.doc.select([holed.id, b.id]);
    d.start('pf-unite');
    await d.finished();
    expect(d.doc.state.entities.map((e) => e.id)).toEqual([holed.id, hole.id, b.id, c.id]);
    expect(d.steps()).toEqual(['Neue Ebene', 'Aktuelle Ebene', 'Zeichnen', 'Ebene ändern']);
  });

  it('each area of one group takes only the holes that lie inside it', async () => {
    // Like the letters of a text: two outlines with a hole each, all in one group;
    // only the second letter's hole lies on a locked layer.
    const d = driver();
    const locked = d.doc.addLayer('Gesperrt');
    d.doc.setCurrentLayer(d.doc.state.layers[0].id);
    const [a, b, holeA, holeB, c] = d.add(
      { curve: square(0, 0, 10), plane: top, group: 'g', paint: { fill: '#ff0000' } },
      { curve: square(20, 0, 10), plane: top, group: 'g', paint: { fill: '#ff0000' } },
      { curve: square(2, 2, 2), plane: top, group: 'g', paint: { hole: true } },
      { curve: square(22, 2, 2), plane: top, group: 'g', layerId: locked.id, paint: { hole: true } },
      { curve: square(5, 5, 10), plane: top, paint: { fill: '#00ff00' } },
    );
    d.doc.updateLayer(locked.id, { locked: true });
    d.doc.select([a.id, c.id]);
    d.start('pf-unite');
    await d.finished();
    expect(d.errors()).toEqual(['1 Fläche bleibt außen vor: ihr Loch ist nicht gewählt (gesperrte oder ausgeblendete Ebene).']);
    const ids = d.doc.state.entities.map((e) => e.id);
    expect(ids.slice(0, 2)).toEqual([b.id, holeB.id]);
    expect(ids).not.toContain(holeA.id);
    const [outer, hole] = d.doc.state.entities.slice(2);
    expect(ringArea((outer.curve as { points: Vec2[] }).points)).toBeCloseTo(175, 6);
    expect(hole).toMatchObject({ hole: true, group: outer.group });
    expect(ringArea((hole.curve as { points: Vec2[] }).points)).toBeCloseTo(4, 6);
  });

  it('areas of the top and the front view: only those in the first chosen entity\'s plane are combined', async () => {
    const d = driver();
    const made = d.add(
      { curve: square(0, 0, 10), plane: top, paint: { fill: '#ff0000' } },
      { curve: square(5, 5, 10), plane: top, paint: { fill: '#0000ff' } },
      { curve: square(0, 0, 10), plane: front, paint: { fill: '#00ff00' } },
    );
    d.doc.select(made.map((e) => e.id));
    d.start('pf-unite');
    await d.finished();
    expect(d.errors()).toEqual(['Nur Flächen in derselben Ebene werden verrechnet.']);
    expect(d.doc.state.entities.map((e) => [e.plane, e.fill])).toEqual([
      [front, '#00ff00'],
      [top, '#0000ff'],
    ]);
  });
});
