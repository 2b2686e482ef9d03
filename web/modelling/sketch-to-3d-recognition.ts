// What a hand-drawn sketch shows in 3D: drawn cylinders (an ellipse with two
// side lines), boxes in oblique view (three families of parallel edges) and
// closed outlines (discs and spheres, ellipses and egg shapes, rectangles,
// triangles, polygons and free forms, inflated or flat). Nested outlines
// become holes of the plate around them. Pure functions on 2D point lists in
// millimetres; recognition never fails, it counts what it cannot use.
import type { Curve2D } from '../geometry/curve';
import { pointInPolygon, polygonSignedArea } from '../geometry/polygon';
import { pointsBounds } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import { fitCircle } from '../strokes/shape-fits';
import { recognizeShape } from '../strokes/shape-recognition';
import { fitStrokeCurve } from '../strokes/stroke-fitting';
import { isClosedStroke, resamplePolyline, simplifyPolyline } from '../strokes/polyline-tools';
import { polylineLength } from '../strokes/stroke-point';

export type SketchMode = 'auto' | 'flat';

export interface SketchEllipse {
  readonly center: Vec2;
  readonly rx: number;
  readonly ry: number;
  readonly rotation: number;
}

export type SketchPart =
  | { readonly kind: 'extrude'; readonly label: string; readonly outlines: readonly Curve2D[] }
  | { readonly kind: 'cylinder'; readonly label: string; readonly base: Vec2; readonly dir: Vec2; readonly radius: number; readonly length: number }
  | { readonly kind: 'box'; readonly label: string; readonly corner: Vec2; readonly w: number; readonly h: number; readonly depth: number }
  | { readonly kind: 'sphere'; readonly label: string; readonly center: Vec2; readonly radius: number }
  | { readonly kind: 'spheroid'; readonly label: string; readonly ellipse: SketchEllipse }
  | { readonly kind: 'dome'; readonly label: string; readonly outline: readonly Vec2[]; readonly depth: number };

export interface SketchAnalysis {
  readonly parts: readonly SketchPart[];
  readonly unused: number;
  readonly needsHeight: boolean;
  readonly suggestedHeight: number;
}

type Stroke = readonly Vec2[];

/** Whole millimetres from 20 up, else one decimal. */
export function niceRound(x: number): number {
  return x >= 20 ? Math.round(x) : Math.round(x * 10) / 10;
}

/** A size for a label, with a decimal comma ("12,5", "20"). */
export function formatDimension(x: number): string {
  return String(niceRound(x)).replace('.', ',');
}

const dist = (a: Vec2, b: Vec2): number => Math.hypot(b[0] - a[0], b[1] - a[1]);
const deg = (rad: number): number => (rad * 180) / Math.PI;

/** Angle of a direction folded into [0°, 180°). */
function foldedAngle(a: Vec2, b: Vec2): number {
  let angle = deg(Math.atan2(b[1] - a[1], b[0] - a[0])) % 180;
  if (angle < 0) angle += 180;
  return angle >= 180 ? angle - 180 : angle;
}

/** Difference of two folded angles, folded over 180°: 0 to 90. */
function angleGap(a: number, b: number): number {
  const d = Math.abs(a - b) % 180;
  return Math.min(d, 180 - d);
}

/** No point farther from the chord than 6 % of the chord's length. */
export function straightStroke(points: Stroke): boolean {
  const a = points[0];
  const b = points[points.length - 1];
  const len = dist(a, b);
  if (len < 1e-9) return false;
  return points.every((p) => Math.abs((p[0] - a[0]) * (b[1] - a[1]) - (p[1] - a[1]) * (b[0] - a[0])) / len <= 0.06 * len);
}

