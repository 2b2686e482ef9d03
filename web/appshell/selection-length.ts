// The total length of a selection, for the panel that shows it. Lengths of Béziers and ellipses
// are measured on a fine tessellation, which for ten thousand imported paths takes more than a
// second: the total is summed for a few milliseconds where it is asked for and, when that does
// not suffice, in slices of idle time, so an import that selects what it brought in is not held
// up by it. Each curve's length is kept (curves are immutable values), so a selection that differs
// from the last by a few objects costs what those objects cost.
import { runIdleSlices } from '../base/idle-slices';
import type { Curve2D } from '../geometry/curve';
import { curveLength } from '../geometry/tessellate';

const lengths = new WeakMap<Curve2D, number>();

/** The curve's length, measured once per curve value. */
export function keptCurveLength(c: Curve2D): number {
  let length = lengths.get(c);
  if (length === undefined) lengths.set(c, (length = curveLength(c)));
  return length;
}

/** What is summed: anything with a curve. */
export interface WithCurve {
  readonly curve: Curve2D;
}

/** A sum under way; `done` once every curve is added. */
export interface LengthSum {
  readonly items: readonly WithCurve[];
  next: number;
  total: number;
}

/** The clock of the budgets (performance.now where there is one). */
const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/** Adds curves to the sum for about budgetMs; gives whether every curve is added. */
export function sumFor(sum: LengthSum, budgetMs: number): boolean {
  const end = now() + budgetMs;
  const items = sum.items;
  while (sum.next < items.length) {
    sum.total += keptCurveLength(items[sum.next++].curve);
    // The clock is read every few curves: a line costs less than reading it.
    if ((sum.next & 15) === 0 && now() >= end) break;
  }
  return sum.next >= items.length;
}

/** How long a sum may run where it is asked for before the rest goes to idle time. */
export const syncBudgetMs = 8;

/** The slices of idle time: input waits at most one of them. */
const sliceMs = 4;

/**
 * Sums the curves' lengths: at once when that takes at most syncBudgetMs (the total, a number),
 * else in idle slices afterwards, giving null now and calling ready with the total once it is
 * known, unless wanted() says by then that the total is no longer asked for.
 */
export function totalLength(items: readonly WithCurve[], ready: (total: number) => void, wanted: () => boolean): number | null {
  const sum: LengthSum = { items, next: 0, total: 0 };
  if (sumFor(sum, syncBudgetMs)) return sum.total;
  const run = (idle?: IdleDeadline) => {
    if (!wanted()) return;
    // Called because no idle time came: one slice now, so that a busy page still gets the total.
    if (runIdleSlices(idle?.didTimeout ? undefined : idle, sliceMs, (budget) => sumFor(sum, budget))) ready(sum.total);
    else book();
  };
  const book = () => {
    if (typeof requestIdleCallback !== 'undefined') requestIdleCallback(run, { timeout: 200 });
    else setTimeout(run, 0);
  };
  book();
  return null;
}
