import { describe, expect, it } from 'vitest';
import { affineApply } from '../geometry/affine';
import type { Arc2D, Curve2D, Ellipse2D, Nurbs2D, PolyCurve2D, Polyline2D } from '../geometry/curve';
import { curveDomain, curveEnd, curvePointAt, curveStart, isCurveClosed } from '../geometry/curve';
import { curveBounds, tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import { parseSvgPath, svgArc } from './svg-path';
import { SvgError, readSvg, svgLengthMm, svgNotSvgText } from './svg-reader';
import { parseSvgTransform } from './svg-transform';

const svg = (attrs: string, body: string) => `<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" ${attrs}>${body}</svg>`;

function expectPoint(p: Vec2, q: Vec2) {
  expect(p[0]).toBeCloseTo(q[0], 9);
  expect(p[1]).toBeCloseTo(q[1], 9);
}

describe('readSvg', () => {
  it('maps user units by the root size and viewBox with Y upward', () => {
    const r = readSvg(svg('width="100mm" height="50mm" viewBox="0 0 200 100"', '<rect x="0" y="0" width="20" height="10"/>'));
    expect(r.size).toEqual([100, 50]);
    const b = curveBounds(r.curves[0]);
    expectPoint(b.min, [0, 45]);
    expectPoint(b.max, [10, 50]);
    expect((r.curves[0] as Polyline2D).closed).toBe(true);
  });

  it('reads 96 user units as an inch without viewBox and size, and takes sizes in any unit', () => {
    const r = readSvg(svg('', '<line x1="0" y1="0" x2="96" y2="0"/>'));
    expect(r.size).toBeUndefined();
    expectPoint(curveEnd(r.curves[0]), [25.4, 0]);
    const cases: [string, number | null][] = [
      ['10', 10 * (25.4 / 96)],
      ['2IN', 50.8],
      ['-1.5e1mm', -15],
      ['72pt', 25.4],
      ['1pc', 25.4 / 6],
      ['3 cm', 30],
      ['100%', null],
      ['abc', null],
    ];
    for (const [text, mm] of cases) {
      const v = svgLengthMm(text);
      if (mm === null) expect(v).toBeNull();
      else expect(v).toBeCloseTo(mm, 9);
    }
  });

  it('skips and counts shapes whose numbers overflow or collapse after the transforms', () => {
    // [case, root attributes, shape, skipped, kept]: a rectangle of sound size follows each shape.
    const cases: [string, string, string, number, number][] = [
      ['a width of 1e400 mm', 'width="1e400mm" height="10mm" viewBox="0 0 10 10"', '<circle cx="5" cy="5" r="2"/>', 2, 0],
      ['scale(0)', 'viewBox="0 0 10 10" width="10mm"', '<g transform="scale(0)"><circle cx="5" cy="5" r="2"/></g>', 1, 1],
      ['a huge translation', 'viewBox="0 0 10 10" width="10mm"', '<path transform="translate(1e300 0)" d="M0 0 L5 5"/>', 1, 1],
      ['a coordinate of 1e308', 'viewBox="0 0 10 10" width="10mm"', '<line x1="0" y1="0" x2="1e308" y2="0"/>', 1, 1],
    ];
    for (const [name, attrs, body, skipped, kept] of cases) {
      const r = readSvg(svg(attrs, `${body}<rect x="1" y="1" width="2" height="2"/>`));
      const finite = r.curves.every((c) => !JSON.stringify(c).includes('null'));
      expect({ name, skipped: r.skipped, kept: r.curves.length, finite }).toEqual({ name, skipped, kept, finite: true });
      if (r.size) expect(r.size.every(Number.isFinite)).toBe(true);
    }
  });

  it('reads deep nesting with stray end tags in linear time', () => {
    // Every stray end tag once searched the whole stack of open elements: at this depth that took
    // minutes. The innermost circle still counts, and the stray tags close nothing.
    const depth = 100_000;
    const body = '<g>'.repeat(depth) + '</x>'.repeat(depth) + '<circle r="1"/>' + '</g>'.repeat(depth) + '<circle r="2"/>';
    const r = readSvg(svg('viewBox="0 0 10 10" width="10mm"', body));
    expect(r.curves.map((c) => (c as { radius: number }).radius)).toEqual([1, 2]);
  });

  it('refuses a text without svg element', () => {
    expect(() => readSvg('<html><body/></html>')).toThrow(SvgError);
    expect(() => readSvg('plain text')).toThrow(svgNotSvgText);
  });

  it('counts texts and images, skips defs and hidden content, reads CDATA and comments past', () => {
    const r = readSvg(
      svg(
        "viewBox='0 0 100 100' width='100mm'",
        `<!-- <circle r="5"/> --><defs><circle r="5"/></defs>
         <style><![CDATA[ circle { fill: red } ]]></style>
         <text x="1">Hallo <tspan>Welt</tspan></text><image href="a.png" width="3" height="3"/>
         <g display="none"><circle r="5"/></g><g style="fill:red; display: none"><line x2="5"/></g>
         <circle r="5" style="display:none"/>
         <g><circle cx="50" cy="50" r="10"/></g>`,
      ),
    );
    expect(r.skipped).toBe(2);
    expect(r.skippedKinds).toEqual({ Texte: 1, Bilder: 1 });
    expect(r.curves).toHaveLength(1);
    expect(r.curves[0]).toEqual({ type: 'circle', center: [50, 50], radius: 10 });
  });

  it('reads lengths with units on shape attributes at 96 user units per inch', () => {
    // Without viewBox a user unit is a CSS pixel; each shape below is 10 mm in size at x 10 mm.
    const cases: [string, number, number][] = [
      ['<rect x="10mm" y="0" width="1cm" height="1cm"/>', 10, 20],
      ['<rect x="0.3937in" y="0" width="28.3465pt" height="2"/>', 10, 20],
      ['<line x1="37.795px" y1="0" x2="4.72441PC" y2="0"/>', 10, 20],
      ['<circle cx="15mm" cy="0" r="5mm"/>', 10, 20],
      ['<ellipse cx="15MM" cy="0" rx="0.5cm" ry="1"/>', 10, 20],
      ['<rect x="10%" y="0" width="10" height="10"/>', 10 * (25.4 / 96), 20 * (25.4 / 96)],
    ];
    for (const [body, x0, x1] of cases) {
      const b = curveBounds(readSvg(svg('', body)).curves[0]);
      expect({ body, x0: b.min[0], x1: b.max[0] }).toEqual({ body, x0: expect.closeTo(x0, 3), x1: expect.closeTo(x1, 3) });
    }
  });

  it('applies group and element transforms, parent first', () => {
    const r = readSvg(
      svg(
        'viewBox="0 0 100 100" width="100mm" height="100mm"',
        `<g transform="translate(10, 0)"><g transform="scale(2)"><line x1="0" y1="0" x2="5" y2="0" transform="translate(0 5)"/></g></g>
         <line x1="0" y1="0" x2="1" y2="0"/>`,
      ),
    );
    expectPoint(curveStart(r.curves[0]), [10, 90]);
    expectPoint(curveEnd(r.curves[0]), [20, 90]);
    expectPoint(curveStart(r.curves[1]), [0, 100]);
  });

  it('reads rounded rectangles, ellipses, polygons and polylines', () => {
    const r = readSvg(
      svg(
        'viewBox="0 0 100 100" width="100mm"',
        `<rect x="0" y="0" width="20" height="10" rx="2"/><rect width="20" height="10" rx="4" ry="30"/><rect width="10" height="20" rx="8"/>
         <ellipse cx="5" cy="5" rx="3" ry="2"/><polygon points="0,0 10,0 10,10"/><polyline points="0 0 5 5 7"/>
         <polygon points="1 1"/><rect width="0" height="5"/><circle r="-1"/>`,
      ),
    );
    expect(r.curves.map((c) => c.type)).toEqual(['polycurve', 'polycurve', 'polycurve', 'ellipse', 'polyline', 'polyline']);
    const rounded = r.curves[0] as PolyCurve2D;
    expect(rounded.segments.map((s) => s.type)).toEqual(['line', 'arc', 'line', 'arc', 'line', 'arc', 'line', 'arc']);
    expectPoint(curveStart(rounded), [2, 100]);
    expectPoint(curveEnd(rounded), [2, 100]);
    const b = curveBounds(rounded);
    expectPoint(b.min, [0, 90]);
    expectPoint(b.max, [20, 100]);
    const limited = r.curves[1] as PolyCurve2D;
    const corner = limited.segments.find((s) => s.type === 'ellipse') as Ellipse2D;
    expect([corner.rx, corner.ry]).toEqual([4, 5]);
    // A missing ry takes rx before each is limited to half the side.
    const tall = (r.curves[2] as PolyCurve2D).segments.find((s) => s.type === 'ellipse') as Ellipse2D;
    expect([tall.rx, tall.ry]).toEqual([5, 8]);
    expect((r.curves[4] as Polyline2D).points).toHaveLength(3);
    expect((r.curves[4] as Polyline2D).closed).toBe(true);
    expect((r.curves[5] as Polyline2D).points).toHaveLength(2);
  });
});

describe('parseSvgPath', () => {
  it('turns lines into one polyline per subpath, closed where Z closes it', () => {
    const cases: [string, Curve2D[]][] = [
      ['M0 0 L10 0 L10 10 Z', [{ type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: true }]],
      ['M0 0 L10 0 L10 10 L0 0', [{ type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: true }]],
      ['M0,0 10,0', [{ type: 'line', a: [0, 0], b: [10, 0] }]],
      ['m1 1 h2 v3 l-2 0', [{ type: 'polyline', points: [[1, 1], [3, 1], [3, 4], [1, 4]], closed: false }]],
      ['M0 0 H5 M9 9 V0', [{ type: 'line', a: [0, 0], b: [5, 0] }, { type: 'line', a: [9, 9], b: [9, 0] }]],
      ['M0 0 L0 0 L4 0', [{ type: 'line', a: [0, 0], b: [4, 0] }]],
      ['M0 0 L4 0 Z 5 5', [{ type: 'polyline', points: [[0, 0], [4, 0]], closed: true }]],
      ['M1e1-5L.5.5', [{ type: 'line', a: [10, -5], b: [0.5, 0.5] }]],
      ['', []],
      ['L5 5', []],
    ];
    for (const [d, curves] of cases) expect(parseSvgPath(d)).toEqual(curves);
  });

  it('makes Béziers with reflected control points only after their own kind', () => {
    const [pc] = parseSvgPath('M0 0 C0 1 1 1 1 0 S2 -1 2 0 Q3 1 4 0 T6 0 S7 1 8 0');
    const segs = (pc as PolyCurve2D).segments as Nurbs2D[];
    expect(segs.map((s) => s.degree)).toEqual([3, 3, 2, 2, 3]);
    expect(segs[1].points[1]).toEqual([1, -1]);
    expect(segs[1].knots).toEqual([0, 0, 0, 0, 1, 1, 1, 1]);
    expect(segs[3].points[1]).toEqual([5, -1]);
    // After a T the S has no cubic control point to reflect.
    expect(segs[4].points[1]).toEqual([6, 0]);
  });

  it('reads arc flags written together and relative arcs', () => {
    const [a] = parseSvgPath('M0 0 a5 5 0 105 5');
    const [b] = parseSvgPath('M0 0 A5,5,0,1,0,5,5');
    expect(a).toEqual(b);
    expect(a.type).toBe('arc');
    expect(Math.abs((a as Arc2D).sweep)).toBeGreaterThan(Math.PI);
  });
});

describe('svgArc', () => {
  it('follows the flags, grows short radii and falls back to lines', () => {
    const cases: [boolean, boolean, number, Vec2][] = [
      [false, true, Math.PI / 2, [0, 10]],
      [false, false, -Math.PI / 2, [10, 0]],
      [true, true, (3 * Math.PI) / 2, [10, 0]],
      [true, false, (-3 * Math.PI) / 2, [0, 10]],
    ];
    for (const [large, sweep, expectedSweep, center] of cases) {
      const arc = svgArc([0, 0], 10, 10, 0, large, sweep, [10, 10]) as Arc2D;
      expect(arc.type).toBe('arc');
      expect(arc.sweep).toBeCloseTo(expectedSweep, 9);
      expectPoint(arc.center, center);
      expectPoint(curveEnd(arc), [10, 10]);
    }
    const grown = svgArc([0, 0], 1, 1, 0, false, true, [10, 0]) as Arc2D;
    expect(grown.radius).toBeCloseTo(5, 9);
    expect(svgArc([0, 0], 0, 5, 0, false, true, [3, 0])).toEqual({ type: 'line', a: [0, 0], b: [3, 0] });
    expect(svgArc([1, 1], 5, 5, 0, false, true, [1, 1])).toBeNull();
    const e = svgArc([0, 0], 10, 5, 30, false, true, [5, 5]) as Ellipse2D;
    expect(e.type).toBe('ellipse');
    expect(e.rotation).toBeCloseTo(Math.PI / 6, 12);
    expectPoint(curveStart(e), [0, 0]);
    expectPoint(curvePointAt(e, 1), [5, 5]);
  });
});

describe('svgArc by the endpoint parameterisation of SVG', () => {
  it('runs from the start to the end point in the sense and size the flags ask for, growing radii only when they cannot reach', () => {
    const start: Vec2 = [2, 1];
    const end: Vec2 = [9, 4];
    const chord = Math.hypot(end[0] - start[0], end[1] - start[1]);
    for (const rotation of [0, 30, 90, -45]) {
      for (const [rx, ry] of [[10, 10], [10, 5], [1, 1], [1, 3]]) {
        for (const large of [false, true]) {
          for (const sweep of [false, true]) {
            const what = `rx ${rx}, ry ${ry}, rotated ${rotation}°, large ${large}, sweep ${sweep}`;
            const c = svgArc(start, rx, ry, rotation, large, sweep, end) as Arc2D | Ellipse2D;
            expectPoint(curveStart(c), start);
            expectPoint(curveEnd(c), end);
            // Positive sweep is the sweep flag's sense; the large flag picks the longer of the two arcs.
            expect(c.sweep > 0, what).toBe(sweep);
            const [a, b] = c.type === 'arc' ? [c.radius, c.radius] : [c.rx, c.ry];
            // Radii too short for the chord grow in proportion until the arc is half the ellipse.
            const fits = a === rx;
            if (fits) expect([a, b], what).toEqual([rx, ry]);
            else {
              expect(a / b, what).toBeCloseTo(rx / ry, 9);
              expect(Math.abs(c.sweep), what).toBeCloseTo(Math.PI, 6);
            }
            if (fits) expect(Math.abs(c.sweep) > Math.PI, what).toBe(large);
            // The half-way point lies on the ellipse of these radii turned by the rotation.
            const [t0, t1] = curveDomain(c);
            const mid = curvePointAt(c, (t0 + t1) / 2);
            const phi = (rotation * Math.PI) / 180;
            const dx = mid[0] - c.center[0];
            const dy = mid[1] - c.center[1];
            const u = dx * Math.cos(phi) + dy * Math.sin(phi);
            const v = -dx * Math.sin(phi) + dy * Math.cos(phi);
            expect((u * u) / (a * a) + (v * v) / (b * b), what).toBeCloseTo(1, 9);
            expect(chord, what).toBeLessThanOrEqual(2 * Math.max(a, b) + 1e-9);
          }
        }
      }
    }
  });
});

describe('parseSvgTransform', () => {
  it('composes functions from left to right', () => {
    const cases: [string, Vec2, Vec2][] = [
      ['rotate(90 10 10)', [20, 10], [10, 20]],
      ['translate(5)', [1, 1], [6, 1]],
      ['scale(2) translate(1,1)', [0, 0], [2, 2]],
      ['translate(1,1) scale(2)', [0, 0], [1, 1]],
      ['scale(2, 3)', [1, 1], [2, 3]],
      ['matrix(1 0 0 1 3 4)', [0, 0], [3, 4]],
      ['matrix(1 0 0 1 3)', [1, 1], [1, 1]],
      ['skewX(45)', [0, 1], [1, 1]],
      ['skewY(45)', [1, 0], [1, 1]],
      ['', [2, 3], [2, 3]],
    ];
    for (const [text, p, q] of cases) expectPoint(affineApply(parseSvgTransform(text), p), q);
  });

  it('reads the numbers and spacing SVG allows, and leaves out functions without their arguments', () => {
    // Each maps (3, 4); the expected points are worked out from the function's definition.
    const cases: [string, Vec2][] = [
      ['rotate (90)', [-4, 3]],
      ['rotate(90,1,1)', [-2, 3]],
      ['rotate(90 1)', [-4, 3]],
      ['rotate()', [3, 4]],
      ['translate(.5-.5)', [3.5, 3.5]],
      ['translate(+1e1,2E-1)', [13, 4.2]],
      ['scale(2)', [6, 8]],
      ['scale()', [3, 4]],
      ['skewX(45) skewY()', [7, 4]],
      ['skewY(45)skewX()', [3, 7]],
      ['translate()', [3, 4]],
      ['matrix(2,0,0,2,1,1)', [7, 9]],
      ['matrix(1 0 0 1 1 1 1)', [3, 4]],
      ['translate(1 2), rotate(180)', [-2, -2]],
      ['unknown(5) translate(1)', [4, 4]],
    ];
    for (const [text, q] of cases) {
      const p = affineApply(parseSvgTransform(text), [3, 4]);
      expect({ text, x: p[0], y: p[1] }).toEqual({ text, x: expect.closeTo(q[0], 9), y: expect.closeTo(q[1], 9) });
    }
  });
});

describe('readSvg by the definitions of the SVG shapes', () => {
  /** A dense polyline along what the SVG definition of a shape outlines, in user units. */
  type Outline = Vec2[];
  const steps = 200;
  const arcPoints = (cx: number, cy: number, rx: number, ry: number, a0: number, a1: number): Vec2[] =>
    Array.from({ length: steps + 1 }, (_, i) => {
      const a = a0 + ((a1 - a0) * i) / steps;
      return [cx + rx * Math.cos(a), cy + ry * Math.sin(a)];
    });
  const segment = (a: Vec2, b: Vec2): Vec2[] => Array.from({ length: steps + 1 }, (_, i) => [a[0] + ((b[0] - a[0]) * i) / steps, a[1] + ((b[1] - a[1]) * i) / steps]);
  const chain = (points: Vec2[]): Vec2[] => points.slice(1).flatMap((p, i) => segment(points[i], p));
  /** The rounded rectangle as the SVG definition draws it: corners are quarter ellipses of rx, ry. */
  const roundedRect = (x: number, y: number, w: number, h: number, rx: number, ry: number): Outline => [
    ...segment([x + rx, y], [x + w - rx, y]),
    ...arcPoints(x + w - rx, y + ry, rx, ry, -Math.PI / 2, 0),
    ...segment([x + w, y + ry], [x + w, y + h - ry]),
    ...arcPoints(x + w - rx, y + h - ry, rx, ry, 0, Math.PI / 2),
    ...segment([x + w - rx, y + h], [x + rx, y + h]),
    ...arcPoints(x + rx, y + h - ry, rx, ry, Math.PI / 2, Math.PI),
    ...segment([x, y + h - ry], [x, y + ry]),
    ...arcPoints(x + rx, y + ry, rx, ry, Math.PI, 1.5 * Math.PI),
  ];
  const distToPolyline = (p: Vec2, line: Vec2[]) => {
    let best = Infinity;
    for (let i = 0; i + 1 < line.length; i++) {
      const [a, b] = [line[i], line[i + 1]];
      const dx = b[0] - a[0];
      const dy = b[1] - a[1];
      const len = dx * dx + dy * dy;
      const t = len === 0 ? 0 : Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len));
      best = Math.min(best, Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
    }
    return best;
  };
  // The root maps user units 1:1 to mm with Y upward: (x, y) is read as (x, 100 − y).
  const root = 'viewBox="0 0 100 100" width="100mm" height="100mm"';
  const toUser = (p: Vec2): Vec2 => [p[0], 100 - p[1]];

  it('draws every shape on the outline its definition gives, the whole outline and nothing else', () => {
    const cases: [string, Outline, boolean][] = [
      ['<rect x="10" y="20" width="30" height="10"/>', chain([[10, 20], [40, 20], [40, 30], [10, 30], [10, 20]]), true],
      ['<rect x="10" y="20" width="30" height="10" rx="3"/>', roundedRect(10, 20, 30, 10, 3, 3), true],
      ['<rect x="10" y="20" width="30" height="10" ry="3"/>', roundedRect(10, 20, 30, 10, 3, 3), true],
      ['<rect x="10" y="20" width="30" height="10" rx="6" ry="2"/>', roundedRect(10, 20, 30, 10, 6, 2), true],
      // Radii beyond half a side are limited to it, each on its own.
      ['<rect x="10" y="20" width="30" height="10" rx="50"/>', roundedRect(10, 20, 30, 10, 15, 5), true],
      ['<rect x="10" y="20" width="30" height="10" rx="4" ry="5"/>', roundedRect(10, 20, 30, 10, 4, 5), true],
      ['<rect x="10" y="20" width="30" height="10" rx="15" ry="5"/>', roundedRect(10, 20, 30, 10, 15, 5), true],
      // A radius of zero on either axis leaves the corners sharp.
      ['<rect x="10" y="20" width="30" height="10" rx="0" ry="4"/>', chain([[10, 20], [40, 20], [40, 30], [10, 30], [10, 20]]), true],
      ['<circle cx="50" cy="40" r="10"/>', arcPoints(50, 40, 10, 10, 0, 2 * Math.PI), true],
      ['<ellipse cx="50" cy="40" rx="20" ry="5"/>', arcPoints(50, 40, 20, 5, 0, 2 * Math.PI), true],
      ['<line x1="5" y1="6" x2="70" y2="80"/>', segment([5, 6], [70, 80]), false],
      ['<polygon points="10,10 60,10 60,50"/>', chain([[10, 10], [60, 10], [60, 50], [10, 10]]), true],
      ['<polyline points="10,10 60,10 60,50"/>', chain([[10, 10], [60, 10], [60, 50]]), false],
      ['<polyline points="1e1,1E1 6e1 1e1 6e1,5e1 7"/>', chain([[10, 10], [60, 10], [60, 50]]), false],
      // Two points make no area: a polygon of two stays an open line.
      ['<polygon points="10,10 60,10"/>', segment([10, 10], [60, 10]), false],
    ];
    for (const [body, outline, closed] of cases) {
      const r = readSvg(svg(root, body));
      expect({ body, curves: r.curves.length }).toEqual({ body, curves: 1 });
      const curve = r.curves[0];
      // Each piece on its own: a tessellation of the whole would join pieces that do not meet.
      const pieces: Curve2D[] = curve.type === 'polycurve' ? curve.segments : [curve];
      const read = pieces.flatMap((piece) => tessellateCurve(piece, 0.001).pts).map(toUser);
      const off = Math.max(...read.map((p) => distToPolyline(p, outline)));
      const missed = Math.max(...outline.map((p) => distToPolyline(p, read)));
      expect({ body, off: off < 0.01, missed: missed < 0.01, closed: isCurveClosed(curve) }).toEqual({ body, off: true, missed: true, closed });
      if (curve.type === 'polycurve') {
        // A corner radius of half the side leaves no edge between its arcs: no piece of zero length.
        for (const s of curve.segments.filter((s) => s.type === 'line')) {
          expect(Math.hypot(curveEnd(s)[0] - curveStart(s)[0], curveEnd(s)[1] - curveStart(s)[1]), body).toBeGreaterThan(1e-9);
        }
      }
    }
  });

  it('draws nothing for shapes without extent', () => {
    for (const body of [
      '<rect width="0" height="5"/>', '<rect width="5" height="-1"/>', '<circle r="0"/>', '<ellipse rx="0" ry="3"/>',
      '<ellipse rx="3" ry="-3"/>', '<line x1="4" y1="4" x2="4" y2="4"/>', '<polyline points="1 1"/>', '<polygon points=""/>',
    ]) {
      const r = readSvg(svg(root, body));
      expect({ body, curves: r.curves.length, skipped: r.skipped }).toEqual({ body, curves: 0, skipped: 0 });
    }
  });

  it('scales by the root size and viewBox, and ignores a viewBox that is not four numbers of positive size', () => {
    const px = 25.4 / 96;
    // [root attributes, size in mm, where the user point (10, 10) lands]
    const cases: [string, [number, number] | undefined, Vec2][] = [
      ['width="100mm" height="50mm" viewBox="0 0 200 100"', [100, 50], [5, 45]],
      ['width="100mm" viewBox="10,20,200,100"', [100, 50], [0, 55]],
      ['height="25mm" viewBox="0 0 200 100"', [50, 25], [2.5, 22.5]],
      ['viewBox=" 0 0  200 100 "', [200 * px, 100 * px], [10 * px, 90 * px]],
      ['width="100mm" height="50mm" viewBox="0 0 200"', [100, 50], [10 * px, 50 - 10 * px]],
      ['width="100mm" height="50mm" viewBox="0 0 0 100"', [100, 50], [10 * px, 50 - 10 * px]],
      ['width="100mm" height="50mm" viewBox="0 0 200 -100"', [100, 50], [10 * px, 50 - 10 * px]],
      ['width="100mm" height="50mm" viewBox="0 0 2e2 x"', [100, 50], [10 * px, 50 - 10 * px]],
      ['width="72pt" height="6pc"', [25.4, 25.4], [10 * px, 25.4 - 10 * px]],
      ['width="100mm"', undefined, [10 * px, -10 * px]],
      ['width="100%" height="50mm"', undefined, [10 * px, 50 - 10 * px]],
      ['width="-5mm" height="5mm"', undefined, [10 * px, 5 - 10 * px]],
    ];
    for (const [attrs, size, at] of cases) {
      const r = readSvg(svg(attrs, '<line x1="10" y1="10" x2="20" y2="10"/>'));
      expect({ attrs, size: r.size?.map((v) => Math.round(v * 1e9) / 1e9) }).toEqual({ attrs, size: size?.map((v) => Math.round(v * 1e9) / 1e9) });
      const start = curveStart(r.curves[0]);
      expect({ attrs, x: start[0], y: start[1] }).toEqual({ attrs, x: expect.closeTo(at[0], 9), y: expect.closeTo(at[1], 9) });
    }
  });

  it('leaves out the content of every non-drawing element and counts texts, images and references', () => {
    for (const container of ['defs', 'clipPath', 'mask', 'symbol', 'metadata', 'style', 'title', 'desc', 'marker', 'pattern']) {
      const r = readSvg(svg(root, `<${container}><circle r="5"/></${container}><circle cx="1" r="1"/>`));
      expect({ container, curves: r.curves }).toEqual({ container, curves: [{ type: 'circle', center: [1, 100], radius: 1 }] });
    }
    const r = readSvg(svg(root, '<use href="#a"/><text>a<circle r="1"/></text><image width="1" height="1"/><use href="#b"></use>'));
    expect(r.curves).toEqual([]);
    expect(r.skippedKinds).toEqual({ Texte: 1, Bilder: 1, 'Verweise (use)': 2 });
    expect(r.skipped).toBe(4);
  });

  it('moves the content of links and nested svg elements by their transforms, and reads namespaced and unquoted markup', () => {
    const cases: [string, Vec2][] = [
      ['<a href="#x" transform="translate(5 0)"><circle cx="10" cy="10" r="1"/></a>', [15, 90]],
      ['<svg transform="translate(0 5)"><circle cx="10" cy="10" r="1"/></svg>', [10, 85]],
      ['<svg:circle cx="10" cy="10" r="1"/>', [10, 90]],
      ['<circle cx=10 cy=10 r=1 />', [10, 90]],
      ['<circle hidden cx="10" cy="10" r="1"/>', [10, 90]],
      ['<circle\n  cx="10"\tcy = \'10\'  r="1"/>', [10, 90]],
      // After a group closes, its transform no longer applies.
      ['<g transform="translate(30 0)"><circle r="1"/></g><circle cx="10" cy="10" r="1"/>', [10, 90]],
    ];
    for (const [body, centre] of cases) {
      const r = readSvg(svg(root, body));
      const last = r.curves[r.curves.length - 1] as { center: Vec2 };
      expect({ body, centre: last?.center }).toEqual({ body, centre });
    }
  });

  it('passes over comments, CDATA, declarations and processing instructions with tags in them', () => {
    const body = `<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x.dtd"><?pi <circle r="9"/> ?><!-- <circle r="9"/> -->
      <![CDATA[ <circle r="9"/> ]]><circle cx="10" cy="10" r="1"/><!-- unclosed <circle r="9"/>`;
    const r = readSvg(svg(root, body));
    expect(r.curves).toEqual([{ type: 'circle', center: [10, 90], radius: 1 }]);
    // A self-closing root holds nothing.
    expect(readSvg('<svg xmlns="http://www.w3.org/2000/svg" width="10mm"/><circle r="1"/>').curves).toHaveLength(1);
  });

  it('tells the share read as it goes through a large file, rising up to all of it', () => {
    const body = Array.from({ length: 10_000 }, (_, i) => `<circle cx="${i % 100}" cy="5" r="1"/>`).join('');
    const text = svg(root, body);
    const shares: number[] = [];
    expect(readSvg(text, (s) => shares.push(s)).curves).toHaveLength(10_000);
    expect(shares).toHaveLength(4);
    shares.forEach((s, i) => {
      // Every 2048 tags; each tag is about one ten-thousandth of the text.
      expect(s).toBeCloseTo((2048 * (i + 1)) / 10_000, 2);
    });
  });
});
