// The editing commands against the real kernel process, where the geometry of
// the result matters. Skipped when the kernel has not been built.
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import type { Vec3 } from '../geometry/vec';
import { planeToWorld } from '../geometry/plane';
import type { Body } from '../document/body';
import { commandMemory } from '../commands/command-memory';
import type { ShapeId, ShapeMesh, ShapeOutput } from '../kernel/protocol';
import { solidEditCommandDefinitions } from './edit-solid-commands';
import { KernelProcess, describeWithKernel, kernelPath } from '../kernel/testing/kernel-process';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

function driver() {
  const k = new KernelProcess(kernelPath!);
  kernels.push(k);
  const d = modellingDriver(solidEditCommandDefinitions, k);
  const solids = d.engine.solids!;
  return {
    ...d,
    /** A body made by a kernel operation, added as a person's earlier command would. */
    async make(name: string, op: string, ...args: unknown[]): Promise<Body> {
      const id = await d.geo.call<ShapeId>(op, ...args);
      return (await solids.add(d, [id], { label: name, name }))[0];
    },
    async mesh(body: Body): Promise<ShapeMesh> {
      const [out] = await d.geo.call<ShapeOutput[]>('outputs', [await solids.shape(body)]);
      return out.mesh;
    },
    async volume(body: Body): Promise<number> {
      return (await d.geo.call<{ volume: number }>('info', await solids.shape(body))).volume;
    },
  };
}

/** The face whose mean normal is closest to n. */
function faceFacing(mesh: ShapeMesh, n: Vec3): number {
  let best = -1;
  let bestDot = -Infinity;
  let start = 0;
  mesh.faces.forEach((end, face) => {
    const sum = [0, 0, 0];
    for (let i = start; i < end; i++) for (let k = 0; k < 3; k++) sum[k] += mesh.normals[mesh.indices[i] * 3 + k];
    const len = Math.hypot(sum[0], sum[1], sum[2]) || 1;
    const dot = (sum[0] * n[0] + sum[1] * n[1] + sum[2] * n[2]) / len;
    if (dot > bestDot) [best, bestDot] = [face, dot];
    start = end;
  });
  return best;
}

beforeEach(() => commandMemory.clear());

