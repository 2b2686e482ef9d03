import { describe, expect, it } from 'vitest';
import { decodeRuns, encodeRuns } from './run-encoding';

describe('run encoding of index lists', () => {
  it('writes runs of three or more as pairs and reads them back', () => {
    const cases: [number[], unknown[]][] = [
      [[0, 1, 2, 3, 7, 8, 10], [[0, 4], 7, 8, 10]],
      [[], []],
      [[5], [5]],
      [[4, 5], [4, 5]],
      [[3, 2, 1], [3, 2, 1]],
      [[9, 10, 11, 0, 1, 2], [[9, 3], [0, 3]]],
    ];
    for (const [list, encoded] of cases) {
      expect(encodeRuns(list)).toEqual(encoded);
      expect(decodeRuns(encoded, 100)).toEqual(list);
    }
    expect(decodeRuns([[5, 3]], 100)).toEqual([5, 6, 7]);
  });

  it('stops at the table size, so a huge stored run costs nothing', () => {
    expect(decodeRuns([[0, 1e15]], 4)).toEqual([0, 1, 2, 3]);
    expect(decodeRuns([1, 2, 3, 4, 5], 2)).toEqual([1, 2]);
    expect(decodeRuns(['x', [1], [1, 'a'], null, 7], 10)).toEqual([7]);
  });
});
