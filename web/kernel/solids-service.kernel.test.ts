// The solids service against the real geometry kernel process: what happens to the handles a
// command hands over when the kernel cannot give their outputs. Skipped when the kernel has not
// been built (set QUARVEL_KERNEL to its path, or build build/main).
import { afterAll, describe, expect, it } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { KernelProcess, describeWithKernel, kernelPath } from './testing/kernel-process';
import { GeometryWorkerClient } from './geometry-worker-client';
import { ShapeCache } from './shape-cache';
import { SolidsService } from './solids-service';

const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

function setup() {
  const geo = new GeometryWorkerClient(() => {
    const k = new KernelProcess(kernelPath!);
    kernels.push(k);
    return k;
  });
  const solids = new SolidsService(geo, new ShapeCache(geo), () => undefined);
  const doc = new DrawingDocument();
  const box = (size: number) => geo.call<string>('box', [0, 0, 0], [size, size, size]);
  /** The kernel's answer for a handle: its volume, or the error text once it is gone. */
  const held = (id: string) =>
    geo.call<{ volume: number }>('info', id).then(
      (info) => info.volume,
      (error: Error) => error.message,
    );
  return { geo, solids, doc, ctx: { doc }, box, held };
}

describeWithKernel('solids service with the real kernel', () => {
  it('releases the handles of add when their outputs fail, and leaves the document alone', async () => {
    const { solids, doc, ctx, box, held } = setup();
    const a = await box(10);
    await expect(solids.add(ctx, [a, 'k999'], { label: 'Quader' })).rejects.toThrow('Körper k999 ist nicht (mehr) geladen.');
    expect(await held(a)).toBe(`Körper ${a} ist nicht (mehr) geladen.`);
    expect(doc.state.bodies).toEqual([]);
    expect(doc.canUndo).toBe(false);
  });

  it('releases the handles of every replacement of addAll when one output fails', async () => {
    const { solids, doc, ctx, box, held } = setup();
    const [first, second] = doc.addBodies([
      { kind: 'solid', brep: 'eins', name: 'Eins' },
      { kind: 'solid', brep: 'zwei', name: 'Zwei' },
    ]);
    const x = await box(1);
    const y = await box(2);
    const z = await box(3);
    const replacements = [
      { body: first, ids: [x] },
      { body: second, ids: [y, 'k999'] },
      { body: second, ids: [z] },
    ];
    await expect(solids.addAll(ctx, replacements, 'Verrunden')).rejects.toThrow('Körper k999 ist nicht (mehr) geladen.');
    for (const id of [x, y, z]) expect(await held(id)).toBe(`Körper ${id} ist nicht (mehr) geladen.`);
    expect(doc.state.bodies.map((b) => b.name)).toEqual(['Eins', 'Zwei']);
  });

  it('keeps the handles of a successful add alive for its bodies', async () => {
    const { solids, ctx, box, held } = setup();
    const a = await box(10);
    const [body] = await solids.add(ctx, [a], { label: 'Quader' });
    expect(body.kind).toBe('solid');
    expect(await held(a)).toBeCloseTo(1000, 6);
  });
});
