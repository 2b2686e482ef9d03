// How many records of a list lie on each layer. Lists are immutable, so the
// count is made once per list: the layers panel shows it after every change
// and a selection of everything selectable tells its size by it. A list that a
// step made from a counted one is counted from that one's counts and the
// step's records, so that an import of a few curves into a drawing of 200,000
// costs what it brought.

interface OnLayer {
  readonly layerId: string;
}

const counts = new WeakMap<readonly OnLayer[], ReadonlyMap<string, number>>();

/** How a list came from another: the one before (held weakly) and the records gone and come. */
interface Derivation {
  readonly from: WeakRef<readonly OnLayer[]>;
  readonly gone: readonly OnLayer[];
  readonly came: readonly OnLayer[];
}

const derivations = new WeakMap<readonly OnLayer[], Derivation>();

/** Notes that `to` is `from` without the records `gone` and with those in `came`. */
export function noteListChange(from: readonly OnLayer[], to: readonly OnLayer[], gone: readonly OnLayer[], came: readonly OnLayer[]): void {
  if (from !== to && !counts.has(to)) derivations.set(to, { from: new WeakRef(from), gone, came });
}

const add = (counts: Map<string, number>, id: string) => counts.set(id, (counts.get(id) ?? 0) + 1);

/** Counts the list's records by layer into `counts`: neighbours mostly share a layer, so a run of them is one map write. */
function countInto(counts: Map<string, number>, list: readonly OnLayer[]): void {
  let id: string | null = null;
  let run = 0;
  for (let i = 0; i < list.length; i++) {
    const next = list[i].layerId;
    if (next === id) {
      run++;
      continue;
    }
    if (id !== null) counts.set(id, (counts.get(id) ?? 0) + run);
    id = next;
    run = 1;
  }
  if (id !== null) counts.set(id, (counts.get(id) ?? 0) + run);
}

/** The number of records of the list on each layer id. */
export function countsByLayer(list: readonly OnLayer[]): ReadonlyMap<string, number> {
  let known = counts.get(list);
  if (!known) {
    const d = derivations.get(list);
    derivations.delete(list);
    const from = d?.from.deref();
    const base = from && counts.get(from);
    const made = new Map<string, number>(base ?? []);
    if (d && base) {
      for (const r of d.gone) {
        const id = r.layerId;
        const n = (made.get(id) ?? 0) - 1;
        if (n > 0) made.set(id, n);
        else made.delete(id);
      }
      for (const r of d.came) add(made, r.layerId);
    } else countInto(made, list);
    counts.set(list, (known = made));
  }
  return known;
}
