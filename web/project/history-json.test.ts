import { describe, expect, it, vi } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { emptyDrawing, type Drawing } from '../document/drawing';
import type { Entity } from '../document/entity';
import { maxUndoSteps, type HistorySnapshot } from '../document/history';
import type { DrawingLayer } from '../document/layer';
import { xyPlane } from '../geometry/plane';
import { bodyFileName, bodyRecord } from './body-files';
import { historyCutText, historyEntryName, historyReading, historyWriting, readHistory, readHistoryCounted, serializeHistory } from './history-json';
import { ListPicker } from './list-picker';
import { bodies, entities, layers, sampleBrep, sampleHistory } from './testing/project-fixtures';
import { encodeRuns } from './run-encoding';

const encoder = new TextEncoder();

function storedHistory(history: HistorySnapshot): Record<string, unknown> {
  return JSON.parse(new TextDecoder().decode(serializeHistory(history).get(historyEntryName)));
}

/** The ZIP entries of a hand-made history document. */
function entriesOf(doc: unknown, extra: [string, Uint8Array][] = []): Map<string, Uint8Array> {
  return new Map([[historyEntryName, encoder.encode(JSON.stringify(doc))], ...extra]);
}

const top = { kind: 'xy', offset: 0 };
const line = (id: string) => ({ id, layerId: 'L1', plane: top, curve: { type: 'line', a: [0, 0], b: [1, 0] } });
const layerList = [{ id: 'L1', name: 'A', color: '#ff0000', visible: true, locked: false, kind: 'cad' }];

function historyDoc(overrides: Record<string, unknown>): Record<string, unknown> {
  return {
    format: 'pramo-cad-verlauf',
    version: 2,
    entities: [line('a'), line('b'), line('c')],
    bodies: [],
    layerSets: [layerList],
    undo: [],
    redo: [],
    ...overrides,
  };
}

const step = (label: unknown, e: unknown, extra: Record<string, unknown> = {}) => ({ label, s: { l: 0, cur: 'L1', e, b: [], ...extra } });
const ids = (d: Drawing) => d.entities.map((e) => e.id);

