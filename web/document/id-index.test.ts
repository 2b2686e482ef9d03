import { describe, expect, it } from 'vitest';
import { extendIndex, findById, indexOfId, keptIndexes, shareIndex } from './id-index';

type Rec = { readonly id: string; readonly v: number };

describe('id index of snapshot lists', () => {
  it('finds every record of every list while old indexes are dropped and rebuilt', () => {
    const base: Rec[] = Array.from({ length: 50 }, (_, i) => ({ id: `r${i}`, v: i }));
    // Lists made the ways the document makes them: removing (own index),
    // replacing in place (shared index) and appending (extended index).
    const lists: Rec[][] = [base];
    for (let k = 0; k < keptIndexes * 3; k++) {
      const last = lists[lists.length - 1];
      let next: Rec[];
      if (k % 3 === 0) {
        next = last.filter((_, i) => i !== k % last.length);
      } else if (k % 3 === 1) {
        next = last.slice();
        next[k % next.length] = { ...next[k % next.length], v: -k };
        shareIndex(last, next);
      } else {
        next = last.concat([{ id: `n${k}`, v: k }]);
        extendIndex(last, next);
      }
      indexOfId(next, next[0].id);
      lists.push(next);
    }
    const check = (order: Rec[][]) => {
      for (const list of order) {
        for (const [i, r] of list.entries()) {
          expect(indexOfId(list, r.id)).toBe(i);
          expect(findById(list, r.id)).toBe(r);
        }
        expect(indexOfId(list, 'fehlt')).toBe(-1);
      }
    };
    check(lists);
    check([...lists].reverse());
    check(lists.filter((_, i) => i % 4 === 0));
    // Removed records are not found in the lists made after their removal.
    for (let k = 1; k < lists.length; k++) {
      const kept = new Set(lists[k].map((r) => r.id));
      for (const r of lists[k - 1]) if (!kept.has(r.id)) expect(indexOfId(lists[k], r.id)).toBe(-1);
    }
  });
});

describe('a look-up of appended records', () => {
  it('costs what was appended when the list before had no index, and still finds every record', () => {
    let reads = 0;
    const counted = (n: number, prefix: string): Rec[] =>
      Array.from({ length: n }, (_, i) => ({
        get id() {
          reads++;
          return `${prefix}${i}`;
        },
        v: i,
      }));
    const before = counted(20_000, 'a');
    const after = before.concat(counted(300, 'b'));
    extendIndex(before, after);
    reads = 0;
    expect(findById(after, 'b7')?.v).toBe(7);
    expect(findById(after, 'b299')?.v).toBe(299);
    // The appended records' ids, read to index them, and the two found checked.
    expect(reads).toBeLessThanOrEqual(300 + 2);
    // An older record is found too, through an index of the whole list.
    expect(findById(after, 'a19999')?.v).toBe(19_999);
    expect(findById(after, 'zz')).toBeUndefined();
  });
});
