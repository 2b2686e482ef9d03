// Recognition of handwritten numbers: digits by comparing point clouds with
// templates, decimal comma and leading minus by their size and place. Pure
// computation on strokes in screen pixels (x to the right, y downwards).

import { pointsBounds } from '../geometry/tessellate';

export type InkPoint = readonly [number, number];
export type InkStroke = readonly InkPoint[];

const cloudSize = 32;

interface Template {
  readonly char: string;
  readonly cloud: InkPoint[];
}

/** The n + 1 points of an elliptic arc, angles in degrees, in a y-down box. */
function arc(cx: number, cy: number, rx: number, ry: number, a0: number, a1: number, n = 14): InkPoint[] {
  const out: InkPoint[] = [];
  for (let i = 0; i <= n; i++) {
    const a = ((a0 + ((a1 - a0) * i) / n) * Math.PI) / 180;
    out.push([cx + rx * Math.cos(a), cy + ry * Math.sin(a)]);
  }
  return out;
}

const pts = (...xy: number[]): InkPoint[] => {
  const out: InkPoint[] = [];
  for (let i = 0; i < xy.length; i += 2) out.push([xy[i], xy[i + 1]]);
  return out;
};

/** The digit templates in the unit box, each one or more strokes. Order
 * matters: on equal distances the earlier template wins. */
export const digitTemplates: readonly { readonly char: string; readonly strokes: readonly InkStroke[] }[] = [
  { char: '0', strokes: [arc(0.5, 0.5, 0.35, 0.5, -90, 270, 24)] },
  { char: '0', strokes: [arc(0.5, 0.5, 0.42, 0.5, -100, 250, 24)] },
  { char: '1', strokes: [pts(0.5, 0, 0.5, 1)] },
  { char: '1', strokes: [pts(0.25, 0.25, 0.55, 0, 0.55, 1)] },
  { char: '1', strokes: [pts(0.3, 0.2, 0.55, 0, 0.55, 1), pts(0.3, 1, 0.8, 1)] },
  { char: '2', strokes: [[...arc(0.5, 0.3, 0.38, 0.28, 200, 375, 10), ...pts(0.1, 1, 0.92, 1)]] },
  { char: '2', strokes: [[...arc(0.5, 0.28, 0.35, 0.28, 180, 400, 10), ...pts(0.12, 0.98, 0.9, 0.95)]] },
  { char: '3', strokes: [[...arc(0.48, 0.25, 0.37, 0.25, 210, 450, 10), ...arc(0.48, 0.74, 0.4, 0.26, -90, 150, 10)]] },
  { char: '3', strokes: [[...pts(0.1, 0, 0.85, 0, 0.4, 0.42), ...arc(0.48, 0.7, 0.4, 0.3, -90, 150, 10)]] },
  { char: '4', strokes: [pts(0.65, 0, 0.05, 0.68, 0.95, 0.68), pts(0.7, 0.3, 0.7, 1)] },
  { char: '4', strokes: [pts(0.2, 0, 0.12, 0.62, 0.9, 0.62), pts(0.72, 0, 0.72, 1)] },
  { char: '4', strokes: [pts(0.2, 0, 0.12, 0.62, 0.9, 0.62, 0.72, 0.62, 0.72, 0, 0.72, 1)] },
  { char: '5', strokes: [[...pts(0.85, 0, 0.22, 0, 0.16, 0.45), ...arc(0.47, 0.7, 0.4, 0.3, -110, 150, 10)]] },
  { char: '5', strokes: [[...pts(0.22, 0, 0.16, 0.45), ...arc(0.47, 0.7, 0.4, 0.3, -110, 150, 10)], pts(0.22, 0, 0.88, 0)] },
  { char: '6', strokes: [[...pts(0.75, 0, 0.4, 0.2, 0.17, 0.5), ...arc(0.5, 0.72, 0.36, 0.28, 180, 530, 16)]] },
  {
    char: '6',
    strokes: [[...pts(0.8, 0.05, 0.45, 0.05, 0.2, 0.35, 0.15, 0.7), ...arc(0.5, 0.72, 0.36, 0.28, 170, 520, 16)]],
  },
  { char: '7', strokes: [pts(0.05, 0, 0.95, 0, 0.4, 1)] },
  { char: '7', strokes: [pts(0.05, 0.1, 0.08, 0, 0.95, 0, 0.45, 1)] },
  { char: '7', strokes: [pts(0.05, 0, 0.95, 0, 0.4, 1), pts(0.3, 0.5, 0.85, 0.5)] },
  {
    char: '8',
    strokes: [
      pts(0.78, 0.12, 0.5, 0, 0.22, 0.1, 0.24, 0.35, 0.5, 0.5, 0.78, 0.65, 0.8, 0.9, 0.5, 1, 0.2, 0.9, 0.22, 0.65, 0.5, 0.5, 0.76, 0.35, 0.78, 0.12),
    ],
  },
  { char: '8', strokes: [arc(0.5, 0.25, 0.28, 0.25, 0, 360), arc(0.5, 0.74, 0.33, 0.26, -90, 270)] },
  { char: '9', strokes: [[...arc(0.48, 0.28, 0.35, 0.28, 0, -360, 16), ...pts(0.83, 0.6, 0.7, 1)]] },
  { char: '9', strokes: [[...arc(0.48, 0.28, 0.35, 0.28, 20, -340, 16), ...pts(0.83, 1)]] },
];

