// The textured parts of a brush stroke (ribbons and dots). Every random value
// comes from generators seeded by the stroke's first point and is drawn in a
// fixed order, so the same points and style always give the same parts.

import type { Vec2 } from '../geometry/vec';
import { strokeBrushDef } from './brushes';
import { ribbonAt, ribbonSub, strokeRibbon, type StrokeRibbon, type Wobble } from './ribbon';
import { bellRandom, seededRandom, strokeSeed, type RandomSource } from './seeded-random';
import type { BlobPart, RibbonPart, StrokePart } from './stroke-part';
import type { PlanarPoint, StrokeShapeStyle } from './stroke-point';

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
  const capped = cappedDensity(r, density);
  for (let k = 0; k + 1 < r.along.length; k++) {
    const start = r.along[k];
    const lambda = r.along[k + 1] - start;
    const rand = segmentRandom(seed, k);
    const count = scatterCount(lambda, capped, rand());
    for (let i = 0; i < count; i++) fn(start + rand() * lambda, rand);
  }
}

/** Dots per mm along this stroke: the density, capped for long strokes. */
export function cappedDensity(r: StrokeRibbon, density: number): number {
  return Math.min(density, maxScatterCount / r.L);
}

/** The generator of the dots on segment k. */
export function segmentRandom(seed: number, k: number): RandomSource {
  return seededRandom(seed ^ Math.imul(k + 1, 0x9e3779b1));
}

/** Dots on a segment of length lambda, from the first number its generator gave. */
export function scatterCount(lambda: number, capped: number, first: number): number {
  return Math.floor(lambda * capped + first);
}

/** A band along the stroke from arc length d0 to d1 (see ribbonSub). */
export interface BandPlan {
  readonly kind: 'band';
  /** Names the band within its stroke, so a growing stroke finds it again. */
  readonly key: string;
  readonly d0: number;
  readonly d1: number;
  readonly offset: number;
  readonly widthScale: number;
  /** A sideways wave: amplitude · sin(d · frequency + phase) half widths. */
  readonly wave?: { readonly amplitude: number; readonly frequency: number; readonly phase: number };
  readonly fade: number;
}

/** Dots scattered along the stroke (see scatterAlong); dot draws one from its generator or skips. */
export interface ScatterPlan {
  readonly kind: 'scatter';
  readonly key: string;
  readonly density: number;
  readonly dot: (d: number, rand: RandomSource) => BlobPart | null;
}

/** The band over all points with their own half widths. */
export interface PlainPlan {
  readonly kind: 'plain';
  readonly key: string;
}

/** One step of painting a stroke: what becomes one or (scattered dots) many parts. */
export type PartPlan = PlainPlan | BandPlan | ScatterPlan;

const plainPlan: PlainPlan = { kind: 'plain', key: 'plain' };

/** The sideways offset function of a band's wave. */
export function bandWobble(plan: BandPlan): Wobble | undefined {
  const wave = plan.wave;
  if (!wave) return undefined;
  const { amplitude, frequency, phase } = wave;
  return (d) => amplitude * Math.sin(d * frequency + phase);
}

/** The parts a stroke is painted from, in painting order. */
export function strokeParts(points: readonly PlanarPoint[], style: StrokeShapeStyle): StrokePart[] {
  if (points.length === 0) return [];
  const r = strokeRibbon(points, style);
  const plain: RibbonPart = { kind: 'ribbon', pts: r.p, hw: r.hw };
  const parts: StrokePart[] = [];
  const seed = strokeSeed(points[0]);
  for (const plan of strokePartPlans(r, points, style)) {
    if (plan.kind === 'plain') parts.push(plain);
    else if (plan.kind === 'band') parts.push(ribbonSub(r, plan.d0, plan.d1, plan.offset, plan.widthScale, bandWobble(plan), plan.fade));
    else
      scatterAlong(r, seed, plan.density, (d, rand) => {
        const dot = plan.dot(d, rand);
        if (dot) parts.push(dot);
      });
  }
  return parts.length > 0 ? parts : [plain];
}

/**
 * How the stroke is painted: its bands and scattered dots in painting order
 * (a stroke whose plans give no part at all is painted as the plain band).
 * Every random value of the bands is drawn here; the dots draw theirs from
 * the generators of their segments.
 */
