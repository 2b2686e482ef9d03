// How much one document step costs on a large drawing. A step may copy each
// changed list once (an array of references) and build one object per changed
// record; it must not touch unchanged records beyond that copy. The baseline,
// measured in the same run, is exactly that one copy of a 100,000-entry list.
// Selecting is measured against the selection as it was (bench/before).
import { test } from 'vitest';
import type { Curve2D } from '../web/geometry/curve';
import { xyPlane } from '../web/geometry/plane';
import { DrawingDocument } from '../web/document/drawing-document';
import { emptyDrawing } from '../web/document/drawing';
import type { Entity } from '../web/document/entity';
import { SelectionAsItWas } from './before/document-selection';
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

  {
    // Selecting, against the selection as it was: one set changed in place and
    // walked whole after every select (bench/before), on the same drawing.
    const doc = bigDocument();
    const old = new SelectionAsItWas();
    const drawing = doc.state;
    const ids = (k: number, count: number) => Array.from({ length: count }, (_, j) => `e${(k * 7919 + j * 104_729) % size}`);
    const compare = (name: string, now: (k: number) => void, was: (k: number) => void, prepareNow: (k: number) => void = () => {}, prepareWas: (k: number) => void = () => {}) => {
      const timed = (prepare: (k: number) => void, run: (k: number) => void) => {
        const times: number[] = [];
        for (let k = 0; k < 13; k++) {
          prepare(k);
          const t0 = performance.now();
          run(k);
          if (k >= 3) times.push(performance.now() - t0);
        }
        return times.sort((a, b) => a - b)[times.length >> 1];
      };
      const a = timed(prepareNow, now);
      const b = timed(prepareWas, was);
      rows.push(`${name.padEnd(42)} ${a.toFixed(3).padStart(8)} ms   as it was ${b.toFixed(3).padStart(8)} ms   ${(b / a).toFixed(0)}× faster`);
    };
    let sinkEntities = 0;
    compare('select all', () => doc.selectAll(), () => old.selectAll(drawing), () => doc.clearSelection(), () => old.clear());
    compare('select all, then count it', () => (doc.selectAll(), (sinkEntities += doc.selection.size)), () => (old.selectAll(drawing), (sinkEntities += old.ids.size)), () => doc.clearSelection(), () => old.clear());
    // An edit makes a new list, whose counts per layer are made once.
    const edit = (d: DrawingDocument, k: number) => d.updateCurves(new Map([[`e${k}`, { type: 'line', a: [k, 0], b: [0, k] }]]));
    const wasDoc = bigDocument();
    compare(
      'select all after an edit, then count it',
      () => (doc.selectAll(), (sinkEntities += doc.selection.size)),
      () => (old.selectAll(wasDoc.state), (sinkEntities += old.ids.size)),
      (k) => (doc.clearSelection(), edit(doc, k)),
      (k) => (old.clear(), edit(wasDoc, k)),
    );
    compare('one added to everything selected', (k) => doc.select(ids(k, 1), 'add'), (k) => old.select(drawing, ids(k, 1), 'add'), (k) => (doc.selectAll(), doc.select(ids(k, 1), 'remove')), (k) => (old.selectAll(drawing), old.select(drawing, ids(k, 1), 'remove')));
    compare('one taken out of everything selected', (k) => doc.select(ids(k, 1), 'toggle'), (k) => old.select(drawing, ids(k, 1), 'toggle'), () => doc.selectAll(), () => old.selectAll(drawing));
    compare('a click on one', (k) => doc.select(ids(k, 1)), (k) => old.select(drawing, ids(k, 1)));
    compare('a window of 10,000', (k) => doc.select(ids(k, 10_000)), (k) => old.select(drawing, ids(k, 10_000)), () => doc.clearSelection(), () => old.clear());
    compare('the selected entities of 3 selected', () => (sinkEntities += doc.selectedEntities().length), () => (sinkEntities += old.selectedEntities(drawing).length), (k) => doc.select(ids(k, 3)), (k) => old.select(drawing, ids(k, 3)));
    compare('the selected entities of everything', () => (sinkEntities += doc.selectedEntities().length), () => (sinkEntities += old.selectedEntities(drawing).length), () => doc.selectAll(), () => old.selectAll(drawing));
    if (sinkEntities === 0) throw new Error('nothing selected');
  }
  {
    // Undo and redo of one edit with everything selected: the selection cleaned by the step's records, against a walk of all of it.
    const doc = bigDocument();
    doc.updateCurves(new Map([['e3', { type: 'line', a: [0, 0], b: [2, 2] }]]));
    doc.selectAll();
    const undoRedo = () => {
      doc.undo();
      doc.redo();
    };
    const wholeSelectionWalk = () => {
      for (const id of [...doc.selection]) {
        const record = doc.entity(id) ?? doc.body(id);
        const layer = record && doc.layer(record.layerId);
        if (!layer || !layer.visible || layer.locked) sink++;
      }
    };
    const ms = medianMs(10, undoRedo) / 2;
    const before = medianMs(10, () => (undoRedo(), wholeSelectionWalk(), wholeSelectionWalk())) / 2;
    if (doc.selection.size !== size) throw new Error('selection lost records');
    rows.push(`undo or redo with ${size} selected              ${ms.toFixed(3).padStart(8)} ms   before (a walk of the selection each): ${before.toFixed(3)} ms   ratio ${(ms / before).toFixed(3)}`);
  }

  console.log(
    [
      `baseline: one copy of a ${size}-entry list = ${baseline.toFixed(3)} ms`,
      ...rows,
      `(checksum ${sink > 0 ? 'ok' : '-'})`,
    ].join('\n'),
  );
});
