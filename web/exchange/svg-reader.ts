// SVG graphics as drawing curves of the top view: shapes and paths in
// millimetres (from the root's size and viewBox), element transforms applied,
// the Y axis turned upward. Texts, images and references are counted, not read.
import type { Affine2D } from '../geometry/affine';
import { affineMultiply } from '../geometry/affine';
import type { Curve2D, PolyCurveSegment } from '../geometry/curve';
import { isSoundCurve } from '../geometry/curve-check';
import { transformCurve } from '../geometry/curve-transform';
import type { Vec2 } from '../geometry/vec';
import { type SkipCounts, countSkip, skipBroken } from './skip-counts';
import { parseSvgPath } from './svg-path';
import { parseSvgTransform } from './svg-transform';

export class SvgError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'SvgError';
  }
}

export const svgNotSvgText = 'Die Datei ist keine SVG-Grafik.';

export interface SvgResult {
  readonly curves: Curve2D[];
  readonly skipped: number;
  /** The skipped elements by kind ("Texte", "Bilder" …). */
  readonly skippedKinds: SkipCounts;
  /** Width and height in mm, when the file gives them. */
  readonly size?: [number, number];
}

const pxMm = 25.4 / 96;

const unitMm: Readonly<Record<string, number>> = {
  '': pxMm,
  px: pxMm,
  mm: 1,
  cm: 10,
  in: 25.4,
  pt: 25.4 / 72,
  pc: 25.4 / 6,
};

/** An SVG length in mm; null for a missing value, a percentage or an unknown unit. */
export function svgLengthMm(text: string | undefined): number | null {
  if (text === undefined) return null;
  const m = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z]*)$/.exec(text.trim());
  if (!m) return null;
  const factor = unitMm[m[2].toLowerCase()];
  return factor === undefined ? null : Number(m[1]) * factor;
}

const skippedContainers = new Set([
  'defs',
  'clippath',
  'mask',
  'symbol',
  'metadata',
  'style',
  'title',
  'desc',
  'marker',
  'pattern',
]);
/** Elements that are counted, not read, with the kind they are counted as. */
const countedElements: ReadonlyMap<string, string> = new Map([
  ['text', 'Texte'],
  ['image', 'Bilder'],
  ['use', 'Verweise (use)'],
]);
const groupElements = new Set(['g', 'svg', 'a']);

interface Tag {
  readonly name: string;
  readonly attrs: ReadonlyMap<string, string>;
  readonly selfClosing: boolean;
}

interface Open {
  readonly name: string;
  readonly map: Affine2D;
  /** Nothing inside is read. */
  readonly skip: boolean;
}

/** Reads an SVG text; throws `SvgError` when it holds no svg element. */
export function readSvg(text: string, progress?: (share: number) => void): SvgResult {
  const tags = new TagScanner(text);
  let root: Tag | null = null;
  for (let t = tags.next(); t; t = tags.next()) {
    if (t.kind === 'start' && t.tag.name === 'svg') {
      root = t.tag;
      break;
    }
  }
  if (!root) throw new SvgError(svgNotSvgText);
  const { map: rootMap, size } = rootScale(root.attrs);
  const curves: Curve2D[] = [];
  const skippedKinds: Record<string, number> = {};
  let skipped = 0;
  const skip = (kind: string) => {
    skipped++;
    countSkip(skippedKinds, kind);
  };
  const stack: Open[] = [];
  const top = (): Open => stack[stack.length - 1] ?? { name: '', map: rootMap, skip: false };

  const openCount = new Map<string, number>();
  const open = (entry: Open) => {
    stack.push(entry);
    openCount.set(entry.name, (openCount.get(entry.name) ?? 0) + 1);
  };
  const rootOpen: Open = { name: 'svg', map: affineMultiply(rootMap, ownTransform(root.attrs)), skip: false };
  if (!root.selfClosing) open(rootOpen);

  let tagCount = 0;
  for (let t = tags.next(); t; t = tags.next()) {
    if (progress && ++tagCount % 2048 === 0) progress(tags.position / text.length);
    if (t.kind === 'end') {
      // An end tag closes the innermost open element of its name and everything inside it. The
      // count of open elements per name turns an end tag without a match into a no-op, so
      // deep nesting with stray end tags stays linear.
      if ((openCount.get(t.name) ?? 0) > 0) {
        for (;;) {
          const closed = stack.pop() as Open;
          openCount.set(closed.name, (openCount.get(closed.name) ?? 1) - 1);
          if (closed.name === t.name) break;
        }
      }
      continue;
    }
    const { tag } = t;
    const parent = top();
    const hidden = isHidden(tag.attrs);
    const name = tag.name;
    let inside = parent.skip || hidden || skippedContainers.has(name);
    const map = groupElements.has(name) || !inside ? affineMultiply(parent.map, ownTransform(tag.attrs)) : parent.map;
    if (!inside) {
      const counted = countedElements.get(name);
      if (counted !== undefined) {
        skip(counted);
        inside = true;
      } else {
        for (const c of shapeCurves(name, tag.attrs)) {
          // A huge size or a scale(0) leaves numbers no drawing can hold: skipped and counted.
          const mapped = transformCurve(c, map);
          if (isSoundCurve(mapped)) curves.push(mapped);
          else skip(skipBroken);
        }
      }
    }
    if (!tag.selfClosing) open({ name, map, skip: inside });
  }
  return size && size.every((v) => Number.isFinite(v) && v > 0)
    ? { curves, skipped, skippedKinds, size }
    : { curves, skipped, skippedKinds };
}

