// What a step changed in a list of immutable records, found by identity: a
// step shares every unchanged record and replaces or appends the others, so
// the common head and tail of the two lists are unchanged and only the part
// between them needs a closer look. A one-record edit costs one pass of
// identity comparisons, with no lookups.

export interface ListChanges<T> {
  /** Records of the old list that the new one no longer holds. */
  readonly gone: readonly T[];
  /** Records of the new list that the old one did not hold, in list order. */
  readonly came: readonly T[];
  /** Whether records held by both lists stand in another order. */
  readonly reordered: boolean;
}

export function listChanges<T>(prev: readonly T[], next: readonly T[]): ListChanges<T> {
  const min = Math.min(prev.length, next.length);
  let head = 0;
  while (head < min && prev[head] === next[head]) head++;
  let tail = 0;
  while (tail < min - head && prev[prev.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  const oldEnd = prev.length - tail;
  const newEnd = next.length - tail;
  const gone: T[] = [];
  const came: T[] = [];
  if (oldEnd - head === newEnd - head) {
    // Replaced in place (the usual edit): compare position by position.
    for (let i = head; i < oldEnd; i++) {
      if (prev[i] !== next[i]) {
        gone.push(prev[i]);
        came.push(next[i]);
      }
    }
    const cameSet = new Set(came);
    if (!gone.some((r) => cameSet.has(r))) return { gone, came, reordered: false };
    // Some records only moved: sorted out below.
    gone.length = 0;
    came.length = 0;
  }
  const inNew = new Set<T>();
  for (let i = head; i < newEnd; i++) inNew.add(next[i]);
  const keptOld: T[] = [];
  const inOld = new Set<T>();
  for (let i = head; i < oldEnd; i++) {
    const r = prev[i];
    inOld.add(r);
    if (inNew.has(r)) keptOld.push(r);
    else gone.push(r);
  }
  let k = 0;
  let reordered = false;
  for (let i = head; i < newEnd; i++) {
    const r = next[i];
    if (!inOld.has(r)) came.push(r);
    else if (keptOld[k++] !== r) reordered = true;
  }
  return { gone, came, reordered };
}