describe('undo history document', () => {
  it('stores each shared record once and reads the stacks back equal, sharing again', () => {
    const history = sampleHistory();
    const files = serializeHistory(history);
    const stored = storedHistory(history);
    expect((stored.entities as unknown[]).length).toBe(entities.length);
    expect((stored.layerSets as unknown[]).length).toBe(2);
    expect((stored.bodies as { datei: string }[]).map((b) => b.datei)).toEqual([
      'sync/verlauf/0-b-solid.brep',
      'sync/verlauf/1-b-mesh.stl',
      'sync/verlauf/2-b-image.png',
    ]);
    expect([...files.keys()]).toEqual([historyEntryName, 'sync/verlauf/0-b-solid.brep', 'sync/verlauf/1-b-mesh.stl', 'sync/verlauf/2-b-image.png']);
    expect((stored.undo as { s: { e: unknown } }[])[2].s.e).toEqual([[0, 8]]);
    expect((stored.redo as { s: { e: unknown } }[])[0].s.e).toEqual([0, 7]);

    const read = readHistory(files);
    expect(read).toEqual(history);
    // Records shared between steps in memory are shared again after reading.
    expect(read?.undo[1].state.entities[0]).toBe(read?.undo[2].state.entities[0]);
    expect(read?.undo[1].state.bodies[0]).toBe(read?.redo[0].state.bodies[0]);
    expect(read?.undo[0].state.layers).toBe(read?.undo[1].state.layers);
  });

  it('is absent when the document is missing, unreadable or foreign', () => {
    const cases: Map<string, Uint8Array>[] = [
      new Map(),
      new Map([[historyEntryName, encoder.encode('{kaputt')]]),
      entriesOf(historyDoc({ format: 'pramo-cad-zeichnung' })),
      entriesOf(historyDoc({ undo: {} })),
      entriesOf(historyDoc({ redo: null })),
      entriesOf([]),
    ];
    for (const entries of cases) expect(readHistory(entries)).toBeNull();
  });

  it('drops steps it cannot use and labels unlabelled ones', () => {
    const read = readHistory(
      entriesOf(
        historyDoc({
          undo: [
            step(7, [0]),
            step('ohne Ebenen', [0], { l: 5 }),
            { label: 'kaputt', s: { l: 0, e: 'x' } },
            'kein Schritt',
            step('alt', [1], { l: undefined, layers: layerList }),
            step('doppelt', [2, 2, 9], { cur: 'fehlt' }),
            step('krumm', [0.5, -1, 1]),
          ],
        }),
      ),
    );
    expect(read?.undo.map((u) => u.label)).toEqual(['Schritt', 'alt', 'doppelt', 'krumm']);
    expect(read?.undo[1].state.layers).toEqual(layerList);
    expect(ids(read!.undo[2].state)).toEqual(['c']);
    expect(ids(read!.undo[3].state)).toEqual(['b']);
    expect(read?.undo[2].state.currentLayerId).toBe('L1');
    expect(read?.redo).toEqual([]);
  });

  it('checks stored records as the drawing reader does, so Undo never brings back what cannot be drawn', () => {
    const read = readHistory(
      entriesOf(
        historyDoc({
          entities: [
            line('ok'),
            { ...line('r0'), curve: { type: 'circle', center: [0, 0], radius: 0 } },
            { ...line('stroke'), sketch: { brush: 'ink', color: 'schwarz', opacity: 1, width: 1, pressure: [1, 1] } },
            { ...line('plane'), plane: { kind: 'ab', offset: 0 } },
            { ...line('nolayer'), layerId: null },
          ],
          bodies: [{ id: 'b', layerId: 'L1', kind: 'solid', datei: 'sync/verlauf/0-b.brep' }],
          layerSets: [[{ id: 'L1' }, { name: 'ohne id' }]],
          undo: [step('s', [[0, 5]], { b: [0] })],
        }),
      ),
    );
    const state = read!.undo[0].state;
    expect(ids(state)).toEqual(['ok']);
    expect(state.layers).toEqual([{ id: 'L1', name: 'Ebene', color: '#ffffff', visible: true, locked: false, kind: 'cad' }]);
    expect(state.bodies).toEqual([]);
  });

  it('decodes at most the cap of references: oldest undo steps go first, then all redo steps', () => {
    const doc = historyDoc({
      // Written differently, so that no step shares the list of its neighbour.
      undo: [step('u1', [[0, 3]]), step('u2', [0, 1, 2]), step('u3', [[0, 3]]), step('u4', [0, 1])],
      redo: [step('r1', [0])],
    });
    const capped = readHistoryCounted(entriesOf(doc), 7)!;
    expect(capped.history.undo.map((u) => u.label)).toEqual(['u2', 'u3', 'u4']);
    expect(capped.history.redo).toEqual([]);
    expect(historyCutText(capped)).toBe('Vom Verlauf wurden die letzten 3 von 5 Schritten geladen.');
    const whole = readHistoryCounted(entriesOf(doc), 100)!;
    expect(whole.history.redo.map((r) => r.label)).toEqual(['r1']);
    expect(historyCutText(whole)).toBeNull();
  });

  it('keeps the newest steps the document holds and says how many of the stored ones came back', () => {
    const undo = Array.from({ length: maxUndoSteps + 200 }, (_, k) => step(`u${k}`, [k % 3]));
    const read = readHistoryCounted(entriesOf(historyDoc({ undo, redo: [step('r', [0]), 'kaputt'] })))!;
    expect(read.history.undo.map((u) => u.label)).toEqual(undo.slice(200).map((u) => u.label));
    expect(read.history.redo).toHaveLength(1);
    // Unusable steps are neither kept nor counted as left out.
    expect(historyCutText(read)).toBe(`Vom Verlauf wurden die letzten ${maxUndoSteps + 1} von ${maxUndoSteps + 201} Schritten geladen.`);
  });

  it('pauses within a step whose long list is new, and writes the same text', () => {
    const layer = emptyDrawing().layers[0];
    const fresh: Entity[] = Array.from({ length: 50_000 }, (_, i) => ({ id: `n${i}`, layerId: layer.id, plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 2] } }));
    const state = { layers: [layer], entities: fresh, bodies: [], currentLayerId: layer.id, currentSketchLayerId: null };
    const history: HistorySnapshot = { undo: [{ label: 'Import', state }], redo: [] };
    const writing = historyWriting(history);
    let pauses = 0;
    let step = writing.next();
    for (; !step.done; step = writing.next()) pauses++;
    expect(pauses).toBeGreaterThanOrEqual(2);
    expect([...step.value.json].join('')).toBe(plainHistoryText(history));
  });

  it('pauses its reading after a few steps whose new lists are long, not only every so many steps', () => {
    // Steps of a big drawing, each listing 60,000 records anew (a line added per step).
    const n = 60_000;
    const doc = historyDoc({
      entities: Array.from({ length: n }, (_, i) => line(`e${i}`)),
      undo: Array.from({ length: 25 }, (_, k) => ({ label: `S${k}`, s: { l: 0, e: [[0, n - k]], b: [] } })),
    });
    const picked: number[] = [0];
    const pick = ListPicker.prototype.pick;
    const spy = vi.spyOn(ListPicker.prototype, 'pick').mockImplementation(function (this: ListPicker<object>, stored) {
      const out = pick.call(this, stored);
      picked[picked.length - 1] += out.decoded;
      return out;
    });
    try {
      const reading = historyReading(entriesOf(doc));
      let step = reading.next();
      for (; !step.done; step = reading.next()) picked.push(0);
      expect(step.value?.history.undo).toHaveLength(25);
      // Between two pauses: a few steps' lists, not twenty.
      expect(Math.max(...picked)).toBeLessThanOrEqual(5 * n);
    } finally {
      spy.mockRestore();
    }
  });

  it('brings back a full undo stack over 100,000 entities whose steps share their entity list', () => {
    // A thousand layer renames: every step lists the same 100,000 entities, one list in memory.
    const layer = emptyDrawing().layers[0];
    const many: Entity[] = Array.from({ length: 100_000 }, (_, i) => ({ id: `e${i}`, layerId: layer.id, plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 1] } }));
    const undo = Array.from({ length: maxUndoSteps }, (_, k) => ({
      label: `Ebene ${k}`,
      state: { layers: [{ ...layer, name: `Ebene ${k}` }], entities: many, bodies: [], currentLayerId: layer.id, currentSketchLayerId: null },
    }));
    const read = readHistoryCounted(serializeHistory({ undo, redo: [] }))!;
    expect(read.history.undo.map((u) => u.label)).toEqual(undo.map((u) => u.label));
    expect(read.history.undo[0].state.entities).toBe(read.history.undo[maxUndoSteps - 1].state.entities);
    expect(read.history.undo[maxUndoSteps - 1].state.entities).toHaveLength(100_000);
    expect(historyCutText(read)).toBeNull();
  });

  it('keeps a history with no steps', () => {
    expect(readHistory(serializeHistory({ undo: [], redo: [] }))).toEqual({ undo: [], redo: [] });
    expect(layers.length).toBe(2);
  });
});

