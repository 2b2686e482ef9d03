// The record lists of a read undo history, picked from the history's table by the stored run
// lists. A step of a big drawing lists a hundred thousand records, mostly as one or a few runs
// ([first, length]), and a history holds a thousand such steps: the runs are taken whole, as
// slices of the table, instead of one index at a time.
import type { ListRuns } from './step-runs';
import { addRun } from './step-runs';

/** A picked list and how many indices its stored runs stood for (bounded by the table's size). */
export interface PickedList<T> {
  readonly list: T[];
  readonly decoded: number;
}

/**
 * Picks lists from a table (null marks a record that could not be read), skipping holes, bad
 * indices and repeats within one list. A stored list is read as `decodeRuns` reads it: plain
 * numbers and [first, length] pairs of finite numbers, at most the table's size of indices in
 * all. Repeats are found by marking table slots with the number of the list being picked, which
 * costs no set per step; a run that starts at or after everything taken so far cannot repeat
 * anything and is taken without looking at its slots one by one.
 */
export class ListPicker<T extends object> {
  private readonly marks: Int32Array;
  private mark = 0;
  private readonly serials: Int32Array;
  /** End of the stretch from each slot on whose records have consecutive serials (a hole stands alone). */
  private readonly stretchEnd: Int32Array;
  /** Holes before each slot, for telling at once whether a run has any. */
  private readonly holesBefore: Int32Array;

  constructor(
    private readonly table: readonly (T | null)[],
    private readonly runs: ListRuns<T>,
  ) {
    const n = table.length;
    this.marks = new Int32Array(n);
    this.serials = runs.serialsOf(table);
    this.stretchEnd = new Int32Array(n);
    for (let i = n - 1; i >= 0; i--) {
      const s = this.serials[i];
      this.stretchEnd[i] = s >= 0 && i + 1 < n && this.serials[i + 1] === s + 1 ? this.stretchEnd[i + 1] : i + 1;
    }
    this.holesBefore = new Int32Array(n + 1);
    for (let i = 0; i < n; i++) this.holesBefore[i + 1] = this.holesBefore[i] + (table[i] === null ? 1 : 0);
  }

  /** The list a stored run list stands for; its serial runs come along, so a later save need not walk it. */
  pick(stored: readonly unknown[]): PickedList<T> {
    const mark = ++this.mark;
    const limit = this.table.length;
    let out: T[] = [];
    const runs: number[] = [];
    let decoded = 0;
    // Every slot taken so far lies below this, as long as the runs go up.
    let floor = 0;
    const takeOne = (i: number): void => {
      if (!Number.isInteger(i) || i < 0 || i >= limit || this.marks[i] === mark) return;
      this.marks[i] = mark;
      if (i >= floor) floor = i + 1;
      const value = this.table[i];
      if (value === null) return;
      out.push(value);
      addRun(runs, this.serials[i], 1);
    };
    for (const item of stored) {
      if (decoded >= limit) break;
      if (typeof item === 'number') {
        decoded++;
        takeOne(item);
        continue;
      }
      if (!Array.isArray(item)) continue;
      const first: unknown = item[0];
      const length: unknown = item[1];
      if (typeof first !== 'number' || typeof length !== 'number' || !Number.isFinite(first) || !Number.isFinite(length)) continue;
      const count = Math.max(0, Math.min(Math.ceil(length), limit - decoded));
      decoded += count;
      // A run from a fraction never meets a slot: its indices are fractions, or far past any table.
      if (count === 0 || !Number.isInteger(first)) continue;
      const from = Math.max(0, first);
      const to = Math.min(limit, first + count);
      if (from >= to) continue;
      if (from < floor) {
        for (let i = from; i < to; i++) takeOne(i);
        continue;
      }
      this.marks.fill(mark, from, to);
      floor = to;
      if (out.length === 0 && this.holesBefore[to] === this.holesBefore[from]) out = this.table.slice(from, to) as T[];
      else {
        for (let i = from; i < to; i++) {
          const value = this.table[i];
          if (value !== null) out.push(value);
        }
      }
      for (let i = from; i < to; i = this.stretchEnd[i]) {
        const end = Math.min(to, this.stretchEnd[i]);
        if (this.table[i] !== null) addRun(runs, this.serials[i], end - i);
      }
    }
    this.runs.remember(out, runs);
    return { list: out, decoded };
  }
}
