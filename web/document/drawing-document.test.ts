import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { xyPlane } from '../geometry/plane';
import { xfTranslation } from '../geometry/transform';
import { DrawingDocument, type DocumentEvent, type SelectMode } from './drawing-document';
import { emptyDrawing, sortByLayerOrder, type Drawing } from './drawing';
import type { EntityRequest } from './entity';
import { maxUndoSteps } from './history';

const line = (x = 0): Curve2D => ({ type: 'line', a: [x, 0], b: [x + 10, 0] });
const req = (x = 0, extra: Partial<EntityRequest> = {}): EntityRequest => ({ curve: line(x), plane: xyPlane, ...extra });

function recorder(doc: DrawingDocument): DocumentEvent[] {
  const events: DocumentEvent[] = [];
  doc.onChange((e) => events.push(e));
  return events;
}

describe('a new document', () => {
  it('has one white current layer "Ebene 1" and nothing to undo', () => {
    const doc = new DrawingDocument();
    expect(doc.state.layers).toHaveLength(1);
    expect(doc.currentLayer).toMatchObject({ name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' });
    expect(doc.state.currentLayerId).toBe(doc.currentLayer.id);
    expect(doc.state.currentSketchLayerId).toBeNull();
    expect(doc.undoLabel).toBeNull();
    expect(doc.canUndo).toBe(false);
    expect(doc.currentLayer.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe('new layers are numbered and coloured by the first free number', () => {
  it('Ebene 2 takes the second colour and becomes current', () => {
    const doc = new DrawingDocument();
    const events = recorder(doc);
    const l = doc.addLayer();
    expect(l).toMatchObject({ name: 'Ebene 2', color: '#ff6b5e' });
    expect(doc.currentLayer).toBe(l);
    expect(events).toEqual(['history', 'layers']);
    expect(doc.undoLabel).toBe('Neue Ebene');
  });

  it('skips numbers in use: with Ebene 1 and Ebene 3 the next is Ebene 4', () => {
    const doc = new DrawingDocument();
    const l2 = doc.addLayer();
    doc.addLayer(); // Ebene 3
    doc.setCurrentLayer(doc.state.layers[0].id);
    doc.removeLayer(l2.id);
    expect(doc.state.layers.map((l) => l.name)).toEqual(['Ebene 1', 'Ebene 3']);
    expect(doc.addLayer()).toMatchObject({ name: 'Ebene 4', color: '#6ad08a' });
  });

  it('the ninth layer wraps round to white; a named layer keeps its name', () => {
    const doc = new DrawingDocument();
    for (let i = 0; i < 7; i++) doc.addLayer();
    expect(doc.addLayer()).toMatchObject({ name: 'Ebene 9', color: '#ffffff' });
    expect(doc.addLayer('Kontur').name).toBe('Kontur');
  });
});

describe('transactions', () => {
  it('record one step and move "history" to the end', () => {
    const doc = new DrawingDocument();
    const before = doc.state;
    const events = recorder(doc);
    const result = doc.transact('Drei Linien', () => {
      const [a] = doc.addEntities([req(0)]);
      doc.addEntities([req(1)]);
      doc.addEntities([req(2)]);
      doc.removeEntities([a.id]);
      return 'fertig';
    });
    expect(result).toBe('fertig');
    expect(events).toEqual(['entities', 'entities', 'entities', 'entities', 'history']);
    expect(doc.state.entities).toHaveLength(2);
    expect(doc.undoLabels).toEqual(['Drei Linien']);
    expect(doc.undo()).toBe('Drei Linien');
    expect(doc.state).toBe(before);
  });

  it('nested transactions join the outermost one and use its label', () => {
    const doc = new DrawingDocument();
    doc.transact('Außen', () => {
      doc.addEntities([req()]);
      doc.transact('Innen', () => doc.addEntities([req(1)]));
    });
    expect(doc.undoLabels).toEqual(['Außen']);
  });

  it('add no step when nothing changed', () => {
    const doc = new DrawingDocument();
    const events = recorder(doc);
    doc.transact('Nichts', () => doc.select([]));
    expect(doc.canUndo).toBe(false);
    expect(events).toEqual(['selection']);
  });

  it('that throw keep their changes as one step and rethrow', () => {
    const doc = new DrawingDocument();
    expect(() =>
      doc.transact('Halb', () => {
        doc.addEntities([req()]);
        throw new Error('kaputt');
      }),
    ).toThrow('kaputt');
    expect(doc.state.entities).toHaveLength(1);
    expect(doc.undoLabel).toBe('Halb');
  });
});

describe('undo history', () => {
  it('keeps at most 1000 steps and a new step empties redo', () => {
    const doc = new DrawingDocument();
    const first = doc.state;
    for (let i = 0; i <= maxUndoSteps; i++) doc.addEntities([req(i)], `Schritt ${i}`);
    expect(doc.historySnapshot().undo).toHaveLength(1000);
    while (doc.canUndo) doc.undo();
    expect(doc.state.entities).toHaveLength(1); // step 0 can no longer be undone
    expect(doc.state).not.toBe(first);
    expect(doc.redoLabel).toBe('Schritt 1');
    doc.addEntities([req()]);
    expect(doc.canRedo).toBe(false);
  });

  it('undo and redo swap snapshots, emit three events and return labels', () => {
    const doc = new DrawingDocument();
    doc.addEntities([req()]);
    const after = doc.state;
    const events = recorder(doc);
    expect(doc.undo()).toBe('Zeichnen');
    expect(doc.redoLabels).toEqual(['Zeichnen']);
    expect(doc.redo()).toBe('Zeichnen');
    expect(doc.state).toBe(after);
    expect(events).toEqual(['entities', 'layers', 'history', 'entities', 'layers', 'history']);
    expect(doc.redo()).toBeNull();
  });

  it('saves copies of the stacks and restores the newest 1000', () => {
    const doc = new DrawingDocument();
    doc.addEntities([req()], 'A');
    doc.addEntities([req()], 'B');
    doc.undo();
    const snap = doc.historySnapshot();
    const other = new DrawingDocument(doc.state);
    const events = recorder(other);
    other.restoreHistory(snap);
    expect(other.undoLabels).toEqual(['A']);
    expect(other.redoLabels).toEqual(['B']);
    expect(events).toEqual(['history']);
    const many = Array.from({ length: 1200 }, (_, i) => ({ state: doc.state, label: String(i) }));
    other.restoreHistory({ undo: many, redo: [] });
    expect(other.undoLabels).toHaveLength(1000);
    expect(other.undoLabel).toBe('1199');
    // the snapshot is a copy: changing the document does not change it
    doc.addEntities([req()]);
    expect(snap.redo).toHaveLength(1);
  });
});

describe('snapshots share what did not change', () => {
  it('keeps identity of unchanged layers, entities and bodies', () => {
    const doc = new DrawingDocument();
    const [a, b] = doc.addEntities([req(0), req(1)]);
    const [body] = doc.addBodies([{ brep: 'B' }]);
    const layers = doc.state.layers;
    doc.updateCurves(new Map([[a.id, line(5)]]));
    expect(doc.state.entities[1]).toBe(b);
    expect(doc.state.entities[0]).not.toBe(a);
    expect(doc.state.bodies[0]).toBe(body);
    expect(doc.state.layers).toBe(layers);
    doc.addLayer();
    expect(doc.state.layers[0]).toBe(layers[0]);
    expect(doc.state.entities[1]).toBe(b);
  });

  it('does not change records in place', () => {
    const doc = new DrawingDocument();
    const [a] = doc.addEntities([req()]);
    const frozen = JSON.stringify(a);
    doc.updateGeometry(new Map([[a.id, { curve: line(3), plane: { kind: 'xz', offset: 2 } }]]));
    doc.moveToLayer([a.id], 'x');
    expect(JSON.stringify(a)).toBe(frozen);
  });
});

describe('lookups by id', () => {
  it('follow every branch of the history', () => {
    const doc = new DrawingDocument();
    const [a] = doc.addEntities([req(0)]);
    const [b] = doc.addEntities([req(1)]);
    doc.undo();
    const [c] = doc.addEntities([req(2)]); // appended where b was
    expect(doc.entity(b.id)).toBeUndefined();
    expect(doc.entity(c.id)).toBe(c);
    doc.undo();
    expect(doc.entity(c.id)).toBeUndefined();
    expect(doc.entity(a.id)).toBe(a);
    doc.removeEntities([a.id]);
    expect(doc.entity(a.id)).toBeUndefined();
    const [d] = doc.addEntities([req(3)]);
    doc.updateCurves(new Map([[d.id, line(9)]]));
    expect(doc.entity(d.id)!.curve).toEqual(line(9));
    expect(doc.body(d.id)).toBeUndefined();
  });
});

describe('records keep their stored field order', () => {
  it('entities: id, layerId, plane, curve, sketch, dim, group, paint, text', () => {
    const doc = new DrawingDocument();
    const [e] = doc.addEntities([
      {
        text: { value: 'A', font: 'f', height: 5, align: 'left' },
        paint: { hole: true, stroke: '#000000', fill: '', fillOpacity: 0.5 },
        group: 'g',
        dim: 'linear',
        sketch: { brush: 'felt', color: '#000000', opacity: 1, width: 1, pressure: [0.5, 0.5] },
        plane: xyPlane,
        curve: line(),
        layerId: 'L',
      },
    ]);
    expect(Object.keys(e)).toEqual([
      'id', 'layerId', 'plane', 'curve', 'sketch', 'dim', 'group', 'fillOpacity', 'stroke', 'hole', 'text',
    ]);
    expect(e.layerId).toBe('L'); // not checked
    const [plain] = doc.addEntities([req()]);
    expect(Object.keys(plain)).toEqual(['id', 'layerId', 'plane', 'curve']);
    doc.updateGeometry(
      new Map([[plain.id, { curve: line(), plane: xyPlane, sketch: { brush: 'felt', color: '#000000', opacity: 1, width: 1, pressure: [1, 1] } }]]),
    );
    expect(Object.keys(doc.entity(plain.id)!)).toEqual(['id', 'layerId', 'plane', 'curve', 'sketch']);
  });

  it('bodies: kind and name by content, one geometry field, identity placement left out', () => {
    const doc = new DrawingDocument();
    const mesh = { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) };
    const image = { src: 'data:image/png;base64,', mime: 'image/png', w: 10, h: 5 };
    const srf = { degree: 1, nu: 2, nv: 2, poles: new Array(12).fill(0), trim: null };
    const [solid, m, img, placed] = doc.addBodies([
      { layerId: 'unbekannt' },
      { mesh, srf, group: 'g' },
      { image, srf },
      { brep: 'X', xf: xfTranslation([0, 0, 0]), name: 'Welle' },
    ]);
    expect(solid).toEqual({ id: solid.id, layerId: doc.currentLayer.id, name: 'Körper', kind: 'solid', brep: '' });
    expect(Object.keys(m)).toEqual(['id', 'layerId', 'name', 'kind', 'mesh', 'srf', 'group']);
    expect(m.name).toBe('Netz');
    expect(Object.keys(img)).toEqual(['id', 'layerId', 'name', 'kind', 'image']);
    expect(img.name).toBe('Bild');
    expect(Object.keys(placed)).toEqual(['id', 'layerId', 'name', 'kind', 'brep']);
  });
});

describe('bodies', () => {
  it('move in place or as copies that share one new group id', () => {
    const doc = new DrawingDocument();
    const [a, b] = doc.addBodies([{ brep: 'A' }, { brep: 'B' }]);
    const g = doc.group([a.id, b.id])!;
    const move = xfTranslation([5, 0, 0]);
    const moved = doc.transformBodies([a.id], move, false);
    expect(moved[0].id).toBe(a.id);
    expect(moved[0].xf).toEqual(move);
    expect(doc.state.bodies[0]).toBe(moved[0]);
    const back = doc.transformBodies([a.id], xfTranslation([-5, 0, 0]), false);
    expect('xf' in back[0]).toBe(false);

    const groupMap = new Map<string, string>();
    const copies = doc.transformBodies([a.id, b.id], move, true, 'Kopieren', groupMap);
    expect(copies).toHaveLength(2);
    expect(doc.state.bodies.slice(2)).toEqual(copies);
    expect(copies[0].group).toBe(copies[1].group);
    expect(copies[0].group).not.toBe(g);
    expect(groupMap.get(g)).toBe(copies[0].group);
    expect(new Set(copies.map((c) => c.id)).has(a.id)).toBe(false);
    const steps = doc.undoLabels.length;
    expect(doc.transformBodies(['nichts'], move, false)).toEqual([]);
    expect(doc.undoLabels).toHaveLength(steps);
  });

  it('take new geometry by the kind of patch', () => {
    const doc = new DrawingDocument();
    const mesh = { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) };
    const srf = { degree: 1, nu: 2, nv: 2, poles: new Array(12).fill(0), trim: null };
    const xf = xfTranslation([1, 2, 3]);
    const [solid, freeform] = doc.addBodies([{ brep: 'A', xf, group: 'g' }, { mesh, srf, xf }]);
    const mesh2 = { positions: new Float32Array(9), indices: new Uint32Array([0, 2, 1]) };
    doc.updateBodies(
      new Map([
        [solid.id, { mesh: mesh2 }],
        [freeform.id, { mesh: mesh2, srf }],
      ]),
    );
    expect(doc.body(solid.id)).toEqual({ id: solid.id, layerId: solid.layerId, name: 'Körper', kind: 'mesh', mesh: mesh2, group: 'g' });
    expect(doc.body(freeform.id)).toMatchObject({ kind: 'mesh', mesh: mesh2, srf, xf });
    doc.updateBodies(new Map([[solid.id, { brep: 'C' }]]));
    expect(doc.body(solid.id)).toEqual({ id: solid.id, layerId: solid.layerId, name: 'Körper', kind: 'solid', brep: 'C', group: 'g' });
    const steps = doc.undoLabels.length;
    doc.updateBodies(new Map());
    expect(doc.undoLabels).toHaveLength(steps);
  });
});

describe('refusals leave the document unchanged', () => {
  const cases: [string, (doc: DrawingDocument) => void, string][] = [
    ['deleting the only layer', (d) => d.deleteLayer(d.currentLayer.id), 'Die letzte Ebene kann nicht gelöscht werden.'],
    ['removing the only layer', (d) => d.removeLayer(d.currentLayer.id), 'Die letzte Ebene kann nicht gelöscht werden.'],
    ['locking the current layer', (d) => d.updateLayer(d.currentLayer.id, { locked: true }), 'Die aktuelle Ebene kann nicht ausgeblendet oder gesperrt werden.'],
    ['hiding the current layer', (d) => d.updateLayer(d.currentLayer.id, { visible: false, name: 'x' }), 'Die aktuelle Ebene kann nicht ausgeblendet oder gesperrt werden.'],
  ];
  it.each(cases)('%s', (_name, op, message) => {
    const doc = new DrawingDocument();
    doc.addEntities([req()]);
    const state = doc.state;
    const steps = doc.undoLabels;
    const events = recorder(doc);
    expect(() => op(doc)).toThrow(message);
    expect(doc.state).toBe(state);
    expect(doc.undoLabels).toEqual(steps);
    expect(events).toEqual([]);
  });

  it('removing a layer that still holds objects', () => {
    const doc = new DrawingDocument();
    const first = doc.currentLayer;
    doc.addEntities([req()]);
    doc.addLayer();
    const state = doc.state;
    expect(() => doc.removeLayer(first.id)).toThrow('Die Ebene enthält noch Objekte. Bitte zuerst löschen oder verschieben.');
    expect(doc.state).toBe(state);
  });
});

describe('layers', () => {
  it('deleteLayer takes its contents and selection, makes the top-most layer current', () => {
    const doc = new DrawingDocument();
    const bottom = doc.currentLayer;
    const top = doc.addLayer();
    const mid = doc.addLayer();
    doc.moveLayer(mid.id, -1); // bottom, mid, top
    const [e] = doc.addEntities([req()]);
    doc.select([e.id]);
    const events = recorder(doc);
    doc.deleteLayer(mid.id);
    expect(events).toEqual(['history', 'entities', 'layers']);
    expect(doc.state.entities).toHaveLength(0);
    expect(doc.selection.size).toBe(0);
    expect(doc.currentLayer.id).toBe(top.id);
    expect(doc.undoLabel).toBe(`Ebene „${mid.name}“ löschen`);
    doc.deleteLayer('unbekannt');
    expect(doc.state.layers.map((l) => l.id)).toEqual([bottom.id, top.id]);
  });

  it('moveLayer swaps with the layer delta places away and refuses the ends', () => {
    const doc = new DrawingDocument();
    const [l1] = doc.state.layers;
    const l2 = doc.addLayer();
    const l3 = doc.addLayer();
    expect(doc.moveLayer(l1.id, 2)).toBe(true);
    expect(doc.state.layers.map((l) => l.id)).toEqual([l3.id, l2.id, l1.id]);
    const steps = doc.undoLabels.length;
    expect(doc.moveLayer(l1.id, 1)).toBe(false);
    expect(doc.moveLayer(l3.id, -1)).toBe(false);
    expect(doc.moveLayer('x', 0)).toBe(false);
    expect(doc.undoLabels).toHaveLength(steps);
    expect(doc.undoLabel).toBe('Ebene verschieben');
  });

  it('a drag of the opacity slider is one step; 1 removes the key', () => {
    const doc = new DrawingDocument();
    const id = doc.currentLayer.id;
    const events = recorder(doc);
    for (let i = 0; i < 10; i++) doc.setLayerOpacity(id, 0.9 - i * 0.05, false);
    doc.setLayerOpacity(id, 0.3, true);
    expect(doc.undoLabels).toEqual(['Deckkraft ändern']);
    expect(doc.currentLayer.opacity).toBe(0.3);
    expect(events.filter((e) => e === 'layers')).toHaveLength(11);
    expect(events.filter((e) => e === 'history')).toHaveLength(1);
    doc.setLayerOpacity(id, 1.5, true);
    expect('opacity' in doc.currentLayer).toBe(false);
    doc.undo();
    doc.undo();
    expect('opacity' in doc.currentLayer).toBe(false);
  });

  it('an opacity drag without its final call ends as its own step when another step lands', () => {
    type Land = (doc: DrawingDocument) => void;
    const cases: [string, Land][] = [
      ['addEntities', (doc) => doc.addEntities([req(5)])],
      ['transaction', (doc) => doc.transact('Zwei', () => doc.addEntities([req(5), req(7)]))],
      ['updateLayer', (doc) => doc.updateLayer(doc.currentLayer.id, { name: 'Neu' })],
    ];
    for (const [name, land] of cases) {
      const doc = new DrawingDocument();
      const id = doc.currentLayer.id;
      doc.setLayerOpacity(id, 0.5, false);
      land(doc);
      const count = doc.state.entities.length;
      doc.addEntities([req(20)]);
      doc.setLayerOpacity(id, 0.3, true);
      expect(doc.undo(), name).toBe('Deckkraft ändern');
      expect(doc.state.entities, name).toHaveLength(count + 1);
      expect(doc.currentLayer.opacity, name).toBe(0.5);
      doc.undo();
      doc.undo();
      expect(doc.currentLayer.opacity, name).toBe(0.5);
      expect(doc.undo(), name).toBe('Deckkraft ändern');
      expect('opacity' in doc.currentLayer, name).toBe(false);
      expect(doc.state.entities, name).toHaveLength(0);
    }
  });

  it('undo during an opacity drag undoes the drag itself', () => {
    const doc = new DrawingDocument();
    const id = doc.currentLayer.id;
    doc.addEntities([req(0)]);
    doc.setLayerOpacity(id, 0.4, false);
    expect(doc.undo()).toBe('Deckkraft ändern');
    expect('opacity' in doc.currentLayer).toBe(false);
    expect(doc.state.entities).toHaveLength(1);
    // The final call of the interrupted drag lands as one new step.
    doc.setLayerOpacity(id, 0.4, true);
    expect(doc.undoLabels).toEqual(['Deckkraft ändern', 'Zeichnen']);
    // A final call that changes nothing adds no step.
    doc.setLayerOpacity(id, 0.4, true);
    expect(doc.undoLabels).toHaveLength(2);
  });

  it('setCurrentLayer shows and unlocks the layer and is remembered as active', () => {
    const doc = new DrawingDocument();
    const first = doc.currentLayer;
    const second = doc.addLayer();
    doc.updateLayer(first.id, { visible: false, locked: true });
    expect(doc.activeLayer.id).toBe(second.id);
    doc.setCurrentLayer(first.id);
    expect(doc.currentLayer).toMatchObject({ id: first.id, visible: true, locked: false });
    doc.addLayer();
    expect(doc.activeLayer.id).toBe(first.id); // addLayer does not change the remembered layer
    expect(doc.isCurrentLayer(first.id)).toBe(false);
  });

  it('setLayerGuide sets and removes the guide', () => {
    const doc = new DrawingDocument();
    const id = doc.currentLayer.id;
    const guide = { type: 1 as const, vps: [[0, 0] as [number, number]], visible: true, size: 100 };
    doc.setLayerGuide(id, guide);
    expect(doc.currentLayer.guide).toBe(guide);
    doc.setLayerGuide(id, null);
    expect('guide' in doc.currentLayer).toBe(false);
    expect(doc.addLayer(undefined, guide).guide).toBe(guide);
    expect(doc.undoLabels.slice(0, 3)).toEqual(['Neue Perspektive', 'Perspektive ändern', 'Perspektive ändern']);
  });
});

describe('selection', () => {
  function grouped() {
    const doc = new DrawingDocument();
    const [a, b, c, d] = doc.addEntities([req(0), req(1), req(2), req(3)]);
    doc.group([a.id, b.id, c.id]);
    return { doc, a, b, c, d };
  }

  it('toggling a selected group member deselects the whole group', () => {
    const { doc, a, b, c, d } = grouped();
    doc.select([a.id, d.id]);
    expect([...doc.selection].sort()).toEqual([a.id, b.id, c.id, d.id].sort());
    doc.select([b.id], 'toggle');
    expect([...doc.selection]).toEqual([d.id]);
  });

  it('adding two members of one group adds the group once; remove takes it away', () => {
    const { doc, a, b, c } = grouped();
    const events = recorder(doc);
    doc.select([a.id, b.id], 'add');
    expect(doc.selection.size).toBe(3);
    expect(doc.selectedEntities().map((e) => e.id)).toEqual([a.id, b.id, c.id]);
    doc.select([c.id], 'remove');
    expect(doc.selection.size).toBe(0);
    doc.clearSelection();
    expect(events).toEqual(['selection', 'selection']);
  });

  it('hiding or locking a layer drops its records from the selection without an event', () => {
    const doc = new DrawingDocument();
    const first = doc.currentLayer;
    const [e] = doc.addEntities([req()]);
    doc.addLayer();
    doc.select([e.id]);
    const events = recorder(doc);
    doc.updateLayer(first.id, { locked: true });
    expect(doc.selection.size).toBe(0);
    expect(events).toEqual(['history', 'layers']);
    doc.selectAll();
    expect(doc.selection.size).toBe(0);
    expect(doc.selectableEntities()).toEqual([]);
    expect(doc.visibleEntities()).toEqual([e]);
  });

  describe('after each step it holds what is still selectable of what was selected', () => {
    /** Three layers with entities and bodies on each; everything selectable selected. */
    function drawing() {
      const doc = new DrawingDocument();
      const base = doc.currentLayer;
      const other = doc.addLayer();
      const third = doc.addLayer();
      doc.setCurrentLayer(base.id);
      const es = doc.addEntities([0, 1, 2, 3, 4, 5, 6, 7, 8].map((i) => req(i, { layerId: [base.id, other.id, third.id][i % 3] })));
      const bs = doc.addBodies([base.id, other.id, third.id].map((layerId) => ({ layerId, brep: 'x' })));
      doc.selectAll();
      return { doc, base, other, third, es, bs };
    }
    type Fixture = ReturnType<typeof drawing>;
    const steps: [string, (f: Fixture) => void][] = [
      ['an entity moved to a locked layer', (f) => { f.doc.updateLayer(f.third.id, { locked: true }); f.doc.select([f.es[0].id, f.es[1].id], 'add'); f.doc.moveToLayer([f.es[0].id, f.bs[0].id], f.third.id); }],
      ['an entity moved to a hidden layer inside a transaction of edits', (f) => f.doc.transact('Mehreres', () => {
        f.doc.updateCurves(new Map([[f.es[4].id, line(40)]]));
        f.doc.updateLayer(f.other.id, { visible: false });
        f.doc.moveToLayer([f.es[3].id], f.other.id);
        f.doc.updateCurves(new Map([[f.es[5].id, line(50)]]));
      })],
      ['an entity replaced by one on a missing layer', (f) => f.doc.replaceEntities(new Map([[f.es[2].id, { ...f.es[2], layerId: 'nirgends' }]]))],
      ['entities and bodies removed', (f) => f.doc.removeEntities([f.es[1].id, f.bs[2].id, 'unbekannt'])],
      ['a layer locked', (f) => f.doc.updateLayer(f.other.id, { locked: true })],
      ['a layer hidden', (f) => f.doc.updateLayer(f.third.id, { visible: false })],
      ['a layer with its contents deleted', (f) => f.doc.deleteLayer(f.other.id)],
      ['the current layer changed back to a locked one', (f) => { f.doc.updateLayer(f.other.id, { locked: true }); f.doc.setCurrentLayer(f.other.id); }],
      ['a body moved and its geometry replaced', (f) => { f.doc.transformBodies([f.bs[1].id], xfTranslation([1, 2, 3]), false); f.doc.updateBodies(new Map([[f.bs[0].id, { brep: 'y' }]])); }],
      ['copies added and grouped', (f) => { f.doc.transformBodies([f.bs[1].id], xfTranslation([1, 0, 0]), true); f.doc.group([f.es[6].id, f.es[7].id]); f.doc.addEntities([req(99)]); }],
      ['a step undone and redone', (f) => { f.doc.moveToLayer([f.es[0].id], f.third.id); f.doc.updateLayer(f.third.id, { locked: true }); f.doc.undo(); f.doc.undo(); f.doc.select([f.es[0].id], 'add'); f.doc.redo(); }],
    ];
    it.each(steps)('%s', (_name, step) => {
      const f = drawing();
      const selectable = (id: string) => {
        const r = f.doc.entity(id) ?? f.doc.body(id);
        const l = r && f.doc.layer(r.layerId);
        return !!l && l.visible && !l.locked;
      };
      // Every change of the drawing is checked against the selection before it;
      // select() may add to it.
      let before = [...f.doc.selection];
      const seen: string[] = [];
      f.doc.onChange((event) => {
        const now = [...f.doc.selection].sort();
        if (event !== 'selection') {
          seen.push(event);
          expect(now).toEqual(before.filter(selectable).sort());
        }
        before = now;
      });
      step(f);
      expect([...f.doc.selection].every(selectable)).toBe(true);
      expect(seen.length).toBeGreaterThan(0);
    });
  });

  /**
   * The selection by brute force: a plain set of ids; a select looks at every record for the
   * members of each group, and after it (and after every step) every id is checked against
   * every record and layer.
   */
  class SelectionByScan {
    readonly ids = new Set<string>();

    select(s: Drawing, ids: Iterable<string>, mode: SelectMode = 'replace'): void {
      if (mode === 'replace') this.ids.clear();
      const records = [...s.entities, ...s.bodies];
      const done = new Set<string>();
      for (const id of ids) {
        if (done.has(id)) continue;
        const group = records.find((r) => r.id === id)?.group;
        const members = group ? records.filter((r) => r.group === group).map((r) => r.id) : [id];
        const removing = mode === 'remove' || (mode === 'toggle' && this.ids.has(id));
        for (const m of members) {
          done.add(m);
          if (removing) this.ids.delete(m);
          else this.ids.add(m);
        }
      }
      this.clean(s);
    }

    clear(): void {
      this.ids.clear();
    }

    selectAll(s: Drawing): void {
      this.select(s, [...s.entities, ...s.bodies].filter((r) => this.selectable(s, r.layerId)).map((r) => r.id));
    }

    clean(s: Drawing): void {
      for (const id of [...this.ids]) {
        const record = [...s.entities, ...s.bodies].find((r) => r.id === id);
        if (!record || !this.selectable(s, record.layerId)) this.ids.delete(id);
      }
    }

    selectedEntities(s: Drawing) {
      return s.entities.filter((e) => this.ids.has(e.id));
    }

    selectedBodies(s: Drawing) {
      return s.bodies.filter((b) => this.ids.has(b.id));
    }

    private selectable(s: Drawing, layerId: string): boolean {
      return s.layers.some((l) => l.id === layerId && l.visible && !l.locked);
    }
  }

  describe('gives what a selection by brute force gives, ids and their order, through a seeded session', () => {
    /** A document with groups across three layers, entities and bodies; the reference follows it. */
    function session(seed: number) {
      let s = seed >>> 0;
      const rnd = () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
      const pick = <T,>(list: readonly T[]): T | undefined => list[Math.floor(rnd() * list.length)];
      const doc = new DrawingDocument();
      const layers = [doc.currentLayer, doc.addLayer(), doc.addLayer()];
      doc.addEntities(Array.from({ length: 30 }, (_, i) => req(i, { layerId: layers[i % 3].id })));
      doc.addBodies(layers.map((l) => ({ layerId: l.id, brep: 'x' })));
      const idOf = (list: readonly { id: string }[]) => (list.length > 0 ? pick(list)!.id : 'unbekannt');
      const ids = () => [...doc.state.entities.map((e) => e.id), ...doc.state.bodies.map((b) => b.id)];
      doc.group(ids().filter((_, i) => i % 5 === 0));
      doc.group([doc.state.entities[1].id, doc.state.entities[2].id, doc.state.bodies[1].id]);
      const ref = new SelectionByScan();
      const someIds = (n: number) => Array.from({ length: n }, () => (rnd() < 0.05 ? 'unbekannt' : idOf(ids().map((id) => ({ id })))));
      const modes: SelectMode[] = ['replace', 'add', 'remove', 'toggle'];
      // The current layer cannot be hidden or locked.
      const others = () => doc.state.layers.filter((l) => l.id !== doc.state.currentLayerId);
      type Op = [string, () => void, 'selection' | 'step'];
      const ops: Op[] = [
        ['select', () => { const list = someIds(1 + Math.floor(rnd() * 8)); const mode = pick(modes); doc.select(list, mode); ref.select(doc.state, list, mode); }, 'selection'],
        ['select many', () => { const list = someIds(40); const mode = pick(modes); doc.select(list, mode); ref.select(doc.state, list, mode); }, 'selection'],
        ['select all', () => { doc.selectAll(); ref.selectAll(doc.state); }, 'selection'],
        ['clear', () => { doc.clearSelection(); ref.clear(); }, 'selection'],
        ['edit', () => doc.updateCurves(new Map([[idOf(doc.state.entities), line(rnd() * 50)]])), 'step'],
        ['remove', () => doc.removeEntities(someIds(3)), 'step'],
        ['add', () => doc.addEntities([req(rnd() * 40, { layerId: idOf(doc.state.layers) })]), 'step'],
        ['move to a layer', () => doc.moveToLayer(someIds(4), idOf(doc.state.layers)), 'step'],
        ['hide or show a layer', () => { const l = pick(others()); if (l) doc.updateLayer(l.id, { visible: !l.visible }); }, 'step'],
        ['lock or unlock a layer', () => { const l = pick(others()); if (l) doc.updateLayer(l.id, { locked: !l.locked }); }, 'step'],
        ['group', () => doc.group(someIds(3)), 'step'],
        ['ungroup', () => doc.ungroup(someIds(2)), 'step'],
        ['move a body', () => doc.transformBodies([idOf(doc.state.bodies)], xfTranslation([1, 0, 0]), rnd() < 0.5), 'step'],
        ['undo', () => doc.undo(), 'step'],
        ['redo', () => doc.redo(), 'step'],
        ['a transaction', () => doc.transact('Mehreres', () => { doc.removeEntities(someIds(2)); doc.updateCurves(new Map([[idOf(doc.state.entities), line(3)]])); }), 'step'],
      ];
      return { doc, ref, ops, pick, rnd };
    }

    const same = (doc: DrawingDocument, ref: SelectionByScan, at: string) => {
      expect([...doc.selection], at).toEqual([...ref.ids]);
      expect(doc.selection.size, at).toBe(ref.ids.size);
      for (const r of [...doc.state.entities, ...doc.state.bodies]) expect(doc.selection.has(r.id), `${at} ${r.id}`).toBe(ref.ids.has(r.id));
      expect(doc.selectedEntities(), at).toEqual(ref.selectedEntities(doc.state));
      expect(doc.selectedBodies(), at).toEqual(ref.selectedBodies(doc.state));
    };

    it.each([1, 2, 3, 4])('seed %i', (seed) => {
      const { doc, ref, ops, pick } = session(seed);
      for (let k = 0; k < 400; k++) {
        const [name, op, kind] = pick(ops)!;
        op();
        // A step cleans the selection on its own; the reference walks all of it.
        if (kind === 'step') ref.clean(doc.state);
        same(doc, ref, `${k}: ${name}`);
      }
    });

    it('everything selected, then records taken out and put back without a step between', () => {
      const { doc, ref } = session(5);
      const [a, b, c] = doc.state.entities;
      const both = (ids: string[], mode: SelectMode) => (doc.select(ids, mode), ref.select(doc.state, ids, mode));
      doc.selectAll();
      ref.selectAll(doc.state);
      same(doc, ref, 'all');
      for (const [ids, mode] of [[[c.id], 'toggle'], [[b.id, a.id], 'remove'], [[c.id], 'add'], [[a.id], 'toggle'], [[b.id, c.id], 'toggle']] as [string[], SelectMode][]) {
        both(ids, mode);
        same(doc, ref, `${mode} ${ids.join(', ')}`);
      }
    });
  });

  it('group and ungroup', () => {
    const { doc, a, b, c, d } = grouped();
    expect(doc.group([d.id])).toBeNull();
    const events = recorder(doc);
    const g2 = doc.group([a.id, d.id])!;
    expect(events).toEqual(['history', 'entities']);
    expect(doc.state.entities.map((e) => e.group)).toEqual([g2, g2, g2, g2]);
    expect(doc.ungroup([b.id])).toBe(1);
    expect(doc.state.entities.every((e) => !('group' in e))).toBe(true);
    expect(doc.ungroup([c.id])).toBe(0);
    expect(doc.group(['x', 'y'])).toBeNull();
  });
});

describe('a listener that throws', () => {
  it('does not keep later listeners or later events from running; the first error reaches the caller', () => {
    const doc = new DrawingDocument();
    const seen: DocumentEvent[] = [];
    doc.onChange(() => {
      throw new Error('erster');
    });
    doc.onChange(() => {
      throw new Error('zweiter');
    });
    doc.onChange((e) => seen.push(e));
    expect(() => doc.addEntities([req()])).toThrow('erster');
    expect(seen).toEqual(['history', 'entities']);
    expect(doc.state.entities).toHaveLength(1);
    expect(doc.undoLabel).toBe('Zeichnen');
  });

  it('a removed listener is no longer called', () => {
    const doc = new DrawingDocument();
    const seen: DocumentEvent[] = [];
    const off = doc.onChange((e) => seen.push(e));
    off();
    doc.addLayer();
    expect(seen).toEqual([]);
  });
});

describe('helpers', () => {
  it('clearDrawing removes entities and bodies, false when empty', () => {
    const doc = new DrawingDocument();
    expect(doc.clearDrawing()).toBe(false);
    doc.addEntities([req()]);
    doc.addBodies([{}]);
    expect(doc.clearDrawing()).toBe(true);
    expect(doc.state.entities.length + doc.state.bodies.length).toBe(0);
    expect(doc.undoLabel).toBe('Blatt geleert');
  });

  it('sortByLayerOrder is stable and puts unknown layers at the bottom', () => {
    const d = emptyDrawing();
    const layers = [d.layers[0], { ...d.layers[0], id: 'top' }];
    const items = [
      { layerId: 'top', n: 1 },
      { layerId: d.layers[0].id, n: 2 },
      { layerId: 'x', n: 3 },
      { layerId: 'top', n: 4 },
    ];
    expect(sortByLayerOrder(items, layers).map((i) => i.n)).toEqual([2, 3, 1, 4]);
  });
});

describe("a step's change of the entity list", () => {
  /** What changed between two lists, found by comparing them: records only in one of them, each in its list's order. */
  const compared = (from: readonly unknown[], to: readonly unknown[]) => {
    const inTo = new Set(to);
    const inFrom = new Set(from);
    return { gone: from.filter((r) => !inTo.has(r)), came: to.filter((r) => !inFrom.has(r)) };
  };

  it('names exactly the records each operation, undo and redo removed and added', () => {
    const doc = new DrawingDocument();
    const other = doc.addLayer('B');
    const ids = doc.addEntities([req(0), req(1), req(2), req(3), req(4), req(5)]).map((e) => e.id);
    const ops: [string, () => unknown][] = [
      ['add', () => doc.addEntities([req(7), req(8)])],
      ['update curves listed out of order', () => doc.updateCurves(new Map([[ids[4], line(40)], [ids[1], line(10)]]))],
      ['move to another layer', () => doc.moveToLayer([ids[5], ids[2]], doc.state.layers[0].id)],
      ['group', () => doc.group([ids[3], ids[0]])],
      ['ungroup', () => doc.ungroup([ids[0]])],
      ['remove from the middle', () => doc.removeEntities([ids[2], ids[4]])],
      ['undo', () => doc.undo()],
      ['undo again', () => doc.undo()],
      ['redo', () => doc.redo()],
      ['redo again', () => doc.redo()],
      ['replace', () => doc.replaceEntities(new Map([[ids[1], { ...doc.entity(ids[1])!, stroke: '#ff0000' }]]))],
      ['update geometry', () => doc.updateGeometry(new Map([[ids[3], { curve: line(33), plane: xyPlane }]]))],
      ['delete a layer with its entities', () => doc.deleteLayer(other.id)],
      ['undo the layer deletion', () => doc.undo()],
      ['clear', () => doc.clearDrawing()],
      ['undo the clearing', () => doc.undo()],
    ];
    for (const [name, op] of ops) {
      const from = doc.state.entities;
      op();
      const c = doc.entityChange;
      expect(c, name).not.toBeNull();
      expect(c!.from, name).toBe(from);
      expect(c!.to, name).toBe(doc.state.entities);
      expect({ gone: c!.gone, came: c!.came }, name).toEqual(compared(from, doc.state.entities));
      expect(c!.gone.length + c!.came.length, name).toBeGreaterThan(0);
    }
  });

  it('is unknown after an undo across several changes; a stale one never claims the current list', () => {
    const doc = new DrawingDocument();
    const [a] = doc.addEntities([req(0)]);
    const before = doc.state.entities;
    doc.transact('Zwei Änderungen', () => {
      doc.updateCurves(new Map([[a.id, line(5)]]));
      doc.addEntities([req(9)]);
    });
    expect(doc.entityChange?.to).toBe(doc.state.entities);
    doc.undo();
    expect(doc.state.entities).toBe(before);
    expect(doc.entityChange).toBeNull();
    doc.updateLayer(doc.currentLayer.id, { color: '#00ff00' });
    expect(doc.entityChange).toBeNull();
    doc.addEntities([req(3)]);
    const last = doc.entityChange;
    doc.setLayerOpacity(doc.currentLayer.id, 0.4, true);
    // Entities untouched: the record still describes only the step that made them.
    expect(doc.entityChange).toBe(last);
    expect(last?.to).toBe(doc.state.entities);
  });
});

describe('the selected entities and bodies', () => {
  // The reference: the drawing's lists filtered by the selection's ids, worked out afresh.
  const expected = (doc: DrawingDocument) => ({
    entities: doc.state.entities.filter((e) => doc.selection.has(e.id)).map((e) => e.id),
    bodies: doc.state.bodies.filter((b) => doc.selection.has(b.id)).map((b) => b.id),
  });
  const seen = (doc: DrawingDocument) => ({ entities: doc.selectedEntities().map((e) => e.id), bodies: doc.selectedBodies().map((b) => b.id) });

  it('are one list until the drawing or the selection changes, and always what the selection holds', () => {
    const doc = new DrawingDocument();
    const lines = doc.addEntities(Array.from({ length: 50 }, (_, i) => ({ curve: { type: 'line' as const, a: [i, 0] as [number, number], b: [i, 5] as [number, number] }, plane: xyPlane })));
    const steps: [string, () => void][] = [
      ['select all', () => doc.selectAll()],
      ['remove two', () => doc.removeEntities([lines[3].id, lines[7].id])],
      ['undo', () => doc.undo()],
      ['select three', () => doc.select([lines[1].id, lines[2].id, lines[9].id], 'replace')],
      ['add one to them', () => doc.select([lines[20].id], 'add')],
      ['clear', () => doc.clearSelection()],
    ];
    for (const [what, step] of steps) {
      step();
      const list = doc.selectedEntities();
      expect(seen(doc), what).toEqual(expected(doc));
      expect(doc.selectedEntities(), what).toBe(list);
    }
  });
});
