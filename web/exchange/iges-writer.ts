// IGES 5.3 in millimetres: every face of the exported solids as a trimmed
// B-spline surface (128 with 126 trimming curves, 102, 142, 144) and every
// exported curve piece as a free rational B-spline curve (126).
import type { Curve2D } from '../geometry/curve';
import { curveToNurbs } from '../geometry/curve-transform';
import { nurbsWeights } from '../geometry/nurbs';
import { curveSegments } from '../geometry/pieces';
import type { Plane } from '../geometry/plane';
import { planeToWorld } from '../geometry/plane';

/** A B-spline curve in space; poles flat x, y, z. */
export interface NurbsCurve3D {
  readonly degree: number;
  readonly knots: readonly number[];
  readonly poles: readonly number[];
}

/** A face as the kernel's `nurbsFaces` gives it: poles flat x, y, z with u running fastest; loops outer first. */
export interface NurbsFace {
  readonly surface: {
    readonly degreeU: number;
    readonly degreeV: number;
    readonly knotsU: readonly number[];
    readonly knotsV: readonly number[];
    readonly nu: number;
    readonly nv: number;
    readonly poles: readonly number[];
  };
  /**
   * Loops of 3D curves, outer first. An empty outer loop: the face covers its whole surface
   * (its boundary runs only along seams and poles, as on a sphere).
   */
  readonly loops: readonly (readonly NurbsCurve3D[])[];
}

export interface IgesInput {
  readonly faces: readonly NurbsFace[];
  readonly curves: readonly { readonly curve: Curve2D; readonly plane: Plane }[];
  readonly fileName: string;
  readonly date?: Date;
}

export const igesBadFaceText = 'Die Flächendaten des Geometriekerns sind für IGES unbrauchbar.';

const dependent = '00010000';
const independent = '00000000';

interface IgesEntity {
  readonly type: number;
  readonly params: readonly string[];
  readonly status: string;
}

/** An IGES real: 14 significant digits, integers without a point, "E" exponents with a pointed mantissa. */
export function igesReal(value: number): string {
  if (!Number.isFinite(value)) return '0.0';
  if (Number.isInteger(value) && Math.abs(value) < 1e15) return String(value);
  if (Math.abs(value) < 1e-14) return '0.0';
  const rounded = Number(value.toPrecision(14));
  if (Number.isInteger(rounded) && Math.abs(rounded) < 1e15) return String(rounded);
  const text = String(rounded).toUpperCase();
  const [mantissa, exponent] = text.split('E');
  const m = mantissa.includes('.') ? mantissa : `${mantissa}.0`;
  return exponent === undefined ? m : `${m}E${exponent.startsWith('-') ? exponent : `+${exponent.replace('+', '')}`}`;
}

/** A Hollerith string of printable ASCII (umlauts spelt out). */
export function igesHollerith(text: string): string {
  const spelt = text
    .replace(/ä/g, 'ae')
    .replace(/ö/g, 'oe')
    .replace(/ü/g, 'ue')
    .replace(/Ä/g, 'Ae')
    .replace(/Ö/g, 'Oe')
    .replace(/Ü/g, 'Ue')
    .replace(/ß/g, 'ss');
  const ascii = Array.from(spelt, (ch) => (ch >= ' ' && ch <= '~' ? ch : '_')).join('');
  return `${ascii.length}H${ascii}`;
}

function igesDate(d: Date): string {
  const p = (n: number, w = 2) => String(n).padStart(w, '0');
  return `${p(d.getFullYear(), 4)}${p(d.getMonth() + 1)}${p(d.getDate())}.${p(d.getHours())}${p(d.getMinutes())}${p(d.getSeconds())}`;
}

function curveEntity(c: NurbsCurve3D, weights: readonly number[] | null, status: string): IgesEntity {
  const count = c.poles.length / 3;
  const M = c.degree;
  if (!Number.isInteger(count) || count < M + 1 || c.knots.length !== count + M + 1) throw new Error(igesBadFaceText);
  const w = weights ?? new Array<number>(count).fill(1);
  const p = c.poles;
  const last = 3 * (count - 1);
  const closed = Math.hypot(p[0] - p[last], p[1] - p[last + 1], p[2] - p[last + 2]) <= 1e-9;
  const polynomial = w.every((x) => x === 1);
  return {
    type: 126,
    status,
    params: [
      '126',
      String(count - 1),
      String(M),
      '0',
      closed ? '1' : '0',
      polynomial ? '1' : '0',
      '0',
      ...c.knots.map(igesReal),
      ...w.map(igesReal),
      ...p.map(igesReal),
      igesReal(c.knots[M]),
      igesReal(c.knots[c.knots.length - 1 - M]),
      '0',
      '0',
      '0',
    ],
  };
}

