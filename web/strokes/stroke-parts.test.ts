import { describe, expect, it } from 'vitest';
import { brushOrder } from './brushes';
import { seededRandom, strokeSeed } from './seeded-random';
import { strokeParts } from './stroke-parts';
import type { RibbonPart, StrokePart } from './stroke-part';
import type { StrokePoint } from './stroke-point';

const straight = (length: number, step = 0.5, y = 0): StrokePoint[] =>
  Array.from({ length: Math.round(length / step) + 1 }, (_, i) => [i * step, y, 0.5] as StrokePoint);

const wavy: StrokePoint[] = Array.from({ length: 120 }, (_, i) => [i * 0.5, 4 * Math.sin(i / 9), 0.3 + (i % 7) / 10]);

const ribbons = (parts: StrokePart[]): RibbonPart[] => parts.filter((p): p is RibbonPart => p.kind === 'ribbon');

describe('seeded randomness', () => {
  it('repeats its sequence for a seed and stays in [0, 1)', () => {
    const a = seededRandom(12345);
    const b = seededRandom(12345);
    const xs = Array.from({ length: 1000 }, () => a());
    expect(Array.from({ length: 1000 }, () => b())).toEqual(xs);
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(0);
    expect(Math.max(...xs)).toBeLessThan(1);
    expect(seededRandom(-1)()).toBe(seededRandom(0xffffffff)());
  });

  it('seeds from the first point on a 1/97 × 1/89 mm grid', () => {
    expect(strokeSeed([10, 20])).toBe(strokeSeed([10 + 0.004, 20 - 0.005]));
    expect(strokeSeed([10, 20])).not.toBe(strokeSeed([10 + 0.011, 20]));
    expect(strokeSeed([10, 20])).not.toBe(strokeSeed([10, 20 + 0.012]));
    // large coordinates wrap as 32-bit products instead of losing precision
    expect(Number.isInteger(strokeSeed([1e5, -3e5]))).toBe(true);
  });
});

