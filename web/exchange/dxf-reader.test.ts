import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Arc2D, Circle2D, Curve2D, Line2D, PolyCurve2D } from '../geometry/curve';
import { curveDomain, curveEnd, curvePointAt, curveStart } from '../geometry/curve';
import { bulgeArc, polylineFromBulges } from './bulge';
import { DxfError, dxfBinaryText, dxfDamagedText, dxfNotDxfText, readDxf, skipTilted } from './dxf-reader';
import { decodeDxf } from './dxf-text';
import { writeDxf } from './dxf-writer';
import { offsetCurve } from '../geometry/offset';

/** A DXF from group code / value pairs of the ENTITIES section (and an optional header). */
function dxf(entities: (string | number)[], header: (string | number)[] = []): string {
  const pairs = [0, 'SECTION', 2, 'HEADER', ...header, 0, 'ENDSEC', 0, 'SECTION', 2, 'ENTITIES', ...entities, 0, 'ENDSEC', 0, 'EOF'];
  return pairs.map(String).join('\n') + '\n';
}

const near = (a: number, b: number) => expect(a).toBeCloseTo(b, 9);

describe('readDxf', () => {
  it('scales by $INSUNITS and names the unit', () => {
    const cases: [number | null, number, string][] = [
      [1, 25.4, 'Zoll'],
      [null, 1, 'ohne Angabe (als mm gelesen)'],
      [4, 1, 'mm'],
      [6, 1000, 'm'],
      [14, 100, 'dm'],
      // Every other unit of the format, by its definition.
      [3, 1_609_344, 'Meile'],
      [11, 1e-7, 'Ångström'],
      [12, 1e-6, 'nm'],
      [13, 1e-3, 'µm'],
      [15, 1e4, 'dam'],
      [16, 1e5, 'hm'],
      [17, 1e12, 'Gm'],
      [18, 1.495978707e14, 'AE'],
      [19, 9.4607304725808e18, 'Lichtjahr'],
      [20, 3.0856775814913673e19, 'Parsec'],
      [21, 304.8006096012192, 'US-Fuß'],
      [22, 25.40005080010160, 'US-Zoll'],
      [23, 914.4018288036576, 'US-Yard'],
      [24, 1_609_347.2186944373, 'US-Meile'],
      [99, 1, 'Code 99 (unbekannt, als mm gelesen)'],
    ];
    for (const [code, mm, name] of cases) {
      const header = code === null ? [] : [9, '$INSUNITS', 70, code];
      // A line of 100 mm at the height of 200 mm, in the file's unit.
      const x = String(100 / mm);
      const z = String(200 / mm);
      const r = readDxf(dxf([0, 'LINE', 8, 'Wand', 10, 0, 20, 0, 30, z, 11, x, 21, 0, 31, z], header));
      expect(r.unit).toBe(name);
      const line = r.curves[0].curve as Line2D;
      expect(line.b[0]).toBeCloseTo(100, 9);
      expect(r.curves[0].plane.offset).toBeCloseTo(200, 9);
      expect(r.curves[0].layer).toBe('Wand');
    }
  });

  it('scales X and Y of every kind of entity by the file unit', () => {
    const inch = [9, '$INSUNITS', 70, 1];
    const read = readDxf(
      dxf(
        [
          ...[0, 'LINE', 10, 1, 20, 2, 30, 0, 11, 3, 21, 5, 31, 0],
          ...[0, 'CIRCLE', 10, 2, 20, 3, 40, 0.5],
          ...[0, 'ARC', 10, -1, 20, 4, 40, 1, 50, 0, 51, 90],
          ...[0, 'LWPOLYLINE', 70, 0, 10, 1, 20, 2, 10, 2, 20, 3, 10, 4, 20, 1],
          ...[0, 'POLYLINE', 66, 1, 70, 0, 0, 'VERTEX', 10, 1, 20, 6, 0, 'VERTEX', 10, 2, 20, 7, 0, 'SEQEND'],
          ...[0, 'ELLIPSE', 10, 3, 20, -2, 30, 0, 11, 2, 21, 0, 31, 0, 40, 0.5, 41, 0, 42, 6.283185307179586],
          ...[0, 'SPLINE', 71, 1, 40, 0, 40, 0, 40, 1, 40, 1, 10, 1, 20, 8, 30, 0, 10, 2, 20, 9, 30, 0],
        ],
        inch,
      ),
    );
    const mm = (points: number[][]) => points.map(([x, y]) => [x * 25.4, y * 25.4]);
    const pointsOf = (curve: Curve2D): number[][] => {
      switch (curve.type) {
        case 'line':
          return [curve.a, curve.b];
        case 'circle':
        case 'arc':
          return [curve.center, [curve.radius, 0]];
        case 'polyline':
        case 'nurbs':
          return curve.points;
        case 'ellipse':
          return [curve.center, [curve.rx, curve.ry]];
        default:
          return [];
      }
    };
    const expected = [
      [[1, 2], [3, 5]],
      [[2, 3], [0.5, 0]],
      [[-1, 4], [1, 0]],
      [[1, 2], [2, 3], [4, 1]],
      [[1, 6], [2, 7]],
      [[3, -2], [2, 1]],
      [[1, 8], [2, 9]],
    ];
    expect(read.curves.length).toBe(expected.length);
    read.curves.forEach((c, i) => {
      const got = pointsOf(c.curve);
      expect(got.length, c.curve.type).toBe(expected[i].length);
      got.forEach((p, k) => {
        expect(p[0], `${c.curve.type} x ${k}`).toBeCloseTo(mm(expected[i])[k][0], 9);
        expect(p[1], `${c.curve.type} y ${k}`).toBeCloseTo(mm(expected[i])[k][1], 9);
      });
    });
  });

  it('refuses binary, foreign and damaged files with their messages', () => {
    const cases: [string, string][] = [
      ['AutoCAD Binary DXF\r\n\x1a\0', dxfBinaryText],
      ['hello world', dxfNotDxfText],
      ['0\nSECTIONS\n', dxfNotDxfText],
      ['  0 \r\n SECTION \r\n2\nENTITIES\nabc\nLINE\n0\nENDSEC\n', dxfDamagedText],
    ];
    for (const [text, message] of cases) {
      expect(() => readDxf(text)).toThrow(DxfError);
      expect(() => readDxf(text)).toThrow(message);
    }
  });

  it('skips and counts curves whose numbers overflow after scaling', () => {
    const km = [9, '$INSUNITS', 70, 7];
    const cases: [string, (string | number)[], (string | number)[]][] = [
      ['a coordinate of 1e303 km', [0, 'LINE', 10, 0, 20, 0, 11, '1e303', 21, 0], km],
      ['a radius beyond the range', [0, 'CIRCLE', 10, 0, 20, 0, 40, '1e9'], km],
      ['a bulge of 1e200', [0, 'LWPOLYLINE', 90, 2, 70, 0, 10, 0, 20, 0, 42, '1e200', 10, 10, 20, 0], []],
      ['an elevation that overflows', [0, 'CIRCLE', 10, 0, 20, 0, 30, '1e308', 40, 1], km],
      ['a collapsed ellipse', [0, 'ELLIPSE', 10, 0, 20, 0, 11, '1e-12', 21, 0, 40, 1], []],
    ];
    for (const [name, entity, header] of cases) {
      const r = readDxf(dxf([...entity, 0, 'LINE', 10, 0, 20, 0, 11, 1, 21, 0], header));
      expect({ name, skipped: r.skipped, curves: r.curves.length }).toEqual({ name, skipped: 1, curves: 1 });
      for (const { curve, plane } of r.curves) {
        expect(JSON.stringify(curve)).not.toMatch(/null/);
        expect(Number.isFinite(plane.offset)).toBe(true);
      }
    }
  });

  it('reads CR LF and CR line ends, ignores a single last line and what follows EOF', () => {
    const lf = dxf([0, 'CIRCLE', 10, 1, 20, 2, 40, 3]);
    for (const text of [lf.replace(/\n/g, '\r\n'), lf.replace(/\n/g, '\r'), lf + 'x', lf + '\n\n\n']) {
      const r = readDxf(text);
      expect(r.curves).toHaveLength(1);
      expect(r.curves[0].layer).toBe('0');
    }
  });

  it('closes polylines by their flag without repeating the first point, so they offset as closed curves', () => {
    const square = [10, 0, 20, 0, 10, 10, 20, 0, 10, 10, 20, 10, 10, 0, 20, 10];
    for (const extra of [[], [10, 0, 20, 0]]) {
      const r = readDxf(dxf([0, 'LWPOLYLINE', 70, 1, ...square, ...extra]));
      expect(r.curves[0].curve).toEqual({ type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true });
      expect(offsetCurve(r.curves[0].curve, 1)).toEqual({ type: 'polyline', points: [[1, 1], [9, 1], [9, 9], [1, 9]], closed: true });
    }
  });

  it('mirrors arcs and circles whose extrusion points down', () => {
    const r = readDxf(
      dxf([
        0, 'ARC', 10, 10, 20, 0, 40, 5, 50, 0, 51, 90, 210, 0, 220, 0, 230, -1,
        0, 'CIRCLE', 10, 3, 20, 4, 30, 5, 40, 1, 230, -1,
        0, 'CIRCLE', 10, 3, 20, 4, 40, 1, 210, 0.5, 230, 0.8,
      ]),
    );
    expect(r.skipped).toBe(1);
    const arc = r.curves[0].curve as Arc2D;
    expect(arc.center).toEqual([-10, 0]);
    near(arc.start, Math.PI / 2);
    near(arc.sweep, Math.PI / 2);
    const circle = r.curves[1].curve as Circle2D;
    expect(circle.center).toEqual([-3, 4]);
    expect(r.curves[1].plane).toEqual({ kind: 'xy', offset: -5 });
  });

  it('gives an arc whose end angle is below its start the sweep the short way round a full turn', () => {
    const arc = readDxf(dxf([0, 'ARC', 40, 1, 50, 270, 51, 90])).curves[0].curve as Arc2D;
    near(arc.sweep, Math.PI);
    const full = readDxf(dxf([0, 'ARC', 40, 1, 50, 30, 51, 30])).curves[0].curve as Arc2D;
    near(full.sweep, 2 * Math.PI);
  });

  it('reads arcs and ellipses with absurd angles at once, with a sweep within one turn', () => {
    // Adding full turns one by one never lifted these above zero: the reader hung.
    const result = readDxf(
      dxf([0, 'ARC', 40, 10, 50, '1e308', 51, 90, 0, 'ELLIPSE', 11, 20, 21, 0, 40, 0.5, 41, '1e300', 42, 1]),
    );
    expect(result.curves.length + result.skipped).toBe(2);
    for (const { curve } of result.curves) {
      const sweep = (curve as { sweep: number }).sweep;
      expect(sweep > 0 && sweep <= 2 * Math.PI).toBe(true);
    }
  });

  it('turns an LWPOLYLINE square with bulge 1 into four half circles', () => {
    const square = [10, 0, 20, 0, 42, 1, 10, 10, 20, 0, 42, 1, 10, 10, 20, 10, 42, 1, 10, 0, 20, 10, 42, 1];
    const r = readDxf(dxf([0, 'LWPOLYLINE', 70, 1, 38, 7, ...square]));
    const pc = r.curves[0].curve as PolyCurve2D;
    expect(pc.type).toBe('polycurve');
    expect(pc.segments).toHaveLength(4);
    for (const s of pc.segments as Arc2D[]) {
      near(s.radius, 5);
      near(s.sweep, Math.PI);
    }
    expect(r.curves[0].plane.offset).toBe(7);
  });

  it('reads 2D polylines from their vertices and skips 3D polylines and meshes as one entity each', () => {
    const vertex = (x: number, y: number) => [0, 'VERTEX', 10, x, 20, y];
    const r = readDxf(
      dxf([
        0, 'POLYLINE', 66, 1, 70, 8, ...vertex(0, 0), ...vertex(1, 1), 0, 'SEQEND',
        0, 'POLYLINE', 66, 1, 70, 64, ...vertex(0, 0), 0, 'SEQEND',
        0, 'POLYLINE', 66, 1, 70, 1, 30, 3, ...vertex(0, 0), ...vertex(4, 0), ...vertex(4, 3), 0, 'SEQEND',
        0, 'VERTEX', 10, 1, 20, 1,
      ]),
    );
    expect(r.skipped).toBe(2);
    expect(r.curves).toHaveLength(1);
    expect(r.curves[0].curve).toEqual({ type: 'polyline', points: [[0, 0], [4, 0], [4, 3]], closed: true });
    expect(r.curves[0].plane.offset).toBe(3);
  });

  it('reads ellipses and splines, and skips what lies off the top view', () => {
    const r = readDxf(
      dxf([
        0, 'ELLIPSE', 10, 1, 20, 2, 11, 0, 21, 4, 31, 0, 40, 0.5, 41, 1, 42, 0.5,
        0, 'ELLIPSE', 11, 4, 31, 1, 40, 0.5,
        0, 'SPLINE', 71, 2, ...[0, 0, 0, 1, 1, 1].flatMap((k) => [40, k]),
        ...[[0, 0], [1, 2], [2, 0]].flatMap(([x, y]) => [10, x, 20, y, 30, 4]),
        41, 1, 41, 2, 41, 1,
        0, 'SPLINE', 71, 3, 11, 0, 21, 0, 11, 5, 21, 5, 11, 9, 21, 0,
        0, 'SPLINE', 71, 1, 40, 0, 40, 0, 40, 1, 40, 1, 10, 0, 20, 0, 30, 0, 10, 1, 20, 0, 30, 1,
        0, 'TEXT', 1, 'Hallo',
        0, 'INSERT', 2, 'BLOCK1',
      ]),
    );
    expect(r.skipped).toBe(5);
    const e = r.curves[0].curve;
    expect(e).toMatchObject({ type: 'ellipse', center: [1, 2], rx: 4, ry: 2 });
    if (e.type !== 'ellipse') throw new Error();
    near(e.rotation, Math.PI / 2);
    near(e.sweep, 2 * Math.PI - 0.5);
    expect(r.curves[1].curve).toEqual({
      type: 'nurbs',
      degree: 2,
      points: [[0, 0], [1, 2], [2, 0]],
      knots: [0, 0, 0, 1, 1, 1],
      weights: [1, 2, 1],
    });
    expect(r.curves[1].plane.offset).toBe(4);
  });

  it('reads back what the DXF writer wrote', () => {
    const layers = [{ id: 'L', name: 'Wände', color: '#ff0000', visible: true, locked: false, kind: 'cad' as const }];
    const plane = { kind: 'xy' as const, offset: 0 };
    const entities = [
      { id: '1', layerId: 'L', plane, curve: { type: 'line' as const, a: [0, 0] as [number, number], b: [10, 5] as [number, number] } },
      { id: '2', layerId: 'L', plane, curve: { type: 'circle' as const, center: [3, 3] as [number, number], radius: 2 } },
      {
        id: '3',
        layerId: 'L',
        plane,
        curve: { type: 'arc' as const, center: [0, 0] as [number, number], radius: 4, start: 0, sweep: Math.PI / 2 },
      },
    ];
    const r = readDxf(writeDxf({ entities, layers }));
    expect(r.skipped).toBe(0);
    expect(r.curves.map((c) => c.curve.type)).toEqual(['line', 'circle', 'arc']);
    expect(curveEnd(r.curves[0].curve)).toEqual([10, 5]);
    const arc = r.curves[2].curve;
    expect(curveStart(arc)[0]).toBeCloseTo(4, 6);
    expect(curveEnd(arc)[1]).toBeCloseTo(4, 6);
  });
});

