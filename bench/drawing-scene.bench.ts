// Building the drawing scene for 10,000 entities, and bringing it up to date
// after one entity changed, against the least a pass over every entity can cost
// (one map lookup and identity comparison per entity). Then the same drawing at
// 100,000 entities: updates by one change and selection changes, printed next to
// the scene as it was before it followed the step's changes (bench/before),
// measured in the same run. Last, selecting at 100,000 entities, document and
// scene together, against the document's selection as it was (bench/before).
import { test } from 'vitest';
import { DrawingDocument, type EntityListChange, type SelectMode } from '../web/document/drawing-document';
import { emptyDrawing } from '../web/document/drawing';
import type { Entity } from '../web/document/entity';
import type { DrawingLayer } from '../web/document/layer';
import type { Curve2D } from '../web/geometry/curve';
import { xyPlane } from '../web/geometry/plane';
import { RawStrokePreview, StoredPressures } from '../web/sketching/sketch-commands';
import { conditionStroke } from '../web/strokes/conditioning';
import { LiveConditioning } from '../web/strokes/live-conditioning';
import type { StrokePoint } from '../web/strokes/stroke-point';
import { DrawingScene } from '../web/viewing/drawing-scene';
import { listChanges } from '../web/viewing/list-changes';
import { SelectionAsItWas } from './before/document-selection';
import { DrawingScene as PreviousScene } from './before/drawing-scene';
import { bestTimePerCall } from './timing';

const layers: DrawingLayer[] = [0, 1, 2, 3].map((i) => ({
  id: `L${i}`,
  name: `Ebene ${i}`,
  color: ['#ffffff', '#ff6b5e', '#4fb0ff', '#6ad08a'][i],
  visible: true,
  locked: i === 3,
  kind: 'cad',
}));

function makeEntity(i: number): Entity {
  const x = (i % 100) * 12;
  const y = Math.floor(i / 100) * 12;
  const layerId = `L${i % 4}`;
  const kind = i % 20;
  let curve: Curve2D;
  const extra: { -readonly [K in keyof Entity]?: Entity[K] } = {};
  if (kind < 8) curve = { type: 'line', a: [x, y], b: [x + 10, y + 3] };
  else if (kind < 12) curve = { type: 'circle', center: [x + 5, y + 5], radius: 4 };
  else if (kind < 15) curve = { type: 'arc', center: [x + 5, y + 5], radius: 5, start: 0, sweep: 2 };
  else if (kind < 17) {
    curve = { type: 'polyline', points: [[x, y], [x + 8, y], [x + 8, y + 8], [x, y + 8]], closed: true };
    extra.fill = '#ffd84d';
    extra.fillOpacity = 0.6;
  } else if (kind < 19) {
    curve = { type: 'polyline', points: Array.from({ length: 40 }, (_, k) => [x + k * 0.25, y + Math.sin(k / 4)] as [number, number]), closed: false };
    extra.sketch = { brush: kind === 17 ? 'ink' : 'pencilHB', color: '#333333', opacity: 0.8, width: 0.6, pressure: [] };
  } else {
    curve = { type: 'polyline', points: [[x, y], [x + 10, y], [x + 5, y + 6]], closed: false };
    extra.dim = 'aligned';
  }
  return { id: `e${i}`, layerId, plane: xyPlane, curve, ...extra };
}

/** Milliseconds per call of fn (best of a few timed rounds). */
function timePerCall(fn: () => void, minMs = 60): number {
  return bestTimePerCall(fn, { warmups: 1, rounds: 5, minMs });
}