describeWithKernel('editing commands with the real kernel', () => {
  it('a fillet of radius 2 on one edge of a 10 mm cube takes (4 − π)·10 mm³ away', async () => {
    const d = driver();
    const cube = await d.make('Quader', 'box', [0, 0, 0], [10, 10, 10]);
    await d.start('KV');
    await d.edge(cube, 0);
    await d.type('', '2');
    await d.finished();
    expect(d.ui.lastFlash?.kind).not.toBe('error');
    const [filleted] = d.doc.state.bodies;
    expect(filleted.name).toBe('Quader');
    expect(await d.volume(filleted)).toBeCloseTo(1000 - (4 - Math.PI) * 10, 3);
  });

  it('drills through the top face at 10 and 20 from its lower-left corner', async () => {
    const d = driver();
    const plate = await d.make('Platte', 'box', [0, 0, 0], [40, 30, 10]);
    const top = faceFacing(await d.mesh(plate), [0, 0, 1]);
    await d.start('Bohrung');
    await d.face(plate, top, [5, 5, 10], [0, 0, 1]);
    await d.type('10', '20', '');
    await d.finished();
    expect(d.ui.lastFlash?.kind).not.toBe('error');
    const [drilled] = d.doc.state.bodies;
    expect(await d.volume(drilled)).toBeCloseTo(12000 - Math.PI * 6.25 * 10, 2);
    // What the drill took away is a cylinder about (10, 20) through the whole plate.
    const removed = await d.geo.call<ShapeId>('boolean', 'difference', [await d.engine.solids!.shape(plate)], [await d.engine.solids!.shape(drilled)]);
    const [out] = await d.geo.call<ShapeOutput[]>('outputs', [removed]);
    const [lo, hi] = out.mesh.bbox;
    expect([(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, lo[2], hi[2]].map((x) => Math.round(x * 1000) / 1000)).toEqual([10, 20, 0, 10]);
  });

  it('the border of a cylinder top is one circle; a section across a box one four-sided polyline', async () => {
    const d = driver();
    const cyl = await d.make('Zylinder', 'cylinder', [0, 0, 0], [0, 0, 20], 5);
    const top = faceFacing(await d.mesh(cyl), [0, 0, 1]);
    await d.start('FR');
    await d.face(cyl, top);
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Eine Kurve erzeugt.');
    const [circle] = d.doc.state.entities;
    expect(circle.curve.type).toBe('circle');
    expect(circle.curve.type === 'circle' && circle.curve.radius).toBeCloseTo(5, 6);
    expect(planeToWorld(circle.plane, circle.curve.type === 'circle' ? circle.curve.center : [9, 9])[2]).toBeCloseTo(20, 6);

    const box = await d.make('Quader', 'box', [0, 0, 0], [40, 30, 10]);
    d.doc.select([box.id], 'replace');
    await d.start('Schnittkurve');
    await d.click([20, -10]);
    await d.click([20, 40]);
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Eine Schnittkurve erzeugt.');
    const section = d.doc.state.entities[1];
    expect(section.curve.type).toBe('polyline');
    const points = section.curve.type === 'polyline' ? section.curve.points : [];
    expect(points).toHaveLength(4);
    for (const p of points) expect(planeToWorld(section.plane, p)[0]).toBeCloseTo(20, 6);
  });

  it('an intersection of bodies apart is refused; a difference of them keeps the first body', async () => {
    const d = driver();
    const a = await d.make('A', 'box', [0, 0, 0], [10, 10, 10]);
    const b = await d.make('B', 'box', [20, 0, 0], [30, 10, 10]);
    d.doc.clearSelection();
    await d.start('Schnittmenge');
    await d.pickBodies(a);
    await d.pickBodies(b);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die Körper überschneiden sich nicht.', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([a, b]);

    d.doc.clearSelection();
    await d.start('Abziehen');
    await d.pickBodies(a);
    await d.pickBodies(b);
    await d.finished();
    expect(d.names()).toEqual(['A']);
    expect(await d.volume(d.doc.state.bodies[0])).toBeCloseTo(1000, 6);
  });

  it('a cube cut through its middle gives two halves; exploded and joined again it is a closed volume', async () => {
    const d = driver();
    const cube = await d.make('Würfel', 'box', [0, 0, 0], [10, 10, 10]);
    d.doc.select([cube.id], 'replace');
    await d.start('Durchschneiden');
    await d.click([5, -5]);
    await d.click([5, 15]);
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('2 Teile – jedes lässt sich einzeln wählen.');
    const halves = d.doc.state.bodies;
    for (const half of halves) expect(await d.volume(half)).toBeCloseTo(500, 6);

    d.doc.select([halves[0].id], 'replace');
    await d.start('In Flächen zerlegen');
    await d.finished();
    const faces = d.doc.state.bodies.filter((b) => b.name === 'Fläche');
    expect(faces).toHaveLength(6);
    d.doc.select(faces.map((b) => b.id), 'replace');
    await d.start('Flächen verbinden');
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Verbunden – die Hülle ist dicht, es ist jetzt ein Volumen.');
    const joined = d.doc.state.bodies.find((b) => b.name === 'Volumen')!;
    expect(await d.volume(joined)).toBeCloseTo(500, 6);
  });

  it('hollows a cube open at the top and pulls a face out', async () => {
    const d = driver();
    const cube = await d.make('Würfel', 'box', [0, 0, 0], [10, 10, 10]);
    const top = faceFacing(await d.mesh(cube), [0, 0, 1]);
    await d.start('Aushöhlen');
    await d.face(cube, top);
    await d.type('', '1');
    await d.finished();
    const [hollow] = d.doc.state.bodies;
    expect(await d.volume(hollow)).toBeCloseTo(1000 - 8 * 8 * 9, 3);

    const block = await d.make('Block', 'box', [20, 0, 0], [30, 10, 10]);
    const side = faceFacing(await d.mesh(block), [1, 0, 0]);
    await d.start('Fläche ziehen');
    await d.face(block, side);
    await d.type('5');
    await d.finished();
    expect(await d.volume(d.doc.state.bodies[1])).toBeCloseTo(1500, 6);
  });
});
