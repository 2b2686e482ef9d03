import { describe, expect, it, vi } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { FakeKernel, settle } from './testing/fake-kernel';
import { GeometryWorkerClient } from './geometry-worker-client';
import { ShapeCache } from './shape-cache';
import { SolidsService } from './solids-service';

function setup() {
  const kernel = new FakeKernel();
  const geo = new GeometryWorkerClient(() => kernel);
  const cache = new ShapeCache(geo, () => ({ register: () => undefined }));
  const marker = vi.fn();
  const solids = new SolidsService(geo, cache, marker);
  const doc = new DrawingDocument();
  // The workspace's hub: every change refreshes the cache.
  doc.onChange((event) => {
    if (event === 'entities') cache.ensure(doc.state.bodies);
  });
  return { kernel, geo, cache, solids, doc, ctx: { doc }, marker };
}

describe('SolidsService', () => {
  it('adds outputs as selected bodies in one undo step, adopted without a load', async () => {
    const { kernel, geo, cache, solids, doc, ctx } = setup();
    const a = await geo.call<string>('box', [0, 0, 0], [10, 10, 10]);
    const b = await geo.call<string>('box', [0, 0, 0], [5, 5, 5]);
    const added = await solids.add(ctx, [a, b], { label: 'Quader', name: 'Block', group: true });
    expect(added.map((body) => body.name)).toEqual(['Block', 'Block']);
    expect(added[0].group).toBeDefined();
    expect(added[1].group).toBe(added[0].group);
    expect([...doc.selection]).toEqual(added.map((body) => body.id));
    expect(doc.undoLabels).toEqual(['Quader']);
    expect(await cache.baseShape(added[0])).toBe(a);
    expect(cache.display(added[1])).toBeDefined();
    await settle();
    expect(kernel.ops('load').length).toBe(0);
    expect(kernel.ops('release').length).toBe(0);
    expect(kernel.shapes.size).toBe(2);
  });

  it('uses the document default name, no group for one output, and leaves the selection when asked', async () => {
    const { geo, solids, doc, ctx } = setup();
    const a = await geo.call<string>('box');
    const [body] = await solids.add(ctx, [a], { label: 'Quader', group: true, select: false });
    expect(body.name).toBe('Körper');
    expect(body.group).toBeUndefined();
    expect(doc.selection.size).toBe(0);
  });

  it('releases every output of a commit whose transaction fails', async () => {
    const { kernel, geo, solids, doc, ctx } = setup();
    const [old] = doc.addBodies([{ kind: 'solid', brep: 'alt' }]);
    await settle();
    const before = kernel.shapes.size;
    const a = await geo.call<string>('box');
    const b = await geo.call<string>('box', 1);
    const outs = await geo.call<never[]>('outputs', [a, b]);
    doc.onChange(() => {
      throw new Error('Ansicht kaputt');
    });
    expect(() => solids.commit(ctx, [{ outs, replace: [old] }], 'Ersetzen')).toThrow('Ansicht kaputt');
    await settle();
    expect(kernel.shapes.size).toBe(before);
    expect(doc.state.bodies.some((body) => body.brep?.startsWith('box'))).toBe(false);
  });

  it('releases the spare of two equal outputs; both bodies share one shape', async () => {
    const { kernel, geo, cache, solids, ctx } = setup();
    const a = await geo.call<string>('box');
    const b = await geo.call<string>('box');
    const added = await solids.add(ctx, [a, b], { label: 'Quader' });
    await settle();
    expect(kernel.shapes.size).toBe(1);
    expect(await cache.baseShape(added[0])).toBe(await cache.baseShape(added[1]));
  });

  it('leaves the document unchanged when outputs fail', async () => {
    const { kernel, solids, doc, ctx } = setup();
    kernel.failures.set('outputs', 'Körper k9 ist nicht (mehr) geladen.');
    await expect(solids.add(ctx, ['k9'], { label: 'Quader' })).rejects.toThrow('Körper k9 ist nicht (mehr) geladen.');
    expect(doc.state.bodies.length).toBe(0);
    expect(doc.canUndo).toBe(false);
  });

  it('replaces bodies in order with addAll, removing the extras with the first', async () => {
    const { geo, solids, doc, ctx } = setup();
    const [first, second, extra] = doc.addBodies([
      { kind: 'solid', brep: 'one', name: 'Eins' },
      { kind: 'solid', brep: 'two', name: 'Zwei' },
      { kind: 'solid', brep: 'three', name: 'Drei' },
    ]);
    const x = await geo.call<string>('box', 'x');
    const y = await geo.call<string>('box', 'y');
    const added = await solids.addAll(
      ctx,
      [
        { body: first, ids: [x] },
        { body: second, ids: [y], name: 'Neu' },
      ],
      'Verrunden',
      [extra],
    );
    expect(doc.state.bodies.map((b) => b.name)).toEqual(['Eins', 'Neu']);
    expect(added.map((b) => b.layerId)).toEqual([first.layerId, second.layerId]);
    expect(doc.undoLabel).toBe('Verrunden');
    doc.undo();
    expect(doc.state.bodies.map((b) => b.name)).toEqual(['Eins', 'Zwei', 'Drei']);
  });

  it('moves bodies through the document only, and passes marks on', async () => {
    const { kernel, solids, doc, ctx, marker } = setup();
    const [body] = doc.addBodies([{ kind: 'solid', brep: 'one' }]);
    expect(solids.transform(ctx, [], [1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0], false, 'Verschieben')).toEqual([]);
    const [moved] = solids.transform(ctx, [body], [1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0], true, 'Kopieren');
    expect(moved.id).not.toBe(body.id);
    expect(doc.state.bodies.length).toBe(2);
    expect(kernel.ops('transform').length).toBe(0);
    solids.markEdges([{ bodyId: body.id, edge: 3 }]);
    solids.markFaces([{ bodyId: body.id, face: 1 }]);
    expect(marker).toHaveBeenCalledWith([{ bodyId: body.id, edge: 3 }]);
  });
});