/** Template strokes as a writer would draw them: the unit box narrowed to the
 * shape of a digit (x mapped to 0.2 + 0.6·x). */
export function templateInk(strokes: readonly InkStroke[]): InkStroke[] {
  return strokes.map((s) => s.map(([x, y]) => [0.2 + 0.6 * x, y] as const));
}

let templates: Template[] | null = null;

function preparedTemplates(): Template[] {
  if (!templates) {
    templates = digitTemplates.map((t) => ({ char: t.char, cloud: normalise(resample(templateInk(t.strokes))) }));
  }
  return templates;
}

const dist = (a: InkPoint, b: InkPoint): number => Math.hypot(a[0] - b[0], a[1] - b[1]);

/** 32 points evenly spaced along the ink; the jumps between strokes add nothing. */
export function resample(strokes: readonly InkStroke[]): InkPoint[] {
  const ink = strokes.filter((s) => s.length > 0);
  let total = 0;
  for (const s of ink) for (let i = 1; i < s.length; i++) total += dist(s[i - 1], s[i]);
  const first: InkPoint = ink.length ? ink[0][0] : [0, 0];
  if (total <= 1e-9) return Array.from({ length: cloudSize }, () => first);
  const interval = total / (cloudSize - 1);
  const out: InkPoint[] = [first];
  let walked = 0;
  for (const s of ink) {
    if (s.length < 2) continue;
    let prev = s[0];
    let i = 1;
    while (i < s.length) {
      const cur = s[i];
      const d = dist(prev, cur);
      if (d > 0 && walked + d >= interval) {
        const t = (interval - walked) / d;
        const q: InkPoint = [prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t];
        out.push(q);
        prev = q;
        walked = 0;
      } else {
        walked += d;
        prev = cur;
        i++;
      }
    }
  }
  const lastStroke = ink[ink.length - 1];
  const last = lastStroke[lastStroke.length - 1];
  while (out.length < cloudSize) out.push(last);
  return out.slice(0, cloudSize);
}

/** Uniform scale by the larger side of the box, then the mean moved to the origin. */
export function normalise(points: readonly InkPoint[]): InkPoint[] {
  const {
    min: [minX, minY],
    max: [maxX, maxY],
  } = pointsBounds(points);
  const size = Math.max(maxX - minX, maxY - minY) || 1;
  const scaled = points.map(([x, y]) => [(x - minX) / size, (y - minY) / size] as const);
  let mx = 0;
  let my = 0;
  for (const [x, y] of scaled) {
    mx += x;
    my += y;
  }
  mx /= scaled.length;
  my /= scaled.length;
  return scaled.map(([x, y]) => [x - mx, y - my] as const);
}

