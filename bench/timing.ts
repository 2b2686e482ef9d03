// Timing helpers the benchmarks share, so every ratio against a baseline is measured the same way.

export interface TimedRounds {
  /** Untimed calls first, so the JIT and caches have settled. */
  readonly warmups?: number;
  readonly rounds?: number;
  /** Each round calls fn again until this many milliseconds have passed. */
  readonly minMs?: number;
}

/** Milliseconds per call of fn: the best of a few timed rounds. */
export function bestTimePerCall(fn: () => void, { warmups = 3, rounds = 7, minMs = 40 }: TimedRounds = {}): number {
  for (let i = 0; i < warmups; i++) fn();
  let best = Infinity;
  for (let round = 0; round < rounds; round++) {
    let calls = 0;
    const t0 = performance.now();
    let t1 = t0;
    while (t1 - t0 < minMs) {
      fn();
      calls++;
      t1 = performance.now();
    }
    best = Math.min(best, (t1 - t0) / calls);
  }
  return best;
}

/** Median milliseconds of single calls of fn over `runs`, after `warmups` untimed calls. */
export function medianMs(runs: number, fn: () => void, warmups = 3): number {
  for (let i = 0; i < warmups; i++) fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

/** The fewest milliseconds of a single call of fn over `runs` calls, after `warmups` untimed calls. */
export function bestMs(fn: () => void, runs = 3, warmups = 1): number {
  for (let i = 0; i < warmups; i++) fn();
  let best = Infinity;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    best = Math.min(best, performance.now() - t0);
  }
  return best;
}
