// Sketch strokes seen narrower than about two pixels. Their texture (grain dots, bristles,
// streaks, the paper grain under a pencil) gives nothing there but noise, at the cost of
// hundreds or thousands of triangles each. Such a stroke is drawn as its plain band, each pixel
// once, in its colour with the mean coverage of its texture as opacity: the picture keeps its
// tone, and the frame sends a band of two triangles per point.

import { BufferGeometry, Float32BufferAttribute } from 'three';
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { strokeBrushDef } from '../strokes/brushes';
import { strokeRibbon } from '../strokes/ribbon';
import { blobTriangles, ribbonTriangleCount, ribbonTriangles, strokeTriangles } from '../strokes/stroke-mesh';
import { strokeParts } from '../strokes/stroke-parts';
import type { StrokePart } from '../strokes/stroke-part';
import type { StrokePoint } from '../strokes/stroke-point';
import { paperTexturePixels, paperTextureSize } from './paper-texture';
import { placeOnPlane, type StrokeSceneStyle } from './stroke-scene-mesh';

/** A plain brush (no texture, not layered): what a narrow stroke is drawn with, each pixel once. */
const plainBrush = 'ink';

/** Whether strokes of the brush are drawn simplified when narrow: textured ones, but for dashes, whose pattern runs along. */
export function simplifiesWhenNarrow(brush: string): boolean {
  const texture = strokeBrushDef(brush).texture;
  return texture !== undefined && texture !== 'dashed';
}

/** The look of a simplified stroke: its colour and width, drawn plainly at the given opacity. */
export function plainStyle(style: StrokeSceneStyle, opacity: number): StrokeSceneStyle {
  return { brush: plainBrush, color: style.color, opacity, width: style.width };
}

/**
 * The places of the points a band keeps within tol (Douglas–Peucker): every
 * dropped point lies within tol of the chord of the kept ones around it, and
 * its half width within tol of theirs, interpolated along the chord.
 */
export function keptAlongBand(p: readonly Vec2[], hw: readonly number[], tol: number): number[] {
  const n = p.length;
  if (n <= 2 || !(tol > 0)) return p.map((_, i) => i);
  const keep = new Uint8Array(n);
  keep[0] = keep[n - 1] = 1;
  const stack = [0, n - 1];
  while (stack.length > 0) {
    const b = stack.pop() as number;
    const a = stack.pop() as number;
    const [ax, ay] = p[a];
    const dx = p[b][0] - ax;
    const dy = p[b][1] - ay;
    const len2 = dx * dx + dy * dy;
    let worst = tol;
    let at = -1;
    for (let k = a + 1; k < b; k++) {
      const f = len2 > 0 ? Math.max(0, Math.min(1, ((p[k][0] - ax) * dx + (p[k][1] - ay) * dy) / len2)) : 0;
      const off = Math.hypot(p[k][0] - ax - f * dx, p[k][1] - ay - f * dy) + Math.abs(hw[k] - (hw[a] + (hw[b] - hw[a]) * f));
      if (off > worst) {
        worst = off;
        at = k;
      }
    }
    if (at >= 0) {
      keep[at] = 1;
      stack.push(a, at, at, b);
    }
  }
  const out: number[] = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(i);
  return out;
}

/**
 * The stroke's plain band (its outline at its own half widths, round ends)
 * as flat triangles in plane x, y; with tol, through the points it needs to
 * stay within tol of that.
 */
function bandTriangles(points: readonly StrokePoint[], style: StrokeSceneStyle, tol = 0): Float64Array {
  const r = strokeRibbon(points, style);
  const kept = keptAlongBand(r.p, r.hw, tol);
  const p = kept.map((i) => r.p[i]);
  const hw = kept.map((i) => r.hw[i]);
  const out = new Float64Array(6 * ribbonTriangleCount(p, hw, tol));
  ribbonTriangles(out, 0, p, hw, tol);
  return out;
}

/** The stroke's plain band placed on its plane, through the points it needs to stay within tol (mm) of the whole band. */
export function plainStrokeGeometry(points: readonly StrokePoint[], style: StrokeSceneStyle, plane: Plane, tol = 0): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(placeOnPlane(bandTriangles(points, style, tol), plane), 3));
  return geometry;
}

/**
 * Counts, per cell of a grid of `cell` mm, how many of the triangles (flat
 * x, y, three vertices each) cover the cell's centre.
 */
function coverCounts(triangles: Float64Array, cell: number, counts: Map<number, number>, cap: number): void {
  for (let t = 0; t + 5 < triangles.length; t += 6) {
    const [ax, ay, bx, by, cx, cy] = [triangles[t], triangles[t + 1], triangles[t + 2], triangles[t + 3], triangles[t + 4], triangles[t + 5]];
    const area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area === 0) continue;
    const i0 = Math.ceil(Math.min(ax, bx, cx) / cell - 0.5);
    const i1 = Math.floor(Math.max(ax, bx, cx) / cell - 0.5);
    const j0 = Math.ceil(Math.min(ay, by, cy) / cell - 0.5);
    const j1 = Math.floor(Math.max(ay, by, cy) / cell - 0.5);
    for (let i = i0; i <= i1; i++) {
      const x = (i + 0.5) * cell;
      for (let j = j0; j <= j1; j++) {
        const y = (j + 0.5) * cell;
        const w0 = ((bx - x) * (cy - y) - (by - y) * (cx - x)) * area;
        const w1 = ((cx - x) * (ay - y) - (cy - y) * (ax - x)) * area;
        const w2 = ((ax - x) * (by - y) - (ay - y) * (bx - x)) * area;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const key = i * 0x100000 + j;
        counts.set(key, Math.min(cap, (counts.get(key) ?? 0) + 1));
      }
    }
  }
}

