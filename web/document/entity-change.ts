// What each step did to the entity list, so that a view can follow a step by
// the records it removed and added instead of comparing whole lists. The log
// remembers the change that made each list, which lets an undo or redo tell
// its change too (a step read backwards).
import type { Entity } from './entity';

/**
 * What one step did to the entity list: `to` is `from` without the records
 * in `gone` (in the order of `from`) and with those in `came` (in the order
 * of `to`); every other record is shared and keeps its order. A view can
 * follow the step by these records alone instead of comparing the lists.
 */
export interface EntityListChange {
  readonly from: readonly Entity[];
  readonly to: readonly Entity[];
  readonly gone: readonly Entity[];
  readonly came: readonly Entity[];
}

/** A step's change kept for undo and redo; the list it started from is held weakly, so that the log never keeps lists the history dropped. */
interface KeptChange {
  readonly from: WeakRef<readonly Entity[]>;
  readonly gone: readonly Entity[];
  readonly came: readonly Entity[];
}

export class EntityChangeLog {
  /** The change an operation is about to commit (see `propose`). */
  private pending: EntityListChange | null = null;
  private lastChange: EntityListChange | null = null;
  /** The change that made each list, by the list it made. */
  private readonly into = new WeakMap<readonly Entity[], KeptChange>();

  /** How the list of the last step, undo or redo came from the one before,
   * or null when that is not known. */
  get last(): EntityListChange | null {
    return this.lastChange;
  }

  /** Remembers the list an operation made and what it changed; returns the list. */
  propose(from: readonly Entity[], to: readonly Entity[], gone: readonly Entity[], came: readonly Entity[]): readonly Entity[] {
    this.pending = from === to ? null : { from, to, gone, came };
    return to;
  }

  /** A step took the list from `from` to `to`: its change is the proposed one
   * when that describes exactly these lists, else unknown. */
  landed(from: readonly Entity[], to: readonly Entity[]): void {
    const c = this.pending;
    this.pending = null;
    if (from === to) return;
    this.lastChange = c && c.from === from && c.to === to ? c : null;
    if (this.lastChange) this.into.set(to, { from: new WeakRef(from), gone: this.lastChange.gone, came: this.lastChange.came });
  }

  /** An undo or redo swapped the list from `from` to `to`: known when one step
   * made one of them from the other. */
  swapped(from: readonly Entity[], to: readonly Entity[]): void {
    if (from !== to) this.lastChange = this.between(from, to);
  }

  /** The change between two lists when one step made one from the other (forwards or backwards). */
  private between(from: readonly Entity[], to: readonly Entity[]): EntityListChange | null {
    const forward = this.into.get(to);
    if (forward && forward.from.deref() === from) return { from, to, gone: forward.gone, came: forward.came };
    const backward = this.into.get(from);
    if (backward && backward.from.deref() === to) return { from, to, gone: backward.came, came: backward.gone };
    return null;
  }
}
