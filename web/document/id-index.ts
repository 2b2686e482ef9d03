// Position of a record in a snapshot list by its id, without a linear search.
// Lists are immutable, so an index built once stays valid for that list. A
// list made from another by replacing records in place (same ids at the same
// positions) or by appending shares the other's index: a step then costs the
// one copy of the list plus the work for the records it changes.

interface Identified {
  readonly id: string;
}

const indexes = new WeakMap<readonly Identified[], Map<string, number>>();

function indexFor(list: readonly Identified[]): Map<string, number> {
  let index = indexes.get(list);
  if (!index) {
    index = new Map();
    for (let i = 0; i < list.length; i++) index.set(list[i].id, i);
    indexes.set(list, index);
  }
  return index;
}

/** The position of the record with this id, or -1. */
export function indexOfId(list: readonly Identified[], id: string): number {
  if (list.length === 0) return -1;
  const i = indexFor(list).get(id);
  // A shared index may know ids appended to a later list: check the slot.
  return i !== undefined && i < list.length && list[i].id === id ? i : -1;
}

/** The record with this id, or undefined. */
export function findById<T extends Identified>(list: readonly T[], id: string): T | undefined {
  const i = indexOfId(list, id);
  return i < 0 ? undefined : list[i];
}

/** Declares that `next` holds the same ids at the same positions as `previous`. */
export function shareIndex(previous: readonly Identified[], next: readonly Identified[]): void {
  const index = indexes.get(previous);
  if (index) indexes.set(next, index);
}

/** Declares that `next` is `previous` with `added` appended. */
export function extendIndex(previous: readonly Identified[], next: readonly Identified[]): void {
  const index = indexes.get(previous);
  if (!index) return;
  // An id the index already places elsewhere (another list sharing it holds
  // it there) cannot be shared; the next list then builds its own on demand.
  for (let i = previous.length; i < next.length; i++) {
    const known = index.get(next[i].id);
    if (known !== undefined && known !== i) return;
  }
  for (let i = previous.length; i < next.length; i++) index.set(next[i].id, i);
  indexes.set(next, index);
}
