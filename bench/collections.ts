// Timed series that also say which garbage collections fell inside a timed
// call: a collection in a call is that call's worst time, and whether it comes
// from the code measured or from garbage left by the series before it can only
// be told with the collections in view. Run under --expose-gc (the bench
// configs that use this pass it), each series starts on a cleared heap.
import { PerformanceObserver } from 'node:perf_hooks';

/** Garbage collections as the engine reports them (after the fact, so a series is looked at once it is over). */
const collections: { start: number; duration: number }[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) collections.push({ start: e.startTime, duration: e.duration });
}).observe({ entryTypes: ['gc'] });

/** The collections that began between t0 and t1 (performance.now() times); only complete once the engine has reported them, a little after t1. */
export function collectionsBetween(t0: number, t1: number): { start: number; duration: number }[] {
  return collections.filter((c) => c.start >= t0 && c.start <= t1);
}

export interface Series {
  times: number[];
  /** Collections that began during a timed call, and the longest of them. */
  gcs: number;
  gcWorst: number;
  /** Median heap growth of the calls without a collection, in bytes. */
  alloc: number;
}

export function spread(times: readonly number[]): { median: number; worst: number } {
  const t = times.slice().sort((a, b) => a - b);
  return { median: t[Math.floor(t.length / 2)], worst: t[t.length - 1] };
}

export function stats(s: Series): { median: number; worst: number; s: Series } {
  return { ...spread(s.times), s };
}

/** A full collection (with --expose-gc): each series starts on a clean heap. */
export const collectAll = (globalThis as { gc?: () => void }).gc ?? (() => {});

/** Times n calls of fn (setup, untimed, before each), on a cleared heap. */
export async function timeEach(n: number, fn: (k: number) => void, setup?: (k: number) => void): Promise<Series> {
  collectAll();
  await new Promise((r) => setTimeout(r, 20));
  const spans: [number, number, number][] = [];
  for (let k = 0; k < n; k++) {
    setup?.(k);
    const h0 = process.memoryUsage().heapUsed;
    const t0 = performance.now();
    fn(k);
    const t1 = performance.now();
    spans.push([t0, t1, process.memoryUsage().heapUsed - h0]);
  }
  // The engine hands over its collection records a little later.
  await new Promise((r) => setTimeout(r, 20));
  let gcs = 0;
  let gcWorst = 0;
  const clean: number[] = [];
  for (const [t0, t1, grown] of spans) {
    const during = collectionsBetween(t0, t1);
    gcs += during.length;
    for (const c of during) gcWorst = Math.max(gcWorst, c.duration);
    if (during.length === 0) clean.push(grown);
  }
  clean.sort((a, b) => a - b);
  return { times: spans.map(([t0, t1]) => t1 - t0), gcs, gcWorst, alloc: clean.length ? clean[clean.length >> 1] : NaN };
}

// Without a call free of collections there is no figure.
const kb = (bytes: number) => (Number.isNaN(bytes) ? '—' : `${(bytes / 1024).toFixed(1)} KB`);

/** "2 GCs (longest 1.3 ms), 14.2 KB/move" */
export const gcText = (s: Series) =>
  `${s.gcs} GC${s.gcs === 1 ? '' : 's'}${s.gcs ? ` (longest ${s.gcWorst.toFixed(1)} ms)` : ''}, ${kb(s.alloc)}/move`;
