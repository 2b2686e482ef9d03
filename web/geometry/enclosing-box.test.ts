import { describe, expect, it } from 'vitest';
import { type Curve2D, curveDomain, curvePointAt } from './curve';
import { type Box6, emptyBox6, planeBoxInto, widenByCurve } from './enclosing-box';
import { openNurbs } from './nurbs';
import { type Plane, planeToWorld } from './plane';

/** The oracle: the box of many points along the curve (its corners too), mapped into the world one by one. */
function sampled(curve: Curve2D, plane: Plane): Box6 {
  const box = emptyBox6();
  const [t0, t1] = curveDomain(curve);
  const ts = Array.from({ length: 20001 }, (_, i) => t0 + ((t1 - t0) * i) / 20000);
  for (let t = Math.ceil(t0); t <= t1; t++) ts.push(t);
  for (const t of ts) {
    const p = planeToWorld(plane, curvePointAt(curve, t));
    for (let k = 0; k < 3; k++) {
      box[k] = Math.min(box[k], p[k]);
      box[k + 3] = Math.max(box[k + 3], p[k]);
    }
  }
  return box;
}

const tilted: Plane = { kind: 'xy', offset: 0, xf: [0.6, 0, 0.8, 5, 0, 1, 0, -2, -0.8, 0, 0.6, 7] };
const planes: [string, Plane][] = [
  ['the top view', { kind: 'xy', offset: 1.5 }],
  ['the front view', { kind: 'xz', offset: -4 }],
  ['the side view', { kind: 'yz', offset: 2 }],
  ['a tilted plane', tilted],
];
// [name, curve, exact on its plane]
const curves: [string, Curve2D, boolean][] = [
  ['a line', { type: 'line', a: [40, -3], b: [-7, 12] }, true],
  ['a polyline', { type: 'polyline', points: [[0, 0], [5, -4], [-2, 9], [3, 3]], closed: true }, true],
  ['a circle', { type: 'circle', center: [2, -1], radius: 4.5 }, true],
  ['an arc over two axes, clockwise', { type: 'arc', center: [3, 3], radius: 2, start: 0.3, sweep: -4 }, true],
  ['a polycurve of a line and an arc', { type: 'polycurve', segments: [{ type: 'line', a: [0, 0], b: [5, 0] }, { type: 'arc', center: [5, 2], radius: 2, start: -Math.PI / 2, sweep: Math.PI }] }, true],
  ['a Bézier', openNurbs([[0, 0], [10, 20], [20, -20], [30, 0]], 3), false],
  ['a rational NURBS', { type: 'nurbs', degree: 2, points: [[1, 0], [1, 1], [0, 1]], knots: [0, 0, 0, 1, 1, 1], weights: [1, Math.SQRT1_2, 1] }, false],
  ['an elliptic arc', { type: 'ellipse', center: [0, 0], rx: 8, ry: 3, rotation: 0.4, start: 0.5, sweep: 2 }, false],
];

describe('the box that holds a curve', () => {
  it.each(curves.flatMap(([name, curve, exact]) => planes.map(([where, plane]) => [`${name} on ${where}`, curve, plane, exact] as const)))(
    '%s holds every point of it, and is its box where its numbers give that',
    (_name, curve, plane, exact) => {
      const box = emptyBox6();
      widenByCurve(box, curve, plane);
      const oracle = sampled(curve, plane);
      for (let k = 0; k < 3; k++) {
        expect(box[k]).toBeLessThanOrEqual(oracle[k] + 1e-9);
        expect(box[k + 3]).toBeGreaterThanOrEqual(oracle[k + 3] - 1e-9);
        if (exact && !plane.xf) {
          expect(box[k]).toBeCloseTo(oracle[k], 5);
          expect(box[k + 3]).toBeCloseTo(oracle[k + 3], 5);
        }
      }
      expect(planeBoxInto(curve, [0, 0, 0, 0])).toBe(exact);
    },
  );
});
