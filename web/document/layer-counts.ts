// How many records of a list lie on each layer. Lists are immutable, so the
// count is made once per list: the layers panel shows it after every change
// and a selection of everything selectable tells its size by it.

interface OnLayer {
  readonly layerId: string;
}

const counts = new WeakMap<readonly OnLayer[], ReadonlyMap<string, number>>();

/** The number of records of the list on each layer id. */
export function countsByLayer(list: readonly OnLayer[]): ReadonlyMap<string, number> {
  let known = counts.get(list);
  if (!known) {
    const made = new Map<string, number>();
    for (const r of list) made.set(r.layerId, (made.get(r.layerId) ?? 0) + 1);
    counts.set(list, (known = made));
  }
  return known;
}
