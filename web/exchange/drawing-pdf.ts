// The technical drawing as a one-page PDF 1.4: border, the placed views
// (hidden edges dashed), overall dimensions, circle centre lines and
// diameters, view titles and the title block, in Helvetica (WinAnsi).
import { formatLengthValue } from '../geometry/length';
import type { DrawingBox, DrawingLayout, DrawingView } from './technical-drawing';
import { scaleText, viewTitles } from './technical-drawing';
import { decimalText } from './number-format';
import { pdfFile, pdfStream } from './pdf-file';

const ptPerMm = 72 / 25.4;
const pt = (mm: number) => decimalText(mm * ptPerMm, 3);

const winAnsiSpecial: Readonly<Record<string, number>> = { '–': 0x96 };
/** The document information is read in PDFDocEncoding, which puts the en dash elsewhere. */
const pdfDocSpecial: Readonly<Record<string, number>> = { '–': 0x85 };

/** A PDF string in WinAnsi: parentheses and backslash escaped, codes outside 32…126 as octal, beyond 255 as "?". */
export function pdfText(text: string, special: Readonly<Record<string, number>> = winAnsiSpecial): string {
  let out = '(';
  for (const ch of text) {
    const code = special[ch] ?? (ch.codePointAt(0) as number);
    if (code > 255) out += '?';
    else if (ch === '(' || ch === ')' || ch === '\\') out += `\\${ch}`;
    else if (code < 32 || code > 126) out += `\\${code.toString(8).padStart(3, '0')}`;
    else out += ch;
  }
  return `${out})`;
}

type Point = [number, number];

/** Content stream operators, one per line, lengths given in paper mm. */
class Content {
  readonly ops: string[] = [];

  width(mm: number): void {
    this.ops.push(`${pt(mm)} w`);
  }

  dash(pattern: readonly number[]): void {
    this.ops.push(`[${pattern.map(pt).join(' ')}] 0 d`);
  }

  line(points: readonly Point[]): void {
    if (points.length < 2) return;
    this.ops.push(`${pt(points[0][0])} ${pt(points[0][1])} m`);
    for (let i = 1; i < points.length; i++) this.ops.push(`${pt(points[i][0])} ${pt(points[i][1])} l`);
    this.ops.push('S');
  }

  rect(x: number, y: number, w: number, h: number): void {
    this.ops.push(`${pt(x)} ${pt(y)} ${pt(w)} ${pt(h)} re`, 'S');
  }

  /** A filled arrowhead 3 long and 1.2 wide with its tip at `tip`, pointing along the unit vector d. */
  arrow(tip: Point, d: Point): void {
    const bx = tip[0] - 3 * d[0];
    const by = tip[1] - 3 * d[1];
    const nx = -d[1] * 0.6;
    const ny = d[0] * 0.6;
    this.ops.push(
      `${pt(tip[0])} ${pt(tip[1])} m`,
      `${pt(bx + nx)} ${pt(by + ny)} l`,
      `${pt(bx - nx)} ${pt(by - ny)} l`,
      'h',
      'f',
    );
  }

  /** Text of `size` mm at (x, y), turned by `angle` (radians); centred texts are moved back by half an estimated width. */
  text(value: string, x: number, y: number, size: number, options: { bold?: boolean; angle?: number; centred?: boolean } = {}): void {
    const a = options.angle ?? 0;
    const c = Math.cos(a);
    const s = Math.sin(a);
    let px = x;
    let py = y;
    if (options.centred) {
      const half = (Array.from(value).length * size * 0.55) / 2;
      px -= half * c;
      py -= half * s;
    }
    const r = (v: number) => decimalText(v, 5);
    this.ops.push(
      'BT',
      `/${options.bold ? 'F2' : 'F1'} ${pt(size)} Tf`,
      `${r(c)} ${r(s)} ${r(-s)} ${r(c)} ${pt(px)} ${pt(py)} Tm`,
      `${pdfText(value)} Tj`,
      'ET',
    );
  }
}

function paperBox(v: DrawingView, s: number): DrawingBox {
  const b = v.box as DrawingBox;
  const ox = v.ox ?? 0;
  const oy = v.oy ?? 0;
  return { x0: ox + b.x0 * s, y0: oy + b.y0 * s, x1: ox + b.x1 * s, y1: oy + b.y1 * s };
}

function polylines(c: Content, lines: readonly (readonly number[])[], v: DrawingView, s: number): void {
  const ox = v.ox ?? 0;
  const oy = v.oy ?? 0;
  for (const l of lines) {
    const pts: Point[] = [];
    for (let i = 0; i + 1 < l.length; i += 2) pts.push([ox + l[i] * s, oy + l[i + 1] * s]);
    c.line(pts);
  }
}

