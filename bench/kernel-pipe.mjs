// A minimal client of quarvel-kernel for the benchmarks: frames over the process's pipes,
// one request at a time, replies with their binary blocks as typed arrays.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function kernelPath() {
  if (process.env.QUARVEL_KERNEL) return process.env.QUARVEL_KERNEL;
  for (const dir of ['build/main', 'build/kernel']) {
    const p = resolve(root, dir, 'src/kernel/quarvel-kernel');
    if (existsSync(p)) return p;
  }
  throw new Error('quarvel-kernel not built (set QUARVEL_KERNEL or run scripts/build)');
}

function encode(text) {
  const json = Buffer.from(text, 'utf8');
  const head = Buffer.alloc(20);
  head.write('QKF1', 0, 'latin1');
  head.writeUInt32LE(json.length, 4);
  head.writeUInt32LE(0, 8);
  head.writeBigUInt64LE(0n, 12);
  return Buffer.concat([head, json]);
}

const arrayTypes = {
  Float32Array, Float64Array, Uint32Array, Int32Array, Uint8Array,
};

function resolveBlocks(value, blocks) {
  if (Array.isArray(value)) return value.map((v) => resolveBlocks(v, blocks));
  if (value && typeof value === 'object') {
    if ('$bin' in value) {
      const bytes = blocks[value.$bin];
      const Type = arrayTypes[value.type];
      const copy = new Uint8Array(bytes.length);
      copy.set(bytes);
      return new Type(copy.buffer, 0, bytes.length / Type.BYTES_PER_ELEMENT);
    }
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = resolveBlocks(v, blocks);
    return out;
  }
  return value;
}

export async function startKernel(path = kernelPath()) {
  const child = spawn(path, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  let buffer = Buffer.alloc(0);
  // Chunks of a large reply are kept apart until the whole frame is there: joining them one by
  // one would copy a reply of megabytes once per chunk and make the client the slow part.
  let pending = [];
  let pendingBytes = 0;
  let wanted = 20;
  const waiting = [];
  const frames = [];
  child.stdout.on('data', (chunk) => {
    pending.push(chunk);
    pendingBytes += chunk.length;
    if (buffer.length + pendingBytes < wanted) return;
    buffer = Buffer.concat([buffer, ...pending]);
    pending = [];
    pendingBytes = 0;
    wanted = 20;
    for (;;) {
      if (buffer.length < 20) break;
      const jsonLength = buffer.readUInt32LE(4);
      const count = buffer.readUInt32LE(8);
      const header = 20 + 4 * count;
      if (buffer.length < header) {
        wanted = header;
        break;
      }
      let total = header + jsonLength;
      const lengths = [];
      for (let i = 0; i < count; i++) {
        lengths.push(buffer.readUInt32LE(20 + 4 * i));
        total += lengths[i];
      }
      if (buffer.length < total) {
        wanted = total;
        break;
      }
      const text = buffer.subarray(header, header + jsonLength).toString('utf8');
      const blocks = [];
      let at = header + jsonLength;
      for (const l of lengths) {
        blocks.push(buffer.subarray(at, at + l));
        at += l;
      }
      const frame = { text, blocks, bytes: total };
      buffer = buffer.subarray(total);
      const w = waiting.shift();
      if (w) w(frame);
      else frames.push(frame);
    }
  });
  const next = () =>
    new Promise((res) => {
      const f = frames.shift();
      if (f) res(f);
      else waiting.push(res);
    });
  await next(); // ready message
  let id = 0;
  return {
    // Sends one request; resolves with {result, bytes} or throws the kernel's error text.
    async call(op, args) {
      child.stdin.write(encode(JSON.stringify({ id: ++id, op, args })));
      const frame = await next();
      const reply = JSON.parse(frame.text);
      if (!reply.ok) throw new Error(`${op}: ${reply.error}`);
      return { result: resolveBlocks(reply.result, frame.blocks), bytes: frame.bytes };
    },
    stop() {
      child.stdin.end();
    },
  };
}

export function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}
