// The selected ids as an immutable value. The document replaces it on every
// change, so a view may keep the value it showed last and compare it with the
// next one without copying anything.
//
// A value made from another by a few ids shares the other's ids and keeps its
// own additions and removals beside them; once those grow past a small part of
// the shared ids they are folded into a set of its own. Adding one id to a
// selection of 100,000 therefore costs about the additions made since the last
// fold, and a fold happens only after hundreds of them.
//
// Selecting everything selectable keeps the drawing's lists instead of a set
// of every id: its membership is answered through the lists' id index and
// their layers, and a view that shows the same lists can tell each record's
// state from its layer alone.
//
// The ids come out in the order a JavaScript Set filled by the same additions
// and deletions would give: an id added again after it left goes to the end.
import type { Body } from './body';
import type { Entity } from './entity';
import { findById } from './id-index';
import { countsByLayer } from './layer-counts';
import { type DrawingLayer, isSelectableLayer } from './layer';

/** The lists a selection of everything selectable was taken from. */
export interface SelectableLists {
  readonly entities: readonly Entity[];
  readonly bodies: readonly Body[];
  readonly layers: readonly DrawingLayer[];
}

/** The ids a selection shares with the one it was made from. */
interface Shared {
  has(id: string): boolean;
  readonly size: number;
  [Symbol.iterator](): Iterator<string>;
}

/** At least the number of shared ids, known without counting them. */
function boundOf(shared: Shared): number {
  return shared instanceof EverySelectable ? shared.lists.entities.length + shared.lists.bodies.length : shared.size;
}

/** Every record on a visible, unlocked layer of the lists. */
class EverySelectable implements Shared {
  private readonly layerIds: ReadonlySet<string>;
  private counted = -1;

  constructor(readonly lists: SelectableLists) {
    this.layerIds = new Set(lists.layers.filter(isSelectableLayer).map((l) => l.id));
  }

  has(id: string): boolean {
    const r = findById(this.lists.entities, id) ?? findById(this.lists.bodies, id);
    return r !== undefined && this.layerIds.has(r.layerId);
  }

  get size(): number {
    if (this.counted < 0) {
      // By the counts per layer, made once per list.
      let n = 0;
      for (const list of [this.lists.entities, this.lists.bodies]) for (const [layerId, count] of countsByLayer(list)) if (this.layerIds.has(layerId)) n += count;
      this.counted = n;
    }
    return this.counted;
  }

  /**
   * The order selecting every record one after another gives: list order,
   * entities before bodies, except that a group's members all come where the
   * first of them stands.
   */
  *[Symbol.iterator](): Iterator<string> {
    const { entities, bodies } = this.lists;
    let members: Map<string, string[]> | null = null;
    const done = new Set<string>();
    for (const list of [entities, bodies]) {
      for (const r of list) {
        if (!this.layerIds.has(r.layerId)) continue;
        if (!r.group) {
          yield r.id;
          continue;
        }
        if (done.has(r.group)) continue;
        done.add(r.group);
        if (!members) {
          members = new Map();
          for (const l of [entities, bodies]) {
            for (const m of l) {
              if (!m.group || !this.layerIds.has(m.layerId)) continue;
              const known = members.get(m.group);
              if (known) known.push(m.id);
              else members.set(m.group, [m.id]);
            }
          }
        }
        yield* members.get(r.group) ?? [];
      }
    }
  }
}

const noIds: ReadonlySet<string> = new Set();

/**
 * How a selection was made from the one before it: the ids that entered or
 * left, or null when it was made afresh (then every id may have changed).
 */
interface Made {
  readonly from: WeakRef<Selection>;
  readonly ids: readonly string[] | null;
}

export class Selection implements ReadonlySet<string> {
  static readonly empty = new Selection(noIds, noIds, noIds, null);

  /**
   * The ids in their order (repeats once), as the selection that replaces
   * `previous`: when both are small, the ids of both are kept as what changed.
   */
  static of(ids: Iterable<string>, previous: Selection | null = null): Selection {
    const set = new Set(ids);
    const made: Made | null = previous && previous.size + set.size <= listedChanges ? { from: new WeakRef(previous), ids: [...previous, ...set] } : null;
    if (set.size === 0) return made ? new Selection(noIds, noIds, noIds, made) : Selection.empty;
    return new Selection(set, noIds, noIds, made);
  }

