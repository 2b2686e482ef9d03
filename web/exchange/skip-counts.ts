// What a reader left out, counted by kind, so that the import can tell the user more than a number.

/** Counts by kind ("Texte", "Papierbereich" …); they add up to the reader's `skipped`. */
export type SkipCounts = Readonly<Record<string, number>>;

/** Counts one more of a kind. */
export function countSkip(counts: Record<string, number>, kind: string): void {
  counts[kind] = (counts[kind] ?? 0) + 1;
}

/** Curves whose numbers no drawing can hold (overflowing, collapsed). */
export const skipBroken = 'unbrauchbare Geometrie';
