// Reading back the undo history of a large drawing: 1000 undo steps over 100,000
// entities, each step a list of its own (one entity more than the step before), as
// a long drawing session leaves it. Reported: whether the read kept every step
// under the reference cap, its time, and the heap the read history holds against
// the heap the written history held, measured in the same run (the baseline:
// what the program needed to keep the history before it saved it).
import { test } from 'vitest';
import type { Drawing } from '../web/document/drawing';
import { emptyDrawing } from '../web/document/drawing';
import type { Entity } from '../web/document/entity';
import type { HistorySnapshot } from '../web/document/history';
import { xyPlane } from '../web/geometry/plane';
import { historyReferenceCap, readHistoryCounted, serializeHistory } from '../web/project/history-json';

const entityCount = 100_000;
const stepCount = 1000;

declare const gc: () => void;
function heapMb(): number {
  gc();
  gc();
  return process.memoryUsage().heapUsed / 1_048_576;
}

test('history read-back at the reference cap', () => {
  const layer = emptyDrawing().layers[0];
  const entity = (i: number): Entity => ({ id: `e${i}`, layerId: layer.id, plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 1] } });
  const base: Entity[] = Array.from({ length: entityCount }, (_, i) => entity(i));
  const before = heapMb();
  let history: HistorySnapshot | null = null;
  {
    const undo: { label: string; state: Drawing }[] = [];
    let list = base;
    for (let k = 0; k < stepCount; k++) {
      list = [...list, entity(entityCount + k)];
      undo.push({ label: `Linie ${k}`, state: { layers: [layer], entities: list, bodies: [], currentLayerId: layer.id, currentSketchLayerId: null } });
    }
    history = { undo, redo: [] };
  }
  const heldMb = heapMb() - before;
  const files = serializeHistory(history);
  history = null;
  const written = heapMb();

  const t0 = performance.now();
  let read = readHistoryCounted(files);
  const readMs = performance.now() - t0;
  const readMb = heapMb() - written;
  const references = read!.history.undo.reduce((sum, u) => sum + u.state.entities.length, 0);
  console.log(
    [
      `history: ${stepCount} steps over ${entityCount} entities, ${(references / 1e6).toFixed(1)} M references, cap ${historyReferenceCap / 1e6} M`,
      `kept ${read!.keptSteps} of ${read!.storedSteps} steps in ${readMs.toFixed(0)} ms`,
      `heap: written history held ${heldMb.toFixed(0)} MB, read history holds ${readMb.toFixed(0)} MB (${(readMb / heldMb).toFixed(2)} × baseline)`,
    ].join('\n'),
  );
  read = null;
});