function directedCloudDistance(a: readonly InkPoint[], b: readonly InkPoint[], start: number): number {
  const n = a.length;
  const taken = new Array<boolean>(n).fill(false);
  let sum = 0;
  for (let k = 0; k < n; k++) {
    const p = a[(start + k) % n];
    let best = -1;
    let bestD = Infinity;
    for (let j = 0; j < n; j++) {
      if (taken[j]) continue;
      const d = dist(p, b[j]);
      if (d < bestD) {
        bestD = d;
        best = j;
      }
    }
    taken[best] = true;
    sum += (1 - k / n) * bestD;
  }
  return sum;
}

/** Greedy point-cloud distance of two clouds of 32 points. */
export function cloudDistance(a: readonly InkPoint[], b: readonly InkPoint[]): number {
  const step = Math.floor(Math.sqrt(a.length));
  let best = Infinity;
  for (let i = 0; i < a.length; i += step) {
    best = Math.min(best, directedCloudDistance(a, b, i), directedCloudDistance(b, a, i));
  }
  return best;
}

/** The digit the strokes look most like; there is no rejection. */
export function recognizeDigit(strokes: readonly InkStroke[]): string {
  const cloud = normalise(resample(strokes));
  let best = '';
  let bestD = Infinity;
  for (const t of preparedTemplates()) {
    const d = cloudDistance(cloud, t.cloud);
    if (d < bestD) {
      bestD = d;
      best = t.char;
    }
  }
  return best;
}

interface Box {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

function boxOf(points: readonly InkPoint[]): Box {
  const b: Box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const [x, y] of points) {
    b.minX = Math.min(b.minX, x);
    b.minY = Math.min(b.minY, y);
    b.maxX = Math.max(b.maxX, x);
    b.maxY = Math.max(b.maxY, y);
  }
  return b;
}

function union(a: Box, b: Box): Box {
  return {
    minX: Math.min(a.minX, b.minX),
    minY: Math.min(a.minY, b.minY),
    maxX: Math.max(a.maxX, b.maxX),
    maxY: Math.max(a.maxY, b.maxY),
  };
}

/** Digits, at most one comma and a leading minus; empty for no ink. */
export function recognizeNumber(strokes: readonly InkStroke[]): string {
  const ink = strokes.filter((s) => s.length > 0).map((s) => ({ s, box: boxOf(s) }));
  if (ink.length === 0) return '';
  const all = ink.map((i) => i.box).reduce(union);
  const tallest = Math.max(...ink.map((i) => i.box.maxY - i.box.minY));
  const a = Math.max(tallest, 0.05 * (all.maxX - all.minX), 1e-6);
  const pad = 0.06 * a;

  ink.sort((x, y) => x.box.minX - y.box.minX);
  const groups: { strokes: InkStroke[]; box: Box }[] = [];
  for (const item of ink) {
    const g = groups[groups.length - 1];
    if (g) {
      // Both boxes widened by p on each side, so that a thin stroke inside a
      // character (the stem of a 4) still overlaps it.
      const overlap = Math.min(g.box.maxX, item.box.maxX) - Math.max(g.box.minX, item.box.minX) + 2 * pad;
      const narrower = Math.min(g.box.maxX - g.box.minX, item.box.maxX - item.box.minX);
      if (overlap > 0.35 * (narrower + 2 * pad)) {
        g.strokes.push(item.s);
        g.box = union(g.box, item.box);
        continue;
      }
    }
    groups.push({ strokes: [item.s], box: { ...item.box } });
  }

  let text = '';
  for (const g of groups) {
    const w = g.box.maxX - g.box.minX;
    const h = g.box.maxY - g.box.minY;
    const centre = (g.box.minY + g.box.maxY) / 2;
    if (Math.max(w, h) < 0.22 * a && centre > all.minY + 0.45 * a) {
      if (!text.includes(',')) text += ',';
    } else if (w > 2.5 * h && h < 0.25 * a && text === '') {
      text += '-';
    } else if (g.strokes.length === 1 && w < 0.22 * h) {
      text += '1';
    } else {
      text += recognizeDigit(g.strokes);
    }
  }
  return text;
}