function dimensions(c: Content, v: DrawingView, s: number): void {
  const b = v.box as DrawingBox;
  const p = paperBox(v, s);
  c.width(0.18);
  c.dash([]);
  if (b.x1 - b.x0 > 1e-6) {
    const yd = p.y1 + 10;
    c.line([[p.x0, p.y1 + 1], [p.x0, yd + 2]]);
    c.line([[p.x1, p.y1 + 1], [p.x1, yd + 2]]);
    c.line([[p.x0, yd], [p.x1, yd]]);
    c.arrow([p.x0, yd], [-1, 0]);
    c.arrow([p.x1, yd], [1, 0]);
    c.text(formatLengthValue(b.x1 - b.x0, 'mm'), (p.x0 + p.x1) / 2, yd + 1, 3.5, { centred: true });
  }
  if (b.y1 - b.y0 > 1e-6) {
    const right = v.key === 'left';
    const edge = right ? p.x1 : p.x0;
    const dir = right ? 1 : -1;
    const xd = edge + dir * 10;
    c.line([[edge + dir, p.y0], [xd + dir * 2, p.y0]]);
    c.line([[edge + dir, p.y1], [xd + dir * 2, p.y1]]);
    c.line([[xd, p.y0], [xd, p.y1]]);
    c.arrow([xd, p.y0], [0, -1]);
    c.arrow([xd, p.y1], [0, 1]);
    c.text(formatLengthValue(b.y1 - b.y0, 'mm'), xd - 1, (p.y0 + p.y1) / 2, 3.5, { angle: Math.PI / 2, centred: true });
  }
}

function circleMarks(c: Content, v: DrawingView, s: number): void {
  const seen = new Set<string>();
  const ox = v.ox ?? 0;
  const oy = v.oy ?? 0;
  for (const [cx, cy, r] of v.circles) {
    const key = [cx, cy, r].map((n) => n.toFixed(3)).join(' ');
    if (seen.has(key) || !(r > 0)) continue;
    seen.add(key);
    const x = ox + cx * s;
    const y = oy + cy * s;
    const R = r * s;
    c.width(0.18);
    c.dash([6, 1, 0.5, 1]);
    c.line([[x - R - 2, y], [x + R + 2, y]]);
    c.line([[x, y - R - 2], [x, y + R + 2]]);
    c.dash([]);
    const d = Math.SQRT1_2;
    const edge: Point = [x + R * d, y + R * d];
    const end: Point = [edge[0] + 6, edge[1] + 6];
    c.line([[x - R * d, y - R * d], edge, end]);
    c.arrow(edge, [d, d]);
    const label = `Ø${formatLengthValue(2 * r, 'mm')}`;
    const textWidth = Array.from(label).length * 3.5 * 0.55;
    c.line([end, [end[0] + textWidth + 1, end[1]]]);
    c.text(label, end[0] + 0.5, end[1] + 1, 3.5);
  }
}

function titleBlock(c: Content, layout: DrawingLayout, title: string, date: Date): void {
  const x = layout.w - 140;
  const y = 10;
  c.dash([]);
  c.width(0.5);
  c.rect(x, y, 130, 30);
  c.width(0.25);
  c.line([[x, y + 18], [x + 130, y + 18]]);
  c.line([[x, y + 9], [x + 130, y + 9]]);
  c.line([[x + 45, y], [x + 45, y + 18]]);
  c.line([[x + 85, y], [x + 85, y + 18]]);
  c.text('Benennung', x + 2, y + 26.5, 2);
  c.text(title, x + 2, y + 20.5, 5, { bold: true });
  const d2 = (n: number) => String(n).padStart(2, '0');
  const cells: [number, number, string, string][] = [
    [0, 9, 'Maßstab', scaleText(layout.scale)],
    [45, 9, 'Einheit', 'mm'],
    [85, 9, 'Blatt', `${layout.paper} quer`],
    [0, 0, 'Datum', `${d2(date.getDate())}.${d2(date.getMonth() + 1)}.${date.getFullYear()}`],
    [45, 0, 'Projektion', 'Methode 1 (Europa)'],
    [85, 0, 'Erstellt mit', 'Quarvel'],
  ];
  for (const [cx, cy, label, value] of cells) {
    c.text(label, x + cx + 2, y + cy + 6.3, 2);
    c.text(value, x + cx + 2, y + cy + 1.8, 3.5);
  }
}

export interface DrawingPdfOptions {
  readonly title: string;
  readonly date?: Date;
}

export function writeDrawingPdf(layout: DrawingLayout, options: DrawingPdfOptions): Uint8Array {
  const s = layout.scale;
  const c = new Content();
  c.ops.push('1 J 1 j 0 0 0 RG 0 0 0 rg');
  c.width(0.7);
  c.rect(20, 10, layout.w - 30, layout.h - 20);
  for (const v of layout.views) {
    c.width(0.25);
    c.dash([2, 1]);
    polylines(c, v.hidden, v, s);
    c.width(0.5);
    c.dash([]);
    polylines(c, v.visible, v, s);
    dimensions(c, v, s);
    circleMarks(c, v, s);
    const p = paperBox(v, s);
    c.text(viewTitles[v.key], p.x0, p.y0 - 6, 2.5);
  }
  titleBlock(c, layout, options.title, options.date ?? new Date());
  const font = (name: string) => `<< /Type /Font /Subtype /Type1 /BaseFont /${name} /Encoding /WinAnsiEncoding >>`;
  const text = pdfFile(
    'Quarvel Zeichnung',
    [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${pt(layout.w)} ${pt(layout.h)}] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>`,
      pdfStream(c.ops.join('\n')),
      font('Helvetica'),
      font('Helvetica-Bold'),
      `<< /Title ${pdfText(options.title, pdfDocSpecial)} /Creator (Quarvel) /Producer (Quarvel) >>`,
    ],
    '/Info 7 0 R',
  );
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}
