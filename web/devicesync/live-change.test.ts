import { describe, expect, it } from 'vitest';
import type { Drawing } from '../document/drawing';
import { DrawingDocument } from '../document/drawing-document';
import type { EntityRequest } from '../document/entity';
import type { Curve2D } from '../geometry/curve';
import { bodyFiles, writeDrawingJson } from '../project/drawing-json';
import { createProject } from '../project/project-document';
import { readProjectZip, writeProjectZip } from '../project/project-zip';
import { seededRandom } from '../strokes/seeded-random';
import { applyLiveChange, LiveChangeError, readLiveChange, writeLiveChange, type LiveScene } from './live-change';

/** Seeded, so that a failing sequence can be run again. */
const random = seededRandom;

const plane = { kind: 'xy', offset: 0 } as const;

function request(r: () => number, layerId?: string): EntityRequest {
  const x = Math.round(r() * 1000);
  const y = Math.round(r() * 600);
  const kind = Math.floor(r() * 4);
  if (kind === 0) return { curve: { type: 'line', a: [x, y], b: [x + 10, y + 3] }, plane, layerId };
  if (kind === 1) return { curve: { type: 'circle', center: [x, y], radius: 1 + Math.round(r() * 9) }, plane, layerId, paint: { fill: '#336699' } };
  const points: [number, number][] = Array.from({ length: 5 + Math.floor(r() * 10) }, (_, i) => [x + i, y + Math.round(r() * 5)]);
  const curve: Curve2D = { type: 'polyline', points, closed: false };
  if (kind === 2) return { curve, plane, layerId };
  return { curve, plane, layerId, sketch: { brush: 'felt', color: '#202020', opacity: 0.8, width: 1.5, pressure: points.map(() => Math.round(r() * 100) / 100) } };
}

function pick<T>(r: () => number, list: readonly T[]): T | undefined {
  return list.length === 0 ? undefined : list[Math.floor(r() * list.length)];
}

const mesh = (r: () => number) => ({
  positions: new Float32Array([0, 0, 0, 10 * r(), 0, 0, 0, 10, 5]),
  indices: new Uint32Array([0, 1, 2]),
});

/** One random edit as a user makes it through the document; reorders go around it (no command does them). */
function edit(doc: DrawingDocument, r: () => number): DrawingDocument {
  const s = doc.state;
  const ids = s.entities.map((e) => e.id);
  const some = () => ids.filter(() => r() < 0.1);
  const op = Math.floor(r() * 17);
  try {
    switch (op) {
      case 0:
      case 1:
        doc.addEntities(Array.from({ length: 1 + Math.floor(r() * 4) }, () => request(r)));
        break;
      case 2: {
        // A stroke keeps its points' count (its pressure belongs to them); other records take any curve.
        const e = pick(r, s.entities);
        if (e?.sketch && e.curve.type === 'polyline') {
          const dx = Math.round(r() * 20);
          doc.updateCurves(new Map([[e.id, { ...e.curve, points: e.curve.points.map(([x, y]) => [x + dx, y] as [number, number]) }]]));
        } else if (e && !e.sketch) doc.updateCurves(new Map([[e.id, request(r).curve]]));
        break;
      }
      case 3:
        doc.removeEntities(some());
        break;
      case 4:
        doc.addLayer();
        break;
      case 5: {
        const layer = pick(r, s.layers);
        if (layer) doc.updateLayer(layer.id, { name: `Ebene ${Math.floor(r() * 99)}`, color: '#ff8800' });
        break;
      }
      case 6: {
        const layer = pick(r, s.layers);
        if (layer) doc.moveLayer(layer.id, r() < 0.5 ? -1 : 1);
        break;
      }
      case 7: {
        const layer = pick(r, s.layers);
        if (layer && s.layers.length > 1) doc.deleteLayer(layer.id);
        break;
      }
      case 8: {
        const layer = pick(r, s.layers);
        if (layer) doc.moveToLayer(some(), layer.id);
        break;
      }
      case 9: {
        const layer = pick(r, s.layers);
        if (layer) doc.setCurrentLayer(layer.id);
        break;
      }
      case 10:
        doc.group(some());
        break;
      case 11:
        doc.ungroup(some());
        break;
      case 12:
      case 13:
        doc.undo();
        break;
      case 14:
        doc.redo();
        break;
      case 15:
        if (r() < 0.5) doc.addBodies([{ kind: 'mesh', name: 'Netz', mesh: mesh(r) }]);
        else {
          const body = pick(r, s.bodies);
          if (body) doc.removeEntities([body.id]);
        }
        break;
      case 16: {
        // A record brought to the front or sent to the back, with every record kept as it was.
        const list = s.entities.slice();
        if (list.length < 2) break;
        const [moved] = list.splice(Math.floor(r() * list.length), 1);
        if (r() < 0.5) list.unshift(moved);
        else list.push(moved);
        return new DrawingDocument({ ...s, entities: list });
      }
    }
  } catch {
    // A refused edit (the current layer cannot be hidden, …) changes nothing, as for the user.
  }
  return doc;
}