describe('bulges', () => {
  it('puts the centre of a bulge arc on the side its sign asks for', () => {
    const cases: [number, [number, number], number, number][] = [
      [1, [5, 0], 5, Math.PI],
      [-1, [5, 0], 5, -Math.PI],
      [Math.tan(Math.PI / 8), [5, 5], 5 * Math.SQRT2, Math.PI / 2],
    ];
    for (const [bulge, center, radius, sweep] of cases) {
      const arc = bulgeArc([0, 0], [10, 0], bulge);
      near(arc.center[0], center[0]);
      near(arc.center[1], center[1]);
      near(arc.radius, radius);
      near(arc.sweep, sweep);
      expect(curveEnd(arc)[0]).toBeCloseTo(10, 9);
    }
  });

  it('draws the arc the bulge defines for chords in every direction: from a to b, the sagitta bulge · chord / 2 to the right', () => {
    // A positive bulge turns counter-clockwise from a to b, so the arc's middle lies right of the
    // chord by the sagitta; its sweep is 4 · atan(bulge).
    for (const [a, b] of [[[0, 0], [10, 0]], [[3, 4], [-2, 9]], [[-5, -1], [-5, -8]], [[1, 1], [7, 3]]] as [[number, number], [number, number]][]) {
      for (const bulge of [0.3, 1, 2.5, -0.3, -1, -2.5]) {
        const arc = bulgeArc(a, b, bulge);
        const d = Math.hypot(b[0] - a[0], b[1] - a[1]);
        const right = [(b[1] - a[1]) / d, -(b[0] - a[0]) / d];
        const s = (bulge * d) / 2;
        const middle = [(a[0] + b[0]) / 2 + right[0] * s, (a[1] + b[1]) / 2 + right[1] * s];
        const [t0, t1] = curveDomain(arc);
        for (const [got, want] of [[curveStart(arc), a], [curveEnd(arc), b], [curvePointAt(arc, (t0 + t1) / 2), middle]]) {
          expect({ a, b, bulge, dx: Math.abs(got[0] - want[0]) < 1e-9, dy: Math.abs(got[1] - want[1]) < 1e-9 }).toEqual({ a, b, bulge, dx: true, dy: true });
        }
        near(arc.sweep, 4 * Math.atan(bulge));
      }
    }
  });

  it('drops a repeated first point only from a closed polyline, and gives nothing when every bulged pair has no length', () => {
    const square: [number, number][] = [[0, 0], [10, 0], [10, 10], [0, 10]];
    const cases: [string, [number, number][], boolean, number][] = [
      ['closed, the first point repeated', [...square, [0, 0]], true, 4],
      ['closed, the last point a micrometre off the first', [...square, [0, 1e-3]], true, 5],
      ['open, ending where it starts', [...square, [0, 0]], false, 5],
      ['closed, no point repeated', square, true, 4],
    ];
    for (const [name, points, closed, count] of cases) {
      const curve = polylineFromBulges(points, [], closed);
      expect({ name, curve }).toEqual({ name, curve: { type: 'polyline', points: points.slice(0, count), closed } });
    }
    expect(polylineFromBulges([[2, 2], [2, 2], [2, 2]], [1, 1, 1], true)).toBeNull();
  });

  it('gives nothing for one point, a polyline without bulges, one segment alone and skips zero-length pairs', () => {
    expect(polylineFromBulges([[0, 0]], [1], false)).toBeNull();
    expect(polylineFromBulges([[0, 0], [1, 0]], [0, 0], false)).toEqual({ type: 'polyline', points: [[0, 0], [1, 0]], closed: false });
    expect(polylineFromBulges([[0, 0], [1, 0], [1, 0]], [1, 0.5, 0], false)?.type).toBe('arc');
  });
});