/** Principal axes of a closed loop: rx along `rotation`, ry across it; null when degenerate. */
export function fitEllipseAxes(points: Stroke): SketchEllipse | null {
  if (points.length < 5) return null;
  const loop = [...points, points[0]];
  const length = polylineLength(loop);
  if (!(length > 0)) return null;
  const samples = resamplePolyline(loop, length / 120);
  let cx = 0;
  let cy = 0;
  for (const p of samples) {
    cx += p[0];
    cy += p[1];
  }
  cx /= samples.length;
  cy /= samples.length;
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  for (const p of samples) {
    const dx = p[0] - cx;
    const dy = p[1] - cy;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  const rotation = Math.atan2(2 * sxy, sxx - syy) / 2;
  const c = Math.cos(rotation);
  const s = Math.sin(rotation);
  let rx = 0;
  let ry = 0;
  for (const p of samples) {
    const dx = p[0] - cx;
    const dy = p[1] - cy;
    rx = Math.max(rx, Math.abs(dx * c + dy * s));
    ry = Math.max(ry, Math.abs(-dx * s + dy * c));
  }
  if (rx < 1e-12 || ry < 1e-12) return null;
  return { center: [cx, cy], rx, ry, rotation };
}

/** A lying cylinder drawn as an ellipse and two side lines; marks the strokes it used. */
export function findCylinder(strokes: readonly Stroke[], used: Set<number>, size: number): SketchPart | null {
  const ellipses: { i: number; e: SketchEllipse }[] = [];
  const lines: { i: number; a: Vec2; b: Vec2; len: number }[] = [];
  strokes.forEach((s, i) => {
    if (used.has(i)) return;
    if (isClosedStroke(s, 0.15)) {
      const e = fitEllipseAxes(s.slice(0, -1));
      const circle = fitCircle(s);
      if (e && (e.ry / e.rx > 0.08 || (circle !== null && circle.rms / circle.radius < 0.1))) ellipses.push({ i, e });
      return;
    }
    if (straightStroke(s) && polylineLength(s) > 0.08 * size) {
      const a = s[0];
      const b = s[s.length - 1];
      lines.push({ i, a, b, len: dist(a, b) });
    }
  });
  for (const { i: ei, e } of ellipses) {
    const r: Vec2 = [Math.cos(e.rotation), Math.sin(e.rotation)];
    const major = foldedAngle([0, 0], r);
    const tips: Vec2[] = [
      [e.center[0] + r[0] * e.rx, e.center[1] + r[1] * e.rx],
      [e.center[0] - r[0] * e.rx, e.center[1] - r[1] * e.rx],
    ];
    for (let j = 0; j < lines.length; j++) {
      for (let k = j + 1; k < lines.length; k++) {
        const first = lines[j];
        const second = lines[k];
        const a1 = foldedAngle(first.a, first.b);
        if (angleGap(a1, foldedAngle(second.a, second.b)) > 14) continue;
        if (Math.min(first.len, second.len) / Math.max(first.len, second.len) < 0.6) continue;
        if (angleGap(a1, major) < 55) continue;
        const nearTip = (l: typeof first) => [l.a, l.b].some((p) => tips.some((t) => dist(p, t) <= 0.45 * e.rx));
        if (!nearTip(first) || !nearTip(second)) continue;
        const nx = -(first.b[1] - first.a[1]) / first.len;
        const ny = (first.b[0] - first.a[0]) / first.len;
        const m1: Vec2 = [(first.a[0] + first.b[0]) / 2, (first.a[1] + first.b[1]) / 2];
        const m2: Vec2 = [(second.a[0] + second.b[0]) / 2, (second.a[1] + second.b[1]) / 2];
        const m = Math.abs((m2[0] - m1[0]) * nx + (m2[1] - m1[1]) * ny);
        if (Math.abs(m - 2 * e.rx) > 0.5 * e.rx) continue;
        const outward = (l: typeof first): Vec2 => {
          const [from, to] = dist(l.a, e.center) <= dist(l.b, e.center) ? [l.a, l.b] : [l.b, l.a];
          return [(to[0] - from[0]) / l.len, (to[1] - from[1]) / l.len];
        };
        const u1 = outward(first);
        const u2 = outward(second);
        const gl = Math.hypot(u1[0] + u2[0], u1[1] + u2[1]) || 1;
        const dir: Vec2 = [(u1[0] + u2[0]) / gl, (u1[1] + u2[1]) / gl];
        const length = (first.len + second.len) / 2;
        const radius = (m / 2 + e.rx) / 2;
        used.add(ei);
        used.add(first.i);
        used.add(second.i);
        // The far end's arc belongs to the cylinder too.
        const far: Vec2 = [e.center[0] + dir[0] * length, e.center[1] + dir[1] * length];
        strokes.forEach((s, i) => {
          if (used.has(i) || straightStroke(s)) return;
          const b = pointsBounds(s);
          if (dist([(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2], far) <= 0.8 * radius) used.add(i);
        });
        return {
          kind: 'cylinder',
          label: `Zylinder Ø ${formatDimension(2 * radius)} × ${formatDimension(length)} mm`,
          base: e.center,
          dir,
          radius,
          length,
        };
      }
    }
  }
  return null;
}

interface Piece {
  readonly a: Vec2;
  readonly b: Vec2;
  readonly angle: number;
  readonly length: number;
}

/** The straight runs of a stroke; none for a stroke too wobbly to hold them. */
export function straightPieces(points: Stroke): Piece[] {
  const length = polylineLength(points);
  if (!(length > 0)) return [];
  const coarse = simplifyPolyline(points, 0.03 * length);
  if (simplifyPolyline(points, 0.012 * length).length > coarse.length + 3) return [];
  const pieces: Piece[] = [];
  for (let i = 1; i < coarse.length; i++) {
    const a = coarse[i - 1];
    const b = coarse[i];
    const l = dist(a, b);
    if (l > 0.04 * length) pieces.push({ a, b, angle: foldedAngle(a, b), length: l });
  }
  return pieces;
}

const median = (values: number[]): number => values.slice().sort((x, y) => x - y)[Math.floor(values.length / 2)];

/** A box drawn in oblique view: horizontal, vertical and one slanted family of edges. */
export function findBox(strokes: readonly Stroke[], used: Set<number>): SketchPart | null {
  const pieces: Piece[] = [];
  const sources: number[] = [];
  strokes.forEach((s, i) => {
    if (used.has(i)) return;
    const own = straightPieces(s);
    if (own.length === 0) return;
    pieces.push(...own);
    sources.push(i);
  });
  if (pieces.length < 6) return null;
  const groups: Piece[][] = [];
  for (const p of pieces.slice().sort((x, y) => y.length - x.length)) {
    const g = groups.find((group) => angleGap(group[0].angle, p.angle) < 12);
    if (g) g.push(p);
    else groups.push([p]);
  }
  const families = groups.filter((g) => g.length >= 2);
  if (families.length !== 3 || groups.length > 4) return null;
  const fromHorizontal = (g: Piece[]) => angleGap(g[0].angle, 0);
  const fromVertical = (g: Piece[]) => angleGap(g[0].angle, 90);
  const width = families.reduce((best, g) => (fromHorizontal(g) < fromHorizontal(best) ? g : best));
  const others = families.filter((g) => g !== width);
  const height = others.reduce((best, g) => (fromVertical(g) < fromVertical(best) ? g : best));
  const depthGroup = others.find((g) => g !== height)!;
  if (fromHorizontal(width) > 20 || fromVertical(height) > 20) return null;
  if (fromHorizontal(depthGroup) < 15 || fromVertical(depthGroup) < 15) return null;
  const w = median(width.map((p) => p.length));
  const h = median(height.map((p) => p.length));
  const depth = median(depthGroup.map((p) => p.length));
  const ends = pieces.flatMap((p) => [p.a, p.b]);
  const y = Math.min(...ends.map((p) => p[1]));
  const depthAngle = depthGroup[0].angle;
  const x = depthAngle <= 90 ? Math.min(...ends.map((p) => p[0])) : Math.max(...ends.map((p) => p[0])) - w;
  for (const i of sources) used.add(i);
  return {
    kind: 'box',
    label: `Quader ${formatDimension(w)} × ${formatDimension(h)} × ${formatDimension(depth)} mm`,
    corner: [x, y],
    w,
    h,
    depth,
  };
}

/** What a closed outline (without its closing point) shows. */
export function classifyOutline(ring: readonly Vec2[], mode: SketchMode): SketchPart | null {
  const closed = [...ring, ring[0]];
  const recognized = recognizeShape(closed);
  const c = recognized?.curve;
  if (c?.type === 'circle') {
    const d = formatDimension(2 * c.radius);
    return mode === 'flat'
      ? { kind: 'extrude', label: `Scheibe Ø ${d} mm`, outlines: [c] }
      : { kind: 'sphere', label: `Kugel Ø ${d} mm`, center: c.center, radius: c.radius };
  }
  if (c?.type === 'ellipse') {
    const size = `${formatDimension(2 * c.rx)} × ${formatDimension(2 * c.ry)} mm`;
    return mode === 'flat'
      ? { kind: 'extrude', label: `Ellipse ${size}`, outlines: [c] }
      : { kind: 'spheroid', label: `Ei-Form ${size}`, ellipse: { center: c.center, rx: c.rx, ry: c.ry, rotation: c.rotation } };
  }
  if (recognized?.kind === 'rectangle' && c?.type === 'polyline') {
    const [p0, p1, p2] = c.points;
    return { kind: 'extrude', label: `Rechteck ${formatDimension(dist(p0, p1))} × ${formatDimension(dist(p1, p2))} mm`, outlines: [c] };
  }
  if (recognized?.kind === 'triangle' && c) return { kind: 'extrude', label: 'Dreieck', outlines: [c] };
  const length = polylineLength(closed);
  const b = pointsBounds(ring);
  const size = `${formatDimension(b.max[0] - b.min[0])} × ${formatDimension(b.max[1] - b.min[1])} mm`;
  const coarse = simplifyPolyline(closed, 0.025 * length);
  if (coarse.length >= 4 && coarse.length <= 13 && simplifyPolyline(closed, 0.008 * length).length <= coarse.length + 4) {
    const points = coarse.slice(0, -1);
    return { kind: 'extrude', label: `${points.length}-Eck ${size}`, outlines: [{ type: 'polyline', points, closed: true }] };
  }
  const curve = fitStrokeCurve(closed, 0.55, true);
  if (!curve) return null;
  if (mode === 'flat') return { kind: 'extrude', label: `Form ${size}`, outlines: [curve] };
  return {
    kind: 'dome',
    label: `Form ${size} (aufgeblasen)`,
    outline: resamplePolyline(closed, length / 64).slice(0, -1),
    depth: 0.6 * Math.sqrt(Math.abs(polygonSignedArea(ring)) / Math.PI),
  };
}

/**
 * Joins open strokes end to end into chains within tol; a closed stroke stays
 * alone. The nearest fitting end wins, ties keep the first found.
 */
export function chainStrokes(strokes: readonly Stroke[], tol: number): Vec2[][] {
  const remaining = strokes.map((s) => s.slice());
  const chains: Vec2[][] = [];
  while (remaining.length > 0) {
    let chain = remaining.shift()!;
    if (isClosedStroke(chain, 0.12)) {
      chains.push(chain);
      continue;
    }
    for (;;) {
      if (dist(chain[0], chain[chain.length - 1]) < tol && chain.length > 3) break;
      let best: { index: number; way: number; d: number } | null = null;
      remaining.forEach((s, index) => {
        if (isClosedStroke(s, 0.12)) return;
        const start = chain[0];
        const end = chain[chain.length - 1];
        const tries = [dist(end, s[0]), dist(end, s[s.length - 1]), dist(start, s[s.length - 1]), dist(start, s[0])];
        tries.forEach((d, way) => {
          if (d < tol && (!best || d < best.d)) best = { index, way, d };
        });
      });
      if (!best) break;
      const { index, way } = best as { index: number; way: number };
      const s = remaining.splice(index, 1)[0];
      const reversed = s.slice().reverse();
      chain = way === 0 ? [...chain, ...s] : way === 1 ? [...chain, ...reversed] : way === 2 ? [...s, ...chain] : [...reversed, ...chain];
    }
    chains.push(chain);
  }
  return chains;
}

/** Everything the sketch shows, in the order cylinders, box, outlines. */
export function analyseSketch(strokes: readonly Stroke[], mode: SketchMode): SketchAnalysis {
  if (strokes.length === 0) return { parts: [], unused: 0, needsHeight: false, suggestedHeight: 10 };
  const all = pointsBounds(strokes.flat());
  const size = Math.max(1e-6, dist(all.min, all.max));
  const parts: SketchPart[] = [];
  const used = new Set<number>();
  if (mode === 'auto') {
    for (let i = 0; i < 6; i++) {
      const cylinder = findCylinder(strokes, used, size);
      if (!cylinder) break;
      parts.push(cylinder);
    }
    const box = findBox(strokes, used);
    if (box) parts.push(box);
  }
  let unused = 0;
  const rings: Vec2[][] = [];
  for (const chain of chainStrokes(
    strokes.filter((_, i) => !used.has(i)),
    0.05 * size,
  )) {
    const closed = chain.length >= 4 && (dist(chain[0], chain[chain.length - 1]) < 0.05 * size || isClosedStroke(chain, 0.12));
    if (!closed) {
      unused++;
      continue;
    }
    rings.push(dist(chain[0], chain[chain.length - 1]) < 1e-9 ? chain.slice(0, -1) : chain);
  }
  rings.sort((a, b) => Math.abs(polygonSignedArea(b)) - Math.abs(polygonSignedArea(a)));
  const accepted: { ring: Vec2[]; index: number }[] = [];
  for (const ring of rings) {
    const outer = accepted.find((a) => ring.every((p) => pointInPolygon(p, a.ring)));
    if (outer) {
      const plate = parts[outer.index];
      const hole = plate.kind === 'extrude' ? classifyOutline(ring, 'flat') : null;
      if (plate.kind === 'extrude' && hole?.kind === 'extrude') parts[outer.index] = { ...plate, outlines: [...plate.outlines, ...hole.outlines] };
      else unused++;
      continue;
    }
    const part = classifyOutline(ring, mode);
    if (!part) {
      unused++;
      continue;
    }
    accepted.push({ ring, index: parts.length });
    parts.push(part);
  }
  const plateRings = accepted.filter((a) => parts[a.index].kind === 'extrude').map((a) => a.ring);
  let suggestedHeight = 10;
  if (plateRings.length > 0) {
    const b = pointsBounds(plateRings.flat());
    suggestedHeight = niceRound(Math.max(1, Math.min(b.max[0] - b.min[0], b.max[1] - b.min[1]) / 2));
  }
  return { parts, unused, needsHeight: plateRings.length > 0, suggestedHeight };
}

const nouns: Readonly<Record<SketchPart['kind'], string>> = {
  extrude: 'Platte',
  cylinder: 'Zylinder',
  box: 'Quader',
  sphere: 'Kugel',
  spheroid: 'Ei-Form',
  dome: 'freie Form',
};

/** One line on what was found: the labels of one or two parts, else counts per kind. */
export function sketchSummary(analysis: SketchAnalysis): string {
  const parts = analysis.parts;
  if (parts.length === 0) return 'nichts erkannt';
  if (parts.length <= 2) return parts.map((p) => p.label).join(' · ');
  const counts = new Map<SketchPart['kind'], number>();
  for (const p of parts) counts.set(p.kind, (counts.get(p.kind) ?? 0) + 1);
  return [...counts].map(([kind, n]) => `${n}× ${nouns[kind]}`).join(' · ');
}
