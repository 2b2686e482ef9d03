// Construction curves of the top view as SVG in millimetres: one Inkscape
// layer per CAD layer; circles, ellipses, arcs and polynomial splines stay
// exact as SVG shapes, arc and Bézier commands.
import type { Curve2D, PolyCurveSegment } from '../geometry/curve';
import { curveEnd, curvePointAt, curveStart, isFullTurn } from '../geometry/curve';
import { nurbsBezierPieces, nurbsIsRational } from '../geometry/nurbs';
import { curveSegments } from '../geometry/pieces';
import { curveBounds, tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { escapeXml, svgNumber } from './number-format';
import { isTopViewPlane } from './sketch-export';
import { inkscapeNamespace, svgNamespace, svgPoint } from './sketch-svg';

export interface CadSvgInput {
  readonly entities: readonly Entity[];
  readonly layers: readonly DrawingLayer[];
}

export interface CadSvgResult {
  readonly svg: string;
  /** Entities not on the top view. */
  readonly skipped: number;
}

/** An XML id from a layer name: compatibility-decomposed, other characters than letters, digits, "_" and "-" as "_". */
export function svgLayerId(name: string): string {
  const id = name.normalize('NFKD').replace(/[^\p{L}\p{N}_-]/gu, '_');
  return /^[\p{L}_]/u.test(id) ? id : `ebene_${id}`;
}

const deg = (rad: number) => (rad * 180) / Math.PI;

/** Arc flags after the Y flip: a counter-clockwise piece is drawn with sweep flag 0. */
function arcFlags(sweep: number): string {
  return `${Math.abs(sweep) > Math.PI ? 1 : 0} ${sweep > 0 ? 0 : 1}`;
}

function pieceCommands(s: PolyCurveSegment): string[] {
  switch (s.type) {
    case 'line':
      return [`L${svgPoint(s.b)}`];
    case 'polyline': {
      const pts = s.closed ? [...s.points.slice(1), s.points[0]] : s.points.slice(1);
      return pts.map((p) => `L${svgPoint(p)}`);
    }
    case 'arc':
    case 'circle': {
      const arc = s.type === 'circle' ? { center: s.center, radius: s.radius, start: 0, sweep: 2 * Math.PI } : s;
      const n = Math.abs(arc.sweep) > 1.999 * Math.PI ? 2 : 1;
      const r = svgNumber(arc.radius);
      const out: string[] = [];
      for (let k = 1; k <= n; k++) {
        const a = arc.start + (arc.sweep * k) / n;
        const p: Vec2 = [arc.center[0] + arc.radius * Math.cos(a), arc.center[1] + arc.radius * Math.sin(a)];
        out.push(`A${r} ${r} 0 ${arcFlags(arc.sweep / n)} ${svgPoint(p)}`);
      }
      return out;
    }
    case 'ellipse': {
      const n = Math.max(1, Math.ceil(Math.abs(s.sweep) / Math.PI - 1e-9));
      const out: string[] = [];
      for (let k = 1; k <= n; k++) {
        out.push(
          `A${svgNumber(s.rx)} ${svgNumber(s.ry)} ${svgNumber(-deg(s.rotation))} ${arcFlags(s.sweep / n)} ${svgPoint(curvePointAt(s, k / n))}`,
        );
      }
      return out;
    }
    case 'nurbs': {
      if (!nurbsIsRational(s) && s.degree <= 3) {
        return nurbsBezierPieces(s).map((b) => {
          const p = b.points;
          if (s.degree === 1) return `L${svgPoint(p[1])}`;
          if (s.degree === 2) return `Q${svgPoint(p[1])} ${svgPoint(p[2])}`;
          return `C${svgPoint(p[1])} ${svgPoint(p[2])} ${svgPoint(p[3])}`;
        });
      }
      return tessellateCurve(s, 0.01)
        .pts.slice(1)
        .map((p) => `L${svgPoint(p)}`);
    }
  }
}

function curveElement(c: Curve2D): string {
  if (c.type === 'circle') {
    return `<circle cx="${svgNumber(c.center[0])}" cy="${svgNumber(-c.center[1])}" r="${svgNumber(c.radius)}"/>`;
  }
  if (c.type === 'ellipse' && isFullTurn(c.sweep)) {
    const cx = svgNumber(c.center[0]);
    const cy = svgNumber(-c.center[1]);
    return `<ellipse cx="${cx}" cy="${cy}" rx="${svgNumber(c.rx)}" ry="${svgNumber(c.ry)}" transform="rotate(${svgNumber(-deg(c.rotation))} ${cx} ${cy})"/>`;
  }
  const pieces = curveSegments(c);
  const d = [`M${svgPoint(curveStart(c))}`, ...pieces.flatMap(pieceCommands)];
  const start = curveStart(c);
  const end = curveEnd(c);
  const closes =
    (c.type === 'polyline' && c.closed) ||
    (pieces.length > 1 && Math.hypot(end[0] - start[0], end[1] - start[1]) <= 1e-9);
  if (closes) d.push('Z');
  return `<path d="${d.join(' ')}"/>`;
}

export function writeCadSvg(input: CadSvgInput, margin = 5): CadSvgResult {
  const written = input.entities.filter((e) => isTopViewPlane(e.plane));
  const skipped = input.entities.length - written.length;
  const min: Vec2 = [Infinity, Infinity];
  const max: Vec2 = [-Infinity, -Infinity];
  for (const e of written) {
    const b = curveBounds(e.curve);
    min[0] = Math.min(min[0], b.min[0]);
    min[1] = Math.min(min[1], b.min[1]);
    max[0] = Math.max(max[0], b.max[0]);
    max[1] = Math.max(max[1], b.max[1]);
  }
  if (!(min[0] <= max[0])) {
    min[0] = min[1] = 0;
    max[0] = max[1] = 10;
  }
  const x0 = min[0] - margin;
  const y1 = max[1] + margin;
  const w = max[0] - min[0] + 2 * margin;
  const h = max[1] - min[1] + 2 * margin;
  const out: string[] = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<!-- Quarvel – Einheit mm -->',
    `<svg xmlns="${svgNamespace}" xmlns:inkscape="${inkscapeNamespace}" width="${svgNumber(w)}mm" height="${svgNumber(h)}mm" viewBox="${svgNumber(x0)} ${svgNumber(-y1)} ${svgNumber(w)} ${svgNumber(h)}">`,
  ];
  const usedIds = new Set<string>();
  for (const layer of input.layers) {
    const mine = written.filter((e) => e.layerId === layer.id);
    if (mine.length === 0) continue;
    // Two names can give the same id; ids must stay unique in one file.
    const base = svgLayerId(layer.name);
    let id = base;
    for (let n = 2; usedIds.has(id); n++) id = `${base}_${n}`;
    usedIds.add(id);
    const stroke = layer.color.toLowerCase() === '#ffffff' ? '#000000' : layer.color;
    out.push(
      `  <g id="${escapeXml(id)}" inkscape:groupmode="layer" inkscape:label="${escapeXml(layer.name)}" fill="none" stroke="${stroke}" stroke-width="0.2" stroke-linecap="round" stroke-linejoin="round">`,
    );
    for (const e of mine) out.push(`    ${curveElement(e.curve)}`);
    out.push('  </g>');
  }
  out.push('</svg>');
  return { svg: out.join('\n') + '\n', skipped };
}
