// Sketch-to-3D against the real kernel process: what the built parts measure.
// Skipped when the kernel has not been built.
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import type { ShapeMesh, ShapeOutput } from '../kernel/protocol';
import { sketchTo3DCommand } from './sketch-to-3d';
import { circleStroke, loop, square } from './testing/sketch-to-3d-fixtures';
import { KernelProcess, describeWithKernel, kernelPath } from '../kernel/testing/kernel-process';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

function driver() {
  const k = new KernelProcess(kernelPath!);
  kernels.push(k);
  const d = modellingDriver([sketchTo3DCommand], k);
  return {
    ...d,
    sketch(...strokes: Vec2[][]) {
      d.select(...strokes.map((points) => d.draw({ type: 'polyline', points, closed: false }).id));
    },
    async measure(index = 0): Promise<{ volume: number; bbox: ShapeMesh['bbox'] }> {
      const shape = await d.engine.solids!.shape(d.doc.state.bodies[index]);
      const [out] = await d.geo.call<ShapeOutput[]>('outputs', [shape]);
      const { volume } = await d.geo.call<{ volume: number }>('info', shape);
      return { volume, bbox: out.mesh.bbox };
    },
  };
}

beforeEach(() => commandMemory.clear());

describeWithKernel('sketch to 3D with the real kernel', () => {
  it('a square plate with a round hole has the volume of both outlines', async () => {
    const d = driver();
    d.sketch(square(0, 0, 40), circleStroke([20, 20], 8));
    await d.start('QRV');
    await d.type('5');
    await d.finished();
    const m = await d.measure();
    // The drawn circle is a 72-gon fitted back to a circle: its radius is close to 8.
    expect(m.volume).toBeGreaterThan((1600 - Math.PI * 8.1 * 8.1) * 5);
    expect(m.volume).toBeLessThan((1600 - Math.PI * 7.9 * 7.9) * 5);
  });

  it('a sphere rests on the sketch plane and a blob becomes an inflated body named without the remark', async () => {
    const d = driver();
    d.sketch(circleStroke([0, 0], 10));
    await d.start('QRV');
    await d.type('');
    await d.finished();
    const sphere = await d.measure();
    expect(sphere.bbox[0][2]).toBeCloseTo(0, 1);
    const radius = Math.cbrt(sphere.volume / ((4 / 3) * Math.PI));
    expect(radius).toBeGreaterThan(9.9);
    expect(radius).toBeLessThan(10.05);
    expect(sphere.bbox[1][2]).toBeCloseTo(2 * radius, 1);

    d.sketch(loop([100, 0], (t) => 20 + 5 * Math.sin(3 * t) + 3 * Math.cos(5 * t), 180));
    await d.start('QRV');
    await d.type('');
    await d.finished();
    expect(d.ui.lastFlash?.kind).toBe('info');
    const dome = d.doc.state.bodies[1];
    expect(dome.name).toMatch(/^Form .* mm$/);
    const m = await d.measure(1);
    expect(m.volume).toBeGreaterThan(0);
    expect(m.bbox[0][2]).toBeCloseTo(0, 0);
  });
});
