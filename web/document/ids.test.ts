import { describe, expect, it } from 'vitest';
import { newId } from './ids';

describe('newId', () => {
  it('gives version-4 UUIDs, all different, with their random digits evenly spread', () => {
    const n = 50_000;
    const seen = new Set<string>();
    // Counts of each hex digit at each of the 30 random places (not the version and variant digits).
    const counts = Array.from({ length: 32 }, () => new Array<number>(16).fill(0));
    for (let k = 0; k < n; k++) {
      const id = newId();
      expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      seen.add(id);
      [...id.replaceAll('-', '')].forEach((d, place) => counts[place][parseInt(d, 16)]++);
    }
    expect(seen.size).toBe(n);
    // Ids drawn across several refills of random bytes: every random place uniform within
    // six standard deviations (n/16 expected, sd about 54).
    for (const [place, c] of counts.entries()) {
      if (place === 12) continue;
      const spread = place === 16 ? [8, 9, 10, 11] : Array.from({ length: 16 }, (_, d) => d);
      const expected = n / spread.length;
      for (const d of spread) expect(Math.abs(c[d] - expected), `place ${place}, digit ${d}`).toBeLessThan(6 * Math.sqrt(expected));
    }
  });
});
