import { describe, expect, it } from 'vitest';
import { runIdleSlices } from './idle-slices';

/** An idle period of `period` ms on a clock that only the slices move on, each by its budget plus `overrun`. */
function run(period: number | null, slicesOfWork: number, opts: { overrun?: number; inputAfter?: number } = {}) {
  let clock = 0;
  const budgets: number[] = [];
  const idle = period === null ? undefined : { timeRemaining: () => Math.max(0, period - clock) };
  const done = runIdleSlices(
    idle,
    3,
    (budget) => {
      budgets.push(budget);
      clock += budget + (opts.overrun ?? 0);
      return budgets.length >= slicesOfWork;
    },
    () => opts.inputAfter !== undefined && budgets.length >= opts.inputAfter,
  );
  return { done, budgets };
}

describe('work in slices of idle time', () => {
  it.each([
    // period, slices the work needs, overrun per slice, input waiting after so many slices → done, slices run, last budget
    { name: 'a long idle period is used up', period: 50, work: 100, overrun: 0, input: undefined, done: false, slices: 16, last: 3 },
    { name: 'work that fits ends early', period: 50, work: 4, overrun: 0, input: undefined, done: true, slices: 4, last: 3 },
    { name: 'slices that run over leave room for fewer', period: 50, work: 100, overrun: 1, input: undefined, done: false, slices: 12, last: 3 },
    { name: 'waiting input ends the period', period: 50, work: 100, overrun: 0, input: 2, done: false, slices: 2, last: 3 },
    { name: 'a short period gives one short slice', period: 1.5, work: 100, overrun: 0, input: undefined, done: false, slices: 1, last: 1.5 },
    { name: 'a period already over still gives one slice of 1 ms', period: 0, work: 100, overrun: 0, input: undefined, done: false, slices: 1, last: 1 },
    { name: 'without idle periods, one slice', period: null, work: 100, overrun: 0, input: undefined, done: false, slices: 1, last: 3 },
  ])('$name', ({ period, work, overrun, input, done, slices, last }) => {
    const r = run(period, work, { overrun, inputAfter: input });
    expect(r.done).toBe(done);
    expect(r.budgets.length).toBe(slices);
    expect(r.budgets[r.budgets.length - 1]).toBe(last);
    expect(Math.max(...r.budgets)).toBeLessThanOrEqual(3);
  });
});
