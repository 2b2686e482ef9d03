// The paper grain shared by every pencil stroke: a seamless 256 × 256 value
// noise tile. Red is the fixed grain of the sheet, green the streaks that run
// along a stroke.

import { DataTexture, LinearFilter, LinearMipmapLinearFilter, RGBAFormat, RepeatWrapping, UnsignedByteType } from 'three';

export const paperTextureSize = 256;

/** A 32-bit integer hash of a lattice point, scaled to [0, 1). */
export function latticeValue(x: number, y: number, seed: number): number {
  let h = (Math.imul(x, 374761393) + Math.imul(y, 668265263) + Math.imul(seed, 0x85ebca77)) | 0;
  h = Math.imul(h ^ (h >>> 13), 0x4bf19f61);
  h ^= h >>> 16;
  return (h >>> 0) / 4294967296;
}

const smooth = (t: number): number => t * t * (3 - 2 * t);

/** Value noise with cells × cells lattice values per tile, wrapping at the tile edge. */
export function valueNoise(px: number, py: number, cells: number, seed: number): number {
  const fx = (px / paperTextureSize) * cells;
  const fy = (py / paperTextureSize) * cells;
  const x0 = Math.floor(fx);
  const y0 = Math.floor(fy);
  const tx = smooth(fx - x0);
  const ty = smooth(fy - y0);
  const wrap = (i: number) => ((i % cells) + cells) % cells;
  const a = latticeValue(wrap(x0), wrap(y0), seed);
  const b = latticeValue(wrap(x0 + 1), wrap(y0), seed);
  const c = latticeValue(wrap(x0), wrap(y0 + 1), seed);
  const d = latticeValue(wrap(x0 + 1), wrap(y0 + 1), seed);
  return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

/** The RGBA bytes of the tile, row by row. */
export function paperTexturePixels(): Uint8Array {
  const n = paperTextureSize;
  const data = new Uint8Array(n * n * 4);
  const streakRows = new Float64Array(n);
  for (let l = 0; l < n; l++) streakRows[l] = 0.65 * valueNoise(0, l, 8, 4) + 0.35 * valueNoise(0, l, 4, 5);
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const s = 0.5 * valueNoise(x, y, 64, 1) + 0.3 * valueNoise(x, y, 128, 2) + 0.2 * valueNoise(x, y, 32, 3);
      const grain = Math.min(1, Math.max(0, (s - 0.5) * 1.9 + 0.5));
      const streak = streakRows[(y + Math.floor(x / 64)) % n];
      const o = 4 * (y * n + x);
      data[o] = Math.round(grain * 255);
      data[o + 1] = Math.round(Math.min(1, Math.max(0, streak)) * 255);
      data[o + 2] = 0;
      data[o + 3] = 255;
    }
  }
  return data;
}

let shared: DataTexture | null = null;

/** The shared paper texture, made on first use. */
export function paperTexture(): DataTexture {
  if (!shared) {
    const n = paperTextureSize;
    shared = new DataTexture(paperTexturePixels(), n, n, RGBAFormat, UnsignedByteType);
    shared.wrapS = RepeatWrapping;
    shared.wrapT = RepeatWrapping;
    shared.magFilter = LinearFilter;
    shared.minFilter = LinearMipmapLinearFilter;
    shared.generateMipmaps = true;
    shared.needsUpdate = true;
  }
  return shared;
}
