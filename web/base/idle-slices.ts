// Work done in slices of the browser's idle time. An idle period lasts up to
// 50 ms when nothing is drawn, and a callback booked from an idle callback
// runs only in the next period, so one short slice per callback would spread
// work of a few hundred milliseconds over seconds. Slices are therefore run
// one after another while the period lasts, each short enough that input
// waits at most one slice, and none is begun once input is waiting.

/** What runIdleSlices needs of the browser's IdleDeadline. */
export interface IdleTime {
  timeRemaining(): number;
}

/**
 * Runs slice (with a budget in ms, at most sliceMs) until it reports the work
 * done, the idle period has less than a slice left, or input is waiting.
 * Without an idle period (no requestIdleCallback) it runs one slice of
 * sliceMs. Gives whether the work is done.
 */
export function runIdleSlices(idle: IdleTime | undefined, sliceMs: number, slice: (budgetMs: number) => boolean, inputWaiting: () => boolean = inputIsWaiting): boolean {
  for (;;) {
    const budget = Math.max(1, Math.min(sliceMs, idle ? idle.timeRemaining() : sliceMs));
    if (slice(budget)) return true;
    // A slice may run a step past its budget, so the next is begun only with a whole one left.
    if (!idle || idle.timeRemaining() <= sliceMs || inputWaiting()) return false;
  }
}

interface InputScheduling {
  isInputPending?(options?: { includeContinuous?: boolean }): boolean;
}

/** Whether an input event (pointer moves included) waits to be handled; false where the browser cannot tell. */
export function inputIsWaiting(): boolean {
  const scheduling = (globalThis.navigator as { scheduling?: InputScheduling } | undefined)?.scheduling;
  return scheduling?.isInputPending?.({ includeContinuous: true }) ?? false;
}
