// The recent changes of a scene's drawn items, so that picking can follow an
// edit by what it changed instead of walking every item again.

/**
 * One change of the drawn items: `was` replaced by `now` in its place among
 * the items, `now` added after every other item (was null), or `was` dropped
 * (now null). These are the changes of a list of items kept by entity in
 * insertion order, as a Map keeps them.
 */
export interface PickSceneChange<I> {
  readonly was: I | null;
  readonly now: I | null;
}

/**
 * The last changes with the scene revision each one made. Only a bounded
 * number is kept (old items are not held alive for long); asking for the
 * changes since a revision older than that gives null, and the reader walks
 * the items instead.
 */
export class PickChangeLog<I> {
  private readonly revisions: number[] = [];
  private readonly changes: PickSceneChange<I>[] = [];
  /** Every change up to this revision has been let go. */
  private forgotten = -Infinity;

  constructor(private readonly keep = 512) {}

  /** Notes a change made by the scene's step to revision. */
  add(revision: number, was: I | null, now: I | null): void {
    this.revisions.push(revision);
    this.changes.push({ was, now });
    if (this.changes.length > 2 * this.keep) {
      const drop = this.changes.length - this.keep;
      this.forgotten = this.revisions[drop - 1];
      this.revisions.splice(0, drop);
      this.changes.splice(0, drop);
    }
  }

  /** The changes after revision in the order they were made, or null when some of them were let go. */
  since(revision: number): readonly PickSceneChange<I>[] | null {
    if (revision < this.forgotten) return null;
    let lo = 0;
    let hi = this.revisions.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.revisions[mid] <= revision) lo = mid + 1;
      else hi = mid;
    }
    return this.changes.slice(lo);
  }
}
