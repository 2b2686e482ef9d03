// Sketch strokes as a one-page PDF 1.4 in true size: the page is the bounds,
// Y upward from `min`, opacities as graphics states.
import type { Vec2 } from '../geometry/vec';
import { svgNumber } from './number-format';
import { pdfFile, pdfStream } from './pdf-file';
import type { SketchBackground, SketchExportData } from './sketch-export';
import { backgroundColors } from './sketch-export';

const ptPerMm = 72 / 25.4;

/** The three channels of #rrggbb as numbers 0…1. */
function rgb(color: string): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  const c = m ? [m[1], m[2], m[3]].map((h) => parseInt(h, 16) / 255) : [0, 0, 0];
  return c.map(svgNumber).join(' ');
}

export function writeSketchPdf(data: SketchExportData, background: SketchBackground): string {
  const [x0, y0] = data.min;
  const w = (data.max[0] - x0) * ptPerMm;
  const h = (data.max[1] - y0) * ptPerMm;
  const pt = (p: Vec2) => `${svgNumber((p[0] - x0) * ptPerMm)} ${svgNumber((p[1] - y0) * ptPerMm)}`;
  const ops: string[] = [];
  if (background !== 'transparent') {
    ops.push(`${rgb(backgroundColors[background])} rg`, `0 0 ${svgNumber(w)} ${svgNumber(h)} re f`);
  }
  const states: number[] = [];
  for (const s of data.strokes) {
    // A fill without a path is an error for strict readers.
    if (!s.outlines.some((o) => o.length > 0)) continue;
    let g = states.indexOf(s.opacity);
    if (g < 0) g = states.push(s.opacity) - 1;
    ops.push('q', `/G${g} gs`, `${rgb(s.color)} rg`);
    for (const o of s.outlines) {
      if (o.length === 0) continue;
      ops.push(`${pt(o[0])} m`);
      for (let i = 1; i < o.length; i++) ops.push(`${pt(o[i])} l`);
      ops.push('h');
      if (s.layered) ops.push('f');
    }
    if (!s.layered) ops.push('f');
    ops.push('Q');
  }
  if (data.lines.length > 0) {
    ops.push('q', `${svgNumber(0.25 * ptPerMm)} w`, '1 J 1 j');
    for (const l of data.lines) {
      if (l.pts.length === 0) continue;
      ops.push(`${rgb(l.color)} RG`, `${pt(l.pts[0])} m`);
      for (let i = 1; i < l.pts.length; i++) ops.push(`${pt(l.pts[i])} l`);
      ops.push('S');
    }
    ops.push('Q');
  }
  const gsNames = states.map((_, i) => `/G${i} ${i + 5} 0 R`).join(' ');
  const resources = states.length > 0 ? `<< /ExtGState << ${gsNames} >> >>` : '<< >>';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${svgNumber(w)} ${svgNumber(h)}] /Contents 4 0 R /Resources ${resources} >>`,
    pdfStream(ops.join('\n')),
    ...states.map((a) => `<< /Type /ExtGState /ca ${svgNumber(a)} /CA ${svgNumber(a)} >>`),
  ];
  return pdfFile('Quarvel Skizze', objects);
}
