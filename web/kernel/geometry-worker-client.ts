// The page's one client of the geometry kernel: turns operation calls into numbered requests and
// replies into promises. The kernel answers one request at a time, in order, so calls may be
// issued together and settle in issue order.
import { kernelCrashText, readyText, type GeometryReply, type GeometryRequest } from './protocol';
import { createKernelTransport } from './transport';

/** The part of a Worker the client uses; the host's kernel transport has this shape. */
export interface GeometryWorkerLike {
  postMessage(request: GeometryRequest): void;
  addEventListener(type: 'message', handler: (event: { data: GeometryReply }) => void): void;
  addEventListener(type: 'error', handler: (event: { message?: string }) => void): void;
  addEventListener(type: 'restart', handler: (event: { counter: number }) => void): void;
  terminate(): void;
}

export type GeometryStatus = 'laden' | 'bereit' | 'fehler';

interface PendingCall {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

export const disposedText = 'Der Geometriekern wurde beendet.';

export class GeometryWorkerClient {
  worker: GeometryWorkerLike | null = null;
  ready: Promise<void> | null = null;
  counter = 0;
  readonly pending = new Map<number, PendingCall>();
  onStatus: ((status: GeometryStatus, message?: string) => void) | null = null;
  busy = 0;
  onBusy: ((busy: boolean) => void) | null = null;
  private readonly restartListeners = new Set<() => void>();

  constructor(private readonly createWorker: () => GeometryWorkerLike = createKernelTransport) {}

  /** Starts the worker once; resolves when it reported "bereit". */
  start(): Promise<void> {
    if (this.ready) return this.ready;
    this.onStatus?.('laden');
    const worker = this.createWorker();
    this.worker = worker;
    this.ready = new Promise<void>((resolve, reject) => {
      this.pending.set(0, {
        resolve: () => {
          this.onStatus?.('bereit');
          resolve();
        },
        reject: (error) => {
          this.onStatus?.('fehler', error.message);
          reject(error);
        },
      });
    });
    // A failed start is reported through onStatus and every later call; nobody need await it.
    this.ready.catch(() => undefined);
    worker.addEventListener('message', (event) => this.settle(event.data));
    worker.addEventListener('error', (event) => {
      const error = new Error(event.message || kernelCrashText);
      const calls = Array.from(this.pending.values());
      this.pending.clear();
      for (const call of calls) call.reject(error);
    });
    worker.addEventListener('restart', () => {
      for (const listener of Array.from(this.restartListeners)) {
        try {
          listener();
        } catch (error) {
          console.error(error);
        }
      }
    });
    return this.ready;
  }

  private settle(reply: GeometryReply): void {
    const call = this.pending.get(reply.id);
    if (!call) return;
    this.pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.id === 0 ? readyText : reply.result);
    else call.reject(new Error(reply.error ?? 'Die Geometrie-Operation ist fehlgeschlagen.'));
  }

  /** Runs one kernel operation; fails with the reply's error text. */
  async call<T = unknown>(op: string, ...args: unknown[]): Promise<T> {
    await this.start();
    const id = ++this.counter;
    if (this.busy++ === 0) this.onBusy?.(true);
    try {
      return await new Promise<T>((resolve, reject) => {
        this.pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
        this.worker!.postMessage({ id, op, args });
      });
    } finally {
      if (--this.busy === 0) this.onBusy?.(false);
    }
  }

  /**
   * Tells `listener` each time the kernel was started again after it died: every handle issued
   * before is gone. Returns the function that removes the listener.
   */
  onRestart(listener: () => void): () => void {
    this.restartListeners.add(listener);
    return () => this.restartListeners.delete(listener);
  }

  /** Ends the worker; calls still waiting fail, and the next call starts a new worker. */
  dispose(): void {
    const worker = this.worker;
    this.worker = null;
    this.ready = null;
    const calls = Array.from(this.pending.values());
    this.pending.clear();
    worker?.terminate();
    for (const call of calls) call.reject(new Error(disposedText));
  }
}

/** The page's one kernel client, shared by every user. */
export const geometryWorker = new GeometryWorkerClient();
