// The element builder that every screen of the page is made with.

export type AttrValue = string | number | boolean | null | undefined | ((event: Event) => void);
export type Attrs = Record<string, AttrValue>;
export type Child = Node | string | null | undefined | false;

/**
 * Builds an element. Attributes valued null, undefined or false are left out; a function under a name
 * beginning with "on" listens to the rest of the name in lower case (onPointerDown -> pointerdown);
 * `class` sets the class name; true gives an empty attribute; anything else is set as text.
 * Children that are null, undefined or false are skipped, strings become text nodes.
 */
export function makeElement<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attrs?: Attrs,
  ...children: Child[]
): HTMLElementTagNameMap[K];
export function makeElement(tag: string, attrs?: Attrs, ...children: Child[]): HTMLElement;
export function makeElement(tag: string, attrs: Attrs = {}, ...children: Child[]): HTMLElement {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) {
    if (value === null || value === undefined || value === false) continue;
    if (typeof value === 'function') {
      if (name.startsWith('on')) el.addEventListener(name.slice(2).toLowerCase(), value);
      continue;
    }
    if (name === 'class') el.className = String(value);
    else if (value === true) el.setAttribute(name, '');
    else el.setAttribute(name, String(value));
  }
  appendChildren(el, children);
  return el;
}

export function appendChildren(parent: Node, children: readonly Child[]): void {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    parent.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
  }
}

const svgNs = 'http://www.w3.org/2000/svg';

/** Builds an SVG element with every attribute set as text (drawings: fans, gumball, tool sketches). */
export function makeSvgElement<K extends keyof SVGElementTagNameMap>(
  tag: K,
  attrs: Record<string, string | number>,
): SVGElementTagNameMap[K] {
  const el = document.createElementNS(svgNs, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}