/** The history document written the plain way: every step walks its whole lists. */
function plainHistoryText(history: HistorySnapshot): string {
  const tables = { entities: new Map<unknown, number>(), bodies: new Map<unknown, number>(), layerSets: new Map<unknown, number>() };
  const records = { entities: [] as unknown[], bodies: [] as unknown[], layerSets: [] as unknown[] };
  const indexOf = (kind: keyof typeof tables, value: unknown, record: (n: number) => unknown) => {
    let n = tables[kind].get(value);
    if (n === undefined) {
      n = records[kind].length;
      tables[kind].set(value, n);
      records[kind].push(record(n));
    }
    return n;
  };
  const step = (entry: HistorySnapshot['undo'][number]) => ({
    label: entry.label,
    s: {
      l: indexOf('layerSets', entry.state.layers, () => entry.state.layers),
      cur: entry.state.currentLayerId,
      e: encodeRuns(entry.state.entities.map((e) => indexOf('entities', e, () => e))),
      b: encodeRuns(entry.state.bodies.map((b) => indexOf('bodies', b, (n) => bodyRecord(b, `sync/verlauf/${n}-${bodyFileName(b)}`)))),
    },
  });
  const undo = history.undo.map(step);
  const redo = history.redo.map(step);
  return JSON.stringify({ format: 'pramo-cad-verlauf', version: 2, ...records, undo, redo });
}

