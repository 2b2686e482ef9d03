// The record lists of undo steps, described without walking them on every save.
//
// Snapshots never change and share unchanged records, so neighbouring steps
// hold long stretches of the same objects. Every record gets a serial number
// once (by identity), and every list is kept as runs of consecutive serials,
// worked out once per list, mostly by comparing it with the step before. A save
// then numbers the records in order of first use by whole runs, so its cost
// follows the number of runs (what the steps changed), not steps × records.

import { runAtOnce, type PausableWork } from '../base/paused-work';

/** A list as runs of serials: pairs first, length; positions follow one another. */
export type SerialRuns = readonly number[];

/** Records numbered one by one between two places where `runsWork` may pause. */
const recordsPerPause = 20_000;

/** Runs of the record lists of one kind (entities or bodies), kept per list. */
export class ListRuns<T extends object> {
  private readonly serials = new WeakMap<T, number>();
  private nextSerial = 0;
  private readonly runs = new WeakMap<readonly T[], SerialRuns>();

  /**
   * The runs of `list`. `near`, a list whose runs are known (usually the
   * neighbouring step's), lends its common beginning and end, so only the
   * records between them are looked at one by one.
   */
  runsOf(list: readonly T[], near?: readonly T[]): SerialRuns {
    return runAtOnce(this.runsWork(list, near));
  }

  /** The work of `runsOf`, pausing every so many records looked at one by one (see paused-work.ts). */
  *runsWork(list: readonly T[], near?: readonly T[]): PausableWork<SerialRuns> {
    const known = this.runs.get(list);
    if (known) return known;
    const out: number[] = [];
    const nearRuns = near && near !== list ? this.runs.get(near) : undefined;
    let head = 0;
    let tail = 0;
    if (near && nearRuns) {
      const max = Math.min(list.length, near.length);
      while (head < max && list[head] === near[head]) head++;
      while (tail < max - head && list[list.length - 1 - tail] === near[near.length - 1 - tail]) tail++;
      copyRuns(nearRuns, 0, head, out);
    }
    for (let i = head; i < list.length - tail; i++) {
      addRun(out, this.serialOf(list[i]), 1);
      if ((i - head) % recordsPerPause === recordsPerPause - 1) yield;
    }
    if (near && nearRuns) copyRuns(nearRuns, near.length - tail, tail, out);
    this.runs.set(list, out);
    return out;
  }

  /** The serials of a table's records (new ones numbered in table order), -1 for holes. */
  serialsOf(records: readonly (T | null)[]): Int32Array {
    const out = new Int32Array(records.length);
    for (let i = 0; i < records.length; i++) {
      const record = records[i];
      out[i] = record === null ? -1 : this.serialOf(record);
    }
    return out;
  }

  /** Keeps runs found another way (by a reader that walked the list anyway). */
  remember(list: readonly T[], runs: SerialRuns): void {
    if (!this.runs.has(list)) this.runs.set(list, runs);
  }

  private serialOf(record: T): number {
    let n = this.serials.get(record);
    if (n === undefined) {
      n = this.nextSerial++;
      this.serials.set(record, n);
    }
    return n;
  }
}

/** Appends a run, joining it to the last one when the serials go on. */
export function addRun(out: number[], first: number, length: number): void {
  const last = out.length - 2;
  if (last >= 0 && out[last] + out[last + 1] === first) out[last + 1] += length;
  else out.push(first, length);
}

/** Appends the runs covering positions [from, from + count) of a list. */
function copyRuns(runs: SerialRuns, from: number, count: number, out: number[]): void {
  if (count <= 0) return;
  const to = from + count;
  let pos = 0;
  for (let k = 0; k < runs.length && pos < to; k += 2) {
    const length = runs[k + 1];
    const start = Math.max(pos, from);
    const stop = Math.min(pos + length, to);
    if (stop > start) addRun(out, runs[k] + (start - pos), stop - start);
    pos += length;
  }
}

/**
 * Numbers the records of one save in order of first use, by runs: a run of
 * serials maps to index ranges through the serial intervals numbered so far,
 * and the serials not yet numbered take the next indices, their records being
 * appended to `records` from the list at hand.
 */
export class FirstUseTable<T> {
  readonly records: T[] = [];
  // Sorted, disjoint serial intervals [starts[j], ends[j]) numbered from firstIndex[j].
  private readonly starts: number[] = [];
  private readonly ends: number[] = [];
  private readonly firstIndex: number[] = [];

  constructor(private readonly added: (record: T, index: number) => void = () => {}) {}

  /** The indices of the list's records as maximal ranges: pairs first, length. */
  indexRanges(list: readonly T[], runs: SerialRuns): number[] {
    const out: number[] = [];
    let pos = 0;
    for (let k = 0; k < runs.length; k += 2) {
      this.place(list, pos, runs[k], runs[k + 1], out);
      pos += runs[k + 1];
    }
    return out;
  }

  private place(list: readonly T[], pos: number, first: number, length: number, out: number[]): void {
    const end = first + length;
    let s = first;
    while (s < end) {
      const j = this.intervalAtOrBefore(s);
      if (j >= 0 && this.ends[j] > s) {
        const stop = Math.min(end, this.ends[j]);
        addRun(out, this.firstIndex[j] + (s - this.starts[j]), stop - s);
        s = stop;
        continue;
      }
      const stop = Math.min(end, j + 1 < this.starts.length ? this.starts[j + 1] : end);
      const index = this.records.length;
      for (let i = s; i < stop; i++) {
        const record = list[pos + (i - first)];
        this.records.push(record);
        this.added(record, this.records.length - 1);
      }
      if (j >= 0 && this.ends[j] === s && this.firstIndex[j] + (s - this.starts[j]) === index) {
        this.ends[j] = stop;
      } else {
        this.starts.splice(j + 1, 0, s);
        this.ends.splice(j + 1, 0, stop);
        this.firstIndex.splice(j + 1, 0, index);
      }
      addRun(out, index, stop - s);
      s = stop;
    }
  }

  /** The last interval starting at or before s, or -1. */
  private intervalAtOrBefore(s: number): number {
    let lo = 0;
    let hi = this.starts.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.starts[mid] <= s) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1;
  }
}
