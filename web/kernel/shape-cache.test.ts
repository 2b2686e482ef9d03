import { describe, expect, it, vi } from 'vitest';
import type { Body } from '../document/body';
import { DrawingDocument } from '../document/drawing-document';
import { FakeKernel, settle } from './testing/fake-kernel';
import { GeometryWorkerClient } from './geometry-worker-client';
import { kernelCrashText } from './protocol';
import { type ReleaseRegistryFactory, ShapeCache } from './shape-cache';

/** A registry whose "collections" the test decides. */
class TestRegistry {
  readonly held: Array<[object, string]> = [];
  private release: (id: string) => void = () => undefined;
  readonly factory: ReleaseRegistryFactory = (release) => {
    this.release = release;
    return { register: (target, id) => this.held.push([target, id]) };
  };
  collect(target: object): void {
    for (const [t, id] of this.held) if (t === target) this.release(id);
  }
}

function setup() {
  const kernel = new FakeKernel();
  const geo = new GeometryWorkerClient(() => kernel);
  const registry = new TestRegistry();
  const cache = new ShapeCache(geo, registry.factory);
  const errors: string[] = [];
  cache.onError = (text) => errors.push(text);
  const doc = new DrawingDocument();
  return { kernel, geo, registry, cache, errors, doc };
}

const solid = (doc: DrawingDocument, brep: string, name = 'Körper'): Body => doc.addBodies([{ kind: 'solid', brep, name }])[0];

