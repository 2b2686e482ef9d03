// The creation commands against the real geometry kernel process, spoken to
// over its framed pipe protocol the way the host does. Skipped when the kernel
// has not been built (set QUARVEL_KERNEL to its path, or build build/main).
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { CommandContext } from '../commands/command-context';
import { commandMemory } from '../commands/command-memory';
import { makeHarness } from '../commands/testing/engine-harness';
import { GeometryWorkerClient } from '../kernel/geometry-worker-client';
import type { ShapeMesh } from '../kernel/protocol';
import { ShapeCache } from '../kernel/shape-cache';
import { SolidsService } from '../kernel/solids-service';
import { runBox } from './primitive-commands';
import { solidCreationCommands } from './solid-commands';
import { KernelProcess, describeWithKernel, kernelPath } from '../kernel/testing/kernel-process';

const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

function driver() {
  const h = makeHarness('mm');
  const geo = new GeometryWorkerClient(() => {
    const k = new KernelProcess(kernelPath!);
    kernels.push(k);
    return k;
  });
  h.engine.solids = new SolidsService(geo, new ShapeCache(geo), () => undefined);
  h.engine.register(solidCreationCommands);
  let done: Promise<void> = Promise.resolve();
  const d = {
    ...h,
    geo,
    draw: (curve: Curve2D, plane: Plane = { kind: 'xy', offset: 0 }) => h.doc.addEntities([{ curve, plane }])[0],
    start(name: string) {
      done = h.engine.run(name);
    },
    /** Answers the pending request with a typed line once it is there. */
    async type(...lines: string[]) {
      for (const line of lines) {
        await until(() => h.engine.pending !== null);
        h.engine.submit(line);
      }
    },
    finished: () => done,
    /** The kernel's measures and bounding box of a body of the drawing. */
    async measure(index = 0) {
      const loaded = await geo.call<{ id: string; mesh: ShapeMesh }>('load', h.doc.state.bodies[index].brep);
      const info = await geo.call<{ volume: number; solids: number; faces: number }>('info', loaded.id);
      return { ...info, bbox: loaded.mesh.bbox };
    },
  };
  return d;
}

async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 2000 && !condition(); i++) await new Promise((r) => setTimeout(r, 1));
  if (!condition()) throw new Error('timed out');
}

const circle = (r: number): Curve2D => ({ type: 'circle', center: [0, 0], radius: r });

beforeEach(() => commandMemory.clear());

