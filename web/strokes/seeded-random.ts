// Reproducible randomness for stroke textures: the generator is seeded by the
// stroke itself, so a stroke looks the same in the view, after reloading and in
// every export, and nothing random is ever stored.

import type { PlanarPoint } from './stroke-point';

export type RandomSource = () => number;

/** Mulberry32: a small 32-bit generator giving numbers in [0, 1). */
export function seededRandom(seed: number): RandomSource {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let z = state;
    z = Math.imul(z ^ (z >>> 15), z | 1);
    z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * The seed of a stroke, from its first point on a grid of 1/97 mm in x and
 * 1/89 mm in y (as a signed 32-bit integer): strokes that start at different
 * places look different, a stroke moved within one grid cell keeps its pattern.
 */
export function strokeSeed(first: PlanarPoint): number {
  // Math.round rounds halves upwards; Math.imul keeps each product modulo 2^32.
  const gx = Math.round(first[0] * 97);
  const gy = Math.round(first[1] * 89);
  return Math.imul(gx, 73856093) ^ Math.imul(gy, 19349663);
}

/** A bell-shaped value around 0 (in −2 … 2), from three draws. */
export function bellRandom(rand: RandomSource): number {
  return (rand() + rand() + rand() - 1.5) / 0.75;
}
