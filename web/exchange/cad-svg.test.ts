import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { openNurbs } from '../geometry/nurbs';
import type { Plane } from '../geometry/plane';
import { curveBounds, tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { svgLayerId, writeCadSvg } from './cad-svg';
import { expectGolden } from './testing/golden';
import { readSvg } from './svg-reader';

const top: Plane = { kind: 'xy', offset: 0 };
const layers: DrawingLayer[] = [
  { id: 'a', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' },
  { id: 'b', name: '2 Wände & "Türen"', color: '#ff6b5e', visible: true, locked: false, kind: 'cad' },
  { id: 'c', name: 'Leer', color: '#4fb0ff', visible: true, locked: false, kind: 'cad' },
];
let n = 0;
const entity = (curve: Curve2D, layerId = 'a', plane: Plane = top): Entity => ({ id: String(++n), layerId, plane, curve });

/** The d attribute of the only path of an SVG made from one curve. */
function pathOf(curve: Curve2D): string {
  const { svg } = writeCadSvg({ entities: [entity(curve)], layers });
  return /<path d="([^"]*)"/.exec(svg)?.[1] ?? '';
}

describe('writeCadSvg', () => {
  it('writes arcs with flags for the flipped Y axis and full turns as two commands', () => {
    const cases: [Curve2D, string][] = [
      [{ type: 'arc', center: [0, 0], radius: 5, start: 0, sweep: Math.PI }, 'M5 0 A5 5 0 0 0 -5 0'],
      [{ type: 'arc', center: [0, 0], radius: 5, start: Math.PI, sweep: -Math.PI }, 'M-5 0 A5 5 0 0 1 5 0'],
      [{ type: 'arc', center: [0, 0], radius: 5, start: 0, sweep: 1.5 * Math.PI }, 'M5 0 A5 5 0 1 0 0 5'],
      [{ type: 'arc', center: [0, 0], radius: 5, start: 0, sweep: 2 * Math.PI }, 'M5 0 A5 5 0 0 0 -5 0 A5 5 0 0 0 5 0'],
      [{ type: 'ellipse', center: [0, 0], rx: 4, ry: 2, rotation: 0, start: 0, sweep: 1.5 * Math.PI }, 'M4 0 A4 2 0 0 0 -2.8284 -1.4142 A4 2 0 0 0 0 2'],
      [{ type: 'polyline', points: [[0, 0], [1, 0], [1, 1]], closed: true }, 'M0 0 L1 0 L1 -1 L0 0 Z'],
      [openNurbs([[0, 0], [1, 1], [2, 1], [3, 0]], 3), 'M0 0 C1 -1 2 -1 3 0'],
      [openNurbs([[0, 0], [1, 1], [2, 0]], 2), 'M0 0 Q1 -1 2 0'],
      [
        {
          type: 'polycurve',
          segments: [
            { type: 'line', a: [0, 0], b: [10, 0] },
            { type: 'arc', center: [10, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI },
            { type: 'line', a: [10, 10], b: [0, 0] },
          ],
        },
        'M0 0 L10 0 A5 5 0 0 0 10 -10 L0 0 Z',
      ],
    ];
    for (const [curve, d] of cases) expect(pathOf(curve)).toBe(d);
  });

  it('draws every curve where it lies: written paths read back onto the same points', () => {
    // Half-circle commands are ill-conditioned: an end point rounded by 5e-5 moves the centre
    // by up to √(2 r · 5e-5) sideways, which is why full turns get their own tolerance.
    const halfCircle = 2 * Math.sqrt(2 * 2 * 5e-5);
    const curves: Curve2D[] = [
      { type: 'arc', center: [3, 4], radius: 5, start: 0.3, sweep: 2.5 },
      { type: 'arc', center: [3, 4], radius: 5, start: 2, sweep: -4 },
      { type: 'arc', center: [0, 0], radius: 2, start: 1, sweep: -2 * Math.PI },
      { type: 'ellipse', center: [1, 2], rx: 6, ry: 2, rotation: 0.4, start: 0.5, sweep: -4.5 },
      openNurbs([[0, 0], [1, 3], [4, 3], [5, 0], [7, -2], [9, 1]], 3),
      openNurbs([[0, 0], [2, 4], [4, 0], [6, 2]], 2),
      {
        type: 'polycurve',
        segments: [
          { type: 'line', a: [0, 0], b: [4, 0] },
          { type: 'arc', center: [4, 2], radius: 2, start: -Math.PI / 2, sweep: Math.PI },
          { type: 'ellipse', center: [2, 4], rx: 2, ry: 1, rotation: 0, start: 0, sweep: Math.PI },
        ],
      },
    ];
    /** Distance from p to the polyline through pts. */
    const near = (p: Vec2, pts: Vec2[]) => {
      let best = Infinity;
      for (let i = 1; i < pts.length; i++) {
        const [ax, ay] = pts[i - 1];
        const dx = pts[i][0] - ax;
        const dy = pts[i][1] - ay;
        const len2 = dx * dx + dy * dy;
        const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / len2));
        best = Math.min(best, Math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy));
      }
      return best;
    };
    for (const curve of curves) {
      const { svg } = writeCadSvg({ entities: [entity(curve)], layers }, 0);
      const [back] = readSvg(svg).curves;
      const b = curveBounds(curve);
      const original = tessellateCurve(curve, 0.001).pts.map((p): Vec2 => [p[0] - b.min[0], p[1] - b.min[1]]);
      const read = tessellateCurve(back, 0.001).pts;
      // Both ways, so a piece drawn round the wrong side of its circle shows.
      const tol = curve.type === 'arc' && Math.abs(curve.sweep) > 6 ? halfCircle : 0.002;
      for (const p of original) expect(near(p, read)).toBeLessThan(tol);
      for (const p of read) expect(near(p, original)).toBeLessThan(tol);
    }
  });

  it('writes a cubic spline with an interior knot as two C commands and a rational one as short lines', () => {
    const cubic = openNurbs([[0, 0], [1, 2], [2, 2], [3, 0], [4, -2]], 3);
    expect(pathOf(cubic).match(/C/g)).toHaveLength(2);
    const rational: Curve2D = { type: 'nurbs', degree: 2, points: [[0, 0], [5, 5], [10, 0]], knots: [0, 0, 0, 1, 1, 1], weights: [1, 0.5, 1] };
    const d = pathOf(rational);
    expect(d).not.toMatch(/[QCA]/);
    expect(d.match(/L/g)?.length).toBeGreaterThan(20);
  });

  it('keeps circles and ellipses as elements, skips other planes and groups by layer', () => {
    const { svg, skipped } = writeCadSvg({
      entities: [
        entity({ type: 'circle', center: [10, 20], radius: 3 }),
        entity({ type: 'circle', center: [10, 20], radius: 3 }, 'a', { kind: 'xz', offset: 0 }),
        entity({ type: 'ellipse', center: [0, 5], rx: 4, ry: 2, rotation: Math.PI / 6, start: 0, sweep: 2 * Math.PI }, 'b'),
        entity({ type: 'line', a: [0, 0], b: [30, 0] }, 'b'),
      ],
      layers,
    });
    expect(skipped).toBe(1);
    expectGolden('cad.svg', svg);
    expect(svg).toContain('<circle cx="10" cy="-20" r="3"/>');
    expect(svg).toContain('transform="rotate(-30 0 -5)"');
    expect(svg).not.toContain('Leer');
    // The reader takes back what the writer wrote, at the same place.
    const back = readSvg(svg);
    expect(back.curves.map((c) => c.type)).toEqual(['circle', 'ellipse', 'line']);
    // The reader puts the lower left corner of the viewBox at the origin.
    const circle = back.curves[0];
    const lineBack = back.curves[2];
    if (circle.type !== 'circle' || lineBack.type !== 'line') throw new Error('unexpected curves');
    expect(circle.radius).toBeCloseTo(3, 9);
    expect(circle.center[0] - lineBack.a[0]).toBeCloseTo(10, 9);
    expect(circle.center[1] - lineBack.a[1]).toBeCloseTo(20, 9);
  });

  it('makes XML ids of layer names', () => {
    const cases: [string, string][] = [
      ['Ebene 1', 'Ebene_1'],
      ['2D', 'ebene_2D'],
      ['-x', 'ebene_-x'],
      ['_x', '_x'],
      ['ﬁ', 'fi'],
      ['Wände', 'Wa_nde'],
    ];
    for (const [name, id] of cases) expect(svgLayerId(name)).toBe(id);
    const { svg } = writeCadSvg({
      entities: [entity({ type: 'line', a: [0, 0], b: [1, 0] }, 'x'), entity({ type: 'line', a: [0, 0], b: [1, 0] }, 'y')],
      layers: [
        { id: 'x', name: 'A B', color: '#ffffff', visible: true, locked: false, kind: 'cad' },
        { id: 'y', name: 'A_B', color: '#ffffff', visible: true, locked: false, kind: 'cad' },
      ],
    });
    expect([...svg.matchAll(/ id="([^"]*)"/g)].map((m) => m[1])).toEqual(['A_B', 'A_B_2']);
  });
});
