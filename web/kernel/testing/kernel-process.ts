// Test support: the real geometry kernel process behind the Worker-like
// interface of the page's client, spoken to over its framed pipe protocol the
// way the host does. `kernelPath` is undefined where no kernel was built (set
// QUARVEL_KERNEL to its path, or build build/main).
import { spawn, spawnSync, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, describe, it } from 'vitest';
import { GeometryWorkerClient, type GeometryWorkerLike } from '../geometry-worker-client';
import type { GeometryReply, GeometryRequest } from '../protocol';

export const kernelPath = [process.env.QUARVEL_KERNEL, resolve(__dirname, '../../../build/main/src/kernel/quarvel-kernel')].find(
  (p): p is string => !!p && existsSync(p),
);

/** A request frame of the kernel's pipe protocol: magic, JSON length, no binary blocks. */
function requestFrame(request: GeometryRequest): Buffer {
  const json = Buffer.from(JSON.stringify(request), 'utf8');
  const head = Buffer.alloc(20);
  head.write('QKF1', 0, 'latin1');
  head.writeUInt32LE(json.length, 4);
  head.writeUInt32LE(0, 8);
  head.writeBigUInt64LE(0n, 12);
  return Buffer.concat([head, json]);
}

/**
 * Why the kernel at path cannot serve the tests, as the German text a failing test shows, or
 * null when it answers a request within timeoutMs. Any reply counts, an unknown request's refusal
 * too: what matters is that the process starts, reads its pipe and writes a reply frame.
 */
export function kernelTrouble(path: string | undefined, timeoutMs = 20_000): string | null {
  if (!path) return 'Geometriekern nicht gebaut: erst scripts/build ausführen (oder QUARVEL_KERNEL setzen).';
  const run = spawnSync(path, [], { input: requestFrame({ id: 7, op: 'antwortest-du', args: [] }), timeout: timeoutMs });
  // The kernel announces itself before it answers: look for the reply among all frames written.
  const out = run.stdout ?? Buffer.alloc(0);
  let answered = false;
  for (let at = 0; !answered && at + 20 <= out.length; ) {
    const jsonLength = out.readUInt32LE(at + 4);
    const blocks = out.readUInt32LE(at + 8);
    if (at + 20 + 4 * blocks > out.length) break;
    let blockBytes = 0;
    for (let b = 0; b < blocks; b++) blockBytes += out.readUInt32LE(at + 20 + 4 * b);
    const jsonStart = at + 20 + 4 * blocks;
    try {
      const reply = JSON.parse(out.subarray(jsonStart, jsonStart + jsonLength).toString('utf8')) as Partial<GeometryReply>;
      answered = reply.id === 7 && typeof reply.ok === 'boolean';
    } catch {
      break;
    }
    at = jsonStart + jsonLength + blockBytes;
  }
  if (answered) return null;
  const how = run.signal
    ? `beendet durch ${run.signal}`
    : run.status !== null
      ? `Exit-Code ${run.status}`
      : (run.error?.message ?? 'keine Antwort');
  return `Geometriekern antwortet nicht (${path}, ${how}): neu bauen mit scripts/build (oder QUARVEL_KERNEL setzen).`;
}

let trouble: string | null | undefined;

/**
 * A suite that needs the real kernel. When the kernel is missing or does not answer, the suite
 * does not skip silently nor wait for each test's time-out: it fails at once with one test that
 * says what is wrong, since a kernel-backed check that did not run proves nothing.
 */
export function describeWithKernel(name: string, body: (path: string) => void): void {
  if (trouble === undefined) trouble = kernelTrouble(kernelPath);
  const problem = trouble;
  if (problem === null) describe(name, () => body(kernelPath as string));
  else describe(name, () => it('needs the geometry kernel', () => {
    throw new Error(problem);
  }));
}

/**
 * The page's geometry client on real kernel processes, for a test file: every process it starts
 * is ended once the file's tests are done, so no kernel outlives the run.
 */
export function kernelClientForTests(): GeometryWorkerClient {
  const kernels: KernelProcess[] = [];
  afterAll(() => kernels.forEach((k) => k.terminate()));
  return new GeometryWorkerClient(() => {
    const k = new KernelProcess(kernelPath!);
    kernels.push(k);
    return k;
  });
}

const arrayTypes = { Float32Array, Float64Array, Uint32Array, Int32Array, Uint8Array } as const;

export class KernelProcess implements GeometryWorkerLike {
  private readonly child: ChildProcessWithoutNullStreams;
  private buffer = Buffer.alloc(0);
  private readonly listeners: ((event: { data: GeometryReply }) => void)[] = [];

  constructor(path: string) {
    this.child = spawn(path, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (chunk: Buffer) => this.receive(chunk));
    this.child.stderr.resume();
  }

  postMessage(request: GeometryRequest): void {
    this.child.stdin.write(requestFrame(request));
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