describe('ShapeCache', () => {
  it('loads equal BREP texts once and shares the display', async () => {
    const { kernel, cache, doc } = setup();
    const ready = vi.fn();
    cache.onReady = ready;
    const a = solid(doc, 'brep-A');
    const b = solid(doc, 'brep-A');
    cache.ensure([a, b]);
    cache.ensure([a, b]);
    await settle();
    expect(kernel.ops('load').length).toBe(1);
    expect(cache.display(a)).toBeDefined();
    expect(cache.display(b)).toBe(cache.display(a));
    expect(await cache.baseShape(b)).toBe(await cache.baseShape(a));
    expect(ready).toHaveBeenCalledTimes(1);
    expect(cache.display(a)!.faces).toEqual(new Uint32Array([3]));
  });

  it('needs no new load when undo brings bodies back from the history', async () => {
    const { kernel, cache, doc } = setup();
    const body = solid(doc, 'brep-A');
    cache.ensure(doc.state.bodies);
    await settle();
    doc.removeEntities([body.id]);
    cache.ensure(doc.state.bodies);
    doc.undo();
    cache.ensure(doc.state.bodies);
    await settle();
    expect(doc.state.bodies[0]).toBe(body);
    expect(kernel.ops('load').length).toBe(1);
  });

  it('places a moved body with one transform, again only after a failure', async () => {
    const { kernel, cache, doc } = setup();
    const body = solid(doc, 'brep-A');
    const [moved] = doc.transformBodies([body.id], [1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0], false);
    kernel.failures.set('transform', 'Geometriefehler: nein');
    await expect(cache.shapeOf(moved)).rejects.toThrow('Geometriefehler: nein');
    const first = await cache.shapeOf(moved);
    expect(await cache.shapeOf(moved)).toBe(first);
    expect(kernel.ops('transform').length).toBe(2);
    expect(kernel.ops('load').length).toBe(1);
    expect(await cache.shapeOf(body)).not.toBe(first);
  });

  it('refuses the shape of images and meshes, and displays them without the kernel', async () => {
    const { kernel, cache, doc } = setup();
    const [image, mesh] = doc.addBodies([
      { kind: 'image', name: 'Foto', image: { src: 'data:,', mime: 'image/png', w: 40, h: 30 } },
      { kind: 'mesh', name: 'Netz', mesh: { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) } },
    ]);
    await expect(cache.baseShape(image)).rejects.toThrow('„Foto“ ist ein Bild – dafür geht das nicht.');
    await expect(cache.shapeOf(mesh)).rejects.toThrow('„Netz“ ist ein Dreiecksnetz – dafür geht das nicht.');
    const shown = cache.display(image)!;
    expect(Array.from(shown.positions)).toEqual([0, 0, 0, 40, 0, 0, 40, 30, 0, 0, 30, 0]);
    expect(Array.from(shown.edges[0])).toEqual([0, 0, 0, 40, 0, 0, 40, 30, 0, 0, 30, 0, 0, 0, 0]);
    expect(cache.display(image)).toBe(shown);
    expect(cache.display(mesh)!.edges).toEqual([]);
    expect(cache.display(mesh)!.normals).toBeUndefined();
    expect(kernel.requests.length).toBe(0);
  });

  it('keeps a failed load failed and names the body in the message', async () => {
    const { kernel, cache, doc, errors } = setup();
    kernel.badBreps.set('kaputt', 'Geometriefehler: unlesbar');
    const body = solid(doc, 'kaputt', 'Deckel');
    cache.ensure([body]);
    await settle();
    cache.ensure([body]);
    await expect(cache.baseShape(body)).rejects.toThrow('Geometriefehler: unlesbar');
    await settle();
    expect(kernel.ops('load').length).toBe(1);
    expect(errors).toEqual(['Körper „Deckel“ konnte nicht angezeigt werden: Geometriefehler: unlesbar']);
    expect(cache.display(body)).toBeUndefined();
  });

  it('releases a shape once the last body record using it is gone', async () => {
    const { kernel, cache, doc, registry } = setup();
    const body = solid(doc, 'brep-A');
    const [moved] = doc.transformBodies([body.id], [1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0], false);
    await cache.shapeOf(moved);
    expect(kernel.shapes.size).toBe(2);
    registry.collect(cache.entry(moved));
    registry.collect(moved);
    await settle();
    expect(kernel.ops('release').map((r) => r.args[0])).toEqual([['k1'], ['k2']]);
    expect(kernel.shapes.size).toBe(0);
  });

  it('after a kernel restart loads bodies again when needed, keeping their display', async () => {
    const { kernel, geo, cache, doc } = setup();
    const body = solid(doc, 'brep-A');
    cache.ensure([body]);
    await settle();
    const shown = cache.display(body);
    kernel.crash();
    cache.ensure([body]);
    await settle();
    expect(kernel.ops('load').length).toBe(1);
    expect(cache.display(body)).toBe(shown);
    const id = await cache.baseShape(body);
    expect(id).toBe('k2');
    expect(kernel.shapes.has(id)).toBe(true);
    expect(geo.counter).toBe(2);
  });

  it.each([
    ['before', true],
    ['after', false],
  ])('retries a load that only failed because the kernel died (failure seen %s the restart)', async (_when, failureFirst) => {
    const { kernel, cache, doc, errors } = setup();
    const ready = vi.fn();
    cache.onReady = ready;
    const body = solid(doc, 'brep-A', 'Welle');
    await cache.geo.start();
    kernel.hold = true;
    cache.ensure([body]);
    await settle();
    if (failureFirst) {
      kernel.crash();
    } else {
      // The restart is told before the failed reply has been handled.
      const request = kernel.held.splice(0)[0];
      kernel.crash();
      kernel.reply({ id: request.id, ok: false, error: kernelCrashText });
    }
    kernel.hold = false;
    await settle();
    expect(errors).toEqual(['Körper „Welle“ konnte nicht angezeigt werden: Geometriekern abgestürzt.']);
    expect(ready).toHaveBeenCalled();
    cache.ensure([body]);
    await settle();
    expect(kernel.ops('load').length).toBe(2);
    expect(cache.display(body)).toBeDefined();
  });

  it('does not retry a load that fails on its data, nor one that kills the kernel twice', async () => {
    const { kernel, cache, doc } = setup();
    kernel.badBreps.set('kaputt', 'Geometriefehler: unlesbar');
    const bad = solid(doc, 'kaputt');
    const killer = solid(doc, 'tödlich');
    await cache.geo.start();
    cache.ensure([bad]);
    await settle();
    for (let round = 0; round < 3; round++) {
      kernel.hold = true;
      cache.ensure([bad, killer]);
      await settle();
      kernel.crash();
      await settle();
    }
    cache.ensure([bad, killer]);
    await settle();
    expect(kernel.ops('load').filter((r) => r.args[0] === 'kaputt').length).toBe(1);
    expect(kernel.ops('load').filter((r) => r.args[0] === 'tödlich').length).toBe(2);
    await expect(cache.baseShape(killer)).rejects.toThrow(kernelCrashText);
  });

  it('releases shapes through a real finalization registry', async () => {
    const gc = (globalThis as { gc?: () => void }).gc ?? (await exposedGc());
    if (!gc) return;
    const kernel = new FakeKernel();
    const cache = new ShapeCache(new GeometryWorkerClient(() => kernel));
    await (async () => {
      const doc = new DrawingDocument();
      const body = solid(doc, 'brep-A');
      await cache.baseShape(body);
    })();
    for (let i = 0; i < 50 && kernel.shapes.size > 0; i++) {
      gc();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    expect(kernel.shapes.size).toBe(0);
  });
});

async function exposedGc(): Promise<(() => void) | undefined> {
  try {
    const v8 = await import('node:v8');
    const vm = await import('node:vm');
    v8.setFlagsFromString('--expose-gc');
    return vm.runInNewContext('gc') as () => void;
  } catch {
    return undefined;
  }
}
