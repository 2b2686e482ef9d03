import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { openNurbs } from '../geometry/nurbs';
import type { Plane } from '../geometry/plane';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { svgLayerId, writeCadSvg } from './cad-svg';
import { expectGolden } from './golden';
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
