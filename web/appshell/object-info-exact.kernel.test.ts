// @vitest-environment happy-dom
// The object-info box over a body from the real kernel: what it shows and what typed values do
// go by the body's exact B-rep box, with the display mesh's box only until that has arrived.
import { afterAll, expect, it } from 'vitest';
import { makeHarness } from '../commands/testing/engine-harness';
import type { Body } from '../document/body';
import { unionBoxes, type Bounds3 } from '../drawtools/object-info-bounds';
import { ObjectInfoBox } from '../drawtools/object-info';
import { xfApply } from '../geometry/transform';
import { ExactBodyBoxes } from '../kernel/exact-boxes';
import { GeometryWorkerClient } from '../kernel/geometry-worker-client';
import type { ShapeOutput } from '../kernel/protocol';
import { ShapeCache } from '../kernel/shape-cache';
import { KernelProcess, describeWithKernel } from '../kernel/testing/kernel-process';
import { measuredSelectionBox } from './workspace-wiring';

const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

describeWithKernel('the object-info box of a kernel body', (path) => {
  it('shows, moves and scales a Ø60 × 40 tube by its exact box', async () => {
    const geo = new GeometryWorkerClient(() => {
      const k = new KernelProcess(path);
      kernels.push(k);
      return k;
    });
    const cache = new ShapeCache(geo);
    let arrived: () => void = () => undefined;
    const boxes = new ExactBodyBoxes(cache, () => arrived());
    const h = makeHarness('mm');
    // A rectangle revolved about the y axis: a tube of Ø60, 40 long, centred on z = 0.
    const profile = { curve: { type: 'polyline', closed: true, points: [[20, 0], [30, 0], [30, 40], [20, 40]] }, plane: { kind: 'xy', offset: 0 } };
    const id = await geo.call<string>('revolve', [profile], [0, 0, 0], [0, 1, 0], 360);
    const [output] = await geo.call<ShapeOutput[]>('outputs', [id]);
    cache.expect(output);
    const [tube] = h.doc.addBodies([{ kind: 'solid', name: 'Rohr', brep: output.brep }]);
    h.doc.select([tube.id]);

    // The body scene's box: the 32-bit display mesh as placed.
    const meshBox = (b: Body): Bounds3 | null => {
      const p = cache.entry(b).display!.positions;
      const pts = [];
      for (let i = 0; i < p.length; i += 3) pts.push(xfApply(b.xf, [p[i], p[i + 1], p[i + 2]]));
      return unionBoxes(pts.map((q) => ({ min: q, max: q })));
    };
    const info = new ObjectInfoBox({
      document: h.doc,
      engine: h.engine,
      unit: () => 'mm',
      selectionBox: () => measuredSelectionBox(h.doc, (b) => boxes.box(b), meshBox),
      blocked: () => false,
      flash: () => undefined,
    });
    document.body.appendChild(info.root);
    const chipText = (row: string, axis: string) => info.root.querySelector(`.objinfo-${row} .objinfo-${axis}`)!.textContent;
    const type = (row: string, axis: string, text: string) => {
      (info.root.querySelector(`.objinfo-${row} .objinfo-${axis}`) as HTMLButtonElement).click();
      const input = info.root.querySelector('.objinfo-input') as HTMLInputElement;
      input.value = text;
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    };
    const rows = () => ['pos', 'size'].flatMap((r) => ['x', 'y', 'z'].map((a) => chipText(r, a)));

    // Before the kernel's box is there the mesh stands in; then the exact one is shown.
    const came = new Promise<void>((resolve) => (arrived = resolve));
    expect(boxes.box(tube)).toBeUndefined();
    info.update();
    expect(info.root.hidden).toBe(false);
    await came;
    info.update();
    expect(rows()).toEqual(['X -30', 'Y 0', 'Z -30', 'X 60', 'Y 40', 'Z 60']);

    type('pos', 'z', '0');
    const moved = h.doc.state.bodies[0];
    expect(moved.xf![11]).toBe(30);
    info.update();
    expect(rows()).toEqual(['X -30', 'Y 0', 'Z 0', 'X 60', 'Y 40', 'Z 60']);

    type('size', 'x', '60');
    // Nothing to scale: the width was 60 already.
    const same = h.doc.state.bodies[0];
    expect(same.xf![0]).toBeCloseTo(1, 14);
    // The kernel's own measure of the body as placed: bottom at 0, the volume of the tube.
    const placed = await cache.shapeOf(same);
    const [min] = (await geo.call<[number[], number[]]>('exactBox', [placed]))!;
    expect(min[2]).toBeCloseTo(0, 12);
    const { volume } = await geo.call<{ volume: number }>('info', placed);
    expect(volume).toBeCloseTo(Math.PI * (900 - 400) * 40, 6);
  });
});