const historyText = (history: HistorySnapshot) => new TextDecoder().decode(serializeHistory(history).get(historyEntryName));

/** A seeded generator, so a failing sequence of edits can be replayed. */
function seeded(seed: number): (n: number) => number {
  let x = seed;
  return (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
}

describe('history document written from kept step runs', () => {
  const lineAt = (id: string, x: number, layerId = 'L1'): Entity => ({ id, layerId, plane: xyPlane, curve: { type: 'line', a: [x, 0], b: [x, 1] } });
  const many = Array.from({ length: 40 }, (_, i) => lineAt(`m${i}`, i));
  const other = Array.from({ length: 40 }, (_, i) => lineAt(`o${i}`, i + 100));
  const at = (entityList: readonly Entity[], extra: Partial<Drawing> = {}): Drawing => ({
    layers,
    entities: entityList,
    bodies: [],
    currentLayerId: 'L1',
    currentSketchLayerId: null,
    ...extra,
  });
  const changed = many.map((e, i) => (i % 9 === 4 ? { ...e, curve: { type: 'line' as const, a: [i, 2] as [number, number], b: [i, 3] as [number, number] } } : e));
  const steps = (...states: Drawing[]) => states.map((state, i) => ({ label: `S${i}`, state }));
  const renamed: DrawingLayer[] = [{ ...layers[0], name: 'Neu' }, layers[1]];

  const cases: [string, HistorySnapshot][] = [
    ['the sample history', sampleHistory()],
    ['appending, one by one and in bulk', { undo: steps(at([]), at(many.slice(0, 1)), at(many.slice(0, 2)), at(many.slice(0, 30)), at(many)), redo: [] }],
    ['removing from the start, the middle and the end', { undo: steps(at(many), at(many.slice(1)), at([...many.slice(1, 10), ...many.slice(20)]), at(many.slice(1, 10))), redo: [] }],
    ['changing scattered records', { undo: steps(at(many), at(changed), at(many), at(changed.slice(3))), redo: [] }],
    ['reordering: reversed, rotated, one moved to the front', { undo: steps(at(many), at([...many].reverse()), at([...many.slice(15), ...many.slice(0, 15)]), at([many[33], ...many.filter((_, i) => i !== 33)])), redo: [] }],
    ['records first met in reverse order, then forwards', { undo: steps(at([...many].reverse()), at(many), at([...other].reverse()), at([...many, ...other])), redo: [] }],
    ['interleaving two lists', { undo: steps(at(many), at(many.flatMap((e, i) => [e, other[i]])), at(other)), redo: [] }],
    [
      'the same record twice in one step, and a shorter step after it',
      { undo: steps(at([many[0], many[1], many[0], many[2], many[3], many[1]]), at([many[0], many[1], many[0]]), at([many[0]])), redo: [] },
    ],
    ['layer changes with the entities kept', { undo: steps(at(many), at(many, { layers: renamed }), at(many, { layers: renamed, currentLayerId: 'L2' }), at(many)), redo: [] }],
    [
      'bodies added, removed and changed',
      {
        undo: steps(at(many, { bodies: bodies.slice(0, 1) }), at(many, { bodies }), at(many, { bodies: [bodies[2], { ...bodies[0], name: 'Neu' }] })),
        redo: steps(at(many, { bodies: bodies.slice(1) })),
      },
    ],
    ['redo steps only', { undo: [], redo: steps(at(changed), at(many.slice(5)), at(many)) }],
    ['an undo stack that lost its oldest steps', { undo: steps(at(changed.slice(3)), at(many), at([...other, ...many])).slice(1), redo: steps(at(other)) }],
  ];

  it('writes the same bytes as walking every step, and reads back the same history', () => {
    for (const [name, history] of cases) {
      // Twice: the second save works from the runs kept by the first.
      for (const round of [1, 2]) expect(historyText(history), `${name}, save ${round}`).toBe(plainHistoryText(history));
      const duplicates = history.undo.some((u) => new Set(u.state.entities).size !== u.state.entities.length);
      if (duplicates) continue;
      const read = readHistory(serializeHistory(history))!;
      expect(read, name).toEqual(history);
      // The read history is written the same again, from runs the reader kept.
      expect(historyText(read), name).toBe(plainHistoryText(read));
      // A list the steps shared in memory is one list again after reading.
      const steps = [...history.undo, ...history.redo];
      const readSteps = [...read.undo, ...read.redo];
      for (let i = 1; i < steps.length; i++) {
        const shared = steps[i].state.entities === steps[i - 1].state.entities;
        expect(readSteps[i].state.entities === readSteps[i - 1].state.entities, `${name}, step ${i}`).toBe(shared);
      }
    }
  });

  it('follows a document through random edits, saved between them, as its undo stack fills up and drops old steps', () => {
    const random = seeded(31);
    const doc = new DrawingDocument({ ...emptyDrawing(), entities: many.map((e) => ({ ...e, layerId: emptyDrawing().layers[0].id })) });
    const firstLayer = doc.state.layers[0].id;
    doc.restoreHistory({ undo: [], redo: [] });
    const ids = () => doc.state.entities.map((e) => e.id);
    for (let k = 0; k < 1100; k++) {
      const list = ids();
      const pick = () => list[random(list.length)];
      switch (random(8)) {
        case 0:
          doc.addEntities([{ plane: xyPlane, curve: { type: 'line', a: [k, 0], b: [k, 5] } }]);
          break;
        case 1:
          if (list.length > 5) doc.removeEntities([pick(), pick()]);
          break;
        case 2:
          doc.updateCurves(new Map([[pick(), { type: 'line', a: [0, k], b: [1, k] }]]));
          break;
        case 3:
          doc.updateLayer(firstLayer, { name: `Ebene ${k}` });
          break;
        case 4:
          doc.addLayer();
          break;
        case 5:
          doc.undo();
          break;
        case 6:
          doc.redo();
          break;
        default:
          doc.addBodies([{ kind: 'solid', brep: sampleBrep, name: `K${k}` }]);
      }
      if (k % 97 === 0 || k > 1090) {
        const history = doc.historySnapshot();
        expect(historyText(history), `after edit ${k}`).toBe(plainHistoryText(history));
      }
    }
    expect(doc.historySnapshot().undo.length).toBe(maxUndoSteps);
    // Read back, the history is written the same again (a deep comparison of 1000 steps is slow).
    const history = doc.historySnapshot();
    const read = readHistory(serializeHistory(history));
    expect(read?.undo.map((u) => u.label)).toEqual(history.undo.map((u) => u.label));
    expect(plainHistoryText(read!)).toBe(plainHistoryText(history));
    expect(historyText(read!)).toBe(plainHistoryText(history));
  });
});
