import { describe, expect, it } from 'vitest';
import { latticeValue, paperTexturePixels, paperTextureSize, valueNoise } from './paper-texture';

describe('paper texture', () => {
  const n = paperTextureSize;
  const px = paperTexturePixels();
  const at = (x: number, y: number, c: number) => px[4 * (y * n + x) + c];

  it('hashes lattice points to [0, 1) and repeats them exactly', () => {
    const values = Array.from({ length: 500 }, (_, i) => latticeValue(i % 37, Math.floor(i / 37), 3));
    expect(Math.min(...values)).toBeGreaterThanOrEqual(0);
    expect(Math.max(...values)).toBeLessThan(1);
    expect(new Set(values).size).toBeGreaterThan(450);
    expect(latticeValue(5, 9, 1)).toBe(latticeValue(5, 9, 1));
    expect(latticeValue(5, 9, 1)).not.toBe(latticeValue(5, 9, 2));
  });

  it('tiles without a seam: noise at the tile edge continues into the next tile', () => {
    for (const cells of [4, 32, 64, 128]) {
      expect(valueNoise(n, 17, cells, 1)).toBeCloseTo(valueNoise(0, 17, cells, 1), 12);
      expect(valueNoise(40, n, cells, 2)).toBeCloseTo(valueNoise(40, 0, cells, 2), 12);
    }
  });

  it('keeps streaks constant along x within a 64-pixel band, shifted one row per band', () => {
    for (let x = 0; x < 64; x++) expect(at(x, 10, 1)).toBe(at(0, 10, 1));
    expect(at(64, 10, 1)).toBe(at(0, 11, 1));
    expect(at(200, 3, 2)).toBe(0);
    expect(at(200, 3, 3)).toBe(255);
  });

  it('spreads the grain over the whole range', () => {
    let lo = 255;
    let hi = 0;
    for (let i = 0; i < n * n; i++) {
      lo = Math.min(lo, px[4 * i]);
      hi = Math.max(hi, px[4 * i]);
    }
    expect(lo).toBeLessThan(60);
    expect(hi).toBeGreaterThan(195);
  });
});
