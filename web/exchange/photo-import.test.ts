import { describe, expect, it } from 'vitest';
import { xfApply } from '../geometry/transform';
import type { PlaneKind } from '../geometry/plane';
import { isImageFile, photoUnreadableText, placePhoto, readPhoto, type PhotoCodec } from './photo-import';

/** A codec that reports the given size and records what it is asked to redraw. */
function codecOf(width: number, height: number) {
  const encoded: [number, number, string, number][] = [];
  let closed = 0;
  const codec: PhotoCodec = {
    decode: async () => ({ width, height, close: () => closed++ }),
    encode: async (_p, w, h, mime, quality) => {
      encoded.push([w, h, mime, quality]);
      return `data:${mime};base64,AA==`;
    },
  };
  return { codec, encoded, closed: () => closed };
}

describe('readPhoto', () => {
  it('keeps small PNG and WebP files, redraws large ones and every JPEG', async () => {
    const MB = 1024 * 1024;
    const cases: [string, number, number, number, string, [number, number], boolean][] = [
      // name, width, height, bytes, resulting mime, px, redrawn
      ['gross.png', 6000, 4000, 2 * MB, 'image/png', [4096, 2731], true],
      ['klein.jpg', 200, 100, 1000, 'image/jpeg', [200, 100], true],
      ['bild.webp', 1000, 500, 100 * 1024, 'image/webp', [1000, 500], false],
      ['riesig.webp', 1000, 500, 7 * MB, 'image/jpeg', [1000, 500], true],
      ['exakt.png', 100, 100, 6 * MB, 'image/png', [100, 100], false],
      ['hoch.PNG', 10, 9000, 1000, 'image/png', [5, 4096], true],
      ['unbekannt.bmp', 100, 100, 1000, 'image/jpeg', [100, 100], true],
    ];
    for (const [name, w, h, size, mime, px, redrawn] of cases) {
      const { codec, encoded, closed } = codecOf(w, h);
      const photo = await readPhoto(new Uint8Array(size), name, codec);
      expect([name, photo.mime, photo.px]).toEqual([name, mime, px]);
      expect(encoded.length).toBe(redrawn ? 1 : 0);
      if (redrawn) expect(encoded[0]).toEqual([px[0], px[1], mime, 0.9]);
      else expect(photo.src.startsWith(`data:${mime};base64,`)).toBe(true);
      expect(closed()).toBe(1);
    }
  });

  it('refuses what cannot be decoded', async () => {
    const failing: PhotoCodec = {
      decode: () => Promise.reject(new Error('InvalidStateError')),
      encode: () => Promise.reject(new Error('nie')),
    };
    await expect(readPhoto(new Uint8Array(4), 'a.png', failing)).rejects.toThrow(photoUnreadableText);
    await expect(readPhoto(new Uint8Array(4), 'a.png', codecOf(0, 0).codec)).rejects.toThrow(photoUnreadableText);
  });

  it('knows the photo extensions without case', () => {
    expect(['a.PNG', 'b.jpg', 'c.JPEG', 'd.webp', 'e.gif', 'png', 'f.png.txt'].map(isImageFile)).toEqual([true, true, true, true, false, false, false]);
  });
});

describe('placePhoto', () => {
  const area = { widthMm: 300, depthMm: 200 };

  it('fits a 1920 x 1080 photo 270 mm wide and centred into a 300 x 200 work area on the top view', () => {
    const p = placePhoto([1920, 1080], area, 'xy', 0, false);
    expect(p.w).toBeCloseTo(270, 9);
    expect(p.h).toBeCloseTo(151.875, 9);
    expect(p.xf).toEqual([1, 0, 0, 15, 0, 1, 0, (200 - 151.875) / 2, 0, 0, 1, 0]);
  });

  it('without a work area takes 96 dpi limited to 300 mm, except in pixel projects, centred on the origin', () => {
    const p = placePhoto([1920, 1080], null, 'xy', 0, false);
    expect(p.w).toBeCloseTo(300, 9);
    expect(p.xf[3]).toBeCloseTo(-150, 9);
    expect(p.xf[7]).toBeCloseTo(-84.375, 9);
    const px = placePhoto([1920, 1080], null, 'xy', 0, true);
    expect(px.w).toBeCloseTo(508, 9);
    const small = placePhoto([96, 1920], null, 'xy', 0, false);
    expect([small.w, small.h].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([15, 300]);
  });

  it('stands on the ground line in front and side views, with the columns u, v, n and the corner', () => {
    const cases: [PlaneKind, typeof area | null, number, [number, number, number], [number, number, number]][] = [
      // plane, area, width, world of the lower-left corner, world of the upper-right corner
      ['xz', area, 270, [15, 0, 0], [285, 0, 151.875]],
      ['yz', area, 180, [0, 10, 0], [0, 190, 101.25]],
      ['xz', null, 300, [-150, 0, 0], [150, 0, 168.75]],
    ];
    for (const [kind, a, w, lowerLeft, upperRight] of cases) {
      const p = placePhoto([1920, 1080], a, kind, 0, false);
      expect(p.w).toBeCloseTo(w, 9);
      const round = (v: number[]) => v.map((x) => Math.round(x * 1e6) / 1e6 + 0);
      expect(round(xfApply(p.xf, [0, 0, 0]))).toEqual(lowerLeft);
      expect(round(xfApply(p.xf, [p.w, p.h, 0]))).toEqual(upperRight);
    }
  });

  it('treats a size below one pixel as one pixel', () => {
    const p = placePhoto([0, 0], null, 'xy', 0, false);
    expect(p.w).toBeCloseTo(25.4 / 96, 9);
    expect(p.h).toBeCloseTo(p.w, 9);
  });
});
