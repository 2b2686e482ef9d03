// The side view of a milling tool: shank, cutting part in its shape, flute
// lines and dimensions, drawn to scale into an SVG element.
import { formatFieldNumber } from '../base/field-number';
import { makeSvgElement } from '../base/element';
import type { Tool } from './tools';
import { halfTipAngle, profileHeight, tipWidth } from './tools';

const cutStroke = '#4fb3ff';
const cutFill = 'rgba(79,179,255,0.16)';
const dimStroke = '#8d929b';
const dimText = '#c9ccd2';

function text(x: number, y: number, content: string, anchor = 'middle'): SVGTextElement {
  const el = makeSvgElement('text', { x, y, 'font-size': 11, fill: dimText, 'text-anchor': anchor });
  el.textContent = content;
  return el;
}

const n = (x: number) => Number(x.toFixed(2));

/** The drawing at W × H pixels (class tool-drawing, role img). */
export function drawToolSideView(tool: Tool, width = 200, height = 300): SVGSVGElement {
  const W = width;
  const H = height;
  const root = makeSvgElement('svg', { class: 'tool-drawing', role: 'img', 'aria-label': `Zeichnung: ${tool.name}`, viewBox: `0 0 ${W} ${H}`, width: W, height: H });
  const D = Math.max(0, tool.diameter) || 0;
  const shank = Math.max(0, tool.shankDiameter) || 0;
  const flute = Math.max(0, Math.min(tool.fluteLength, tool.overallLength)) || 0;
  const overall = Math.max(0, tool.overallLength) || 0;
  const ax = W / 2 - 10;
  const tipY = H - 40;
  const s = Math.min((H - 80) / Math.max(overall, 1), (W - 110) / Math.max(D, shank, 1));
  const topY = tipY - overall * s;
  const fluteY = tipY - flute * s;
  const R = (D / 2) * s;
  const half = Math.max(R, (shank / 2) * s);

  root.append(
    makeSvgElement('rect', {
      x: n(ax - (shank / 2) * s),
      y: n(topY),
      width: n(shank * s),
      height: n(Math.max(0, fluteY - topY)),
      fill: 'rgba(255,255,255,0.08)',
      stroke: dimStroke,
    }),
  );

  let outline: string;
  if (tool.type === 'endmill') {
    outline = `M${n(ax - R)} ${n(fluteY)} L${n(ax - R)} ${n(tipY)} L${n(ax + R)} ${n(tipY)} L${n(ax + R)} ${n(fluteY)} Z`;
  } else if (tool.type === 'ballnose') {
    const sideEnd = Math.max(fluteY, tipY - R);
    outline = `M${n(ax - R)} ${n(fluteY)} L${n(ax - R)} ${n(sideEnd)} A${n(R)} ${n(R)} 0 0 0 ${n(ax + R)} ${n(sideEnd)} L${n(ax + R)} ${n(fluteY)} Z`;
  } else {
    // The V from the full diameter down to the tip, its height from the cutting-edge profile.
    const vTop = tipY - Math.min(flute, profileHeight(tool, D / 2)) * s;
    let tip: string;
    if (tool.tipShape === 'round' && (tool.tipSize ?? 0) > 0) {
      const t = (tool.tipSize ?? 0) * s;
      const h = halfTipAngle(tool);
      const i = t * Math.cos(h);
      const y = tipY - t * (1 - Math.sin(h));
      tip = `L${n(ax - i)} ${n(y)} A${n(t)} ${n(t)} 0 0 0 ${n(ax + i)} ${n(y)}`;
    } else {
      const f = (tipWidth(tool) / 2) * s;
      tip = `L${n(ax - f)} ${n(tipY)} L${n(ax + f)} ${n(tipY)}`;
    }
    outline = `M${n(ax - R)} ${n(fluteY)} L${n(ax - R)} ${n(vTop)} ${tip} L${n(ax + R)} ${n(vTop)} L${n(ax + R)} ${n(fluteY)} Z`;
  }
  root.append(makeSvgElement('path', { d: outline, fill: cutFill, stroke: cutStroke, class: 'tool-cut' }));

  if ((tool.type === 'endmill' || tool.type === 'ballnose') && D > 0) {
    const count = Math.max(2, 2 * Math.round(flute / D));
    const bottom = tool.type === 'ballnose' ? Math.max(fluteY, tipY - R) : tipY;
    const span = Math.max(0, bottom - fluteY);
    const pitch = span / count;
    for (let k = 0; k < count; k++) {
      const y = fluteY + k * pitch;
      root.append(
        makeSvgElement('line', {
          x1: n(ax - R),
          y1: n(y + pitch),
          x2: n(ax + R),
          y2: n(y),
          stroke: cutStroke,
          opacity: 0.6,
          class: 'tool-flute',
        }),
      );
    }
  }

  const dim = (x1: number, y1: number, x2: number, y2: number) => makeSvgElement('line', { x1: n(x1), y1: n(y1), x2: n(x2), y2: n(y2), stroke: dimStroke });
  root.append(dim(ax - R, tipY + 12, ax + R, tipY + 12), text(ax, tipY + 28, `Ø ${formatFieldNumber(D, 2)}`));
  const xFlute = ax + half + 14;
  root.append(dim(xFlute, fluteY, xFlute, tipY), text(xFlute + 4, (fluteY + tipY) / 2 + 4, formatFieldNumber(flute, 1), 'start'));
  const xAll = ax + half + 46;
  root.append(dim(xAll, topY, xAll, tipY), text(xAll + 4, (topY + tipY) / 2 + 4, formatFieldNumber(overall, 1), 'start'));
  if (tool.type === 'chamfer' || tool.type === 'engraver') {
    root.append(text(ax, Math.max(12, topY - 8), `${formatFieldNumber(tool.tipAngle ?? 90, 1)}°`));
  }
  return root;
}
