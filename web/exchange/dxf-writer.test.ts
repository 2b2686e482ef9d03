import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { dxfLayerName, dxfNumber, nearestAci, writeDxf } from './dxf-writer';

const deg = Math.PI / 180;
const top: Plane = { kind: 'xy', offset: 0 };

function layer(id: string, name: string, color = '#ffffff', visible = true): DrawingLayer {
  return { id, name, color, visible, locked: false, kind: 'cad' };
}

let serial = 0;
function entity(curve: Curve2D, plane: Plane = top, layerId = 'L1'): Entity {
  return { id: `e${serial++}`, layerId, plane, curve };
}

/** The file as (code, value) pairs, checking the line format on the way. */
function pairs(dxf: string): [number, string][] {
  expect(dxf.endsWith('\r\n')).toBe(true);
  const lines = dxf.slice(0, -2).split('\r\n');
  expect(lines.length % 2).toBe(0);
  const out: [number, string][] = [];
  for (let i = 0; i < lines.length; i += 2) {
    expect(lines[i]).toMatch(/^-?[0-9]+$/);
    out.push([Number(lines[i]), lines[i + 1]]);
  }
  return out;
}

/** The pairs of the ENTITIES section, split into one list per entity. */
function entitiesOf(dxf: string): [number, string][][] {
  const all = pairs(dxf);
  const start = all.findIndex(([c, v], i) => c === 2 && v === 'ENTITIES' && all[i - 1][1] === 'SECTION');
  const list: [number, string][][] = [];
  for (let i = start + 1; all[i][1] !== 'ENDSEC' || all[i][0] !== 0; i++) {
    if (all[i][0] === 0) list.push([]);
    list[list.length - 1].push(all[i]);
  }
  return list;
}

const values = (items: [number, string][], code: number): string[] =>
  items.filter(([c]) => c === code).map(([, v]) => v);

/** Layer table entries as name -> colour. */
function layerTable(dxf: string): [string, string][] {
  const all = pairs(dxf);
  const out: [string, string][] = [];
  all.forEach(([c, v], i) => {
    if (c === 0 && v === 'LAYER') out.push([all[i + 1][1], all[i + 3][1]]);
  });
  return out;
}

const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const auditScript = `
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print(len(auditor.errors) + len(auditor.fixes), len(list(doc.modelspace())))
for e in auditor.errors + auditor.fixes: print(e.message)
`;

