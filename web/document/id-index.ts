// Position of a record in a snapshot list by its id, without a linear search.
// Lists are immutable, so an index built once stays valid for that list. A
// list made from another by replacing records in place (same ids at the same
// positions) or by appending shares the other's index: a step then costs the
// one copy of the list plus the work for the records it changes.

interface Identified {
  readonly id: string;
}

/** One id -> position map and the lists that use it. */
interface SharedIndex {
  readonly positions: Map<string, number>;
  /** Every list using it, so that dropping it reaches all of them. */
  lists: WeakRef<readonly Identified[]>[];
}

const indexes = new WeakMap<readonly Identified[], SharedIndex>();

/**
 * How many indexes are kept. A map of 100,000 ids takes several MB, and every
 * list made by removing records needs one of its own once it is looked into:
 * kept for every list of the undo history, they took as much memory as the
 * lists themselves. The ones used last stay; the others are rebuilt when an
 * undo brings their list back and it is looked into again.
 */
export const keptIndexes = 8;

/** Indexes in use, the one used longest ago first. */
const recent: SharedIndex[] = [];

function use(index: SharedIndex): void {
  if (recent[recent.length - 1] === index) return;
  const at = recent.indexOf(index);
  if (at >= 0) recent.splice(at, 1);
  recent.push(index);
  while (recent.length > keptIndexes) {
    const dropped = recent.shift();
    for (const ref of dropped?.lists ?? []) {
      const list = ref.deref();
      if (list && indexes.get(list) === dropped) indexes.delete(list);
    }
  }
}

function attach(list: readonly Identified[], index: SharedIndex): void {
  indexes.set(list, index);
  // Lists of a long session come and go: forget the ones already collected.
  if (index.lists.length >= 64 && (index.lists.length & (index.lists.length - 1)) === 0) {
    index.lists = index.lists.filter((ref) => ref.deref() !== undefined);
  }
  index.lists.push(new WeakRef(list));
  use(index);
}

function indexFor(list: readonly Identified[]): Map<string, number> {
  let index = indexes.get(list);
  if (index) {
    use(index);
    return index.positions;
  }
  const positions = new Map<string, number>();
  for (let i = 0; i < list.length; i++) positions.set(list[i].id, i);
  index = { positions, lists: [] };
  attach(list, index);
  return positions;
}

/**
 * Lists made by appending to a list that had no index yet: the position the appended records
 * start at, and (once looked into) their own small index. A look-up of an appended record (an
 * import selecting what it brought) then costs what was appended, not the whole list.
 */
const tails = new WeakMap<readonly Identified[], { readonly from: number; positions: Map<string, number> | null }>();

/** The position of the record with this id, or -1. */
export function indexOfId(list: readonly Identified[], id: string): number {
  if (list.length === 0) return -1;
  const tail = indexes.has(list) ? undefined : tails.get(list);
  if (tail) {
    if (!tail.positions) {
      tail.positions = new Map();
      for (let i = tail.from; i < list.length; i++) tail.positions.set(list[i].id, i);
    }
    const at = tail.positions.get(id);
    if (at !== undefined) return at;
  }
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
  if (index) attach(next, index);
}

/** Declares that `next` is `previous` with `added` appended. */
export function extendIndex(previous: readonly Identified[], next: readonly Identified[]): void {
  const shared = indexes.get(previous);
  if (!shared) {
    if (next.length > previous.length) tails.set(next, { from: previous.length, positions: null });
    return;
  }
  const index = shared.positions;
  // An id the index already places elsewhere (another list sharing it holds
  // it there) cannot be shared; the next list then builds its own on demand.
  for (let i = previous.length; i < next.length; i++) {
    const known = index.get(next[i].id);
    if (known !== undefined && known !== i) return;
  }
  for (let i = previous.length; i < next.length; i++) index.set(next[i].id, i);
  attach(next, shared);
}