function collectEntities(input: IgesInput): IgesEntity[] {
  const list: IgesEntity[] = [];
  const add = (e: IgesEntity) => 2 * list.push(e) - 1;
  for (const face of input.faces) {
    const s = face.surface;
    const { nu, nv, degreeU: du, degreeV: dv } = s;
    if (
      s.knotsU.length !== nu + du + 1 ||
      s.knotsV.length !== nv + dv + 1 ||
      s.poles.length !== 3 * nu * nv ||
      face.loops.length === 0
    ) {
      throw new Error(igesBadFaceText);
    }
    const surface = add({
      type: 128,
      status: dependent,
      params: [
        '128',
        String(nu - 1),
        String(nv - 1),
        String(du),
        String(dv),
        '0',
        '0',
        '1',
        '0',
        '0',
        ...s.knotsU.map(igesReal),
        ...s.knotsV.map(igesReal),
        ...new Array<string>(nu * nv).fill('1'),
        ...s.poles.map(igesReal),
        igesReal(s.knotsU[du]),
        igesReal(s.knotsU[s.knotsU.length - 1 - du]),
        igesReal(s.knotsV[dv]),
        igesReal(s.knotsV[s.knotsV.length - 1 - dv]),
      ],
    });
    const boundary = (loop: readonly NurbsCurve3D[]) => {
      const curves = loop.map((c) => add(curveEntity(c, null, dependent)));
      const composite = add({ type: 102, status: dependent, params: ['102', String(curves.length), ...curves.map(String)] });
      return add({ type: 142, status: dependent, params: ['142', '0', String(surface), '0', String(composite), '2'] });
    };
    // An empty outer loop is the surface's own boundary: outer boundary type 0 and no pointer.
    const natural = face.loops[0].length === 0;
    const outer = natural ? 0 : boundary(face.loops[0]);
    const inner = face.loops.slice(1).map(boundary);
    add({
      type: 144,
      status: independent,
      params: ['144', String(surface), natural ? '0' : '1', String(inner.length), String(outer), ...inner.map(String)],
    });
  }
  for (const { curve, plane } of input.curves) {
    for (const piece of curveSegments(curve)) {
      const n = curveToNurbs(piece);
      const poles = n.points.flatMap((p) => planeToWorld(plane, p));
      add(curveEntity({ degree: n.degree, knots: n.knots, poles }, nurbsWeights(n), independent));
    }
  }
  return list;
}

const seq = (n: number) => String(n).padStart(7, ' ');
const field = (v: string | number) => String(v).padStart(8, ' ');

/** Packs delimited tokens into lines of at most `width` columns; a token never splits unless it alone is wider. */
function packTokens(tokens: readonly string[], width: number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const token of tokens) {
    if (line.length + token.length <= width) {
      line += token;
      continue;
    }
    if (line !== '') lines.push(line);
    line = token;
    // A string longer than a line runs on: IGES lets Hollerith text span records.
    while (line.length > width) {
      lines.push(line.slice(0, width));
      line = line.slice(width);
    }
  }
  if (line !== '') lines.push(line);
  return lines;
}

function delimited(params: readonly string[]): string[] {
  return params.map((p, i) => p + (i === params.length - 1 ? ';' : ','));
}

export function writeIges(input: IgesInput): string {
  const entities = collectEntities(input);
  const date = igesDate(input.date ?? new Date());
  const record = (data: string, section: string, n: number) => `${data.padEnd(72, ' ')}${section}${seq(n)}`;
  const out: string[] = [record('Quarvel - IGES-Export (Einheit mm)', 'S', 1)];

  const fileName = input.fileName.replace(/[;,]/g, '_');
  const global = [
    '1H,',
    '1H;',
    '7HQuarvel',
    igesHollerith(fileName),
    '7HQuarvel',
    '3H1.0',
    '32',
    '38',
    '6',
    '308',
    '15',
    '7HQuarvel',
    '1.0',
    '2',
    '2HMM',
    '1',
    '1.0',
    `15H${date}`,
    '0.001',
    '0.0',
    '5Hpramo',
    '5Hpramo',
    '11',
    '0',
    `15H${date}`,
  ];
  const globalLines = packTokens(delimited(global), 72);
  globalLines.forEach((l, i) => out.push(record(l, 'G', i + 1)));

  const directory: string[] = [];
  const parameters: string[] = [];
  entities.forEach((e, k) => {
    const de = 2 * k + 1;
    const first = parameters.length + 1;
    const lines = packTokens(delimited(e.params), 64);
    for (const l of lines) parameters.push(`${l.padEnd(64, ' ')}${field(de)}P${seq(parameters.length + 1)}`);
    directory.push(
      `${field(e.type)}${field(first)}${field(0)}${field(0)}${field(0)}${field(0)}${field(0)}${field(0)}${e.status}D${seq(de)}`,
      `${field(e.type)}${field(0)}${field(0)}${field(lines.length)}${field(0)}${field('')}${field('')}${field('')}${field(0)}D${seq(de + 1)}`,
    );
  });
  // Appended one by one: a spread of every line into one call overflows the call stack on large models.
  for (const l of directory) out.push(l);
  for (const l of parameters) out.push(l);
  const terminate = `S${seq(1)}G${seq(globalLines.length)}D${seq(directory.length)}P${seq(parameters.length)}`;
  out.push(record(terminate, 'T', 1));
  return out.map((l) => `${l}\r\n`).join('');
}
