// Index lists of the undo history, written compactly: ascending runs of three or
// more as [first, length], everything else as plain numbers.

export type RunEncoded = (number | [number, number])[];

/** 0 1 2 3 7 8 10 -> [[0,4],7,8,10]. */
export function encodeRuns(indices: readonly number[]): RunEncoded {
  const out: RunEncoded = [];
  let i = 0;
  while (i < indices.length) {
    let j = i + 1;
    while (j < indices.length && indices[j] === indices[j - 1] + 1) j++;
    const length = j - i;
    if (length >= 3) {
      out.push([indices[i], length]);
    } else {
      for (let k = i; k < j; k++) out.push(indices[k]);
    }
    i = j;
  }
  return out;
}

/**
 * The same text for an index list given as ranges (pairs first, length) that
 * are already maximal: no range starts where the one before it ends.
 */
export function encodeRanges(ranges: readonly number[]): RunEncoded {
  const out: RunEncoded = [];
  for (let k = 0; k < ranges.length; k += 2) {
    const first = ranges[k];
    const length = ranges[k + 1];
    if (length >= 3) out.push([first, length]);
    else for (let i = 0; i < length; i++) out.push(first + i);
  }
  return out;
}

/**
 * Expands a stored run list, stopping after `limit` indices (the size of the
 * table the indices point into), so that a crafted pair such as [0, 1e12]
 * cannot make the reader loop or allocate without bound. Entries that are
 * neither numbers nor pairs of numbers are passed over.
 */
export function decodeRuns(value: readonly unknown[], limit: number): number[] {
  const out: number[] = [];
  for (const item of value) {
    if (out.length >= limit) break;
    if (typeof item === 'number') {
      out.push(item);
    } else if (
      Array.isArray(item) &&
      typeof item[0] === 'number' &&
      typeof item[1] === 'number' &&
      Number.isFinite(item[0]) &&
      Number.isFinite(item[1])
    ) {
      const [first, length] = item as [number, number];
      for (let k = 0; k < length && out.length < limit; k++) out.push(first + k);
    }
  }
  return out;
}