/** Runs ezdxf's audit on the file; answers [errors and repairs it found, model-space entity count, their messages]. */
function audit(dxf: string): [number, number, string] {
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-dxf-'));
  const file = join(dir, 'zeichnung.dxf');
  writeFileSync(file, dxf, 'utf8');
  let out: string;
  try {
    out = execFileSync(python, ['-c', auditScript, file], { encoding: 'utf8' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const [head, ...rest] = out.trim().split('\n');
  const [errors, count] = head.split(' ').map(Number);
  return [errors, count, rest.join('\n')];
}

const flattenScript = `
import sys, json, ezdxf
from ezdxf import path
doc = ezdxf.readfile(sys.argv[1])
print(json.dumps([[[v.x, v.y] for v in path.make_path(e).flattening(0.001)] for e in doc.modelspace() if e.dxftype() == 'POLYLINE']))
`;

/** Every POLYLINE of the file as ezdxf reads it, bulges included, flattened to points 0.001 mm off the true curve at most. */
function polylinesAsEzdxfReadsThem(dxf: string): [number, number][][] {
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-dxf-'));
  const file = join(dir, 'zeichnung.dxf');
  writeFileSync(file, dxf, 'utf8');
  try {
    return JSON.parse(execFileSync(python, ['-c', flattenScript, file], { encoding: 'utf8' }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

type Piece = { type: 'line'; a: [number, number]; b: [number, number] } | { type: 'arc'; center: [number, number]; radius: number; start: number; sweep: number };

/** Distance from p to a line segment or to an arc (the arc's own angles only). */
function distanceToPiece(p: [number, number], piece: Piece): number {
  if (piece.type === 'line') {
    const [ax, ay] = piece.a;
    const [dx, dy] = [piece.b[0] - ax, piece.b[1] - ay];
    const t = Math.max(0, Math.min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy);
  }
  const { center, radius, start, sweep } = piece;
  const angle = Math.atan2(p[1] - center[1], p[0] - center[0]);
  const lo = Math.min(start, start + sweep);
  const turns = Math.floor((angle - lo) / (2 * Math.PI));
  if (angle - turns * 2 * Math.PI <= lo + Math.abs(sweep)) return Math.abs(Math.hypot(p[0] - center[0], p[1] - center[1]) - radius);
  const end = (a: number): [number, number] => [center[0] + radius * Math.cos(a), center[1] + radius * Math.sin(a)];
  return Math.min(...[end(start), end(start + sweep)].map((q) => Math.hypot(p[0] - q[0], p[1] - q[1])));
}

/** Points along the pieces, 0.25 mm apart or closer. */
function piecePoints(pieces: readonly Piece[]): [number, number][] {
  const out: [number, number][] = [];
  for (const piece of pieces) {
    const length = piece.type === 'line' ? Math.hypot(piece.b[0] - piece.a[0], piece.b[1] - piece.a[1]) : Math.abs(piece.sweep) * piece.radius;
    const n = Math.ceil(length / 0.25);
    for (let k = 0; k <= n; k++) {
      const f = k / n;
      if (piece.type === 'line') out.push([piece.a[0] + f * (piece.b[0] - piece.a[0]), piece.a[1] + f * (piece.b[1] - piece.a[1])]);
      else {
        const a = piece.start + f * piece.sweep;
        out.push([piece.center[0] + piece.radius * Math.cos(a), piece.center[1] + piece.radius * Math.sin(a)]);
      }
    }
  }
  return out;
}

function sampleDrawing(): { entities: Entity[]; layers: DrawingLayer[] } {
  const layers = [
    layer('L1', 'Teil', '#ff8000'),
    layer('L2', 'teil', '#101010'),
    layer('L3', 'Außen', '#4fb3ff'),
    layer('L4', 'Versteckt', '#ff0000', false),
    layer('L5', '0'),
  ];
  const entities: Entity[] = [
    entity({ type: 'line', a: [0, 0], b: [100, 50] }),
    entity({ type: 'circle', center: [10, 10], radius: 5 }, { kind: 'xy', offset: 3 }, 'L2'),
    entity({ type: 'arc', center: [0, 0], radius: 20, start: 350 * deg, sweep: 20 * deg }, top, 'L3'),
    entity({ type: 'arc', center: [0, 0], radius: 20, start: 0, sweep: 2 * Math.PI }, top, 'L3'),
    entity({ type: 'polyline', points: [[0, 0], [10, 0], [10, 5], [0, 5]], closed: true }, top, 'L4'),
    entity({ type: 'polyline', points: [[0, 0], [10, 0], [10, 5]], closed: false }, top, 'L5'),
    entity({ type: 'ellipse', center: [0, 0], rx: 30, ry: 10, rotation: 0.3, start: 0, sweep: Math.PI }),
    entity({ type: 'nurbs', degree: 2, points: [[0, 0], [5, 10], [10, 0]], knots: [0, 0, 0, 1, 1, 1] }),
    entity({
      type: 'polycurve',
      segments: [
        { type: 'line', a: [0, 0], b: [10, 0] },
        { type: 'arc', center: [10, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI },
        { type: 'line', a: [10, 10], b: [0, 10] },
        { type: 'polyline', points: [[0, 10], [-2, 5], [0, 0]], closed: false },
      ],
    }),
    entity({ type: 'circle', center: [0, 0], radius: 8 }, { kind: 'xz', offset: 4 }),
    entity({ type: 'line', a: [1, 2], b: [3, 4] }, top, 'unbekannt'),
  ];
  return { entities, layers };
}

describe('dxfLayerName and nearestAci', () => {
  it('makes names DXF-safe', () => {
    const cases: [string, string][] = [
      ['Außen', 'Aussen'],
      ['Öl Übermaß', 'OEl_UEbermass'],
      ['a$b-c_d', 'a$b-c_d'],
      ['', 'EBENE'],
      ['#'.repeat(40), '_'.repeat(31)],
      ['x'.repeat(40), 'x'.repeat(31)],
    ];
    for (const [name, expected] of cases) expect(dxfLayerName(name)).toBe(expected);
  });

  it('maps colours to the nearest colour index', () => {
    const cases: [string, number][] = [
      ['#ff8000', 30],
      ['#101010', 8],
      ['#000000', 8],
      ['#ffffff', 7],
      ['#4fb3ff', 171],
      ['#ff0000', 1],
      ['kein', 7],
    ];
    for (const [color, aci] of cases) expect(nearestAci(color)).toBe(aci);
  });

  it('writes numbers rounded to six decimals in their shortest form', () => {
    const cases: [number, string][] = [
      [1 / 3, '0.333333'],
      [-0.0000001, '0'],
      [-0, '0'],
      [350, '350'],
      [2.5, '2.5'],
      [-12.0000004, '-12'],
      [1e7, '10000000'],
      [-42, '-42'],
      [0.0000005, '0'],
      [-0.0000005, '0'],
      [0.0000015, '0.000002'],
      [123.4500001, '123.45'],
      [1e21, '1e+21'],
      [2 ** 60, '1152921504606846976'],
      [Number.NaN, 'NaN'],
    ];
    for (const [n, text] of cases) expect(dxfNumber(n)).toBe(text);
  });
});

/**
 * The number rounded to six decimals, ties away from zero, in its shortest form, worked out in
 * whole numbers from the bits of the double (mantissa times a power of two).
 */
function exactSixDecimals(v: number): string {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, v);
  const bits = view.getBigUint64(0);
  const exponentBits = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & ((1n << 52n) - 1n);
  const mantissa = exponentBits === 0 ? fraction : fraction | (1n << 52n);
  const exponent = (exponentBits === 0 ? 1 : exponentBits) - 1075;
  let numerator = mantissa * 1_000_000n;
  let denominator = 1n;
  if (exponent >= 0) numerator <<= BigInt(exponent);
  else denominator <<= BigInt(-exponent);
  let millionths = numerator / denominator;
  if (2n * (numerator - millionths * denominator) >= denominator) millionths += 1n;
  if (millionths === 0n) return '0';
  const decimals = (millionths % 1_000_000n).toString().padStart(6, '0').replace(/0+$/, '');
  return `${bits >> 63n === 1n ? '-' : ''}${millionths / 1_000_000n}${decimals === '' ? '' : `.${decimals}`}`;
}

describe('writeDxf', () => {
  it('prints every coordinate as its exact value rounded to six decimals', () => {
    // Values of every size, and values a hair from half a millionth, where rounding is decided
    // by digits far behind the sixth.
    let seed = 12345;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const numbers: number[] = [0, -0, 1, -7, 0.5, 1 / 3, -2 / 3, 1e-7, -4e-7, 0.0000005, 0.0000015, 123.4500005, -99999999.9999995, 1e8 + 0.25, 2 ** 53 + 2, 1e15 + 0.5];
    for (let i = 0; i < 1500; i++) {
      const size = 10 ** Math.floor(random() * 22 - 8);
      numbers.push((random() - 0.5) * size);
      const millionths = Math.floor(random() * 1e9) - 5e8;
      numbers.push((millionths + 0.5) / 1e6, (millionths + 0.5) / 1e6 + 1e-13, (millionths + 0.5) / 1e6 - 1e-13);
    }
    const entities = numbers.map((n) => entity({ type: 'line', a: [n, -n], b: [0, 0] }));
    const written = entitiesOf(writeDxf({ entities, layers: [layer('L1', 'A')] }));
    const printed = written.map((items) => [values(items, 10)[0], values(items, 20)[0]]);
    expect(printed).toEqual(numbers.map((n) => [exactSixDecimals(n), exactSixDecimals(-n)]));
  });

  it('writes an empty drawing with zero extents and only the layer table', () => {
    const dxf = writeDxf({ entities: [], layers: [layer('L1', 'Ebene 1')] });
    const all = pairs(dxf);
    expect(all[0]).toEqual([999, 'Quarvel - DXF R12 - Einheit mm']);
    const header = all.slice(0, all.findIndex(([, v]) => v === 'ENDSEC'));
    const at = (name: string) => header.findIndex(([, v]) => v === name);
    expect(header.slice(at('$EXTMIN') + 1, at('$EXTMIN') + 4)).toEqual([[10, '0'], [20, '0'], [30, '0']]);
    expect(header.slice(at('$EXTMAX') + 1, at('$EXTMAX') + 4)).toEqual([[10, '0'], [20, '0'], [30, '0']]);
    expect(layerTable(dxf)).toEqual([['0', '7'], ['Ebene_1', '7']]);
    expect(entitiesOf(dxf)).toEqual([]);
    expect(all[all.length - 1]).toEqual([0, 'EOF']);
    const [errors, count] = audit(dxf);
    expect(errors).toBe(0);
    expect(count).toBe(0);
  });

  it('keeps layer names unique ignoring case and hides hidden layers by a negative colour', () => {
    const dxf = writeDxf(sampleDrawing());
    expect(layerTable(dxf)).toEqual([
      ['0', '7'],
      ['Teil', '30'],
      ['teil_2', '8'],
      ['Aussen', '171'],
      ['Versteckt', '-1'],
      ['0_2', '7'],
    ]);
    const all = pairs(dxf);
    const table = all.findIndex(([c, v], i) => c === 2 && v === 'LAYER' && all[i - 1][1] === 'TABLE');
    expect(all[table + 1]).toEqual([70, '6']);
  });

  it('writes lines, circles and arcs of the top view exactly', () => {
    const [line, circle, arc] = entitiesOf(writeDxf(sampleDrawing()));
    expect(line).toEqual([
      [0, 'LINE'], [8, 'Teil'], [10, '0'], [20, '0'], [30, '0'], [11, '100'], [21, '50'], [31, '0'],
    ]);
    expect(circle).toEqual([[0, 'CIRCLE'], [8, 'teil_2'], [10, '10'], [20, '10'], [30, '3'], [40, '5']]);
    expect(values(arc, 50)).toEqual(['350']);
    expect(values(arc, 51)).toEqual(['10']);
  });

  it('runs clockwise arcs the other way round', () => {
    const arc = entity({ type: 'arc', center: [0, 0], radius: 1, start: 90 * deg, sweep: -90 * deg });
    const [written] = entitiesOf(writeDxf({ entities: [arc], layers: [layer('L1', 'A')] }));
    expect(values(written, 50)).toEqual(['0']);
    expect(values(written, 51)).toEqual(['90']);
  });

  it('writes polylines open or closed, with bulges for arc pieces', () => {
    const list = entitiesOf(writeDxf(sampleDrawing()));
    const polylines: [number, string][][][] = [];
    for (const e of list) {
      if (e[0][1] === 'POLYLINE') polylines.push([e]);
      else if (e[0][1] === 'VERTEX' || e[0][1] === 'SEQEND') polylines[polylines.length - 1].push(e);
    }
    const vertexCount = (p: [number, string][][]) => p.filter((e) => e[0][1] === 'VERTEX').length;
    const [fullArc, rectangle, open, , , polycurve, spatial] = polylines;

    expect(values(fullArc[0], 70)).toEqual(['1']);
    expect(vertexCount(fullArc)).toBe(2);
    expect(fullArc.slice(1, 3).map((v) => values(v, 42))).toEqual([['1'], ['1']]);

    expect(values(rectangle[0], 70)).toEqual(['1']);
    expect(values(rectangle[0], 8)).toEqual(['Versteckt']);
    expect(vertexCount(rectangle)).toBe(4);
    expect(rectangle.slice(1, 5).every((v) => values(v, 42).length === 0)).toBe(true);

    expect(values(open[0], 70)).toEqual(['0']);
    expect(values(open[0], 8)).toEqual(['0_2']);
    expect(vertexCount(open)).toBe(3);
    expect(values(open[3], 10)).toEqual(['10']);
    expect(values(open[3], 20)).toEqual(['5']);
    expect(open[open.length - 1]).toEqual([[0, 'SEQEND'], [8, '0_2']]);

    // line, half circle (one vertex, bulge tan(π/4) = 1), line, two points of the polyline piece
    expect(values(polycurve[0], 70)).toEqual(['1']);
    expect(polycurve.slice(1, -1).map((v) => values(v, 42)[0] ?? '')).toEqual(['', '1', '', '', '']);

    expect(values(spatial[0], 70)).toEqual(['8']);
    const spatialVertices = spatial.filter((e) => e[0][1] === 'VERTEX');
    expect(spatialVertices.length).toBeGreaterThan(50);
    expect(spatialVertices.every((v) => values(v, 70)[0] === '32' && values(v, 20)[0] === '4')).toBe(true);
  });

  it('writes the arcs of polylines where they are, as ezdxf reads the bulges back', () => {
    const quarter = Math.PI / 2;
    // A rounded rectangle away from the origin (counter-clockwise corners) and a closed outline
    // with a clockwise arc of 270°, which the writer splits into two bulge vertices.
    const rounded: Piece[] = [
      { type: 'line', a: [55, 20], b: [85, 20] },
      { type: 'arc', center: [85, 25], radius: 5, start: -quarter, sweep: quarter },
      { type: 'line', a: [90, 25], b: [90, 45] },
      { type: 'arc', center: [85, 45], radius: 5, start: 0, sweep: quarter },
      { type: 'line', a: [85, 50], b: [55, 50] },
      { type: 'arc', center: [55, 45], radius: 5, start: quarter, sweep: quarter },
      { type: 'line', a: [50, 45], b: [50, 25] },
      { type: 'arc', center: [55, 25], radius: 5, start: Math.PI, sweep: quarter },
    ];
    const hook: Piece[] = [
      { type: 'arc', center: [-30, 12], radius: 8, start: quarter, sweep: -3 * quarter },
      { type: 'line', a: [-38, 12], b: [-30, 12] },
      { type: 'line', a: [-30, 12], b: [-30, 20] },
    ];
    const shapes = [rounded, hook];
    const dxf = writeDxf({ entities: shapes.map((segments) => entity({ type: 'polycurve', segments })), layers: [layer('L1', 'A')] });
    const read = polylinesAsEzdxfReadsThem(dxf);
    expect(read.length).toBe(shapes.length);
    shapes.forEach((pieces, s) => {
      const off = (p: [number, number]) => Math.min(...pieces.map((piece) => distanceToPiece(p, piece)));
      const worstRead = Math.max(...read[s].map(off));
      expect(worstRead, `shape ${s}: a point ezdxf reads off the drawn outline`).toBeLessThan(0.002);
      const readPieces = read[s].slice(1).map((b, i): Piece => ({ type: 'line', a: read[s][i], b }));
      const missed = (p: [number, number]) => Math.min(...readPieces.map((piece) => distanceToPiece(p, piece)));
      const worstMissed = Math.max(...piecePoints(pieces).map(missed));
      expect(worstMissed, `shape ${s}: a part of the outline ezdxf does not read`).toBeLessThan(0.002);
    });
  });

  it('puts entities of unknown layers on layer 0 and computes the extents in world coordinates', () => {
    const dxf = writeDxf(sampleDrawing());
    const list = entitiesOf(dxf);
    expect(values(list[list.length - 1], 8)).toEqual(['0']);
    const all = pairs(dxf);
    const at = all.findIndex(([, v]) => v === '$EXTMIN');
    expect(Number(all[at + 3][1])).toBeCloseTo(-8, 2); // the xz circle reaches z = −8
    const max = all.findIndex(([, v]) => v === '$EXTMAX');
    expect(all.slice(max + 1, max + 3).map(([, v]) => Number(v))).toEqual([100, 50]);
  });

  it('passes the ezdxf audit without errors', () => {
    const drawing = sampleDrawing();
    const dxf = writeDxf(drawing);
    const [errors, count, messages] = audit(dxf);
    expect(messages).toBe('');
    expect(errors).toBe(0);
    // Every entity arrives, polylines counted once with their vertices.
    expect(count).toBe(drawing.entities.length);
  });
});

describe('writeDxf beyond the sample drawing', () => {
  const written = (curve: Curve2D, plane: Plane = top) => entitiesOf(writeDxf({ entities: [entity(curve, plane)], layers: [layer('L1', 'A')] }))[0];

  it('writes arc angles in [0, 360) whatever turn the arc starts in', () => {
    // [start°, sweep°, code 50, code 51]: DXF arcs run counter-clockwise from 50 to 51.
    const cases: [number, number, string, string][] = [
      [-30, 60, '330', '30'],
      [-400, 20, '320', '340'],
      [725, -45, '320', '5'],
      // Just below a full turn rounds to 360 in six decimals: written as 0, never 360.
      [-1e-8, 90, '0', '90'],
      [90, 270 - 1e-8, '90', '0'],
    ];
    for (const [start, sweep, a50, a51] of cases) {
      const arc = written({ type: 'arc', center: [0, 0], radius: 1, start: start * deg, sweep: sweep * deg });
      expect({ start, sweep, a50: values(arc, 50), a51: values(arc, 51) }).toEqual({ start, sweep, a50: [a50], a51: [a51] });
    }
  });

  it('writes a curve on a tilted top-view plane as a 3D polyline at its world points', () => {
    // The xy plane turned a quarter about X: its y axis points up (world z).
    const tilted: Plane = { kind: 'xy', offset: 0, xf: [1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0] };
    const [head, ...vertices] = entitiesOf(writeDxf({ entities: [entity({ type: 'line', a: [1, 2], b: [3, 4] }, tilted)], layers: [layer('L1', 'A')] }));
    expect(head[0]).toEqual([0, 'POLYLINE']);
    expect(values(head, 70)).toEqual(['8']);
    const points = vertices.filter((v) => v[0][1] === 'VERTEX').map((v) => [10, 20, 30, 70].map((c) => Number(values(v, c)[0])));
    expect(points).toEqual([[1, 0, 2, 32], [3, 0, 4, 32]]);
    // An identity placement is still the top view.
    expect(written({ type: 'line', a: [1, 2], b: [3, 4] }, { kind: 'xy', offset: 0, xf: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0] })[0]).toEqual([0, 'LINE']);
  });

  it('gives the first of equally near colours, and numbers every further case variant of a name', () => {
    // #a0a0a0 lies as far from grey 8 (128) as from grey 9 (192): the table's first wins.
    expect(nearestAci('#a0a0a0')).toBe(8);
    const long = 'Deckel'.repeat(7);
    const dxf = writeDxf({
      entities: [],
      layers: [layer('a', 'Teil'), layer('b', 'teil'), layer('c', 'TEIL'), layer('d', long), layer('e', long)],
    });
    expect(layerTable(dxf).map(([name]) => name)).toEqual(['0', 'Teil', 'teil_2', 'TEIL_3', long.slice(0, 31), `${long.slice(0, 28)}_2`]);
  });

  it('writes a drawing of many entities whole, each where it is', () => {
    // More entities than one piece of the writer holds, so the text is put together from pieces.
    const entities = Array.from({ length: 450 }, (_, i) => entity({ type: 'line', a: [i, 0], b: [i, 1] }));
    const list = entitiesOf(writeDxf({ entities, layers: [layer('L1', 'A')] }));
    expect(list).toHaveLength(450);
    list.forEach((e, i) => expect(e).toEqual([[0, 'LINE'], [8, 'A'], [10, String(i)], [20, '0'], [30, '0'], [11, String(i)], [21, '1'], [31, '0']]));
  });
});

describe('the frame of every written DXF', () => {
  it('is the R12 file of header, line type and layer tables, empty blocks and entities, pair by pair', () => {
    const expected: [number, string][] = [
      [999, 'Quarvel - DXF R12 - Einheit mm'],
      [0, 'SECTION'], [2, 'HEADER'],
      [9, '$ACADVER'], [1, 'AC1009'],
      [9, '$INSBASE'], [10, '0'], [20, '0'], [30, '0'],
      [9, '$EXTMIN'], [10, '0'], [20, '0'], [30, '0'],
      [9, '$EXTMAX'], [10, '0'], [20, '0'], [30, '0'],
      [9, '$MEASUREMENT'], [70, '1'],
      [0, 'ENDSEC'],
      [0, 'SECTION'], [2, 'TABLES'],
      [0, 'TABLE'], [2, 'LTYPE'], [70, '1'],
      [0, 'LTYPE'], [2, 'CONTINUOUS'], [70, '0'], [3, 'Solid line'], [72, '65'], [73, '0'], [40, '0.0'],
      [0, 'ENDTAB'],
      [0, 'TABLE'], [2, 'LAYER'], [70, '3'],
      [0, 'LAYER'], [2, '0'], [70, '0'], [62, '7'], [6, 'CONTINUOUS'],
      [0, 'LAYER'], [2, 'Ebene_1'], [70, '0'], [62, '1'], [6, 'CONTINUOUS'],
      [0, 'LAYER'], [2, 'Aus'], [70, '0'], [62, '-5'], [6, 'CONTINUOUS'],
      [0, 'ENDTAB'],
      [0, 'ENDSEC'],
      [0, 'SECTION'], [2, 'BLOCKS'], [0, 'ENDSEC'],
      [0, 'SECTION'], [2, 'ENTITIES'], [0, 'ENDSEC'],
      [0, 'EOF'],
    ];
    expect(pairs(writeDxf({ entities: [], layers: [layer('L1', 'Ebene 1', '#ff0000'), layer('L2', 'Aus', '#0000ff', false)] }))).toEqual(expected);
  });
});
