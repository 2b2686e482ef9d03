// Line icons as SVG elements, drawn in the current text colour so they follow the theme.
import { iconDrawings } from './icon-drawings';

const svgNs = 'http://www.w3.org/2000/svg';

export function hasIcon(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(iconDrawings, name);
}

/** The icon at `size` pixels; an unknown name gives an empty drawing (test `hasIcon` first where that matters). */
export function makeIcon(name: string, size = 20): SVGSVGElement {
  // Panels rebuild their rows with a few icons each after every change: an icon is parsed once
  // per document, name and size, and copied after that.
  const key = `${name}|${size}`;
  let byKey = templates.get(document);
  if (!byKey) templates.set(document, (byKey = new Map()));
  let template = byKey.get(key);
  if (!template) byKey.set(key, (template = drawIcon(name, size)));
  return template.cloneNode(true) as SVGSVGElement;
}

const templates = new WeakMap<Document, Map<string, SVGSVGElement>>();

function drawIcon(name: string, size: number): SVGSVGElement {
  const svg = document.createElementNS(svgNs, 'svg') as SVGSVGElement;
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.6');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  if (hasIcon(name)) svg.innerHTML = iconDrawings[name];
  return svg;
}

export const iconNames: readonly string[] = Object.keys(iconDrawings);
