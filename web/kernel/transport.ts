// The geometry kernel as the page sees it: an object shaped like a Worker. Requests go to the
// host, which relays them to its kernel process; replies come back as `message` events whose data
// is the GeometryReply with every binary placeholder {"$bin": i, "type": "Float32Array" | …}
// replaced by a typed array over the reply's binary block i. A `restart` event tells that the
// kernel process died and was started again (its handle counter continues, so handles are never
// reissued; replies to the requests that were pending have already arrived as failures).
//
// Messages are delivered in the order the kernel sent them. The first ready message (id 0) is
// delivered once per transport; later ones (after a restart) are covered by the restart event.
// Outside the application shell the transport answers like a kernel that could not be loaded.
import { isAppShell, kernelChannel, readBinaryUrl, type KernelChannelHandlers, type Unlisten } from '../base/shell';

export type BinaryArrayType = 'Float32Array' | 'Float64Array' | 'Uint32Array' | 'Int32Array' | 'Uint8Array';

export interface BinaryPlaceholder {
  $bin: number;
  type: BinaryArrayType;
}

export interface KernelRequestMessage {
  id: number | string;
  op: string;
  args?: unknown;
}

export interface KernelReplyMessage {
  id: number | string;
  ok: boolean;
  result?: unknown;
  error?: string;
}

export interface KernelMessageEvent {
  data: KernelReplyMessage;
}

export interface KernelErrorEvent {
  message: string;
  error: Error;
}

export interface KernelRestartEvent {
  counter: number;
}

interface KernelEventMap {
  message: KernelMessageEvent;
  error: KernelErrorEvent;
  restart: KernelRestartEvent;
}

export interface KernelTransport {
  postMessage(request: KernelRequestMessage): void;
  addEventListener<K extends keyof KernelEventMap>(type: K, handler: (event: KernelEventMap[K]) => void): void;
  removeEventListener<K extends keyof KernelEventMap>(type: K, handler: (event: KernelEventMap[K]) => void): void;
  /** Starts the kernel now instead of on the first request. */
  start(): void;
  /** Stops delivering events. The kernel process belongs to the host and keeps running. */
  terminate(): void;
}

/** The part of the shell the transport needs; tests hand in their own. */
export interface KernelChannel {
  start(): Promise<void>;
  send(requestJson: string): Promise<void>;
  subscribe(handlers: KernelChannelHandlers): Unlisten;
}

export const loadFailurePrefix = 'Der Geometriekern konnte nicht geladen werden: ';
const notInShell = 'Der Geometriekern läuft nur in der Desktop-Anwendung.';
const unreadableBlocks = 'Die Daten des Geometriekerns konnten nicht gelesen werden.';

const arrayTypes = {
  Float32Array,
  Float64Array,
  Uint32Array,
  Int32Array,
  Uint8Array,
} as const;

function isPlaceholder(value: unknown): value is BinaryPlaceholder {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return (
    Object.keys(record).length === 2 &&
    typeof record.$bin === 'number' &&
    typeof record.type === 'string' &&
    record.type in arrayTypes
  );
}

/**
 * Replaces every binary placeholder in `value` by a typed array over its block of `buffer`
 * (blocks[i] = [offset, length] in bytes). A view is made in place when the offset suits the
 * element size, else over a copy. Throws when a placeholder names a block that is not there.
 */
export function reviveBinary(value: unknown, buffer: ArrayBuffer | null, blocks: ReadonlyArray<readonly [number, number]>): unknown {
  if (isPlaceholder(value)) {
    const block = blocks[value.$bin];
    if (!block || !buffer || block[0] + block[1] > buffer.byteLength) throw new Error(unreadableBlocks);
    const Type = arrayTypes[value.type];
    const [offset, length] = block;
    if (length % Type.BYTES_PER_ELEMENT !== 0) throw new Error(unreadableBlocks);
    if (offset % Type.BYTES_PER_ELEMENT === 0) return new Type(buffer, offset, length / Type.BYTES_PER_ELEMENT);
    return new Type(buffer.slice(offset, offset + length));
  }
  if (Array.isArray(value)) return value.map((item) => reviveBinary(item, buffer, blocks));
  if (typeof value === 'object' && value !== null) {
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) out[key] = reviveBinary(item, buffer, blocks);
    return out;
  }
  return value;
}

type Handlers = { [K in keyof KernelEventMap]: Set<(event: KernelEventMap[K]) => void> };

export function createKernelTransport(
  channel: KernelChannel = kernelChannel,
  available: boolean = isAppShell,
  readBlob: (url: string) => Promise<ArrayBuffer> = readBinaryUrl,
): KernelTransport {
  const handlers: Handlers = { message: new Set(), error: new Set(), restart: new Set() };
  let terminated = false;
  let started = false;
  let readySeen = false;
  let failure: string | null = available ? null : notInShell;
  // Replies may need a blob read; the chain keeps them in the kernel's order.
  let delivery: Promise<void> = Promise.resolve();

  const emit = <K extends keyof KernelEventMap>(type: K, event: KernelEventMap[K]) => {
    if (terminated) return;
    for (const handler of Array.from(handlers[type]) as Array<(e: KernelEventMap[K]) => void>) {
      try {
        handler(event);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const deliverReply = (data: KernelReplyMessage) => {
    if (data.id === 0) {
      if (readySeen) return;
      readySeen = true;
    }
    emit('message', { data });
  };

  const queue = (work: () => Promise<void>) => {
    delivery = delivery.then(work).catch((error: unknown) => {
      const err = error instanceof Error ? error : new Error(String(error));
      emit('error', { message: err.message, error: err });
    });
  };

  const failLoading = (reason: string) => {
    failure = reason;
    queue(async () => deliverReply({ id: 0, ok: false, error: loadFailurePrefix + reason }));
  };

  const unsubscribe = available
    ? channel.subscribe({
        message(json, blobUrl, blocks) {
          queue(async () => {
            let parsed: KernelReplyMessage;
            try {
              parsed = JSON.parse(json) as KernelReplyMessage;
            } catch {
              throw new Error(unreadableBlocks);
            }
            try {
              const buffer = blobUrl ? await readBlob(blobUrl) : null;
              deliverReply(reviveBinary(parsed, buffer, blocks) as KernelReplyMessage);
            } catch (error) {
              // The reply's own id still gets its answer, as a failure.
              const text = error instanceof Error ? error.message : unreadableBlocks;
              deliverReply({ id: parsed.id, ok: false, error: text });
            }
          });
        },
        restart(counter) {
          queue(async () => emit('restart', { counter }));
        },
      })
    : () => {};

  const ensureStarted = () => {
    if (started) return;
    started = true;
    if (failure !== null) {
      failLoading(failure);
      return;
    }
    channel.start().catch((error: unknown) => failLoading(error instanceof Error ? error.message : String(error)));
  };

  return {
    postMessage(request) {
      if (terminated) return;
      ensureStarted();
      if (failure !== null) {
        const reason = failure;
        queue(async () => deliverReply({ id: request.id, ok: false, error: reason }));
        return;
      }
      channel.send(JSON.stringify(request)).catch((error: unknown) => {
        const reason = error instanceof Error ? error.message : String(error);
        queue(async () => deliverReply({ id: request.id, ok: false, error: reason }));
      });
    },
    addEventListener(type, handler) {
      (handlers[type] as Set<typeof handler>).add(handler);
    },
    removeEventListener(type, handler) {
      (handlers[type] as Set<typeof handler>).delete(handler);
    },
    start() {
      if (!terminated) ensureStarted();
    },
    terminate() {
      terminated = true;
      unsubscribe();
    },
  };
}
