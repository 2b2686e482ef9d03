import { describe, expect, it } from 'vitest';
import { strokeHalfWidths, strokeTangents } from './half-widths';
import type { StrokePoint } from './stroke-point';

const along = (angle: number, count: number, step: number, pressure = 0.5): StrokePoint[] =>
  Array.from({ length: count }, (_, i) => [Math.cos(angle) * i * step, Math.sin(angle) * i * step, pressure] as StrokePoint);

describe('strokeHalfWidths', () => {
  it('gives a felt stroke of width 1.2 at pressure 0.5 a half width of 0.57 mm', () => {
    const hw = strokeHalfWidths(along(0, 50, 1), { brush: 'felt', width: 1.2 });
    for (const h of hw) expect(h).toBeCloseTo(0.57, 12);
  });

  it('draws unknown brushes with the felt pressure rule', () => {
    expect(strokeHalfWidths(along(0, 3, 1), { brush: 'mystery', width: 1.2 })[1]).toBeCloseTo(0.57, 12);
  });

  it.each([
    // brush, pressure, expected factor f (P = brush pressure influence)
    ['paintbrush', 0.5, 0.8],
    ['paintbrush', 1, 1.3],
    ['paintbrush', 0, 0.15],
    ['paintbrush', 7, 1.3],
    ['fineliner', 0, 1],
  ] as const)('%s at pressure %s has width factor %s away from the ends', (brush, pressure, f) => {
    // Short enough that no taper applies (length 3 < 2·taper length).
    const hw = strokeHalfWidths(along(0, 4, 1, pressure), { brush, width: 2 });
    expect(hw[1]).toBeCloseTo(f, 12);
  });

  it('thins tapered strokes to a quarter at both ends within the taper length', () => {
    const hw = strokeHalfWidths(along(0, 101, 1, 0.625), { brush: 'ink', width: 1 });
    // pressure 0.625 gives f = 1 exactly; the taper length is 3 mm
    expect(hw[0]).toBeCloseTo(0.125, 12);
    expect(hw[100]).toBeCloseTo(0.125, 12);
    expect(hw[3]).toBeCloseTo(0.5, 12);
    expect(hw[50]).toBeCloseTo(0.5, 12);
    expect(hw[1]).toBeCloseTo(0.5 * (0.25 + 0.75 * Math.sqrt(1 / 3)), 12);
  });

  it('does not taper a stroke shorter than twice the taper length', () => {
    const hw = strokeHalfWidths(along(0, 3, 1, 0.625), { brush: 'ink', width: 1 });
    expect(hw).toEqual([0.5, 0.5, 0.5]);
  });

  it('makes the calligraphy nib thin along 45° and full across it', () => {
    const f = 1 - 0.3 + 0.3 * 0.5 * 1.6;
    const w = 3;
    const withNib = strokeHalfWidths(along(Math.PI / 4, 10, 1), { brush: 'calligraphy', width: w });
    const across = strokeHalfWidths(along(-Math.PI / 4, 10, 1), { brush: 'calligraphy', width: w });
    expect(withNib[5]).toBeCloseTo((0.15 * w * f) / 2, 12);
    expect(across[5]).toBeCloseTo((w * f) / 2, 12);
  });
});

describe('strokeTangents', () => {
  it('uses the neighbours on both sides and falls back to +x where they coincide', () => {
    const t = strokeTangents([[0, 0], [1, 0], [1, 1]]);
    expect(t[0]).toEqual([1, 0]);
    expect(t[1][0]).toBeCloseTo(Math.SQRT1_2, 15);
    expect(t[1][1]).toBeCloseTo(Math.SQRT1_2, 15);
    expect(t[2]).toEqual([0, 1]);
    expect(strokeTangents([[2, 2]])).toEqual([[1, 0]]);
  });
});
