// Test support for the modelling commands: a kernel that records every
// operation and answers from a script, and a driver that works a command
// through the engine the way a person does (clicks, faces, edges, typed lines).
import type { Curve2D } from '../../geometry/curve';
import type { Plane } from '../../geometry/plane';
import type { Vec2, Vec3 } from '../../geometry/vec';
import type { Body } from '../../document/body';
import type { CommandDefinition } from '../../commands/command-types';
import { makeHarness, pointerAt } from '../../commands/testing/engine-harness';
import { GeometryWorkerClient, type GeometryWorkerLike } from '../../kernel/geometry-worker-client';
import type { GeometryReply, GeometryRequest, ShapeMesh } from '../../kernel/protocol';
import { ShapeCache } from '../../kernel/shape-cache';
import { type EdgeRef, type FaceRef, SolidsService } from '../../kernel/solids-service';

export function emptyMesh(): ShapeMesh {
  return {
    positions: new Float32Array(0),
    normals: new Float32Array(0),
    indices: new Uint32Array(0),
    faces: new Uint32Array(0),
    edges: [],
    isos: new Float32Array(0),
    bbox: [
      [0, 0, 0],
      [0, 0, 0],
    ],
  };
}

export interface KernelCall {
  readonly op: string;
  readonly args: readonly unknown[];
}

/** Answers operations from `script` (op → result for the args; an Error fails the call), else with a new handle. */
export class ScriptedKernel implements GeometryWorkerLike {
  readonly calls: KernelCall[] = [];
  readonly released: string[] = [];
  readonly script = new Map<string, (args: readonly unknown[], kernel: ScriptedKernel) => unknown>();
  /** op → error text for every call of that op. */
  readonly failures = new Map<string, string>();
  /** Fails the n-th recorded call (counting from 1), whatever its op, with this text. */
  failCall: { n: number; text: string } | null = null;
  private readonly listeners: ((event: { data: GeometryReply }) => void)[] = [];
  private next = 1;

  handle(): string {
    return `k${this.next++}`;
  }

  postMessage(request: GeometryRequest): void {
    const reply = (data: GeometryReply) => queueMicrotask(() => this.listeners.forEach((l) => l({ data })));
    const ok = (result: unknown) => reply({ id: request.id, ok: true, result });
    if (request.op === 'outputs') {
      return ok((request.args[0] as string[]).map((id) => ({ id, brep: `B ${id}`, mesh: emptyMesh() })));
    }
    if (request.op === 'load') return ok({ id: this.handle(), mesh: emptyMesh() });
    if (request.op === 'release') {
      this.released.push(...(request.args[0] as string[]));
      return ok(null);
    }
    this.calls.push({ op: request.op, args: request.args });
    const failure = this.failCall?.n === this.calls.length ? this.failCall.text : this.failures.get(request.op);
    if (failure) return reply({ id: request.id, ok: false, error: failure });
    const scripted = this.script.get(request.op);
    const result = scripted ? scripted(request.args, this) : this.handle();
    if (result instanceof Error) return reply({ id: request.id, ok: false, error: result.message });
    ok(result);
  }

  addEventListener(type: string, handler: (event: never) => void): void {
    if (type !== 'message') return;
    const h = handler as (event: { data: GeometryReply }) => void;
    this.listeners.push(h);
    queueMicrotask(() => h({ data: { id: 0, ok: true, result: 'bereit' } }));
  }

  terminate(): void {}

  ops(): string[] {
    return this.calls.map((c) => c.op);
  }

  call(op: string): KernelCall | undefined {
    return this.calls.find((c) => c.op === op);
  }
}

const tick = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A driver over the scripted kernel, or over the given kernel (the real process in kernel tests). */
export function modellingDriver<K extends GeometryWorkerLike = ScriptedKernel>(commands: readonly CommandDefinition[], given?: K) {
  const h = makeHarness('mm');
  const kernel = given ?? (new ScriptedKernel() as unknown as K);
  const geo = new GeometryWorkerClient(() => kernel);
  const edgeMarks: (readonly EdgeRef[])[] = [];
  const faceMarks: (readonly FaceRef[])[] = [];
  h.engine.solids = new SolidsService(
    geo,
    new ShapeCache(geo),
    (edges) => edgeMarks.push(edges),
    (faces) => faceMarks.push(faces),
  );
  h.engine.register(commands);
  let done: Promise<void> = Promise.resolve();
  // A real kernel answers later than a tick: every answer waits for its request first.
  const asked = async () => {
    for (let i = 0; i < 2000 && !h.engine.pending; i++) await new Promise((r) => setTimeout(r, 1));
    if (!h.engine.pending) throw new Error('Der Befehl wartet auf keine Eingabe.');
  };
  const d = {
    ...h,
    kernel,
    geo,
    edgeMarks,
    faceMarks,
    body(name = 'Körper', layerId?: string): Body {
      return h.doc.addBodies([{ kind: 'solid', brep: `brep of ${name} ${h.doc.state.bodies.length}`, name, layerId }])[0];
    },
    draw(curve: Curve2D, plane: Plane = { kind: 'xy', offset: 0 }) {
      return h.doc.addEntities([{ curve, plane }])[0];
    },
    select(...ids: string[]) {
      h.doc.select(ids, 'replace');
    },
    async start(name: string) {
      done = h.engine.run(name);
      await tick();
    },
    async click(p: Vec2) {
      await asked();
      h.engine.onClick(pointerAt(p));
      await tick();
    },
    /** Picks bodies one by one in an objects request and ends it with Enter. */
    async pickBodies(...bodies: Body[]) {
      await asked();
      for (const b of bodies) h.doc.select([b.id], 'add');
      h.engine.submit('');
      await tick();
    },
    async face(body: Body, face: number, point: Vec3 = [0, 0, 0], normal: Vec3 = [0, 0, 1]) {
      await asked();
      h.view.bodiesUnderCursor = [body];
      h.view.face = { bodyId: body.id, face, point, normal };
      h.engine.onClick(pointerAt([0, 0]));
      await tick();
    },
    async edge(body: Body, edge: number) {
      await asked();
      h.view.bodiesUnderCursor = [body];
      h.view.edge = { bodyId: body.id, edge, point: [0, 0, 0] };
      h.engine.onClick(pointerAt([0, 0]));
      await tick();
    },
    async type(...lines: string[]) {
      for (const line of lines) {
        await asked();
        h.engine.submit(line);
        await tick();
      }
    },
    async option(key: string) {
      await asked();
      h.engine.selectOption(key);
      await tick();
    },
    async escape() {
      h.engine.escape();
      await tick();
    },
    async finished() {
      await done;
      await tick();
    },
    names: () => h.doc.state.bodies.map((b) => b.name),
  };
  return d;
}
