import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import type { Entity } from '../document/entity';
import { commandDriver, front, top } from './edit-commands-test-driver';
import { pathfinderCombine, ringArea, type PathfinderArea } from './pathfinder';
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
    expect(only).toMatchObject({ fill: '#ff0000', stroke: '#000000', fillOpacity: 0.5 });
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