/** Texel heights of the paper (grain, streaks), sampled once for the pencils' mean graphite. */
let paperHeights: { readonly tooth: Float32Array; readonly streak: Float32Array } | null = null;

function paperSamples(): { readonly tooth: Float32Array; readonly streak: Float32Array } {
  if (paperHeights) return paperHeights;
  const px = paperTexturePixels();
  const n = paperTextureSize * paperTextureSize;
  const count = 2048;
  const tooth = new Float32Array(count);
  const streak = new Float32Array(count);
  for (let k = 0; k < count; k++) {
    // Grain and streak are read at unrelated places of the tile.
    tooth[k] = px[4 * ((k * 31) % n)] / 255;
    streak[k] = px[4 * ((k * 7919 + 4099) % n) + 1] / 255;
  }
  return (paperHeights = { tooth, streak });
}

const smoothstep = (e0: number, e1: number, x: number) => {
  const t = Math.min(1, Math.max(0, (x - e0) / (e1 - e0)));
  return t * t * (3 - 2 * t);
};

/** The mean of the pencil shading's alpha factor over the band: across it, along it by pressure, over the paper grain. */
function pencilCoverage(points: readonly StrokePoint[], style: StrokeSceneStyle): number {
  const grade = strokeBrushDef(style.brush).grade;
  if (!grade) return 1;
  const r = strokeRibbon(points, style);
  const { tooth, streak } = paperSamples();
  const across = 16;
  let sum = 0;
  let weight = 0;
  for (let i = 0; i < points.length; i++) {
    const seg = (i > 0 ? r.along[i] - r.along[i - 1] : 0) + (i + 1 < points.length ? r.along[i + 1] - r.along[i] : 0);
    const w = r.hw[i] * Math.max(seg, 1e-9);
    const press = points[i][2] ?? 0.5;
    for (let a = 0; a < across; a++) {
      const x = -1 + (2 * a + 1) / across;
      const amount = grade.cover * (grade.base + (1 - grade.base) * Math.min(1, Math.max(0, 1.4 * press))) * (1 - smoothstep(0.55, 1, Math.abs(x)));
      let hill = 0;
      for (let k = 0; k < tooth.length; k += 8) {
        const h = tooth[k] + (streak[k] - tooth[k]) * grade.streak;
        hill += smoothstep(1 - amount - grade.soft, 1 - amount + grade.soft, h);
      }
      hill /= tooth.length / 8;
      sum += w * (0.28 * amount + 0.72 * hill);
      weight += w;
    }
  }
  return weight > 0 ? sum / weight : 1;
}

/**
 * What the textured stroke covers of its plain band on average, as a factor
 * of its opacity: parts of layered brushes blend one over another (k parts
 * over a point give 1 − (1 − opacity)^k), a pencil's grain thins its
 * graphite. The band drawn once at opacity × this factor gives the same
 * amount of colour. Worked out on a grid of a tenth of the stroke's width.
 */
export function narrowStrokeCoverage(points: readonly StrokePoint[], style: StrokeSceneStyle): number {
  if (points.length === 0) return 1;
  const def = strokeBrushDef(style.brush);
  if (def.texture === 'pencil') return pencilCoverage(points, style);
  const opacity = Math.min(1, Math.max(1e-3, style.opacity));
  const cell = Math.max(style.width || def.width, 1e-3) / 10;
  const band = new Map<number, number>();
  coverCounts(bandTriangles(points, style), cell, band, 1);
  if (band.size === 0) return 1;
  const parts = new Map<number, number>();
  coverCounts(strokeTriangles(points, style), cell, parts, 64);
  let covered = 0;
  for (const k of parts.values()) covered += 1 - (1 - opacity) ** k;
  return covered / band.size / opacity;
}

/**
 * A stroke's triangles (flat plane x, y, as strokeTriangles gives them)
 * with every band of it through the points it needs to stay within tol (mm)
 * of itself, its dots as they are: the stroke as drawn for a view whose
 * quarter pixel is tol. Pencil strokes have no parts to thin; they are
 * drawn as they are or, narrow, as their plain band.
 */
export function strokeTrianglesWithin(points: readonly StrokePoint[], style: StrokeSceneStyle, tol: number): Float64Array {
  const parts: StrokePart[] = strokeParts(points, style).map((part) => {
    if (part.kind !== 'ribbon') return part;
    const kept = keptAlongBand(part.pts, part.hw, tol);
    return kept.length === part.pts.length ? part : { kind: 'ribbon', pts: kept.map((i) => part.pts[i]), hw: kept.map((i) => part.hw[i]) };
  });
  let size = 0;
  for (const part of parts) size += 6 * (part.kind === 'blob' ? part.ring.length : ribbonTriangleCount(part.pts, part.hw, tol));
  const out = new Float64Array(size);
  let at = 0;
  for (const part of parts) at = part.kind === 'blob' ? blobTriangles(out, at, part) : ribbonTriangles(out, at, part.pts, part.hw, tol);
  return out;
}

/** Whether strokes of the brush are drawn thinned for a view's scale (all but pencils, whose shading streams follow every point). */
export function thinsForScale(brush: string): boolean {
  return strokeBrushDef(brush).texture !== 'pencil';
}

/** A stroke thinned for a view's scale, placed on its plane. */
export function strokeGeometryWithin(points: readonly StrokePoint[], style: StrokeSceneStyle, plane: Plane, tol: number): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(placeOnPlane(strokeTrianglesWithin(points, style, tol), plane), 3));
  return geometry;
}
