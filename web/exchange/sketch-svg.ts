// Sketch strokes as SVG: one Inkscape layer per drawing layer, the outlines
// filled with the stroke's colour and opacity, Y turned downward.
import type { Vec2 } from '../geometry/vec';
import { escapeXml, svgNumber } from './number-format';
import type { SketchBackground, SketchExportData, SketchExportStroke } from './sketch-export';
import { backgroundColors } from './sketch-export';

export const svgNamespace = 'http://www.w3.org/2000/svg';
export const inkscapeNamespace = 'http://www.inkscape.org/namespaces/inkscape';

/** "x -y": a point with the Y axis turned downward. */
export function svgPoint(p: Vec2): string {
  return `${svgNumber(p[0])} ${svgNumber(-p[1])}`;
}

function outlinePath(outline: readonly Vec2[]): string {
  if (outline.length === 0) return '';
  return `M${svgPoint(outline[0])}${outline.slice(1).map((p) => ` L${svgPoint(p)}`).join('')} Z`;
}

export function writeSketchSvg(data: SketchExportData, background: SketchBackground): string {
  const w = data.max[0] - data.min[0];
  const h = data.max[1] - data.min[1];
  const out: string[] = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<!-- Quarvel – Skizze, Einheit mm -->',
    `<svg xmlns="${svgNamespace}" xmlns:inkscape="${inkscapeNamespace}" width="${svgNumber(w)}mm" height="${svgNumber(h)}mm" viewBox="${svgNumber(data.min[0])} ${svgNumber(-data.max[1])} ${svgNumber(w)} ${svgNumber(h)}">`,
  ];
  if (background !== 'transparent') {
    out.push(
      `  <rect x="${svgNumber(data.min[0])}" y="${svgNumber(-data.max[1])}" width="${svgNumber(w)}" height="${svgNumber(h)}" fill="${backgroundColors[background]}"/>`,
    );
  }
  const groups = new Map<string, SketchExportStroke[]>();
  for (const s of data.strokes) {
    const list = groups.get(s.layer.id);
    if (list) list.push(s);
    else groups.set(s.layer.id, [s]);
  }
  for (const strokes of groups.values()) {
    out.push(`  <g inkscape:groupmode="layer" inkscape:label="${escapeXml(strokes[0].layer.name)}">`);
    for (const s of strokes) {
      const paint = `fill="${s.color}" fill-opacity="${svgNumber(s.opacity)}"`;
      if (s.layered) {
        out.push(`    <g ${paint}>`);
        for (const o of s.outlines) out.push(`      <path d="${outlinePath(o)}"/>`);
        out.push('    </g>');
      } else {
        out.push(`    <path d="${s.outlines.map(outlinePath).join(' ')}" ${paint}/>`);
      }
    }
    out.push('  </g>');
  }
  if (data.lines.length > 0) {
    out.push('  <g inkscape:groupmode="layer" inkscape:label="CAD" fill="none" stroke-width="0.25">');
    for (const l of data.lines) {
      if (l.pts.length === 0) continue;
      const d = `M${svgPoint(l.pts[0])}${l.pts.slice(1).map((p) => ` L${svgPoint(p)}`).join('')}`;
      out.push(`    <path d="${d}" stroke="${l.color}"/>`);
    }
    out.push('  </g>');
  }
  out.push('</svg>');
  return out.join('\n') + '\n';
}
