// The overall sizes of the technical drawing against the real kernel's hidden-line views: round
// parts must be dimensioned to their exact size, not to the sampled edges' reach.
import { afterAll, expect, it } from 'vitest';
import { GeometryWorkerClient } from '../kernel/geometry-worker-client';
import { KernelProcess, describeWithKernel } from '../kernel/testing/kernel-process';
import { gatherDrawingViews, layoutDrawingSheet, type DrawingViewKey, type ProjectedViews } from './technical-drawing';

const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

const xy = { kind: 'xy' as const, offset: 0 };
const rect = (x0: number, y0: number, x1: number, y1: number) => ({
  curve: { type: 'polyline', closed: true, points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]] },
  plane: xy,
});

describeWithKernel('the drawing of kernel bodies', (path) => {
  const geo = new GeometryWorkerClient(() => {
    const k = new KernelProcess(path);
    kernels.push(k);
    return k;
  });

  // Sizes [width, height] per view, from the bodies' own measures.
  const cases: [string, () => Promise<string>, Record<DrawingViewKey, [number, number]>][] = [
    [
      // A rectangle revolved about the y axis: a Ø60 tube 40 long, seen round in the front view.
      'a Ø60 × 40 tube',
      () => geo.call('revolve', [rect(20, 0, 30, 40)], [0, 0, 0], [0, 1, 0], 360),
      { front: [60, 60], top: [60, 40], left: [40, 60] },
    ],
    [
      'a 40 × 30 × 20 box filleted all round',
      async () => geo.call('fillet', await geo.call<string>('box', [0, 0, 0], [40, 30, 20]), [...Array(12).keys()], 5),
      { front: [40, 20], top: [40, 30], left: [30, 20] },
    ],
    [
      'a sphere of Ø20',
      () => geo.call('sphere', [5, 5, 5], 10),
      { front: [20, 20], top: [20, 20], left: [20, 20] },
    ],
  ];

  it.each(cases)('%s is dimensioned to its exact size', async (_name, make, sizes) => {
    const id = await make();
    const projected = await geo.call<ProjectedViews>('projectViews', [id], ['front', 'top', 'left']);
    const layout = layoutDrawingSheet(gatherDrawingViews(projected, []));
    for (const v of layout.views) {
      const b = v.box!;
      const [w, h] = sizes[v.key];
      expect(b.x1 - b.x0, `${v.key} width`).toBeCloseTo(w, 9);
      expect(b.y1 - b.y0, `${v.key} height`).toBeCloseTo(h, 9);
    }
  });
});