describe('strokeParts', () => {
  it('gives solid and pencil strokes one ribbon over all points', () => {
    for (const brush of ['fineliner', 'ink', 'pencilHB', 'unknown']) {
      const parts = strokeParts(wavy, { brush, width: 1 });
      expect(parts).toHaveLength(1);
      expect(ribbons(parts)[0].pts).toHaveLength(wavy.length);
    }
    expect(strokeParts([], { brush: 'oil', width: 3 })).toEqual([]);
  });

  it('cuts a dashed stroke of length 10 and width 0.5 into three dashes, the last at the end', () => {
    const parts = ribbons(strokeParts(straight(10), { brush: 'dashed', width: 0.5 }));
    expect(parts).toHaveLength(3);
    const spans = parts.map((p) => [p.pts[0][0], p.pts[p.pts.length - 1][0]]);
    expect(spans[0]).toEqual([0, 3]);
    expect(spans[1][0]).toBeCloseTo(4.75, 12);
    expect(spans[1][1]).toBeCloseTo(7.75, 12);
    expect(spans[2][0]).toBeCloseTo(9.5, 12);
    expect(spans[2][1]).toBe(10);
  });

  it('gives a single point or a zero-length stroke the plain ribbon whatever the texture', () => {
    for (const brush of ['spray', 'marker', 'dashed']) {
      expect(strokeParts([[1, 2, 0.5]], { brush, width: 4 })).toHaveLength(1);
      expect(strokeParts([[1, 2, 0.5], [1, 2, 0.5]], { brush, width: 4 })).toHaveLength(1);
    }
  });

  it('builds every layered texture from ribbons and dots that lie on the stroke', () => {
    const counts: Record<string, { ribbons: number; blobs: number }> = {};
    for (const brush of ['oil', 'watercolor', 'marker', 'airbrush', 'spray', 'chalk', 'charcoal']) {
      const width = 3;
      const parts = strokeParts(wavy, { brush, width });
      counts[brush] = { ribbons: ribbons(parts).length, blobs: parts.length - ribbons(parts).length };
      for (const part of parts) {
        const pts = part.kind === 'ribbon' ? part.pts : part.ring;
        for (const p of pts) {
          expect(Number.isFinite(p[0]) && Number.isFinite(p[1])).toBe(true);
          // nothing strays beyond the wobble and offsets of a few widths
          expect(Math.abs(p[1])).toBeLessThan(4 + 2 * width);
        }
      }
    }
    expect(counts.watercolor).toEqual({ ribbons: 4, blobs: 0 });
    expect(counts.airbrush.ribbons).toBe(6);
    expect(counts.spray.ribbons).toBe(3);
    expect(counts.chalk.ribbons).toBe(0);
    expect(counts.marker.ribbons).toBeGreaterThanOrEqual(2);
    expect(counts.oil.ribbons).toBeGreaterThanOrEqual(1);
    for (const brush of ['airbrush', 'spray', 'chalk', 'charcoal']) expect(counts[brush].blobs).toBeGreaterThan(20);
  });

  it('is reproducible: the same points and style give the same parts, another start another pattern', () => {
    for (const brush of brushOrder) {
      const style = { brush, width: 2 };
      expect(strokeParts(wavy, style)).toEqual(strokeParts(wavy.map((p) => [...p] as StrokePoint), style));
    }
    const moved = wavy.map(([x, y, c]) => [x + 0.3, y, c] as StrokePoint);
    const a = strokeParts(wavy, { brush: 'spray', width: 2 });
    const b = strokeParts(moved, { brush: 'spray', width: 2 });
    const shifted = a.map((p) => (p.kind === 'blob' ? { ...p, c: [p.c[0] + 0.3, p.c[1]] } : p));
    expect(b).not.toEqual(shifted);
  });

  it('paints the same textures as always: fixed values of the generator and of four brushes', () => {
    // Strokes are never stored with their texture: a change of the generator or
    // of the order in which a texture draws its numbers repaints every drawing.
    const r = seededRandom(12345);
    expect([r(), r(), r()]).toEqual([0.9797282677609473, 0.3067522644996643, 0.484205421525985]);

    type Pin = [index: number, points: number, first: [number, number], halfWidth: number];
    const cases: [string, number, Pin[]][] = [
      ['oil', 8, [
        [1, 115, [0.8204831555150948, 0.25472157533194706], 0.05357406387662283],
        [2, 102, [1.8784144305322366, 1.1199259088321318], 0.15572282831125656],
        [4, 111, [1.8935054198738666, 1.681075267483087], 0.1546052940425724],
        [7, 103, [1.1001131786590255, 1.7034219075515535], 0.18615539200192702],
      ]],
      ['watercolor', 4, [
        [0, 120, [0.003692002582971801, -0.004162061533651776], 0.14102204953841868],
        [3, 120, [-0.005079354678397391, 0.005726048735782653], 0.11901063114423306],
      ]],
      ['marker', 7, [
        [1, 39, [0.40179233040971607, -0.4529477879098648], 0.39816],
        [5, 69, [-0.38782327821106505, 0.43720022178254625], 0.39816],
      ]],
    ];
    for (const [brush, count, pins] of cases) {
      const parts = strokeParts(wavy, { brush, width: 2 });
      expect(parts, brush).toHaveLength(count);
      for (const [index, points, first, halfWidth] of pins) {
        const part = parts[index] as RibbonPart;
        expect(part.pts, `${brush} ${index}`).toHaveLength(points);
        expect(part.pts[0][0], `${brush} ${index}`).toBeCloseTo(first[0], 9);
        expect(part.pts[0][1], `${brush} ${index}`).toBeCloseTo(first[1], 9);
        expect(part.hw[0], `${brush} ${index}`).toBeCloseTo(halfWidth, 9);
      }
    }

    // Dots: their number and where the first ones sit.
    const dots: [string, number, number, [number, number]][] = [
      ['spray', 6008, 3, [0.1583375097046882, 0.2845927762221574]],
      ['spray', 6008, 7, [0.5296388031863677, 0.37224678634987135]],
      ['chalk', 850, 0, [0.4929362593248209, -0.09368000937059459]],
      ['chalk', 850, 8, [0.4895506933606253, 1.0072854408825491]],
    ];
    for (const [brush, count, index, centre] of dots) {
      const parts = strokeParts(wavy, { brush, width: 2 });
      expect(parts, brush).toHaveLength(count);
      const dot = parts[index];
      expect(dot.kind, `${brush} ${index}`).toBe('blob');
      if (dot.kind !== 'blob') continue;
      expect(dot.c[0], `${brush} ${index}`).toBeCloseTo(centre[0], 9);
      expect(dot.c[1], `${brush} ${index}`).toBeCloseTo(centre[1], 9);
    }
  });

  it('keeps the dots of a very long stroke near the cap of 6000', () => {
    const parts = strokeParts(straight(5000, 2), { brush: 'spray', width: 10 });
    const dots = parts.filter((p) => p.kind === 'blob').length;
    expect(dots).toBeGreaterThan(5500);
    expect(dots).toBeLessThanOrEqual(6100);
  });

  it('fades the marker streaks towards their ends and ends with the start blot', () => {
    const width = 5;
    const parts = ribbons(strokeParts(straight(100), { brush: 'marker', width }));
    const blot = parts[parts.length - 1];
    expect(blot.pts[blot.pts.length - 1][0]).toBeCloseTo(0.9 * width, 12);
    const streak = parts[1];
    expect(streak.hw[streak.hw.length - 1]).toBeLessThan(streak.hw[0] * 0.06);
  });
});