/** What a receiver holds after a whole scene: the project file written and read again. */
function wholeScene(project: ReturnType<typeof createProject>, drawing: Drawing): LiveScene {
  const read = readProjectZip(writeProjectZip({ ...project, drawing }));
  return { data: read.data, drawing: read.drawing };
}

/** The drawing as the project file writer writes it: the document, and each body's file. */
function written(drawing: Drawing) {
  return { json: JSON.parse(writeDrawingJson(drawing)) as unknown, files: Object.fromEntries([...bodyFiles(drawing)].map(([n, b]) => [n, Array.from(b)])) };
}

describe('live changes', () => {
  it.each([1, 2, 3, 4, 5, 6])('after random edits the receiver holds what the sender’s project file holds (seed %i)', (seed) => {
    const r = random(seed);
    let project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
    let doc = new DrawingDocument();
    doc.addEntities(Array.from({ length: 30 }, () => request(r)));
    let sent: LiveScene = { data: project.data, drawing: doc.state };
    let held = wholeScene(project, doc.state);
    for (let step = 0; step < 150; step++) {
      // Several edits may fall into one change, as a burst of edits does into one send.
      const edits = 1 + Math.floor(r() * 3);
      for (let i = 0; i < edits; i++) doc = edit(doc, r);
      if (r() < 0.1) project = { ...project, data: { ...project.data, workArea: { ...project.data.workArea, widthMm: 500 + Math.floor(r() * 300) } } };
      const now: LiveScene = { data: project.data, drawing: doc.state };
      const applied = applyLiveChange(held, readLiveChange(writeLiveChange(sent, now) as Uint8Array));
      expect(applied).not.toBeNull();
      held = applied as LiveScene;
      sent = now;
      expect(written(held.drawing)).toEqual(written(doc.state));
      expect(held.data).toEqual(JSON.parse(JSON.stringify(project.data)));
    }
  });

  it('shares every record the change does not name, so a view redraws only what changed', () => {
    const r = random(9);
    const project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
    const doc = new DrawingDocument();
    doc.addEntities(Array.from({ length: 200 }, () => request(r)));
    const held = wholeScene(project, doc.state);
    const before = doc.state;
    const [added] = doc.addEntities([request(r)]);
    const bytes = writeLiveChange({ data: project.data, drawing: before }, { data: project.data, drawing: doc.state }) as Uint8Array;
    const next = applyLiveChange(held, readLiveChange(bytes)) as LiveScene;
    expect(next.drawing.entities.slice(0, 200).every((e, i) => e === held.drawing.entities[i])).toBe(true);
    expect(next.drawing.entities[200].id).toBe(added.id);
    expect(next.drawing.layers).toBe(held.drawing.layers);
    expect(next.drawing.bodies).toBe(held.drawing.bodies);
    // One stroke among 200: the change carries that stroke, not the drawing.
    expect(bytes.length).toBeLessThan(1500);
  });

  it('a change made against another drawing is not applied, and a malformed one is refused', () => {
    const r = random(11);
    const project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
    const doc = new DrawingDocument();
    doc.addEntities(Array.from({ length: 20 }, () => request(r)));
    const first = doc.state;
    doc.removeEntities([first.entities[3].id]);
    const second = doc.state;
    doc.addEntities([request(r)]);
    const third = doc.state;
    const scene = (d: Drawing): LiveScene => ({ data: project.data, drawing: d });
    // The receiver missed the step from the first to the second drawing.
    const change = readLiveChange(writeLiveChange(scene(second), scene(third)) as Uint8Array);
    expect(applyLiveChange(wholeScene(project, first), change)).toBeNull();
    expect(applyLiveChange(wholeScene(project, second), change)).not.toBeNull();

    expect(() => readLiveChange(new Uint8Array([1, 2, 3]))).toThrow(LiveChangeError);
    expect(() => readLiveChange(writeProjectZip(project))).toThrow(LiveChangeError);
  });
});