test('drawing scene build and update of one changed entity', () => {
  const n = 10_000;
  const entities = Array.from({ length: n }, (_, i) => makeEntity(i));

  const t0 = performance.now();
  const scene = new DrawingScene();
  scene.update(entities, layers);
  const build = performance.now() - t0;

  const lookup = new Map(entities.map((e) => [e.id, e]));
  let sink = 0;
  const baseline = timePerCall(() => {
    for (const e of entities) if (lookup.get(e.id) === e) sink++;
  });

  let flip = 0;
  const changedLine = timePerCall(() => {
    const list = entities.slice();
    const e = list[0];
    list[0] = { ...e, curve: { type: 'line', a: [0, 0], b: [10, 3 + (flip++ % 2)] } };
    scene.update(list, layers);
  });
  const changedStroke = timePerCall(() => {
    const list = entities.slice();
    const e = list[17];
    list[17] = { ...e, sketch: { ...e.sketch!, opacity: 0.5 + (flip++ % 2) * 0.1 } };
    scene.update(list, layers);
  });
  const nothingChanged = timePerCall(() => scene.update(entities, layers));
  const hover = timePerCall(() => scene.setHover(`e${flip++ % 2}`));

  const row = (name: string, ms: number) =>
    `  ${name.padEnd(40)} ${ms.toFixed(3).padStart(9)} ms  ${((ms * 1000) / n).toFixed(3)} µs/entity  ${(ms / baseline).toFixed(1)}× baseline`;
  console.log(
    [
      '',
      `  ${n} entities (lines, circles, arcs, filled squares, ink and pencil strokes, dimensions)`,
      row('first build', build),
      row('baseline: lookup + identity per entity', baseline),
      row('update, nothing changed (per-entity pass)', nothingChanged),
      row('update, one line changed', changedLine),
      row('update, one stroke changed', changedStroke),
      row('hover change (restyle)', hover),
      `  (sink ${sink > 0 ? 'ok' : 0})`,
    ].join('\n'),
  );
});

