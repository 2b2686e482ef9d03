import { describe, expect, it } from 'vitest';
import { hubSectors } from './wheel-dom';
import { boxInSector, insideSector, placeInSector, smallestTextScale } from './wheel-label-fit';

describe('hub sector texts', () => {
  it.each(hubSectors.map((s) => [s.id, s] as const))('a short text stays at the middle of the %s sector at radius 62.5, at full size', (_id, sector) => {
    const to = sector.to < sector.from ? sector.to + 360 : sector.to;
    const mid = (((sector.from + to) / 2) * Math.PI) / 180;
    const p = placeInSector(sector, 14, 10)!;
    expect(p.scale).toBe(1);
    expect(Math.hypot(p.x - 62.5 * Math.sin(mid), p.y + 62.5 * Math.cos(mid))).toBeLessThan(2);
  });

  // Blocks as wide as "Deckkraft" over "72 %", and as "Spei-", "chern" over "jetzt", at the stylesheet's sizes.
  it.each([
    ['brush', 40, 22],
    ['brush', 30, 34],
    ['opacity', 46, 24],
    ['stabilizer', 40, 24],
    ['straight', 60, 24],
  ])('a wide text in the %s sector is drawn smaller or moved, but inside the sector', (id, w, h) => {
    const sector = hubSectors.find((s) => s.id === id)!;
    const p = placeInSector(sector, w, h)!;
    expect(p.scale).toBeGreaterThanOrEqual(smallestTextScale);
    expect(boxInSector(sector, p.x, p.y, w * p.scale, h * p.scale)).toBe(true);
    // Not one point beyond the ring: the half buttons lie inside radius 38, the categories outside 83.
    for (const fx of [-0.5, 0.5]) {
      for (const fy of [-0.5, 0.5]) {
        const r = Math.hypot(p.x + fx * w * p.scale, p.y + fy * h * p.scale);
        expect(r).toBeGreaterThan(43);
        expect(r).toBeLessThan(82);
      }
    }
  });

  it('a text too large for a sector even at the smallest size has no place', () => {
    const sector = hubSectors.find((s) => s.id === 'brush')!;
    expect(placeInSector(sector, 120, 60)).toBeNull();
  });

  it('points of a sector: inside the ring and between its ends only', () => {
    const width = hubSectors.find((s) => s.id === 'width')!; // 288° … 358°, through the top left
    const at = (deg: number, r: number) => [r * Math.sin((deg * Math.PI) / 180), -r * Math.cos((deg * Math.PI) / 180)] as const;
    expect(insideSector(width, ...at(323, 62.5))).toBe(true);
    expect(insideSector(width, ...at(323, 40))).toBe(false);
    expect(insideSector(width, ...at(323, 85))).toBe(false);
    expect(insideSector(width, ...at(0, 62.5))).toBe(false);
    expect(insideSector(width, ...at(286, 62.5))).toBe(false);
  });
});
