import { describe, expect, it } from 'vitest';
import type { Drawing } from '../document/drawing';
import type { HistorySnapshot } from '../document/history';
import { historyEntryName, readHistory, serializeHistory } from './history-json';
import { entities, layers, sampleHistory } from './project-fixtures';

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
      undo: [step('u1', [[0, 3]]), step('u2', [[0, 3]]), step('u3', [[0, 3]]), step('u4', [0, 1])],
      redo: [step('r1', [0])],
    });
    const capped = readHistory(entriesOf(doc), 7);
    expect(capped?.undo.map((u) => u.label)).toEqual(['u2', 'u3', 'u4']);
    expect(capped?.redo).toEqual([]);
    expect(readHistory(entriesOf(doc), 100)?.redo.map((r) => r.label)).toEqual(['r1']);
  });

  it('keeps a history with no steps', () => {
    expect(readHistory(serializeHistory({ undo: [], redo: [] }))).toEqual({ undo: [], redo: [] });
    expect(layers.length).toBe(2);
  });
});