function ownTransform(attrs: ReadonlyMap<string, string>): Affine2D {
  const t = attrs.get('transform');
  return t === undefined ? [1, 0, 0, 1, 0, 0] : parseSvgTransform(t);
}

function isHidden(attrs: ReadonlyMap<string, string>): boolean {
  if (attrs.get('display')?.trim().toLowerCase() === 'none') return true;
  return /(^|;)\s*display\s*:\s*none\s*(;|$)/i.test(attrs.get('style') ?? '');
}

/** The root map (user units to mm, Y up) and the drawing size. */
function rootScale(attrs: ReadonlyMap<string, string>): { map: Affine2D; size?: [number, number] } {
  const width = svgLengthMm(attrs.get('width'));
  const height = svgLengthMm(attrs.get('height'));
  const vb = (attrs.get('viewBox') ?? '')
    .trim()
    .split(/[\s,]+/)
    .filter((s) => s !== '')
    .map(Number);
  if (vb.length === 4 && vb.every(Number.isFinite) && vb[2] > 0 && vb[3] > 0) {
    const [vx, vy, vw, vh] = vb;
    const k = width !== null ? width / vw : height !== null ? height / vh : pxMm;
    return { map: [k, 0, 0, -k, -k * vx, k * (vy + vh)], size: [vw * k, vh * k] };
  }
  const k = pxMm;
  const vh = height !== null ? height / k : 0;
  const size: [number, number] | undefined = width !== null && height !== null ? [width, height] : undefined;
  return { map: [k, 0, 0, -k, 0, k * vh], size };
}

/**
 * A length attribute in user units; missing or unreadable values read as 0. Absolute units count
 * at 96 user units per inch, as CSS has them ("10mm" is 37.8 user units), so that the element's
 * and the root's maps take them to their true size. A percentage or an unknown unit reads as the
 * bare number.
 */
function attrNumber(attrs: ReadonlyMap<string, string>, name: string): number {
  const v = attrs.get(name);
  if (v === undefined) return 0;
  const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z]*)/.exec(v);
  if (!m) return 0;
  const factor = userUnitsPer[m[2].toLowerCase()];
  return Number(m[1]) * (factor ?? 1);
}

/** User units (CSS pixels) per absolute unit. */
const userUnitsPer: Readonly<Record<string, number>> = {
  '': 1,
  px: 1,
  mm: 96 / 25.4,
  cm: 960 / 25.4,
  in: 96,
  pt: 96 / 72,
  pc: 16,
};

