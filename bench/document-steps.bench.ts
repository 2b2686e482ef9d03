// How much one document step costs on a large drawing. A step may copy each
// changed list once (an array of references) and build one object per changed
// record; it must not touch unchanged records beyond that copy. The baseline,
// measured in the same run, is exactly that one copy of a 100,000-entry list.
import { test } from 'vitest';
import type { Curve2D } from '../web/geometry/curve';
import { xyPlane } from '../web/geometry/plane';
import { DrawingDocument } from '../web/document/drawing-document';
import { emptyDrawing } from '../web/document/drawing';
import type { Entity } from '../web/document/entity';
import { medianMs } from './timing';

const size = 100_000;

function bigDocument(): DrawingDocument {
  const base = emptyDrawing();
  const layerId = base.layers[0].id;
  const entities: Entity[] = [];
  for (let i = 0; i < size; i++) {
    entities.push({ id: `e${i}`, layerId, plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 1] } });
  }
  return new DrawingDocument({ ...base, entities });
}

test('document step cost on 100,000 entities', () => {
  const source = bigDocument().state.entities;
  let sink = 0;
  const baseline = medianMs(50, () => {
    const copy = source.slice();
    sink += copy.length;
  });

  const rows: string[] = [];
  const report = (name: string, changed: number, ms: number) => {
    rows.push(
      `${name.padEnd(42)} ${ms.toFixed(3).padStart(8)} ms/step  ${((Math.max(0, ms - baseline) * 1000) / Math.max(1, changed)).toFixed(3).padStart(9)} µs/changed record beyond the copy  ${(ms / baseline).toFixed(2).padStart(6)} × baseline`,
    );
  };

  for (const changed of [1, 100, 10_000]) {
    const doc = bigDocument();
    const curve: Curve2D = { type: 'line', a: [0, 0], b: [5, 5] };
    const map = new Map<string, Curve2D>();
    for (let i = 0; i < changed; i++) map.set(`e${i * Math.floor(size / changed)}`, curve);
    const before = doc.state.entities;
    const ms = medianMs(30, () => doc.updateCurves(map));
    // Every record that was not changed is the very same object as before.
    const after = doc.state.entities;
    let shared = 0;
    for (let i = 0; i < size; i++) if (after[i] === before[i]) shared++;
    if (shared !== size - changed) throw new Error(`shared ${shared}, expected ${size - changed}`);
    report(`updateCurves, ${changed} changed`, changed, ms);
  }

  {
    const doc = bigDocument();
    doc.select(['e1', 'e500', 'e99999']);
    const curve: Curve2D = { type: 'line', a: [0, 0], b: [5, 5] };
    const ms = medianMs(30, () => doc.updateCurves(new Map([['e7', curve]])));
    report('updateCurves, 1 changed, 3 selected', 1, ms);
  }
  {
    const doc = bigDocument();
    const ms = medianMs(30, () => doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [1, 1] }, plane: xyPlane }]));
    report('addEntities, 1 new', 1, ms);
  }
  {
    const doc = bigDocument();
    const ms = medianMs(30, () => doc.addLayer());
    report('addLayer (entities untouched)', 1, ms);
  }
  {
    const doc = bigDocument();
    doc.updateCurves(new Map([['e3', { type: 'line', a: [0, 0], b: [2, 2] }]]));
    const ms = medianMs(30, () => {
      doc.undo();
      doc.redo();
    });
    report('undo + redo', 1, ms / 2);
  }
  {
    const doc = bigDocument();
    const ms = medianMs(30, () =>
      doc.transact('Drei Schritte', () => {
        for (let k = 0; k < 3; k++) doc.updateCurves(new Map([[`e${k}`, { type: 'line', a: [k, 0], b: [0, k] }]]));
      }),
    );
    report('transaction of 3 updates (3 list copies)', 3, ms);
  }

  {
    // Everything selected; a transaction of ten updates. Before, every commit
    // walked the whole selection to drop what was no longer selectable; that
    // walk is repeated here (on the same document) as the baseline.
    const doc = bigDocument();
    doc.selectAll();
    const tenUpdates = () =>
      doc.transact('Zehn Schritte', () => {
        for (let k = 0; k < 10; k++) doc.updateCurves(new Map([[`e${k * 997}`, { type: 'line', a: [k, 0], b: [0, k] }]]));
      });
    const wholeSelectionWalk = () => {
      for (const id of [...doc.selection]) {
        const record = doc.entity(id) ?? doc.body(id);
        const layer = record && doc.layer(record.layerId);
        if (!layer || !layer.visible || layer.locked) sink++;
      }
    };
    const ms = medianMs(10, tenUpdates);
    const before = medianMs(10, () => {
      tenUpdates();
      for (let k = 0; k < 10; k++) wholeSelectionWalk();
    });
    if (doc.selection.size !== size) throw new Error('selection lost records');
    rows.push(
      `transaction of 10 updates, ${size} selected   ${ms.toFixed(3).padStart(8)} ms   before (a walk of the selection per commit): ${before.toFixed(3)} ms   ratio ${(ms / before).toFixed(3)}`,
    );
  }

  console.log(
    [
      `baseline: one copy of a ${size}-entry list = ${baseline.toFixed(3)} ms`,
      ...rows,
      `(checksum ${sink > 0 ? 'ok' : '-'})`,
    ].join('\n'),
  );
});
