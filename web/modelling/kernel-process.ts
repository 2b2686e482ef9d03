// Test support: the real geometry kernel process behind the Worker-like
// interface of the page's client, spoken to over its framed pipe protocol the
// way the host does. `kernelPath` is undefined where no kernel was built (set
// QUARVEL_KERNEL to its path, or build build/main).
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, it } from 'vitest';
import type { GeometryWorkerLike } from '../kernel/geometry-worker-client';
import type { GeometryReply, GeometryRequest } from '../kernel/protocol';

export const kernelPath = [process.env.QUARVEL_KERNEL, resolve(__dirname, '../../build/main/src/kernel/quarvel-kernel')].find(
  (p): p is string => !!p && existsSync(p),
);

/**
 * A suite that needs the real kernel. Without a built kernel it does not skip silently: it fails
 * with one test that says what is missing, since a kernel-backed check that did not run proves
 * nothing.
 */
export function describeWithKernel(name: string, body: (path: string) => void): void {
  if (kernelPath) describe(name, () => body(kernelPath as string));
  else describe(name, () => it('needs the built geometry kernel', () => {
    throw new Error('Geometriekern nicht gebaut: erst scripts/build ausführen (oder QUARVEL_KERNEL setzen).');
  }));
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