function shapeCurves(name: string, attrs: ReadonlyMap<string, string>): Curve2D[] {
  const n = (key: string) => attrNumber(attrs, key);
  switch (name) {
    case 'path':
      return parseSvgPath(attrs.get('d') ?? '');
    case 'rect': {
      const w = n('width');
      const h = n('height');
      return w > 0 && h > 0 ? [rectCurve(n('x'), n('y'), w, h, attrs)] : [];
    }
    case 'circle': {
      const r = n('r');
      return r > 0 ? [{ type: 'circle', center: [n('cx'), n('cy')], radius: r }] : [];
    }
    case 'ellipse': {
      const rx = n('rx');
      const ry = n('ry');
      return rx > 0 && ry > 0
        ? [{ type: 'ellipse', center: [n('cx'), n('cy')], rx, ry, rotation: 0, start: 0, sweep: 2 * Math.PI }]
        : [];
    }
    case 'line': {
      const a: Vec2 = [n('x1'), n('y1')];
      const b: Vec2 = [n('x2'), n('y2')];
      return a[0] === b[0] && a[1] === b[1] ? [] : [{ type: 'line', a, b }];
    }
    case 'polyline':
    case 'polygon': {
      const nums = (attrs.get('points') ?? '').match(/[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/g) ?? [];
      const points: Vec2[] = [];
      for (let i = 0; i + 1 < nums.length; i += 2) points.push([Number(nums[i]), Number(nums[i + 1])]);
      if (points.length < 2) return [];
      if (name === 'polygon' && points.length > 2) {
        return [{ type: 'polyline', points, closed: true }];
      }
      return [{ type: 'polyline', points, closed: false }];
    }
    default:
      return [];
  }
}

function rectCurve(x: number, y: number, w: number, h: number, attrs: ReadonlyMap<string, string>): Curve2D {
  const given = (key: string) => (attrs.has(key) ? attrNumber(attrs, key) : null);
  let rx = given('rx');
  let ry = given('ry');
  if (!((rx ?? 0) > 0) && !((ry ?? 0) > 0)) {
    return { type: 'polyline', points: [[x, y], [x + w, y], [x + w, y + h], [x, y + h]], closed: true };
  }
  const rawX = rx ?? (ry as number);
  const rawY = ry ?? rawX;
  rx = Math.min(rawX, w / 2);
  ry = Math.min(rawY, h / 2);
  if (!(rx > 0) || !(ry > 0)) {
    return { type: 'polyline', points: [[x, y], [x + w, y], [x + w, y + h], [x, y + h]], closed: true };
  }
  const segments: PolyCurveSegment[] = [];
  const line = (a: Vec2, b: Vec2) => {
    if (Math.hypot(b[0] - a[0], b[1] - a[1]) >= 1e-12) segments.push({ type: 'line', a, b });
  };
  const corner = (cx: number, cy: number, start: number) => {
    const q = Math.PI / 2;
    segments.push(
      rx === ry
        ? { type: 'arc', center: [cx, cy], radius: rx as number, start, sweep: q }
        : { type: 'ellipse', center: [cx, cy], rx: rx as number, ry: ry as number, rotation: 0, start, sweep: q },
    );
  };
  line([x + rx, y], [x + w - rx, y]);
  corner(x + w - rx, y + ry, -Math.PI / 2);
  line([x + w, y + ry], [x + w, y + h - ry]);
  corner(x + w - rx, y + h - ry, 0);
  line([x + w - rx, y + h], [x + rx, y + h]);
  corner(x + rx, y + h - ry, Math.PI / 2);
  line([x, y + h - ry], [x, y + ry]);
  corner(x + rx, y + ry, Math.PI);
  return { type: 'polycurve', segments };
}

type ScannedTag = { kind: 'start'; tag: Tag } | { kind: 'end'; name: string };

/** Walks the start and end tags of an XML text, passing over comments, CDATA, declarations and processing instructions. */
class TagScanner {
  private i = 0;
  constructor(private readonly text: string) {}

  /** Where the scan stands in the text. */
  get position(): number {
    return this.i;
  }

  next(): ScannedTag | null {
    const s = this.text;
    for (;;) {
      const lt = s.indexOf('<', this.i);
      if (lt < 0) return null;
      if (s.startsWith('<!--', lt)) {
        this.i = this.after('-->', lt + 4);
      } else if (s.startsWith('<![CDATA[', lt)) {
        this.i = this.after(']]>', lt + 9);
      } else if (s.startsWith('<?', lt)) {
        this.i = this.after('?>', lt + 2);
      } else if (s.startsWith('<!', lt)) {
        this.i = this.after('>', lt + 2);
      } else if (s[lt + 1] === '/') {
        const gt = s.indexOf('>', lt);
        this.i = gt < 0 ? s.length : gt + 1;
        return { kind: 'end', name: elementName(s.slice(lt + 2, gt < 0 ? s.length : gt).trim()) };
      } else {
        const tag = this.startTag(lt + 1);
        if (tag) return { kind: 'start', tag };
      }
    }
  }

  private after(marker: string, from: number): number {
    const at = this.text.indexOf(marker, from);
    return at < 0 ? this.text.length : at + marker.length;
  }

  private startTag(from: number): Tag | null {
    const s = this.text;
    const nameMatch = /^[^\s/>]+/.exec(s.slice(from, from + 256));
    if (!nameMatch) {
      this.i = from;
      return null;
    }
    let i = from + nameMatch[0].length;
    const attrs = new Map<string, string>();
    const attrPattern = /\s*([^\s=/>]+)\s*(?:=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/y;
    for (;;) {
      while (i < s.length && /\s/.test(s[i])) i++;
      if (i >= s.length) break;
      if (s[i] === '>') {
        this.i = i + 1;
        return { name: elementName(nameMatch[0]), attrs, selfClosing: false };
      }
      if (s.startsWith('/>', i)) {
        this.i = i + 2;
        return { name: elementName(nameMatch[0]), attrs, selfClosing: true };
      }
      attrPattern.lastIndex = i;
      const m = attrPattern.exec(s);
      if (!m || m[0].length === 0) {
        i++;
        continue;
      }
      attrs.set(m[1], decodeEntities(m[2] ?? m[3] ?? m[4] ?? ''));
      i = attrPattern.lastIndex;
    }
    this.i = s.length;
    return { name: elementName(nameMatch[0]), attrs, selfClosing: true };
  }
}

/** Lower-case local name: "svg:Path" -> "path". */
function elementName(raw: string): string {
  const local = raw.includes(':') ? raw.slice(raw.lastIndexOf(':') + 1) : raw;
  return local.toLowerCase();
}

function decodeEntities(v: string): string {
  return v
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&');
}