  /** Every record of the lists on a visible, unlocked layer. */
  static everySelectable(lists: SelectableLists): Selection {
    return new Selection(new EverySelectable(lists), noIds, noIds, null);
  }

  private constructor(
    private readonly shared: Shared,
    /** Ids that are not among the shared ones, or that left them and came back (then they stand last). */
    private readonly added: ReadonlySet<string>,
    /** Shared ids that are not selected. */
    private readonly removed: ReadonlySet<string>,
    private readonly made: Made | null,
  ) {}

  get size(): number {
    return this.shared.size - this.removed.size + this.added.size;
  }

  has(id: string): boolean {
    return this.added.has(id) || (!this.removed.has(id) && this.shared.has(id));
  }

  /**
   * The lists when this is every selectable record of them and nothing else,
   * else null: whoever shows those lists can tell what is selected by each
   * record's layer.
   */
  get everySelectableOf(): SelectableLists | null {
    return this.shared instanceof EverySelectable && this.added.size === 0 && this.removed.size === 0 ? this.shared.lists : null;
  }

  /**
   * The lists and this selection's own additions and removals when it is
   * everything selectable of those lists but for them, else null: whoever
   * walks those lists tells a record's state by its layer and two small sets.
   */
  get aroundEverySelectable(): { readonly lists: SelectableLists; readonly added: ReadonlySet<string>; readonly removed: ReadonlySet<string> } | null {
    return this.shared instanceof EverySelectable ? { lists: this.shared.lists, added: this.added, removed: this.removed } : null;
  }

  /**
   * This selection with the ids of `add` added and those of `remove` taken
   * out (removal first); this very value when nothing changes.
   */
  with(add: Iterable<string>, remove: Iterable<string> = []): Selection {
    const added = new Set(this.added);
    const removed = new Set(this.removed);
    const changed: string[] = [];
    for (const id of remove) {
      if (added.delete(id)) changed.push(id);
      else if (!removed.has(id) && this.shared.has(id)) {
        removed.add(id);
        changed.push(id);
      }
    }
    for (const id of add) {
      if (added.has(id) || (!removed.has(id) && this.shared.has(id))) continue;
      added.add(id);
      changed.push(id);
    }
    if (changed.length === 0) return this;
    const made: Made = { from: new WeakRef(this), ids: changed.length <= listedChanges ? changed : null };
    // Sizes by a bound: counting everything selectable walks the drawing.
    const bound = boundOf(this.shared);
    // Nothing shared: the additions are the ids, in their order.
    if (bound === 0) return new Selection(added, noIds, noIds, made);
    if (added.size + removed.size <= foldLimit(bound)) return new Selection(this.shared, added, removed, made);
    // Folded: one set in the order the ids stand in.
    const own = new Selection(this.shared, added, removed, null);
    return new Selection(new Set(own), noIds, noIds, made);
  }

  /**
   * The ids whose state differs between `earlier` and this selection, when
   * this one was made from it by at most a few steps of a few ids each (ids
   * may repeat); null when that is not known.
   */
  changedSince(earlier: ReadonlySet<string>, steps = 8): readonly string[] | null {
    if (earlier === this) return [];
    const out: string[] = [];
    let at: Selection | undefined = this;
    for (let k = 0; k < steps && at; k++) {
      const made: Made | null = at.made;
      if (!made || made.ids === null) return null;
      for (const id of made.ids) out.push(id);
      at = made.from.deref();
      if (at === earlier) return out;
    }
    return null;
  }

  *[Symbol.iterator](): IterableIterator<string> {
    const { added, removed } = this;
    if (removed.size === 0) yield* this.shared;
    else for (const id of this.shared) if (!removed.has(id)) yield id;
    yield* added;
  }

  *keys(): IterableIterator<string> {
    yield* this;
  }

  *values(): IterableIterator<string> {
    yield* this;
  }

  *entries(): IterableIterator<[string, string]> {
    for (const id of this) yield [id, id];
  }

  forEach(fn: (value: string, key: string, set: ReadonlySet<string>) => void, thisArg?: unknown): void {
    for (const id of this) fn.call(thisArg, id, id, this);
  }
}

/** Up to how many changed ids a selection keeps as the change from the one before it (more: "any may have changed"). */
const listedChanges = 4096;

/** How many own additions and removals a selection keeps beside `shared` ids before it folds them in. */
function foldLimit(shared: number): number {
  return 32 + 4 * Math.ceil(Math.sqrt(shared));
}
