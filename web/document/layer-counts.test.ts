import { describe, expect, it } from 'vitest';
import { DrawingDocument } from './drawing-document';
import type { Entity } from './entity';
import { countsByLayer } from './layer-counts';

/** Records whose layer is read through a counter: the counts' cost is the number of reads. */
function counted(n: number, layerOf: (i: number) => string, reads: { n: number }, prefix: string): Entity[] {
  return Array.from({ length: n }, (_, i) => {
    const layerId = layerOf(i);
    return {
      id: `${prefix}${i}`,
      get layerId() {
        reads.n++;
        return layerId;
      },
      plane: { kind: 'xy', offset: 0 },
      curve: { type: 'line', a: [i, 0], b: [i, 1] },
    } as Entity;
  });
}

/** The oracle: every record counted afresh. */
function bruteCounts(list: readonly Entity[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const e of list) out[e.layerId] = (out[e.layerId] ?? 0) + 1;
  return out;
}

describe('the records on each layer', () => {
  it('follow each step, an undo and a redo at the cost of the records the step changed', () => {
    const doc = new DrawingDocument();
    const [a, b] = [doc.currentLayer.id, doc.addLayer('B').id];
    const reads = { n: 0 };
    doc.addNewEntities(counted(20_000, (i) => (i % 3 ? a : b), reads, 'x'));
    expect(Object.fromEntries(countsByLayer(doc.state.entities))).toEqual(bruteCounts(doc.state.entities));
    const steps: [string, () => void, number][] = [
      ['an import of 300', () => doc.addNewEntities(counted(300, () => b, reads, 'y')), 300],
      ['50 removed', () => doc.removeEntities(doc.state.entities.slice(100, 150).map((e) => e.id)), 50],
      ['undone', () => doc.undo(), 50],
      ['redone', () => doc.redo(), 50],
    ];
    for (const [name, step, changed] of steps) {
      step();
      reads.n = 0;
      const counts = Object.fromEntries(countsByLayer(doc.state.entities));
      // The layer of each record changed is read once; none of the others.
      expect(reads.n, name).toBeLessThanOrEqual(changed);
      expect(counts, name).toEqual(bruteCounts(doc.state.entities));
    }
  });
});
