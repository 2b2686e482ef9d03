// The record lists of a drawing are immutable. These are the steps the
// document takes on them (each gives a new list that shares every record it
// did not change, or the very same list when nothing changed, so that identity
// tells a change) and the comparison that tells what a step changed.
import type { Body } from './body';
import { extendIndex, indexOfId, shareIndex } from './id-index';

/** Where a step puts the records it replaced and the ones replacing them, in list order. */
export interface Replaced<T> {
  readonly gone: T[];
  readonly came: T[];
}

/** The list with the records of the listed ids replaced (unknown ids are
 * skipped); one copy of the list, work only for the records that change. */
export function replacedById<T extends { readonly id: string }>(
  list: readonly T[],
  ids: Iterable<string>,
  change: (record: T) => T,
  step?: Replaced<T>,
): readonly T[] {
  let out: T[] | null = null;
  const at: number[] = [];
  for (const id of ids) {
    const i = indexOfId(list, id);
    if (i < 0) continue;
    if (!out) out = list.slice();
    out[i] = change(list[i]);
    at.push(i);
  }
  if (!out) return list;
  if (step) {
    at.sort((a, b) => a - b);
    for (const i of at) {
      if (out[i] === list[i]) continue;
      step.gone.push(list[i]);
      step.came.push(out[i]);
    }
  }
  shareIndex(list, out);
  return out;
}

/** The list mapped record by record, ids and positions unchanged. */
export function sameIds<T extends { readonly id: string }>(list: readonly T[], change: (record: T) => T, step?: Replaced<T>): readonly T[] {
  const out = list.map(change);
  if (step) {
    for (let i = 0; i < list.length; i++) {
      if (out[i] === list[i]) continue;
      step.gone.push(list[i]);
      step.came.push(out[i]);
    }
  }
  shareIndex(list, out);
  return out;
}

/** The list without the records that match, and those records; the same list when none matches. */
export function withoutRecords<T>(list: readonly T[], drop: (record: T) => boolean): [readonly T[], readonly T[], readonly T[]] {
  const gone: T[] = [];
  const kept = list.filter((r) => {
    if (!drop(r)) return true;
    gone.push(r);
    return false;
  });
  return gone.length === 0 ? [list, [], []] : [kept, gone, []];
}

export function appended<T extends { readonly id: string }>(list: readonly T[], added: readonly T[]): readonly T[] {
  const out = list.concat(added);
  extendIndex(list, out);
  return out;
}

/** The ids of the records of `before` that `after` does not hold as they were (removed or replaced). */
export function replacedIds(before: readonly Body[], after: readonly Body[]): string[] {
  if (before === after) return [];
  const kept = new Set(after);
  return before.filter((b) => !kept.has(b)).map((b) => b.id);
}
