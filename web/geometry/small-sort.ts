// Sorting the lists of a pointer move without garbage. The engine's
// Array.prototype.sort sets up a merge state of about a kilobyte for every
// call, however short the list, and a move sorts several lists.

/** Lists up to this long are sorted by insertion, longer ones by merging runs of this length. */
const run = 32;

/** The second half of each merge, kept between calls. */
let spare: unknown[] = [];

/**
 * Sorts the first n entries of list in place by compare, stably: the same
 * order as Array.prototype.sort gives for a comparison that orders the
 * entries consistently (the result of a stable sort is then unique). Callers
 * whose comparison may be inconsistent (NaN keys) use Array.prototype.sort
 * itself. A comparison that gives small integers (−1, 0, 1) makes no number
 * objects. Only the first n entries count, so that a list kept for sorting
 * keeps its room between uses.
 */
export function sortStable<T>(list: T[], n: number, compare: (a: T, b: T) => number): T[] {
  for (let lo = 0; lo < n; lo += run) insertionSort(list, lo, Math.min(n, lo + run), compare);
  if (n <= run) return list;
  if (spare.length < n) spare = new Array(n);
  const buf = spare as T[];
  for (let width = run; width < n; width *= 2) {
    for (let lo = 0; lo + width < n; lo += 2 * width) merge(list, lo, lo + width, Math.min(n, lo + 2 * width), buf, compare);
  }
  // The spare holds no entries between calls, so that it keeps nothing alive.
  for (let k = 0; k < n; k++) buf[k] = undefined as T;
  return list;
}

function insertionSort<T>(list: T[], from: number, to: number, compare: (a: T, b: T) => number): void {
  for (let i = from + 1; i < to; i++) {
    const x = list[i];
    let j = i - 1;
    while (j >= from && compare(list[j], x) > 0) {
      list[j + 1] = list[j];
      j--;
    }
    list[j + 1] = x;
  }
}

/** Merges the sorted runs from…mid and mid…to; on ties the entry of the first run comes first. */
function merge<T>(list: T[], from: number, mid: number, to: number, buf: T[], compare: (a: T, b: T) => number): void {
  if (compare(list[mid - 1], list[mid]) <= 0) return;
  for (let k = from; k < mid; k++) buf[k] = list[k];
  let i = from;
  let j = mid;
  let out = from;
  while (i < mid && j < to) list[out++] = compare(list[j], buf[i]) < 0 ? list[j++] : buf[i++];
  while (i < mid) list[out++] = buf[i++];
}