test('drawing scene at 100,000 entities: one change and selection changes against the previous scene', () => {
  const n = 100_000;
  const entities = Array.from({ length: n }, (_, i) => makeEntity(i));
  const ids = entities.map((e) => e.id);
  const rows: string[] = ['', `  ${n} entities, ms per call (median): now / before (ratio)`];
  const scenes = { now: new DrawingScene(), before: new PreviousScene() };
  for (const s of Object.values(scenes)) {
    s.update(entities, layers);
    s.setSelection([]);
  }
  /** Median time of `run` alone; `prepare` (the document's part, e.g. copying the list) is not timed. */
  const measure = <P>(name: string, runs: number, prepare: (s: DrawingScene | PreviousScene, k: number) => P, run: (s: DrawingScene | PreviousScene, p: P) => void) => {
    const t: Record<string, number> = {};
    for (const [key, s] of Object.entries(scenes)) {
      const times: number[] = [];
      for (let k = 0; k < runs + 2; k++) {
        const p = prepare(s, k);
        const t0 = performance.now();
        run(s, p);
        if (k >= 2) times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      t[key] = times[times.length >> 1];
    }
    rows.push(`  ${name.padEnd(50)} ${t.now.toFixed(3).padStart(9)} / ${t.before.toFixed(3).padStart(9)}  (${(t.before / t.now).toFixed(1)}× faster)`);
  };
  const lists = new Map<DrawingScene | PreviousScene, readonly Entity[]>();
  const update = (s: DrawingScene | PreviousScene, list: readonly Entity[]) => {
    lists.set(s, list);
    s.update(list, layers);
  };
  measure(
    'update, one line changed',
    30,
    (s, k) => {
      const list = (lists.get(s) ?? entities).slice();
      const i = 20 * ((k * 997) % 5000);
      list[i] = { ...list[i], curve: { type: 'line', a: [0, 0], b: [10, 3 + (k % 7)] } };
      return list;
    },
    update,
  );
  {
    // The part of the update that finds what changed: a pass of identity comparisons.
    const list = entities.slice();
    list[50_000] = { ...list[50_000] };
    const ms = bestTimePerCall(() => listChanges(entities, list), { warmups: 2, rounds: 5, minMs: 50 });
    rows.push(`    of which finding the changed records              ${ms.toFixed(3).padStart(9)}`);
  }
  /** An edit as the document makes it, handed over with the step's change record: no pass over the lists. */
  const measureStep = (name: string, edit: (doc: DrawingDocument, k: number) => void) => {
    const docs = new Map<DrawingScene | PreviousScene, DrawingDocument>();
    measure(
      name,
      30,
      (s, k): [readonly Entity[], EntityListChange | null] => {
        let doc = docs.get(s);
        if (!doc) docs.set(s, (doc = new DrawingDocument({ ...emptyDrawing(), layers, entities: lists.get(s) ?? entities, currentLayerId: 'L0' })));
        edit(doc, k);
        return [doc.state.entities, doc.entityChange];
      },
      (s, [list, change]) => {
        lists.set(s, list);
        if (s instanceof DrawingScene) s.update(list, layers, change);
        else s.update(list, layers);
      },
    );
  };
  const replaceOne = (doc: DrawingDocument, id: string, edit: (e: Entity) => Entity) =>
    doc.replaceEntities(new Map([[id, edit(doc.state.entities.find((e) => e.id === id)!)]]));
  measureStep("update, one line changed, step's record", (doc, k) =>
    doc.updateCurves(new Map([[`e${20 * ((k * 991) % 5000)}`, { type: 'line', a: [0, 0], b: [10, 3 + (k % 5)] }]])),
  );
  measureStep("update, one fill changed, step's record", (doc, k) =>
    replaceOne(doc, `e${20 * ((k * 991) % 5000) + 15}`, (e) => ({
      ...e,
      curve: { type: 'polyline', points: (e.curve as { points: [number, number][] }).points.map(([x, y]) => [x + (k % 3) * 0.1, y] as [number, number]), closed: true },
    })),
  );
  measureStep("update, one ink stroke changed, step's record", (doc, k) =>
    replaceOne(doc, `e${20 * ((k * 991) % 5000) + 17}`, (e) => ({ ...e, sketch: { ...e.sketch!, opacity: 0.5 + (k % 3) * 0.1 } })),
  );
  {
    // A stroke drawn on the top layer and deleted again.
    const drawn = new Map<DrawingDocument, string>();
    measureStep("update, a stroke drawn and deleted, step's record", (doc, k) => {
      const id = drawn.get(doc);
      if (id !== undefined) {
        doc.removeEntities([id]);
        drawn.delete(doc);
        return;
      }
      const points = Array.from({ length: 40 }, (_, j) => [j * 0.25, 5 + Math.sin(j / 4) + (k % 3)] as [number, number]);
      const [e] = doc.addEntities([{ curve: { type: 'polyline', points, closed: false }, plane: xyPlane, layerId: 'L3', sketch: { brush: 'ink', color: '#333333', opacity: 0.8, width: 0.6, pressure: [] } }]);
      drawn.set(doc, e.id);
    });
  }
  // Fills and strokes are drawn in batches by their drawing order: an edit of one rearranges them.
  measure(
    'update, one fill changed',
    30,
    (s, k) => {
      const list = (lists.get(s) ?? entities).slice();
      const i = 20 * ((k * 997) % 5000) + 15;
      const x = (i % 100) * 12 + (k % 3);
      const y = Math.floor(i / 100) * 12;
      list[i] = { ...list[i], curve: { type: 'polyline', points: [[x, y], [x + 8, y], [x + 8, y + 8], [x, y + 8]], closed: true } };
      return list;
    },
    update,
  );
  measure(
    'update, one ink stroke changed',
    30,
    (s, k) => {
      const list = (lists.get(s) ?? entities).slice();
      const i = 20 * ((k * 997) % 5000) + 17;
      list[i] = { ...list[i], sketch: { ...list[i].sketch!, opacity: 0.5 + (k % 3) * 0.1 } };
      return list;
    },
    update,
  );
  measure(
    'update, one entity appended and removed',
    30,
    (s, k) => {
      const base = lists.get(s) ?? entities;
      return k % 2 === 0 ? [...base, { ...makeEntity(1), id: 'extra' }] : base.filter((e) => e.id !== 'extra');
    },
    update,
  );
  measure('setSelection (a list of ids), one more entity selected', 30, (_s, k) => ids.slice(0, 1 + (k % 2)), (s, sel) => s.setSelection(sel));
  console.log(rows.join('\n'));
});

test('selecting at 100,000 entities: document and scene together, against the selection as it was', () => {
  const n = 100_000;
  const entities = Array.from({ length: n }, (_, i) => makeEntity(i));
  const drawing = { ...emptyDrawing(), layers, entities, currentLayerId: 'L0' };
  // Now: the document's immutable selection handed to the scene as it is.
  const doc = new DrawingDocument(drawing);
  const scene = new DrawingScene();
  scene.update(entities, layers);
  // As it was: one set changed in place and walked whole after every select, handed to the scene,
  // which copies it and compares (this scene) or looks up every entity in it (the scene before its line batches).
  const old = new SelectionAsItWas();
  const copying = new DrawingScene();
  copying.update(entities, layers);
  const previous = new PreviousScene();
  previous.update(entities, layers);
  interface Path {
    select(ids: readonly string[], mode?: SelectMode): void;
    selectAll(): void;
    clear(): void;
  }
  const now: Path = {
    select: (ids, mode) => (doc.select(ids, mode), scene.setSelection(doc.selection)),
    selectAll: () => (doc.selectAll(), scene.setSelection(doc.selection)),
    clear: () => (doc.clearSelection(), scene.setSelection(doc.selection)),
  };
  const asItWas = (s: DrawingScene | PreviousScene): Path => ({
    select: (ids, mode) => (old.select(drawing, ids, mode), s.setSelection(old.ids)),
    selectAll: () => (old.selectAll(drawing), s.setSelection(old.ids)),
    clear: () => (old.clear(), s.setSelection(old.ids)),
  });
  const paths: [string, Path][] = [['now', now], ['was', asItWas(copying)], ['previous', asItWas(previous)]];
  const some = (k: number, count: number) => Array.from({ length: count }, (_, j) => `e${(k * 7919 + j * 104_729) % n}`);
  const rows: string[] = [
    '',
    `  ${n} entities (a quarter on a locked layer), ms per step (median): now / the document's selection as it was (one set changed in place) with this scene, which copies it / the same with the scene before its batches`,
  ];
  const measure = (name: string, runs: number, prepare: (p: Path, k: number) => void, run: (p: Path, k: number) => void) => {
    const t: number[] = [];
    for (const [, path] of paths) {
      const times: number[] = [];
      for (let k = 0; k < runs + 2; k++) {
        prepare(path, k);
        const t0 = performance.now();
        run(path, k);
        if (k >= 2) times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      t.push(times[times.length >> 1]);
    }
    rows.push(`  ${name.padEnd(46)} ${t[0].toFixed(3).padStart(8)} / ${t[1].toFixed(3).padStart(8)} / ${t[2].toFixed(3).padStart(8)}  (${(t[1] / t[0]).toFixed(1)}× / ${(t[2] / t[0]).toFixed(1)}× faster)`);
  };
  measure('select all, from none', 7, (p) => p.clear(), (p) => p.selectAll());
  measure('select none, from all', 7, (p) => p.selectAll(), (p) => p.clear());
  measure('one taken out of everything selected', 15, (p) => p.selectAll(), (p, k) => p.select(some(k, 1), 'toggle'));
  measure('one added back to all selected but three', 15, (p, k) => (p.selectAll(), p.select(some(k, 3), 'remove')), (p, k) => p.select(some(k, 1), 'add'));
  measure('a click on one, one selected before', 30, (p, k) => p.select(some(k + 1, 1)), (p, k) => p.select(some(k, 1)));
  measure('one more added to 10 selected', 30, (p, k) => p.select(some(k, 10)), (p, k) => p.select(some(k + 50, 1), 'add'));
  measure('a window of 10,000 selected, from none', 7, (p) => p.clear(), (p, k) => p.select(some(k, 10_000)));
  if (doc.selection.size !== old.ids.size) throw new Error('the selections differ');
  console.log(rows.join('\n'));
});

test('freehand preview: a pointer move at 8,000 raw points against rebuilding the whole line', () => {
  const n = 8000;
  const moves = 200;
  const samples: [number, number, number][] = [];
  const sample = () => samples.push([samples.length * 0.05, Math.sin(samples.length / 40) * 20, 0.5]);
  const scene = new DrawingScene();
  const was = new PreviousScene();
  const raw = new RawStrokePreview();
  while (samples.length < n) {
    sample();
    const curve = raw.update(samples);
    if (curve) scene.setPreview([{ curve, plane: xyPlane }]);
  }
  const median = (times: number[]) => times.sort((a, b) => a - b)[times.length >> 1];
  const timed = (move: () => void) => {
    const times: number[] = [];
    for (let k = 0; k < moves; k++) {
      sample();
      const t0 = performance.now();
      move();
      times.push(performance.now() - t0);
    }
    return median(times);
  };
  const now = timed(() => {
    const curve = raw.update(samples);
    if (curve) scene.setPreview([{ curve, plane: xyPlane }]);
  });
  // Before: the raw stroke copied into a new polyline and its line built again on every move.
  const before = timed(() => was.setPreview([{ curve: { type: 'polyline', points: samples.map((p) => [p[0], p[1]]), closed: false }, plane: xyPlane }]));
  console.log(`\n  freehand preview move at ${n} points, ms (median of ${moves}): now ${now.toFixed(4)} / before ${before.toFixed(3)}  (${(before / now).toFixed(0)}× faster)`);
});

test('pen-up of an 8,000-point oil stroke: the live mesh taken over against meshing the stored stroke', () => {
  const style = { brush: 'oil', color: '#884422', opacity: 0.9, width: 3, pressure: [] };
  const settings = { minDistance: 0.3, thinSmooth: true, straight: null, strength: 0.5, strong: false };
  const samples: StrokePoint[] = Array.from({ length: 8000 }, (_, i) => [i * 0.35, 30 * Math.sin(i / 200), 0.5 + 0.4 * Math.sin(i / 37)]);
  const base = Array.from({ length: 1000 }, (_, i) => makeEntity(i));
  const stroke = (points: readonly StrokePoint[]): Entity => ({
    id: 'stroke',
    layerId: 'L0',
    plane: xyPlane,
    curve: { type: 'polyline', points: points.map((p) => [p[0], p[1]]), closed: false },
    sketch: { ...style, pressure: points.map((p) => Math.round(p[2] * 1000) / 1000) },
  });
  const now: number[] = [];
  const before: number[] = [];
  let count = 0;
  for (let run = 0; run < 3; run++) {
    const scene = new DrawingScene();
    const was = new PreviousScene();
    scene.update(base, layers);
    was.update(base, layers);
    const live = new LiveConditioning();
    const stored = new StoredPressures();
    for (let end = 2; end < samples.length; end += 8) scene.setLiveStroke({ points: stored.update(live.update(samples.slice(0, end), settings)), style, plane: xyPlane });
    const entity = stroke(conditionStroke(samples, settings));
    count = entity.sketch!.pressure.length;
    let t0 = performance.now();
    scene.setLiveStroke(null);
    scene.update([...base, entity], layers);
    now.push(performance.now() - t0);
    t0 = performance.now();
    was.update([...base, entity], layers);
    before.push(performance.now() - t0);
  }
  const median = (t: number[]) => t.sort((a, b) => a - b)[t.length >> 1];
  console.log(`\n  pen-up of a ${count}-point oil stroke, ms (median of 3): now ${median(now).toFixed(2)} / before ${median(before).toFixed(2)}  (${(median(before) / median(now)).toFixed(1)}× faster)`);
});