describeWithKernel('solid commands with the real kernel', () => {
  it('extrudes a circle and a line into one body holding a solid and a surface', async () => {
    const d = driver();
    const ids = [d.draw(circle(5)).id, d.draw({ type: 'line', a: [10, 0], b: [20, 0] }).id];
    d.doc.select(ids, 'replace');
    d.start('Extrudieren');
    await d.type('20');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Erstellt (offene Kurven ergeben Flächen).', kind: 'info' });
    expect(d.doc.state.bodies.map((b) => b.name)).toEqual(['Extrusion']);
    const m = await d.measure();
    expect(m.solids).toBe(1);
    expect(m.volume).toBeCloseTo(Math.PI * 25 * 20, 1);
    expect(m.bbox[1][0]).toBeCloseTo(20, 3);
  });

  it('extrudes both ways from the sketch plane with "Beidseitig"', async () => {
    const d = driver();
    d.doc.select([d.draw(circle(5)).id], 'replace');
    d.start('EX');
    await until(() => d.engine.pending !== null);
    d.engine.selectOption('both');
    await d.type('10');
    await d.finished();
    const m = await d.measure();
    expect(m.bbox[0][2]).toBeCloseTo(-10, 3);
    expect(m.bbox[1][2]).toBeCloseTo(10, 3);
  });

  it('lofts circles picked out of order from the lowest plane up', async () => {
    const d = driver();
    // Equal circles: lofted from the bottom up they make a plain cylinder; in picking order the
    // solid would run 30 → 0 → 10, fold back on itself and have another volume.
    const ids = [30, 0, 10].map((offset) => d.draw(circle(4), { kind: 'xy', offset }).id);
    d.doc.select(ids, 'replace');
    d.start('Loft');
    await d.type('');
    await d.finished();
    const m = await d.measure();
    expect(m.solids).toBe(1);
    expect(m.volume).toBeCloseTo(Math.PI * 16 * 30, 0);
    expect(m.bbox[0][2]).toBeCloseTo(0, 3);
    expect(m.bbox[1][2]).toBeCloseTo(30, 3);
  });

  it('lofts a closed and an open curve into a surface', async () => {
    const d = driver();
    const arc: Curve2D = { type: 'arc', center: [0, 0], radius: 4, start: 0, sweep: Math.PI };
    d.doc.select([d.draw(circle(4)).id, d.draw(arc, { kind: 'xy', offset: 10 }).id], 'replace');
    d.start('Loft');
    await d.type('');
    await d.finished();
    expect(d.doc.state.bodies.map((b) => b.name)).toEqual(['Loft']);
    const m = await d.measure();
    expect(m.solids).toBe(0);
    expect(m.faces).toBeGreaterThan(0);
    expect(m.bbox[1][2]).toBeCloseTo(10, 3);
  });

  it('refuses a loft of two concentric circles in one plane, and adds nothing', async () => {
    const d = driver();
    d.doc.select([d.draw(circle(10)).id, d.draw(circle(5)).id], 'replace');
    d.start('Loft');
    await d.type('');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Loft nicht möglich (passen die Kurven zueinander?).', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([]);
  });

  it('refuses a surface from edge curves that leave the ring open, and adds nothing', async () => {
    const d = driver();
    const ids = [
      d.draw({ type: 'line', a: [0, 0], b: [10, 0] }).id,
      d.draw({ type: 'line', a: [10, 0], b: [10, 10] }).id,
    ];
    d.doc.select(ids, 'replace');
    d.start('Fläche aus Randkurven');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({
      text: 'Fläche nicht möglich – bilden die Randkurven einen geschlossenen Rand?',
      kind: 'error',
    });
    expect(d.doc.state.bodies).toEqual([]);
    // Closing the ring with two more lines gives the square.
    const rest = [d.draw({ type: 'line', a: [10, 10], b: [0, 10] }), d.draw({ type: 'line', a: [0, 10], b: [0, 0] })];
    d.doc.select([...ids, ...rest.map((e) => e.id)], 'replace');
    d.start('Fläche aus Randkurven');
    await d.finished();
    expect(d.doc.state.bodies.map((b) => b.name)).toEqual(['Freiformfläche']);
    const m = await d.measure();
    expect(m.faces).toBe(1);
    expect(m.solids).toBe(0);
  });

  it('tapers with a positive angle towards the top, keeping the drawn outline at the base', async () => {
    const d = driver();
    const square = d.draw({ type: 'polyline', points: [[0, 0], [40, 0], [40, 40], [0, 40]], closed: true });
    for (const [angle, top] of [
      ['0', 40],
      ['5', 40 - 2 * 10 * Math.tan((5 * Math.PI) / 180)],
      ['-5', 40 + 2 * 10 * Math.tan((5 * Math.PI) / 180)],
    ] as const) {
      d.doc.select([square.id], 'replace');
      d.start('Extrudieren mit Schräge');
      await d.type('10', angle);
      await d.finished();
      const m = await d.measure(d.doc.state.bodies.length - 1);
      // A frustum of square sections from 40 at the base to `top` at height 10.
      expect(m.volume).toBeCloseTo((10 / 3) * (1600 + top * top + 40 * top), 0);
      expect(m.bbox[0][2]).toBeCloseTo(0, 6);
      expect(m.bbox[1][2]).toBeCloseTo(10, 6);
    }
  });

  it('makes three pipes in one undo step and a tilted box along its plane', async () => {
    const d = driver();
    const ids = [0, 1, 2].map((i) => d.draw({ type: 'line', a: [0, i * 20], b: [40, i * 20] }).id);
    d.doc.select(ids, 'replace');
    d.start('Rohr an Kurve');
    await d.type('3', '0');
    await d.finished();
    expect(d.doc.state.bodies).toHaveLength(3);
    expect(d.doc.undoLabel).toBe('Rohr');
    expect((await d.measure(2)).volume).toBeCloseTo(Math.PI * 9 * 40, 0);

    const s = Math.SQRT1_2;
    const tilted: Plane = { kind: 'xy', offset: 0, xf: [1, 0, 0, 0, 0, s, -s, 0, 0, s, s, 0] };
    d.engine.register([{ id: 'tiltedBox', label: 'Quader', aliases: [], group: 'solid', icon: 'box', run: (ctx: CommandContext) => ((ctx.plane = tilted), runBox(ctx)) }]);
    d.start('tiltedBox');
    await d.type('0;0', '10;4', '6');
    await d.finished();
    const box = await d.measure(3);
    expect(box.volume).toBeCloseTo(240, 3);
    // The rectangle's far edge lies at y = 4·cos 45°, z = 4·sin 45°; the height goes along (0, −sin, cos).
    expect(box.bbox[1][1]).toBeCloseTo(4 * s, 3);
    expect(box.bbox[1][2]).toBeCloseTo(4 * s + 6 * s, 3);
  });
});
