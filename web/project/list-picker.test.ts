import { describe, expect, it } from 'vitest';
import { ListPicker } from './list-picker';
import { decodeRuns } from './run-encoding';
import { ListRuns } from './step-runs';

interface Rec {
  readonly n: number;
}

/** What picking means, one index at a time: expand the runs, keep each usable slot once, in order. */
function pickedByHand(table: readonly (Rec | null)[], stored: readonly unknown[]): { list: Rec[]; decoded: number } {
  const indices = decodeRuns(stored, table.length);
  const seen = new Set<number>();
  const list: Rec[] = [];
  for (const i of indices) {
    if (!Number.isInteger(i) || i < 0 || i >= table.length || seen.has(i)) continue;
    seen.add(i);
    const value = table[i];
    if (value !== null) list.push(value);
  }
  return { list, decoded: indices.length };
}

/** Serial runs of a list, one record at a time. */
function runsByHand(runs: ListRuns<Rec>, list: readonly Rec[]): number[] {
  const out: number[] = [];
  for (const s of runs.serialsOf(list)) {
    const last = out.length - 2;
    if (last >= 0 && out[last] + out[last + 1] === s) out[last + 1]++;
    else out.push(s, 1);
  }
  return out;
}

function seeded(seed: number): (n: number) => number {
  let x = seed;
  return (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
}

describe('picking the lists of a read history', () => {
  const table: (Rec | null)[] = Array.from({ length: 60 }, (_, n) => (n % 17 === 5 ? null : { n }));

  it.each<[string, unknown[]]>([
    ['one run over the whole table', [[0, 60]]],
    ['runs going up, with holes in the table', [[0, 10], 12, 13, [20, 30]]],
    ['runs that overlap and go back', [[10, 20], [5, 10], [25, 10], 3, 3, [0, 4]]],
    ['a run past the end and one before the start', [[55, 100], [-5, 8]]],
    ['more indices than the table holds', [[0, 50], [0, 50], 59]],
    ['a length of a fraction and a start of a fraction', [[2, 2.5], [7.5, 3], 9.5]],
    ['huge and not finite numbers, junk items', [[1e300, 5], [-1e300, 5], [0, Infinity], [Number.NaN, 2], 'x', null, [1], [1, 'a'], [40, 3, 99], -1, 1e9]],
    ['nothing', []],
  ])('%s gives what picking one index at a time gives', (_, stored) => {
    const runs = new ListRuns<Rec>();
    const picked = new ListPicker(table, runs).pick(stored);
    expect(picked).toEqual(pickedByHand(table, stored));
    expect(runs.runsOf(picked.list)).toEqual(runsByHand(runs, picked.list));
  });

  it('agrees with picking by hand over many random lists picked in a row', () => {
    const random = seeded(7);
    const runs = new ListRuns<Rec>();
    // Records met earlier keep their serials: a table whose serials are not in table order.
    runs.serialsOf([table[30], table[2], table[31]].filter((r) => r !== null));
    const picker = new ListPicker(table, runs);
    for (let k = 0; k < 2000; k++) {
      const stored: unknown[] = [];
      for (let j = random(6); j > 0; j--) stored.push(random(3) === 0 ? random(70) - 5 : [random(70) - 5, random(30)]);
      const picked = picker.pick(stored);
      expect(picked, JSON.stringify(stored)).toEqual(pickedByHand(table, stored));
      expect(runs.runsOf(picked.list), JSON.stringify(stored)).toEqual(runsByHand(runs, picked.list));
    }
  });
});
