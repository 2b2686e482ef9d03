// Long work on the page's thread written once, as a generator that yields where it may pause,
// and run either at once or in slices with pauses between them, so that the window keeps
// answering while, say, a big project file is read.

/** Work that yields (nothing) where it may pause and returns its result. */
export type PausableWork<T> = Generator<void, T, void>;

/** Runs the work to its end without pausing. */
export function runAtOnce<T>(work: PausableWork<T>): T {
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
  }
}

const pause = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** Runs the work, giving the page its turn whenever a slice of `sliceMs` has gone by. */
export async function runInSlices<T>(work: PausableWork<T>, sliceMs = 80): Promise<T> {
  let start = performance.now();
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
    if (performance.now() - start >= sliceMs) {
      await pause();
      start = performance.now();
    }
  }
}
