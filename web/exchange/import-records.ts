// The records of a large import are made before the step that adds them, a few milliseconds at a
// time with the page free in between: 200,000 records made in one task hold the window for a
// tenth of a second and more, and the step itself then only joins the lists.
import type { Entity } from '../document/entity';

/** How long one part may take before the page gets its turn. */
export const recordSliceMs = 8;

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/** The page's turn: after the tasks waiting now (input and frames among them). */
export const pageTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** One record per item, in order, made in parts of about sliceMs with the page's turn between them. */
export async function recordsInSlices<T>(items: readonly T[], make: (item: T) => Entity, sliceMs = recordSliceMs): Promise<Entity[]> {
  const out: Entity[] = [];
  let i = 0;
  while (i < items.length) {
    const end = now() + sliceMs;
    while (i < items.length) {
      out.push(make(items[i++]));
      // The clock is read every few records: a record costs less than reading it.
      if ((i & 255) === 0 && now() >= end) break;
    }
    if (i < items.length) await pageTurn();
  }
  return out;
}