describe('readDxf on a file of another writer', () => {
  it('reads a release 2018 drawing in centimetres', async () => {
    const { readFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const r = readDxf(readFileSync(join(__dirname, 'testdata', 'ezdxf-r2018-cm.dxf'), 'utf8'));
    expect(r.unit).toBe('cm');
    expect(r.skipped).toBe(3);
    expect(r.curves.map((c) => c.curve.type)).toEqual(['line', 'circle', 'arc', 'polycurve', 'ellipse', 'nurbs']);
    expect(r.curves[0].layer).toBe('Wände');
    expect(curveEnd(r.curves[0].curve)).toEqual([100, 0]);
    expect((r.curves[1].curve as Circle2D).radius).toBe(20);
    const spline = r.curves[5].curve;
    expect(spline.type === 'nurbs' && spline.points[3]).toEqual([60, 30]);
  });

  it('reads a release 12 drawing with polylines, mirrored entities and a sloped line', async () => {
    const { readFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const r = readDxf(readFileSync(join(__dirname, 'testdata', 'ezdxf-r12.dxf'), 'utf8'));
    expect(r.unit).toBe('ohne Angabe (als mm gelesen)');
    // The 3D polyline, the text and the line rising from z 1 to 2.
    expect(r.skipped).toBe(3);
    expect(r.curves.map((c) => c.curve.type)).toEqual(['polycurve', 'circle', 'arc']);
    const poly = r.curves[0].curve as PolyCurve2D;
    expect(poly.segments.map((s) => s.type)).toEqual(['arc', 'line', 'line']);
    expect((r.curves[1].curve as Circle2D).center).toEqual([-3, 4]);
    expect(r.curves[1].layer).toBe('Unten');
    const arc = r.curves[2].curve as Arc2D;
    expect(arc.center).toEqual([-10, 0]);
    near(arc.start, Math.PI / 2);
    near(arc.sweep, Math.PI / 2);
  });
});

describe('readDxf on ezdxf drawings (made by testdata/make-dxf-fixtures.py)', () => {
  const fixture = (name: string) => readFileSync(join(__dirname, 'testdata', name));

  it('decodes each release by its code page, UTF-8 from release 2007 on, and turns \\U+ escapes into characters', () => {
    const cases: [string, string[]][] = [
      ['ezdxf-r12-ansi1252.dxf', ['Wände', 'ΛΑΓΕΡ']],
      ['ezdxf-r2004-ansi1251.dxf', ['Стены']],
      ['ezdxf-r2018-cm.dxf', ['Wände']],
    ];
    for (const [name, layers] of cases) {
      const r = readDxf(decodeDxf(fixture(name)));
      expect({ name, layers: [...new Set(r.curves.map((c) => c.layer))].filter((l) => l !== '0') }).toEqual({ name, layers });
    }
    // The header is found with CR line ends too.
    const cr = Buffer.from(fixture('ezdxf-r2004-ansi1251.dxf').toString('latin1').replace(/\r?\n/g, '\r'), 'latin1');
    expect(readDxf(decodeDxf(cr)).curves[0].layer).toBe('Стены');
    // A release 12 file stored as UTF-8 by a writer that ignores the code page keeps its text.
    const utf8 = new TextEncoder().encode(dxf([0, 'LINE', 8, 'Wände', 11, 1], [9, '$ACADVER', 1, 'AC1009', 9, '$DWGCODEPAGE', 3, 'ANSI_1252']));
    expect(readDxf(decodeDxf(utf8)).curves[0].layer).toBe('Wände');
  });

  it('takes model space only and counts paper-space entities as skipped', () => {
    const r = readDxf(decodeDxf(fixture('ezdxf-r2000-paper-space.dxf')));
    expect(r.curves.map((c) => c.curve.type)).toEqual(['line', 'circle']);
    expect(r.skipped).toBe(3);
    expect(r.skippedKinds).toEqual({ Papierbereich: 3 });
    // A polyline of paper space goes with its vertices.
    const old = readDxf(dxf([0, 'POLYLINE', 67, 1, 66, 1, 0, 'VERTEX', 10, 0, 20, 0, 0, 'VERTEX', 10, 1, 20, 0, 0, 'SEQEND']));
    expect([old.curves.length, old.skippedKinds]).toEqual([0, { Papierbereich: 1 }]);
  });

  it('skips 2D polylines of a tilted coordinate system like tilted LWPOLYLINEs, and reads mirrored ellipses where ezdxf puts them', () => {
    const r = readDxf(decodeDxf(fixture('ezdxf-r2000-ocs.dxf')));
    const oracle = JSON.parse(fixture('ezdxf-r2000-ocs.points.json').toString('utf8')) as {
      polyline: number[][];
      ellipses: number[][][];
    };
    expect(r.skippedKinds).toEqual({ 'schräg zur Draufsicht': 2 });
    expect(r.curves.map((c) => c.curve.type)).toEqual(['polyline', 'ellipse', 'ellipse']);
    expect(r.curves[0].curve).toEqual({ type: 'polyline', points: oracle.polyline.map(([x, y]) => [x, y]), closed: false });
    oracle.ellipses.forEach((points, k) => {
      const { curve, plane } = r.curves[k + 1];
      const [t0, t1] = curveDomain(curve);
      expect(plane.offset).toBeCloseTo(points[0][2], 12);
      // The parameter runs the other way round the same ellipse: point i of ours is ezdxf's 8 − i.
      for (let i = 0; i <= 8; i++) {
        const p = curvePointAt(curve, t0 + ((t1 - t0) * i) / 8);
        const [x, y] = points[8 - i];
        expect(Math.hypot(p[0] - x, p[1] - y)).toBeLessThan(1e-9);
      }
    });
  });

  it('scales a drawing in micrometres', () => {
    const r = readDxf(decodeDxf(fixture('ezdxf-r2010-microns.dxf')));
    expect(r.unit).toBe('µm');
    expect(curveEnd(r.curves[0].curve)[0]).toBeCloseTo(1, 12);
  });

  it('counts what it skipped by kind', () => {
    expect(readDxf(decodeDxf(fixture('ezdxf-r2010-blocks-only.dxf'))).skippedKinds).toEqual({ Blockreferenzen: 6 });
    const r = readDxf(
      dxf([0, 'TEXT', 1, 'a', 0, 'MTEXT', 1, 'b', 0, 'LINE', 30, 0, 31, 1, 11, 1, 0, 'CIRCLE', 40, 0, 0, 'WIPEOUT']),
    );
    expect(r.skippedKinds).toEqual({ Texte: 2, '3D-Objekte': 1, 'unbrauchbare Geometrie': 1, WIPEOUT: 1 });
    expect(r.skipped).toBe(5);
  });
});

describe('readDxf on what real files hold beside the coordinates', () => {
  const cm = [9, '$INSUNITS', 70, 5];
  const vertex = (x: number, y: number) => [0, 'VERTEX', 10, x, 20, y];

  it('takes every elevation in the file unit, as the heights of the entities are written', () => {
    // Each entity 3 cm above the ground in a centimetre file: 30 mm, whichever code carries it.
    const cases: [string, (string | number)[]][] = [
      ['LINE', [0, 'LINE', 10, 0, 20, 0, 30, 3, 11, 1, 21, 0, 31, 3]],
      ['CIRCLE', [0, 'CIRCLE', 10, 0, 20, 0, 30, 3, 40, 1]],
      ['ARC', [0, 'ARC', 10, 0, 20, 0, 30, 3, 40, 1, 50, 0, 51, 90]],
      ['LWPOLYLINE', [0, 'LWPOLYLINE', 90, 2, 70, 0, 38, 3, 10, 0, 20, 0, 10, 1, 20, 0]],
      ['POLYLINE', [0, 'POLYLINE', 66, 1, 70, 0, 30, 3, ...vertex(0, 0), ...vertex(1, 0), 0, 'SEQEND']],
      ['ELLIPSE', [0, 'ELLIPSE', 10, 0, 20, 0, 30, 3, 11, 2, 21, 0, 31, 0, 40, 0.5]],
      ['SPLINE', [0, 'SPLINE', 71, 1, 40, 0, 40, 0, 40, 1, 40, 1, 10, 0, 20, 0, 30, 3, 10, 1, 20, 1, 30, 3]],
    ];
    for (const [kind, entity] of cases) {
      const r = readDxf(dxf(entity, cm));
      expect({ kind, skipped: r.skipped, offset: r.curves[0]?.plane.offset }).toEqual({ kind, skipped: 0, offset: 30 });
    }
  });

  it('judges flatness in millimetres: a rise of a hundred-thousandth of a millimetre in a metre file is 3D', () => {
    const m = [9, '$INSUNITS', 70, 6];
    // 1e-8 m = 1e-5 mm, far above the reader's tolerance once scaled, far below it unscaled.
    const cases: [string, (string | number)[]][] = [
      ['a sloped LINE', [0, 'LINE', 10, 0, 20, 0, 30, 0, 11, 1, 21, 0, 31, '1e-8']],
      ['an ELLIPSE whose axis leaves the plane', [0, 'ELLIPSE', 10, 0, 20, 0, 11, 1, 21, 0, 31, '1e-8', 40, 0.5]],
      ['a SPLINE with one point higher', [0, 'SPLINE', 71, 1, 40, 0, 40, 0, 40, 1, 40, 1, 10, 0, 20, 0, 30, 0, 10, 1, 20, 1, 30, '1e-8']],
    ];
    for (const [name, entity] of cases) {
      expect({ name, curves: readDxf(dxf(entity, m)).curves.length }).toEqual({ name, curves: 0 });
      // The same entity in millimetres is flat within the tolerance only when the rise is below it.
      const flat = entity.map((v) => (v === '1e-8' ? '1e-10' : v));
      expect({ name, curves: readDxf(dxf(flat)).curves.length }).toEqual({ name, curves: 1 });
    }
  });

  it('skips circles, arcs and polylines of a coordinate system tilted off the top view', () => {
    const side = [210, 0, 220, 1, 230, 0];
    const slanted = [210, 0.6, 220, 0, 230, 0.8];
    const cases: [string, (string | number)[]][] = [
      ['a CIRCLE seen from the side', [0, 'CIRCLE', 10, 0, 20, 0, 40, 1, ...side]],
      ['an ARC on a slanted plane', [0, 'ARC', 10, 0, 20, 0, 40, 1, 50, 0, 51, 90, ...slanted]],
      ['an LWPOLYLINE seen from the side', [0, 'LWPOLYLINE', 90, 2, 70, 0, ...side, 10, 0, 20, 0, 10, 1, 20, 0]],
      ['an ELLIPSE on a slanted plane', [0, 'ELLIPSE', 10, 0, 20, 0, 11, 1, 21, 0, 40, 0.5, ...slanted]],
    ];
    for (const [name, entity] of cases) {
      const r = readDxf(dxf(entity));
      expect({ name, curves: r.curves.length, kinds: r.skippedKinds }).toEqual({ name, curves: 0, kinds: { [skipTilted]: 1 } });
    }
  });

  it('mirrors an arc seen from below by its end points, not only its centre', () => {
    // Seen from below the arc from 30° to 90° around (10, 0) runs over the mirrored points.
    const r = readDxf(dxf([0, 'ARC', 10, 10, 20, 0, 40, 5, 50, 30, 51, 90, 230, -1]));
    const arc = r.curves[0].curve;
    const fileEnds = [30, 90].map((deg) => [10 + 5 * Math.cos((deg * Math.PI) / 180), 5 * Math.sin((deg * Math.PI) / 180)]);
    const mirrored = fileEnds.map(([x, y]) => [-x, y]).reverse();
    for (const [got, want] of [[curveStart(arc), mirrored[0]], [curveEnd(arc), mirrored[1]]]) {
      near(got[0], want[0]);
      near(got[1], want[1]);
    }
  });

  it('reads an ELLIPSE by its definition: the point at parameter t is centre + cos t · major + sin t · ratio · minor', () => {
    // Centre (1, 2), major axis (3, 4) (length 5), ratio 0.4; minor axis = the major turned left.
    const point = (t: number) => [1 + 3 * Math.cos(t) - 0.4 * 4 * Math.sin(t), 2 + 4 * Math.cos(t) + 0.4 * 3 * Math.sin(t)];
    const cases: [string, (string | number)[], number, number][] = [
      ['a whole ellipse without parameters', [], 0, 2 * Math.PI],
      ['a quarter from 0.5', [41, 0.5, 42, 0.5 + Math.PI / 2], 0.5, 0.5 + Math.PI / 2],
      ['an end parameter below the start, taken a turn further', [41, 1, 42, 0.5], 1, 0.5 + 2 * Math.PI],
    ];
    for (const [name, params, t0, t1] of cases) {
      const r = readDxf(dxf([0, 'ELLIPSE', 10, 1, 20, 2, 30, 0, 11, 3, 21, 4, 31, 0, 40, 0.4, ...params]));
      const e = r.curves[0].curve;
      const [d0, d1] = curveDomain(e);
      for (const f of [0, 0.3, 0.7, 1]) {
        const got = curvePointAt(e, d0 + f * (d1 - d0));
        const want = point(t0 + f * (t1 - t0));
        expect(Math.hypot(got[0] - want[0], got[1] - want[1]), `${name} at ${f}`).toBeLessThan(1e-9);
      }
    }
  });

  it('skips ellipses without extent and splines the format does not allow, reading the sound ones', () => {
    const spline = (degree: number, knots: number[], points: number[][], weights: number[] = []) => [
      0, 'SPLINE', 71, degree, ...knots.flatMap((k) => [40, k]), ...points.flatMap(([x, y]) => [10, x, 20, y, 30, 0]),
      ...weights.flatMap((w) => [41, w]),
    ];
    const three = [[0, 0], [1, 2], [2, 0]];
    const cases: [string, (string | number)[], 'read' | 'skipped'][] = [
      ['an ellipse of ratio 0', [0, 'ELLIPSE', 11, 2, 21, 0, 40, 0], 'skipped'],
      ['an ellipse without a major axis', [0, 'ELLIPSE', 11, 0, 21, 0, 40, 0.5], 'skipped'],
      ['a quadratic spline of three points', spline(2, [0, 0, 0, 1, 1, 1], three), 'read'],
      ['degree 0', spline(0, [0, 1, 2, 3], three), 'skipped'],
      ['fewer points than degree + 1', spline(3, [0, 0, 0, 1, 1, 1], three), 'skipped'],
      ['one knot too many', spline(2, [0, 0, 0, 0.5, 1, 1, 1], three), 'skipped'],
      ['one knot too few', spline(2, [0, 0, 1, 1, 1], three), 'skipped'],
      ['knots that go down', spline(2, [0, 0, 0.5, 0.2, 1, 1], three), 'skipped'],
      ['all knots equal', spline(2, [1, 1, 1, 1, 1, 1], three), 'skipped'],
      ['a zero weight', spline(2, [0, 0, 0, 1, 1, 1], three, [1, 0, 1]), 'skipped'],
      ['a negative weight', spline(2, [0, 0, 0, 1, 1, 1], three, [1, -2, 1]), 'skipped'],
      ['a weight for every point, all 1', spline(2, [0, 0, 0, 1, 1, 1], three, [1, 1, 1]), 'read'],
    ];
    for (const [name, entity, outcome] of cases) {
      const r = readDxf(dxf(entity));
      expect({ name, got: r.curves.length === 1 && r.skipped === 0 ? 'read' : r.skipped === 1 ? 'skipped' : r }).toEqual({ name, got: outcome });
    }
    // Weights of 1 make no rational curve; a missing Y leaves the point out of the count.
    expect(readDxf(dxf(spline(2, [0, 0, 0, 1, 1, 1], three, [1, 1, 1]))).curves[0].curve).not.toHaveProperty('weights');
    const noY = [0, 'SPLINE', 71, 1, 40, 0, 40, 0, 40, 1, 40, 1, 10, 0, 20, 0, 10, 1, 20, 1, 10, 5];
    expect(readDxf(dxf(noY)).curves[0].curve).toMatchObject({ points: [[0, 0], [1, 1]] });
  });

  it('reads LWPOLYLINE vertices from 10 and 20 only, with widths, vertex ids and a constant width around them', () => {
    // As AutoCAD writes them: count, flags, constant width and elevation first, then per vertex
    // its point, start and end width, bulge and id.
    const r = readDxf(
      dxf([
        0, 'LWPOLYLINE', 8, 'Kontur', 90, 3, 70, 0, 43, 0.25, 38, 0,
        10, 0, 20, 0, 40, 0.5, 41, 0.7, 42, 1, 91, 11,
        10, 10, 20, 0, 40, 0.3, 41, 0.2, 91, 12,
        10, 10, 20, 5, 91, 13,
      ]),
    );
    const pc = r.curves[0].curve as PolyCurve2D;
    expect(pc.type).toBe('polycurve');
    const [half, straight] = pc.segments as [Arc2D, Line2D];
    near(half.radius, 5);
    near(half.sweep, Math.PI);
    expect(straight).toEqual({ type: 'line', a: [10, 0], b: [10, 5] });
    expect(pc.segments).toHaveLength(2);
  });

  it('reads the ENTITIES section only and takes a unit only from the pair that names it', () => {
    const text = [
      0, 'SECTION', 2, 'HEADER', 9, '$INSUNITS', 70, 1, 0, 'ENDSEC',
      // A block's geometry comes before the entities and is not part of the model.
      0, 'SECTION', 2, 'BLOCKS', 0, 'BLOCK', 2, 'B', 0, 'LINE', 10, 0, 20, 0, 11, 9, 21, 9, 0, 'ENDBLK', 0, 'ENDSEC',
      // A stray pair before the first entity belongs to none.
      0, 'SECTION', 2, 'ENTITIES', 5, 'A1', 0, 'CIRCLE', 10, 1, 20, 0, 40, 1, 0, 'ENDSEC', 0, 'EOF',
    ].join('\n');
    const r = readDxf(text + '\n');
    expect(r.curves.map((c) => c.curve)).toEqual([{ type: 'circle', center: [25.4, 0], radius: 25.4 }]);
    // $INSUNITS followed by something else than its code 70 gives no unit.
    const odd = readDxf(dxf([0, 'CIRCLE', 10, 1, 20, 0, 40, 1], [9, '$INSUNITS', 1, 'x', 70, 1]));
    expect(odd.unit).toBe('ohne Angabe (als mm gelesen)');
    expect(odd.curves[0].curve).toEqual({ type: 'circle', center: [1, 0], radius: 1 });
  });

  it('takes codes and values with blanks around them and refuses codes with anything else in them', () => {
    const lines = dxf([0, 'CIRCLE', 10, 1, 20, 2, 40, 3]).split('\n');
    const padded = lines.map((l) => `  ${l}\t `).join('\n');
    expect(readDxf(padded).curves.map((c) => c.curve)).toEqual([{ type: 'circle', center: [1, 2], radius: 3 }]);
    for (const code of ['1O', 'x10', '10x', '1 0', '']) {
      const text = dxf([0, 'CIRCLE', 10, 1, 20, 2, 40, 3]).replace('\n40\n', `\n${code}\n`);
      expect(() => readDxf(text), JSON.stringify(code)).toThrow(dxfDamagedText);
    }
  });

  it('tells the share read as it goes through a large file, rising up to all of it', () => {
    const count = 30_000;
    const entities = Array.from({ length: count }, (_, i) => [0, 'LINE', 10, i, 20, 0, 11, i, 21, 1]).flat();
    const shares: number[] = [];
    const r = readDxf(dxf(entities), (share) => shares.push(share));
    expect(r.curves).toHaveLength(count);
    // Half for splitting the text, then a report every 8192 entities.
    expect(shares).toEqual([0.5, ...[8192, 16384, 24576].map((i) => 0.5 + (0.5 * i) / count)]);
  });
});

describe('decodeDxf by the release and code page the header names', () => {
  /** A DXF of one line on a layer whose name is given as raw bytes, with the header variables given. */
  const file = (header: [string, string][], layer: number[]): Uint8Array => {
    const ascii = (s: string) => [...s].map((c) => c.charCodeAt(0));
    // $ACADVER carries its value with group code 1, $DWGCODEPAGE with 3.
    const head = header.flatMap(([name, value]) => [9, name, name === '$ACADVER' ? 1 : 3, value]);
    const before = ['0', 'SECTION', '2', 'HEADER', ...head.map(String), '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', ''].join('\n');
    const after = ['', '10', '0', '20', '0', '11', '1', '21', '0', '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
    return Uint8Array.from([...ascii(before), ...layer, ...ascii(after)]);
  };
  const cp1252Waende = [0x57, 0xe4, 0x6e, 0x64, 0x65];
  const utf8Waende = [...new TextEncoder().encode('Wände')];
  const cp1251Walls = [0xd1, 0xf2, 0xe5, 0xed, 0xfb];

  it('reads releases from 2007 on as UTF-8 and older ones by their code page unless they are valid UTF-8', () => {
    const cases: [string, [string, string][], number[], string][] = [
      ['release 2000 in Windows-1252', [['$ACADVER', 'AC1015'], ['$DWGCODEPAGE', 'ANSI_1252']], cp1252Waende, 'Wände'],
      ['release 2000 without a code page', [['$ACADVER', 'AC1015']], cp1252Waende, 'Wände'],
      ['release 12 in Windows-1251, the code page in small letters', [['$ACADVER', 'AC1009'], ['$DWGCODEPAGE', 'ansi_1251']], cp1251Walls, 'Стены'],
      ['release 12 with a code page no decoder knows', [['$ACADVER', 'AC1009'], ['$DWGCODEPAGE', 'ANSI_9999']], cp1252Waende, 'Wände'],
      ['release 2004 stored as UTF-8 whatever its code page', [['$ACADVER', 'AC1018'], ['$DWGCODEPAGE', 'ANSI_1251']], utf8Waende, 'Wände'],
      ['release 2007 in UTF-8', [['$ACADVER', 'AC1021'], ['$DWGCODEPAGE', 'ANSI_1251']], utf8Waende, 'Wände'],
      // From 2007 on the format is UTF-8: a byte that is not UTF-8 is a damaged character, not a code page's.
      ['release 2007 with a stray Windows-1252 byte', [['$ACADVER', 'AC1021'], ['$DWGCODEPAGE', 'ANSI_1252']], cp1252Waende, 'W\uFFFDnde'],
      ['release 2013 named in small letters', [['$ACADVER', 'ac1027']], cp1252Waende, 'W\uFFFDnde'],
      // Something that only looks like a release name is none: the code page decides.
      ['a release name with a letter in front', [['$ACADVER', 'XAC1027']], cp1252Waende, 'Wände'],
      ['a release name with a digit too many', [['$ACADVER', 'AC10270']], cp1252Waende, 'Wände'],
      ['release 2004, one before UTF-8', [['$ACADVER', 'AC1020']], cp1252Waende, 'Wände'],
      ['plain ASCII', [['$ACADVER', 'AC1009']], [0x57, 0x61, 0x6e, 0x64], 'Wand'],
    ];
    for (const [name, header, layer, expected] of cases) {
      expect({ name, layer: readDxf(decodeDxf(file(header, layer))).curves[0]?.layer }).toEqual({ name, layer: expected });
    }
  });
});
