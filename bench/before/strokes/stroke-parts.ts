// As it was before the live stroke was extended piece by piece (the benchmarks' baseline).
// The textured parts of a brush stroke (ribbons and dots). Every random value
// comes from generators seeded by the stroke's first point and is drawn in a
// fixed order, so the same points and style always give the same parts.

import type { Vec2 } from '../../../web/geometry/vec';
import { strokeBrushDef } from '../../../web/strokes/brushes';
import { ribbonAt, ribbonSub, strokeRibbon, type StrokeRibbon } from './ribbon';
import { bellRandom, seededRandom, strokeSeed, type RandomSource } from '../../../web/strokes/seeded-random';
import type { BlobPart, RibbonPart, StrokePart } from '../../../web/strokes/stroke-part';
import type { PlanarPoint, StrokeShapeStyle } from '../../../web/strokes/stroke-point';

/** Dots per stroke at most, on average, whatever its length. */
export const maxScatterCount = 6000;

const twoPi = 2 * Math.PI;

/** A dot of count outline points whose distance from the centre varies by ±jitter. */
export function blobPart(centre: Vec2, radius: number, count: number, rand: RandomSource, jitter: number): BlobPart {
  const a0 = rand() * twoPi;
  const ring: Vec2[] = new Array(count);
  for (let k = 0; k < count; k++) {
    const angle = a0 + (k / count) * twoPi;
    const dist = radius * (1 - jitter + 2 * jitter * rand());
    ring[k] = [centre[0] + Math.cos(angle) * dist, centre[1] + Math.sin(angle) * dist];
  }
  return { kind: 'blob', c: centre, ring };
}

/**
 * Calls fn for dots scattered along the stroke, density per mm (capped so a
 * stroke has about maxScatterCount dots at most). Each segment has its own
 * generator, so editing the end of a stroke does not reshuffle its start.
 */
export function scatterAlong(
  r: StrokeRibbon,
  seed: number,
  density: number,
  fn: (d: number, rand: RandomSource) => void,
): void {
  const capped = Math.min(density, maxScatterCount / r.L);
  for (let k = 0; k + 1 < r.along.length; k++) {
    const start = r.along[k];
    const lambda = r.along[k + 1] - start;
    const rand = seededRandom(seed ^ Math.imul(k + 1, 0x9e3779b1));
    const count = Math.floor(lambda * capped + rand());
    for (let i = 0; i < count; i++) fn(start + rand() * lambda, rand);
  }
}

/** The parts a stroke is painted from, in painting order. */
export function strokeParts(points: readonly PlanarPoint[], style: StrokeShapeStyle): StrokePart[] {
  if (points.length === 0) return [];
  const r = strokeRibbon(points, style);
  const plain: RibbonPart = { kind: 'ribbon', pts: r.p, hw: r.hw };
  const texture = strokeBrushDef(style.brush).texture;
  if (texture === undefined || texture === 'pencil' || points.length === 1 || r.L < 1e-6) return [plain];
  const parts = texturedParts(r, points[0], style);
  return parts.length > 0 ? parts : [plain];
}

function texturedParts(r: StrokeRibbon, first: PlanarPoint, style: StrokeShapeStyle): StrokePart[] {
  const def = strokeBrushDef(style.brush);
  const s = Math.max(style.width, 0.001);
  const L = r.L;
  const seed = strokeSeed(first);
  const parts: StrokePart[] = [];
  switch (def.texture) {
    case 'dashed': {
      const dash = Math.max(1.2, 6 * s);
      const gap = Math.max(0.8, 3.5 * s);
      for (let i = 0; i * (dash + gap) < L; i++) {
        const d = i * (dash + gap);
        parts.push(ribbonSub(r, d, Math.min(L, d + dash)));
      }
      break;
    }
    case 'bristle': {
      const rand = seededRandom(seed);
      parts.push(ribbonSub(r, 0, L, 0, 0.55));
      for (let j = 0; j < 7; j++) {
        const o = -0.82 + (1.64 * j) / 6 + (rand() - 0.5) * 0.12;
        const w = (1.5 / 7) * (0.6 + 0.8 * rand());
        const a = rand() * 0.05 * L;
        const e = L - rand() * (0.08 + 0.25 * Math.abs(o)) * L;
        if (e - a > 0.2 * L) parts.push(ribbonSub(r, a, e, o, w));
      }
      break;
    }
    case 'wash': {
      const rand = seededRandom(seed);
      for (let layer = 0; layer < 4; layer++) {
        const phase = rand() * 10;
        const frequency = (0.6 + rand()) / Math.max(2 * s, 2);
        const amplitude = 0.06 + rand() * 0.08;
        const offset = (rand() - 0.5) * 0.2;
        const widthScale = 0.7 + rand() * 0.4;
        parts.push(ribbonSub(r, 0, L, offset, widthScale, (d) => amplitude * Math.sin(d * frequency + phase)));
      }
      break;
    }
    case 'soft': {
      for (let k = 6; k >= 1; k--) parts.push(ribbonSub(r, 0, L, 0, (k / 6) * 1.1));
      scatterAlong(r, seed, 14 / Math.max(0.15 * s, 0.05), (d, rand) => {
        const o = bellRandom(rand) * 0.6;
        if (Math.abs(o) > 1.4) return;
        const centre = ribbonAt(r, d, o).p;
        parts.push(blobPart(centre, s * (0.012 + 0.018 * rand()), 5, rand, 0.2));
      });
      break;
    }
    case 'spray': {
      parts.push(ribbonSub(r, 0, L, 0, 0.75), ribbonSub(r, 0, L, 0, 0.5), ribbonSub(r, 0, L, 0, 0.3));
      scatterAlong(r, seed, 90 / Math.max(0.4 * s, 0.1), (d, rand) => {
        const o = bellRandom(rand) * 0.6;
        if (Math.abs(o) > 1.7) return;
        const radius = rand() < 0.03 ? 0.06 * s : s * (0.01 + 0.03 * rand() * rand());
        parts.push(blobPart(ribbonAt(r, d, o).p, radius, 6, rand, 0.15));
      });
      break;
    }
    case 'marker': {
      const rand = seededRandom(seed);
      parts.push(ribbonSub(r, 0, L));
      for (let j = 0; j < 5; j++) {
        const o = -0.62 + (1.24 * j) / 4 + (rand() - 0.5) * 0.08;
        const length = L * (0.38 + 0.5 * rand()) * (1 - 0.25 * Math.abs(o));
        if (length > 0.4 * s) parts.push(ribbonSub(r, 0, length, o, 0.42, undefined, Math.min(0.5 * length, 3 * s)));
      }
      parts.push(ribbonSub(r, 0, Math.min(L, 0.9 * s), 0, 1.04));
      break;
    }
    case 'grain': {
      const g = Math.max(0.02, s * (def.grain ?? 0.13));
      scatterAlong(r, seed, (s * 0.8 * 1.6) / (Math.PI * g * g), (d, rand) => {
        const o = (2 * rand() - 1) * (0.8 + 0.3 * rand());
        const q = ribbonAt(r, d, o);
        const b = (g * q.hw * 2) / s;
        if (b > 1e-4) parts.push(blobPart(q.p, b * (0.6 + 0.6 * rand()), 5, rand, 0.35));
      });
      break;
    }
    default:
      break;
  }
  return parts;
}
