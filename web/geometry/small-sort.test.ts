import { describe, expect, it } from 'vitest';
import { seededRandom } from './testing/curve-fixtures';
import { sortStable } from './small-sort';

describe('sortStable', () => {
  it('gives the order of Array.prototype.sort, ties in their first order, at every length', () => {
    const rnd = seededRandom(8);
    const byKey = (a: { key: number }, b: { key: number }) => Math.sign(a.key - b.key);
    for (const length of [0, 1, 2, 3, 31, 32, 33, 64, 65, 100, 257]) {
      for (const spread of [3, 1000]) {
        // Few distinct keys make many ties, whose order only a stable sort keeps.
        const list = Array.from({ length }, (_, id) => ({ id, key: Math.floor(rnd() * spread) }));
        const expected = list.slice().sort(byKey);
        expect(sortStable(list, length, byKey), `${length} entries, keys below ${spread}`).toEqual(expected);
      }
    }
  });

  it('sorts runs that are already in order or reversed', () => {
    const up = Array.from({ length: 90 }, (_, i) => i);
    expect(sortStable(up.slice().reverse(), 90, (a, b) => a - b)).toEqual(up);
    expect(sortStable(up.slice(), 90, (a, b) => a - b)).toEqual(up);
    // Only the first entries count: the rest stays where it is.
    expect(sortStable([3, 1, 2, 0, -1], 3, (a, b) => a - b)).toEqual([1, 2, 3, 0, -1]);
  });
});