export function strokePartPlans(r: StrokeRibbon, points: readonly PlanarPoint[], style: StrokeShapeStyle): PartPlan[] {
  if (points.length === 0) return [];
  const texture = strokeBrushDef(style.brush).texture;
  if (texture === undefined || texture === 'pencil' || points.length === 1 || r.L < 1e-6) return [plainPlan];
  return texturedPlans(r, points[0], style);
}

const band = (key: string, d0: number, d1: number, offset = 0, widthScale = 1, fade = 0): BandPlan => ({
  kind: 'band',
  key,
  d0,
  d1,
  offset,
  widthScale,
  fade,
});

function texturedPlans(r: StrokeRibbon, first: PlanarPoint, style: StrokeShapeStyle): PartPlan[] {
  const def = strokeBrushDef(style.brush);
  const s = Math.max(style.width, 0.001);
  const L = r.L;
  const seed = strokeSeed(first);
  const plans: PartPlan[] = [];
  switch (def.texture) {
    case 'dashed': {
      const dash = Math.max(1.2, 6 * s);
      const gap = Math.max(0.8, 3.5 * s);
      for (let i = 0; i * (dash + gap) < L; i++) {
        const d = i * (dash + gap);
        plans.push(band(`dash${i}`, d, Math.min(L, d + dash)));
      }
      break;
    }
    case 'bristle': {
      const rand = seededRandom(seed);
      plans.push(band('base', 0, L, 0, 0.55));
      for (let j = 0; j < 7; j++) {
        const o = -0.82 + (1.64 * j) / 6 + (rand() - 0.5) * 0.12;
        const w = (1.5 / 7) * (0.6 + 0.8 * rand());
        const a = rand() * 0.05 * L;
        const e = L - rand() * (0.08 + 0.25 * Math.abs(o)) * L;
        if (e - a > 0.2 * L) plans.push(band(`bristle${j}`, a, e, o, w));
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
        plans.push({ ...band(`layer${layer}`, 0, L, offset, widthScale), wave: { amplitude, frequency, phase } });
      }
      break;
    }
    case 'soft': {
      for (let k = 6; k >= 1; k--) plans.push(band(`ribbon${k}`, 0, L, 0, (k / 6) * 1.1));
      plans.push({
        kind: 'scatter',
        key: 'dots',
        density: 14 / Math.max(0.15 * s, 0.05),
        dot: (d, rand) => {
          const o = bellRandom(rand) * 0.6;
          if (Math.abs(o) > 1.4) return null;
          const centre = ribbonAt(r, d, o).p;
          return blobPart(centre, s * (0.012 + 0.018 * rand()), 5, rand, 0.2);
        },
      });
      break;
    }
    case 'spray': {
      plans.push(band('ribbon0', 0, L, 0, 0.75), band('ribbon1', 0, L, 0, 0.5), band('ribbon2', 0, L, 0, 0.3));
      plans.push({
        kind: 'scatter',
        key: 'dots',
        density: 90 / Math.max(0.4 * s, 0.1),
        dot: (d, rand) => {
          const o = bellRandom(rand) * 0.6;
          if (Math.abs(o) > 1.7) return null;
          const radius = rand() < 0.03 ? 0.06 * s : s * (0.01 + 0.03 * rand() * rand());
          return blobPart(ribbonAt(r, d, o).p, radius, 6, rand, 0.15);
        },
      });
      break;
    }
    case 'marker': {
      const rand = seededRandom(seed);
      plans.push(band('base', 0, L));
      for (let j = 0; j < 5; j++) {
        const o = -0.62 + (1.24 * j) / 4 + (rand() - 0.5) * 0.08;
        const length = L * (0.38 + 0.5 * rand()) * (1 - 0.25 * Math.abs(o));
        if (length > 0.4 * s) plans.push(band(`streak${j}`, 0, length, o, 0.42, Math.min(0.5 * length, 3 * s)));
      }
      plans.push(band('blot', 0, Math.min(L, 0.9 * s), 0, 1.04));
      break;
    }
    case 'grain': {
      const g = Math.max(0.02, s * (def.grain ?? 0.13));
      plans.push({
        kind: 'scatter',
        key: 'dots',
        density: (s * 0.8 * 1.6) / (Math.PI * g * g),
        dot: (d, rand) => {
          const o = (2 * rand() - 1) * (0.8 + 0.3 * rand());
          const q = ribbonAt(r, d, o);
          const b = (g * q.hw * 2) / s;
          return b > 1e-4 ? blobPart(q.p, b * (0.6 + 0.6 * rand()), 5, rand, 0.35) : null;
        },
      });
      break;
    }
    default:
      break;
  }
  return plans;
}
