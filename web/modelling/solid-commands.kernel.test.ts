// The creation commands against the real geometry kernel process, spoken to
// over its framed pipe protocol the way the host does. Skipped when the kernel
// has not been built (set QUARVEL_KERNEL to its path, or build build/main).
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { CommandContext } from '../commands/command-context';
import { commandMemory } from '../commands/command-memory';
import { makeHarness } from '../commands/engine-harness';
import { GeometryWorkerClient, type GeometryWorkerLike } from '../kernel/geometry-worker-client';
import type { GeometryReply, GeometryRequest, ShapeMesh } from '../kernel/protocol';
import { ShapeCache } from '../kernel/shape-cache';
import { SolidsService } from '../kernel/solids-service';
import { runBox } from './primitive-commands';
import { solidCreationCommands } from './solid-commands';

const kernelPath = [process.env.QUARVEL_KERNEL, resolve(__dirname, '../../build/main/src/kernel/quarvel-kernel')].find(
  (p): p is string => !!p && existsSync(p),
);

const arrayTypes = { Float32Array, Float64Array, Uint32Array, Int32Array, Uint8Array } as const;

/** The kernel process behind the Worker-like interface of the page's client. */
class KernelProcess implements GeometryWorkerLike {
  private readonly child: ChildProcessWithoutNullStreams;
  private buffer = Buffer.alloc(0);
  private readonly listeners: ((event: { data: GeometryReply }) => void)[] = [];

  constructor(path: string) {
    this.child = spawn(path, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (chunk: Buffer) => this.receive(chunk));
    this.child.stderr.resume();
  }

  postMessage(request: GeometryRequest): void {
    const json = Buffer.from(JSON.stringify(request), 'utf8');
    const head = Buffer.alloc(20);
    head.write('QKF1', 0, 'latin1');
    head.writeUInt32LE(json.length, 4);
    head.writeUInt32LE(0, 8);
    head.writeBigUInt64LE(0n, 12);
    this.child.stdin.write(Buffer.concat([head, json]));
  }

  addEventListener(type: string, handler: (event: never) => void): void {
    if (type === 'message') this.listeners.push(handler as (event: { data: GeometryReply }) => void);
  }

  terminate(): void {
    this.child.stdin.end();
  }

  private receive(chunk: Buffer): void {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      if (this.buffer.length < 20) return;
      const jsonLength = this.buffer.readUInt32LE(4);
      const blockCount = this.buffer.readUInt32LE(8);
      const lengthsEnd = 20 + 4 * blockCount;
      if (this.buffer.length < lengthsEnd) return;
      const lengths = Array.from({ length: blockCount }, (_, i) => this.buffer.readUInt32LE(20 + 4 * i));
      const total = lengthsEnd + jsonLength + lengths.reduce((a, b) => a + b, 0);
      if (this.buffer.length < total) return;
      const json = this.buffer.subarray(lengthsEnd, lengthsEnd + jsonLength).toString('utf8');
      const blocks: Buffer[] = [];
      let at = lengthsEnd + jsonLength;
      for (const n of lengths) {
        blocks.push(Buffer.from(this.buffer.subarray(at, at + n)));
        at += n;
      }
      this.buffer = this.buffer.subarray(total);
      const data = JSON.parse(json, (_key, value) => {
        if (value && typeof value === 'object' && typeof value.$bin === 'number') {
          const block = blocks[value.$bin];
          const Type = arrayTypes[value.type as keyof typeof arrayTypes];
          // A fresh, aligned copy: blocks sit back to back in the frame.
          const bytes = new Uint8Array(block.length);
          bytes.set(block);
          return new Type(bytes.buffer);
        }
        return value;
      }) as GeometryReply;
      for (const l of this.listeners) l({ data });
    }
  }
}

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

describe.skipIf(!kernelPath)('solid commands with the real kernel', () => {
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
