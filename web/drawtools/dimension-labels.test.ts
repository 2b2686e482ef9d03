// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { emptyDrawing } from '../document/drawing';
import { type Entity, type EntityRequest, newEntity } from '../document/entity';
import { xyPlane } from '../geometry/plane';
import type { Vec3 } from '../geometry/vec';
import { DimensionLabels } from './dimension-labels';
import type { OverlayViewport } from './hud-view';

/** Four views of 800 x 600 px looking down, each moved by its own offset; `pan` moves them all. */
function views(): OverlayViewport & { pan: number } {
  const root = document.createElement('div');
  document.body.appendChild(root);
  const vp = {
    root,
    pan: 0,
    active: 0,
    maximized: null,
    width: 1600,
    height: 1200,
    viewRect: (slot: number) => ({ x: (slot % 2) * 800, y: (slot >> 1) * 600, width: 800, height: 600 }),
    projector: (slot: number) => (p: Vec3) => [400 + p[0] + vp.pan + slot, 300 - p[1]] as [number, number],
    isLightView: (slot: number) => slot === 2,
  };
  return vp;
}

/** What the labels show: text, place and look of every label not hidden, in a stable order. */
function shown(labels: DimensionLabels): string[] {
  return [...labels.root.querySelectorAll<HTMLElement>('.dim-label')]
    .filter((l) => !l.hidden)
    .map((l) => `${l.textContent} ${l.style.transform} ${[...l.classList].sort().join(' ')}`)
    .sort();
}

const dimension = (x: number, length: number): EntityRequest => ({
  curve: { type: 'polyline', points: [[x, 0], [x + length, 0], [x + length / 2, 8]], closed: false },
  plane: xyPlane,
  dim: 'aligned',
});

/**
 * A drawing of many lines whose records count every read of the fields a walk over the drawing
 * looks at (layer, dimension kind, curve): a frame that walks the drawing shows as reads.
 */
function countedDrawing(n: number): { doc: DrawingDocument; reads: () => number; reset: () => void } {
  let reads = 0;
  const base = emptyDrawing();
  const layerId = base.layers[0].id;
  const entities: Entity[] = [];
  for (let i = 0; i < n; i++) {
    const plain: Entity = newEntity({ curve: { type: 'line', a: [i, 0], b: [i, 5] }, plane: xyPlane }, layerId);
    const counted = { ...plain } as Record<string, unknown>;
    for (const key of ['layerId', 'dim', 'curve'] as const) {
      const value = plain[key];
      Object.defineProperty(counted, key, { enumerable: value !== undefined, get: () => (reads++, value) });
    }
    entities.push(counted as unknown as Entity);
  }
  const doc = new DrawingDocument({ ...base, entities });
  return { doc, reads: () => reads, reset: () => (reads = 0) };
}

beforeEach(() => document.body.replaceChildren());

describe('dimension labels follow the document by what changed', () => {
  const n = 20_000;

  it('walk no part of the drawing but what a step changed, and show what fresh labels show', () => {
    const { doc, reads, reset } = countedDrawing(n);
    const vp = views();
    const labels = new DimensionLabels(vp, doc, () => 'mm');
    const [d1, d2] = doc.addEntities([dimension(0, 100), dimension(200, 40)]);
    const first = doc.currentLayer.id;
    const other = doc.addLayer('Maße');
    doc.setCurrentLayer(first);
    doc.moveToLayer([d2.id], other.id);
    labels.update();

    // Each step, then one frame: what that frame reads of the drawing's records, and the labels
    // against labels made afresh over the same document (they walk it all).
    const steps: [string, () => void][] = [
      ['nothing changed', () => {}],
      ['the views turned', () => (vp.pan += 30)],
      ['a dimension selected', () => doc.select([d1.id])],
      ['a line added', () => doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [9, 9] }, plane: xyPlane }])],
      ['a dimension added', () => doc.addEntities([dimension(-300, 60)])],
      ['a dimension changed', () => doc.updateCurves(new Map([[d1.id, dimension(10, 250).curve]]))],
      ['its layer hidden', () => doc.updateLayer(other.id, { visible: false })],
      ['its layer shown', () => doc.updateLayer(other.id, { visible: true })],
      ['a dimension deleted', () => doc.removeEntities([d1.id])],
      ['the delete undone', () => void doc.undo()],
      ['the delete redone', () => void doc.redo()],
    ];
    const seen: string[][] = [];
    for (const [what, step] of steps) {
      step();
      reset();
      labels.update();
      expect(reads(), what).toBeLessThan(50);
      const fresh = new DimensionLabels({ ...vp, root: document.createElement('div') }, doc, () => 'mm');
      fresh.update();
      expect({ what, labels: shown(labels) }).toEqual({ what, labels: shown(fresh) });
      seen.push(shown(labels));
    }
    // The steps did show: four views of two dimensions, then three, one hidden, one deleted.
    expect(seen.map((s) => s.length)).toEqual([8, 8, 8, 8, 12, 12, 8, 12, 8, 12, 8]);
    expect(seen[1]).not.toEqual(seen[0]);
    expect(seen[2].filter((s) => s.includes('selected'))).toHaveLength(4);
    expect(seen[5].filter((s) => s.startsWith('250 mm'))).toHaveLength(4);
  });

  it('follow several steps before one frame, whether told of each or not', () => {
    for (const told of [true, false]) {
      const { doc } = countedDrawing(10);
      const vp = views();
      const labels = new DimensionLabels(vp, doc, () => 'mm');
      if (told) doc.onChange(() => labels.follow());
      const [d] = doc.addEntities([dimension(0, 100), dimension(200, 40)]);
      labels.update();
      doc.addEntities([dimension(-300, 60)]);
      doc.updateCurves(new Map([[d.id, dimension(10, 250).curve]]));
      doc.removeEntities([doc.state.entities[11].id]);
      labels.update();
      const fresh = new DimensionLabels({ ...vp, root: document.createElement('div') }, doc, () => 'mm');
      fresh.update();
      expect(shown(labels)).toEqual(shown(fresh));
      expect(shown(labels).map((s) => s.split(' ')[0]).sort()).toEqual(['250', '250', '250', '250', '60', '60', '60', '60']);
    }
  });
});
