import { describe, expect, it } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import type { Entity, EntityRequest } from '../document/entity';
import { type Curve2D, curveDomain, curvePointAt } from '../geometry/curve';
import { openNurbs } from '../geometry/nurbs';
import { type Plane, planeToWorld } from '../geometry/plane';
import type { Bounds3 } from './object-info-bounds';
import { documentSelectionBox, gatherFor, gatheredBox, startGathering } from './selection-box';

/** The oracle: the box of many points along every curve, mapped into the world one by one. */
function sampledBox(entities: readonly Pick<Entity, 'curve' | 'plane'>[], samples: number): Bounds3 {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (const e of entities) {
    const [t0, t1] = curveDomain(e.curve);
    // Whole parameters too: a polyline's corners lie there.
    const ts = Array.from({ length: samples + 1 }, (_, i) => t0 + ((t1 - t0) * i) / samples);
    for (let t = Math.ceil(t0); t <= t1; t++) ts.push(t);
    for (const t of ts) {
      const p = planeToWorld(e.plane, curvePointAt(e.curve, t));
      for (let k = 0; k < 3; k++) {
        min[k] = Math.min(min[k], p[k]);
        max[k] = Math.max(max[k], p[k]);
      }
    }
  }
  return { min: min as Bounds3['min'], max: max as Bounds3['max'] };
}

const fromNumbers = new Set(['line', 'polyline', 'circle', 'arc']);

/**
 * The box is the samples' box: exactly for the kinds boxed from their numbers on the axis planes,
 * else within the 0.01 mm of the tessellation the box is taken from.
 */
function expectBoxOf(box: Bounds3 | null, entities: readonly Pick<Entity, 'curve' | 'plane'>[], samples = 20000): void {
  const oracle = sampledBox(entities, samples);
  const exact = entities.every((e) => !e.plane.xf && fromNumbers.has(e.curve.type));
  const tolerance = exact ? 1e-9 : 0.011;
  expect(box).not.toBeNull();
  for (let k = 0; k < 3; k++) {
    expect(Math.abs(box!.min[k] - oracle.min[k])).toBeLessThanOrEqual(tolerance);
    expect(Math.abs(box!.max[k] - oracle.max[k])).toBeLessThanOrEqual(tolerance);
  }
}

const tilted: Plane = { kind: 'xy', offset: 0, xf: [0.6, 0, 0.8, 5, 0, 1, 0, -2, -0.8, 0, 0.6, 7] };
const curves: [string, Curve2D][] = [
  ['a line drawn right to left', { type: 'line', a: [40, -3], b: [-7, 12] }],
  ['an open polyline', { type: 'polyline', points: [[0, 0], [5, -4], [-2, 9], [3, 3]], closed: false }],
  ['a circle', { type: 'circle', center: [2, -1], radius: 4.5 }],
  ['an arc over the top', { type: 'arc', center: [0, 0], radius: 10, start: 1.2, sweep: 1.1 }],
  ['a clockwise arc over two axes', { type: 'arc', center: [3, 3], radius: 2, start: 0.3, sweep: -4 }],
  ['a full clockwise arc', { type: 'arc', center: [1, 1], radius: 2, start: 1, sweep: -2 * Math.PI }],
  ['a Bézier', openNurbs([[0, 0], [10, 20], [20, -20], [30, 0]], 3)],
  ['an ellipse', { type: 'ellipse', center: [0, 0], rx: 8, ry: 3, rotation: 0.4, start: 0, sweep: 4 }],
  ['a polycurve', { type: 'polycurve', segments: [{ type: 'line', a: [0, 0], b: [5, 0] }, { type: 'arc', center: [5, 2], radius: 2, start: -Math.PI / 2, sweep: Math.PI }] }],
];
const planes: [string, Plane][] = [
  ['the top view', { kind: 'xy', offset: 1.5 }],
  ['the front view', { kind: 'xz', offset: -4 }],
  ['the side view', { kind: 'yz', offset: 2 }],
  ['a tilted plane', tilted],
];

describe('the box of a selection', () => {
  it.each(curves.flatMap(([name, curve]) => planes.map(([where, plane]) => [`${name} on ${where}`, curve, plane] as const)))('%s', (_name, curve, plane) => {
    const g = startGathering([{ id: 'e', layerId: 'l', curve, plane }]);
    expect(gatherFor(g, 1000)).toBe(true);
    expectBoxOf(gatheredBox(g), [{ curve, plane }]);
  });

  it('of many kinds on many planes together is the box of all their points', () => {
    const entities = curves.flatMap(([, curve], i) => planes.map(([, plane], j) => ({ id: `e${i}-${j}`, layerId: 'l', curve, plane })));
    const g = startGathering(entities);
    expect(gatherFor(g, 1000)).toBe(true);
    expectBoxOf(gatheredBox(g), entities);
    expect(gatheredBox(startGathering([]))).toBeNull();
  });
});

function drawing(count: number): { doc: DrawingDocument; requests: EntityRequest[] } {
  const doc = new DrawingDocument();
  const requests: EntityRequest[] = [];
  for (let i = 0; i < count; i++) {
    const [, curve] = curves[i % curves.length];
    const [, plane] = planes[i % planes.length];
    const shift = (i * 7) % 300;
    requests.push({ curve: curve.type === 'line' ? { type: 'line', a: [shift, -shift], b: [shift + 1, 2 * shift] } : curve, plane });
  }
  doc.addEntities(requests);
  return { doc, requests };
}

const idle = () => new Promise((resolve) => setTimeout(resolve, 5));

describe("the document's selection box of a large selection", () => {
  it('is gathered in idle time when the asking task has no time for it, and those who asked hear when it is known', async () => {
    const { doc, requests } = drawing(3000);
    doc.selectAll();
    let told = 0;
    // No time where it is asked for: the box comes later.
    expect(documentSelectionBox(doc, [], { budgetMs: 0, onKnown: () => told++ })).toBeNull();
    expect(documentSelectionBox(doc, [], { onKnown: () => told++ })).toBeNull();
    for (let i = 0; i < 2000 && told === 0; i++) await idle();
    expect(told).toBe(2);
    const box = documentSelectionBox(doc, []);
    expectBoxOf(box, requests, 500);
    // With a body box beside it.
    const withBody = documentSelectionBox(doc, [{ min: [-1000, 0, 0], max: [0, 0, 0] }]);
    expect(withBody!.min[0]).toBe(-1000);
    expect(withBody!.max).toEqual(box!.max);
  });

  it('is not announced once the drawing changed, and is taken up again when an undo brings the drawing back', async () => {
    const { doc, requests } = drawing(3000);
    doc.selectAll();
    const [all, before] = [doc.selection, doc.state.entities];
    let told = 0;
    expect(documentSelectionBox(doc, [], { budgetMs: 0, onKnown: () => told++ })).toBeNull();
    doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [1, 1] }, plane: { kind: 'xy', offset: 0 } }]);
    for (let i = 0; i < 50; i++) await idle();
    expect(told).toBe(0);
    doc.undo();
    expect([doc.selection, doc.state.entities]).toEqual([all, before]);
    expect(documentSelectionBox(doc, [], { budgetMs: 0, onKnown: () => told++ })).toBeNull();
    for (let i = 0; i < 2000 && told === 0; i++) await idle();
    // Both askers hear it then.
    expect(told).toBe(2);
    expectBoxOf(documentSelectionBox(doc, []), requests, 500);
  });
});
