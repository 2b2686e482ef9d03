import { describe, expect, it } from 'vitest';
import { seededRandom } from './testing/curve-fixtures';
import { hypot2 } from './vec';

describe('hypot2', () => {
  it('gives Math.hypot to the last bit, also for zeros, tiny, huge, infinite and NaN values', () => {
    const special = [0, -0, 5e-324, -5e-324, 2.2e-308, 1e-200, 1e-160, 0.1, 0.2, 1, -1, 3, 4, 1e154, 1e200, 1.7e308, -1.7e308, Infinity, -Infinity, NaN];
    const rnd = seededRandom(12345);
    const pairs: [number, number][] = [];
    for (const a of special) for (const b of special) pairs.push([a, b]);
    for (let i = 0; i < 200_000; i++) {
      // Magnitudes over the whole range, and pairs of nearly equal size where rounding decides.
      const a = (rnd() - 0.5) * 10 ** (rnd() * 80 - 40);
      const b = i % 2 ? (rnd() - 0.5) * 10 ** (rnd() * 80 - 40) : a * (1 + (rnd() - 0.5) * 1e-6);
      pairs.push([a, b]);
    }
    const differ = pairs.filter(([a, b]) => !Object.is(hypot2(a, b), Math.hypot(a, b)));
    expect(differ).toEqual([]);
  });
});
