// A stand-in for the kernel transport in tests: a shape table keyed by handle, BREP text as
// "shapes", and hooks to hold replies, fail operations and let the kernel die and come back.
import type { GeometryWorkerLike } from '../geometry-worker-client';
import { kernelCrashText, type GeometryReply, type GeometryRequest, type ShapeMesh } from '../protocol';

type Listener = (event: never) => void;

/** A small mesh whose size tells which BREP text it came from. */
export function fakeMesh(brep: string): ShapeMesh {
  const n = brep.length;
  return {
    positions: new Float32Array([0, 0, 0, n, 0, 0, 0, n, 0]),
    normals: new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1]),
    indices: new Uint32Array([0, 1, 2]),
    faces: new Uint32Array([3]),
    edges: [new Float32Array([0, 0, 0, n, 0, 0])],
    isos: new Float32Array(0),
    bbox: [
      [0, 0, 0],
      [n, n, 0],
    ],
  };
}

export class FakeKernel implements GeometryWorkerLike {
  readonly shapes = new Map<string, string>();
  readonly requests: GeometryRequest[] = [];
  counter = 0;
  /** Set before the first message to make the kernel fail to load. */
  loadFailure: string | null = null;
  /** Replies wait in `held` until `flush` while this is true. */
  hold = false;
  readonly held: GeometryRequest[] = [];
  /** op → error text for the next request of that op. */
  readonly failures = new Map<string, string>();
  /** BREP texts whose load always fails with the given text. */
  readonly badBreps = new Map<string, string>();
  terminated = false;
  private readonly listeners: Record<string, Listener[]> = { message: [], error: [], restart: [] };
  private readySent = false;

  addEventListener(type: 'message' | 'error' | 'restart', handler: (event: never) => void): void {
    this.listeners[type].push(handler);
    if (type === 'message' && !this.readySent) {
      this.readySent = true;
      queueMicrotask(() =>
        this.reply(this.loadFailure === null ? { id: 0, ok: true, result: 'bereit' } : { id: 0, ok: false, error: this.loadFailure }),
      );
    }
  }

  postMessage(request: GeometryRequest): void {
    this.requests.push(request);
    if (this.hold) this.held.push(request);
    else queueMicrotask(() => this.answer(request));
  }

  terminate(): void {
    this.terminated = true;
  }

  ops(op: string): GeometryRequest[] {
    return this.requests.filter((r) => r.op === op);
  }

  /** Answers the held requests in order. */
  flush(): void {
    this.hold = false;
    for (const request of this.held.splice(0)) this.answer(request);
  }

  /** The kernel dies: held requests fail, every shape is gone; then it is back, counter kept. */
  crash(): void {
    for (const request of this.held.splice(0)) this.reply({ id: request.id, ok: false, error: kernelCrashText });
    this.shapes.clear();
    for (const l of this.listeners.restart) (l as (e: { counter: number }) => void)({ counter: this.counter });
  }

  emitError(message?: string): void {
    for (const l of this.listeners.error) (l as (e: { message?: string }) => void)({ message });
  }

  reply(reply: GeometryReply): void {
    for (const l of this.listeners.message) (l as (e: { data: GeometryReply }) => void)({ data: reply });
  }

  private store(brep: string): string {
    const id = 'k' + ++this.counter;
    this.shapes.set(id, brep);
    return id;
  }

  private brepOf(id: unknown): string {
    const brep = this.shapes.get(String(id));
    if (brep === undefined) throw new Error('Körper ' + String(id) + ' ist nicht (mehr) geladen.');
    return brep;
  }

  private answer(request: GeometryRequest): void {
    if (this.loadFailure !== null) {
      this.reply({ id: request.id, ok: false, error: this.loadFailure });
      return;
    }
    try {
      const failure = this.failures.get(request.op);
      if (failure !== undefined) {
        this.failures.delete(request.op);
        throw new Error(failure);
      }
      this.reply({ id: request.id, ok: true, result: this.run(request.op, request.args) });
    } catch (error) {
      this.reply({ id: request.id, ok: false, error: (error as Error).message });
    }
  }

  private run(op: string, args: readonly unknown[]): unknown {
    switch (op) {
      case 'load': {
        const brep = String(args[0]);
        const bad = this.badBreps.get(brep);
        if (bad !== undefined) throw new Error(bad);
        return { id: this.store(brep), mesh: fakeMesh(brep) };
      }
      case 'box':
        return this.store(`box ${JSON.stringify(args)}`);
      case 'transform':
        return this.store(this.brepOf(args[0]) + ' @' + JSON.stringify(args[1]));
      case 'outputs':
        return (args[0] as string[]).map((id) => ({ id, brep: this.brepOf(id), mesh: fakeMesh(this.brepOf(id)) }));
      case 'release':
        for (const id of args[0] as string[]) this.shapes.delete(id);
        return undefined;
      default:
        throw new Error('Unbekannter Auftrag: ' + op);
    }
  }
}

/** Lets pending promise callbacks run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
