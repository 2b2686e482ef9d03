// The page's side of the desktop host: host commands (`invoke`), host events (`listen`), the dialog,
// file-system and window services, and the `fetch` shim for the app's own quarvel: URLs.
//
// The host injects Qt's channel transport (`qt.webChannelTransport`) and the `QWebChannel` class
// into every page it hosts, before any page script runs. Its one bridge object "quarvel" offers:
//   invoke(callId, name, argsJson, bodyBase64, hasBody, headersJson)   host commands
//   uploadBegin(callId, byteCount) / uploadPart(callId, token, index, base64) /
//   invokeUploaded(callId, name, argsJson, token, headersJson)         big bytes in parts
//   service(callId, service, operation, argsJson)                       dialog / fs / window / event
//   test(callId, operation, argsJson)                                   test hooks (QUARVEL_TEST=1)
//   kernel(callId, requestJson) / kernelStart(callId)                   the geometry kernel
//   hello()                                                             the page's channel is up
// and answers every call once through the signal answered(callId, ok, payload): on success the
// payload is the result's JSON text, on failure the German error text itself. Host events arrive
// through the signal hostEvent(name, payloadJson); kernel replies through kernelMessage(json,
// blobUrl, blocksJson) and kernel restarts through kernelRestart(counter).

import { readBinaryUrl } from './read-url';

/** Raw body and request headers of a host command (only `save_file` uses them). */
export interface InvokeOptions {
  body?: Uint8Array;
  /** The body as Base64 text already (made off the page's thread), instead of `body`. */
  bodyBase64?: string;
  /**
   * The token of bytes handed to the host beforehand with `uploadToHost`, instead of a body: the
   * file's bytes for `save_file`, the payload for `sync_send` (whose `payload` argument is then '').
   */
  uploaded?: string;
  headers?: Record<string, string>;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
  title?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

export interface FileStat {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Last modification, milliseconds since 1970, or null when the system does not say. */
  mtime: number | null;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
}

/** Handed to every close-request handler; any handler may keep the window open. */
export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

export type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>;
export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

interface QtSignal<A extends unknown[]> {
  connect(handler: (...args: A) => void): void;
}

interface BridgeObject {
  invoke(callId: number, name: string, argsJson: string, bodyBase64: string, hasBody: boolean, headersJson: string): void;
  uploadBegin(callId: number, byteCount: number): void;
  uploadPart(callId: number, token: string, index: number, base64: string): void;
  invokeUploaded(callId: number, name: string, argsJson: string, token: string, headersJson: string): void;
  service(callId: number, service: string, operation: string, argsJson: string): void;
  test(callId: number, operation: string, argsJson: string): void;
  hello(): void;
  kernel(callId: number, requestJson: string): void;
  kernelStart(callId: number): void;
  answered: QtSignal<[number, boolean, string]>;
  hostEvent: QtSignal<[string, string]>;
  kernelMessage?: QtSignal<[string, string, string]>;
  kernelRestart?: QtSignal<[number]>;
}

interface QWebChannelLike {
  objects: Record<string, unknown>;
}

type QWebChannelConstructor = new (transport: unknown, ready: (channel: QWebChannelLike) => void) => QWebChannelLike;

interface ShellGlobals {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: QWebChannelConstructor;
}

const shellGlobals = globalThis as unknown as ShellGlobals;
const transport = shellGlobals.qt?.webChannelTransport;

/** True inside the application shell: the host's channel transport is present. Fixed at load. */
export const isAppShell: boolean = transport !== undefined && transport !== null;

const notInShell = 'Diese Funktion gibt es nur in der Desktop-Anwendung.';
const bridgeBroken = 'Die Verbindung zur Desktop-Anwendung ist gestört.';

type Pending = { resolve: (payload: string) => void; reject: (error: Error) => void };

let bridgePromise: Promise<BridgeObject> | null = null;
let nextCallId = 1;
const pending = new Map<number, Pending>();
const eventHandlers = new Map<string, Set<EventHandler>>();
const closeHandlers = new Set<CloseRequestedHandler>();

function connectBridge(): Promise<BridgeObject> {
  if (bridgePromise) return bridgePromise;
  bridgePromise = new Promise<BridgeObject>((resolve, reject) => {
    const Channel = shellGlobals.QWebChannel;
    if (!isAppShell || !Channel) {
      reject(new Error(isAppShell ? bridgeBroken : notInShell));
      return;
    }
    new Channel(transport, (channel) => {
      const bridge = channel.objects.quarvel as BridgeObject | undefined;
      if (!bridge) {
        reject(new Error(bridgeBroken));
        return;
      }
      bridge.answered.connect(settle);
      bridge.hostEvent.connect(deliverEvent);
      bridge.kernelMessage?.connect(deliverKernelMessage);
      bridge.kernelRestart?.connect((counter) => {
        for (const handlers of Array.from(kernelHandlers)) handlers.restart(counter);
      });
      bridge.hello();
      resolve(bridge);
    });
  });
  return bridgePromise;
}

function settle(callId: number, ok: boolean, payload: string): void {
  const call = pending.get(callId);
  if (!call) return;
  pending.delete(callId);
  if (ok) call.resolve(payload);
  else call.reject(new Error(payload));
}

function deliverEvent(name: string, payloadJson: string): void {
  if (name === 'close-requested') {
    void runCloseGuard();
    return;
  }
  const handlers = eventHandlers.get(name);
  if (!handlers) return;
  let payload: unknown = null;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    payload = payloadJson;
  }
  for (const handler of Array.from(handlers)) {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  }
}

async function call(send: (bridge: BridgeObject, callId: number) => void): Promise<unknown> {
  const bridge = await connectBridge();
  const callId = nextCallId++;
  const payload = await new Promise<string>((resolve, reject) => {
    pending.set(callId, { resolve, reject });
    send(bridge, callId);
  });
  return JSON.parse(payload) as unknown;
}

/**
 * Calls a host command. JSON arguments travel as they are; a raw body (for `save_file`) crosses
 * as Base64 beside its headers. Resolves with the command's result (null when it has none);
 * rejects with an Error whose message is the host's German text.
 */
export function invoke<T = unknown>(name: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<T> {
  const headers: Record<string, string> = {};
  for (const [key, value] of Object.entries(options?.headers ?? {})) headers[key.toLowerCase()] = value;
  const argsJson = JSON.stringify(args ?? {});
  const uploaded = options?.uploaded;
  if (uploaded !== undefined)
    return call((bridge, id) => bridge.invokeUploaded(id, name, argsJson, uploaded, JSON.stringify(headers))) as Promise<T>;
  const hasBody = options?.body !== undefined || options?.bodyBase64 !== undefined;
  const body = options?.bodyBase64 ?? (options?.body ? bytesToBase64Text(options.body) : '');
  return call((bridge, id) => bridge.invoke(id, name, argsJson, body, hasBody, JSON.stringify(headers))) as Promise<T>;
}

/**
 * Characters of Base64 per part of an upload: whole groups of four (so each part decodes on its
 * own), about a megabyte, which the channel carries in a few milliseconds.
 */
export const uploadPartChars = 1 << 20;

/**
 * Parts of an upload on their way at once: the page sends the next part while the host decodes
 * the one before, and each part still goes out in a task of its own, that of an answer.
 */
const partsUnanswered = 2;

/** The number of bytes that Base64 text holds. */
function base64ByteCount(text: string): number {
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  return (text.length / 4) * 3 - padding;
}

/**
 * Hands Base64 text to the host in parts and resolves with the one-time token that a command
 * then names (`invoke` with `uploaded`). The whole text in one call would keep the page busy for
 * a tenth of a second at 15 MB; a part goes out only when the host has answered the one before,
 * so each is a short task of its own. Rejects with the host's German text when it refuses a part
 * (it then drops the upload); an upload left unfinished is dropped by the host after a while.
 */
export async function uploadToHost(base64: string, partChars = uploadPartChars): Promise<string> {
  if (partChars <= 0 || partChars % 4 !== 0) throw new Error('Ungültige Teilgröße');
  const token = (await call((bridge, id) => bridge.uploadBegin(id, base64ByteCount(base64)))) as string;
  // Parts sent and not yet answered, oldest first.
  const unanswered: Promise<unknown>[] = [];
  for (let at = 0, index = 0; at < base64.length; at += partChars, index++) {
    if (unanswered.length >= partsUnanswered) await unanswered.shift();
    const part = base64.slice(at, at + partChars);
    const sent = call((bridge, id) => bridge.uploadPart(id, token, index, part));
    // Awaited in order below: a later part refused after an earlier one is not a failure of its own.
    sent.catch(() => undefined);
    unanswered.push(sent);
  }
  for (const sent of unanswered) await sent;
  return token;
}

/** Calls one operation of a platform service (dialog, fs, window, event) under the host's grants. */
export function callService<T = unknown>(service: string, operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return call((bridge, id) => bridge.service(id, service, operation, JSON.stringify(args))) as Promise<T>;
}

/** Test hooks of the host; refused unless the host runs with QUARVEL_TEST=1. */
export function testCall<T = unknown>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return call((bridge, id) => bridge.test(id, operation, JSON.stringify(args))) as Promise<T>;
}

/** Receives every payload of a host event (for example `sync-message`) until unlistened. */
export function listen(event: string, handler: EventHandler): Unlisten {
  let handlers = eventHandlers.get(event);
  if (!handlers) {
    handlers = new Set();
    eventHandlers.set(event, handlers);
    if (isAppShell) callService('event', 'listen', { event }).catch((error) => console.error(error));
  }
  handlers.add(handler);
  return () => {
    const current = eventHandlers.get(event);
    if (!current || !current.delete(handler) || current.size > 0) return;
    eventHandlers.delete(event);
    if (isAppShell) callService('event', 'unlisten', { event }).catch((error) => console.error(error));
  };
}

// ---- dialog -------------------------------------------------------------------------------------

export const dialog = {
  /** The chosen path (a list when `multiple`), or null when the user cancelled. */
  open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
    return callService('dialog', 'open', { ...options });
  },
  /** The chosen target path, or null when the user cancelled. */
  save(options: SaveDialogOptions = {}): Promise<string | null> {
    return callService('dialog', 'save', { ...options });
  },
  message(message: string, options: MessageDialogOptions = {}): Promise<null> {
    return callService('dialog', 'message', { message, ...options });
  },
};

// ---- fs -----------------------------------------------------------------------------------------

export const fs = {
  /** True when the path exists; any failure counts as false. */
  async exists(path: string): Promise<boolean> {
    try {
      return (await callService<boolean>('fs', 'exists', { path })) === true;
    } catch {
      return false;
    }
  },
  /** The file's bytes; the host hands them over through a one-time URL rather than as JSON. */
  async readFile(path: string): Promise<Uint8Array> {
    const { url } = await callService<{ url: string }>('fs', 'read_file', { path });
    return new Uint8Array(await readBinaryUrl(url));
  },
  readTextFile(path: string): Promise<string> {
    return callService('fs', 'read_text_file', { path });
  },
  stat(path: string): Promise<FileStat> {
    return callService('fs', 'stat', { path });
  },
  readDir(path: string): Promise<DirEntry[]> {
    return callService('fs', 'read_dir', { path });
  },
  mkdir(path: string, options: { recursive?: boolean } = {}): Promise<null> {
    return callService('fs', 'mkdir', { path, recursive: options.recursive === true });
  },
  writeFile(path: string, data: Uint8Array): Promise<null> {
    return callService('fs', 'write_file', { path, data: bytesToBase64Text(data) });
  },
};

// ---- window -------------------------------------------------------------------------------------

async function runCloseGuard(): Promise<void> {
  let prevented = false;
  const event: CloseRequestedEvent = {
    preventDefault: () => {
      prevented = true;
    },
    get defaultPrevented() {
      return prevented;
    },
  };
  for (const handler of Array.from(closeHandlers)) {
    try {
      await handler(event);
    } catch (error) {
      console.error(error);
    }
  }
  if (!prevented) await appWindow.destroy();
}

export const appWindow = {
  /**
   * The user's close request comes to the page first. Handlers run in the order they were added;
   * when none calls `preventDefault` the window is destroyed. Without any handler it closes at once.
   */
  onCloseRequested(handler: CloseRequestedHandler): Unlisten {
    closeHandlers.add(handler);
    return () => {
      closeHandlers.delete(handler);
    };
  },
  /** Closes the window for real; the program ends with it. */
  destroy(): Promise<null> {
    return callService('window', 'destroy');
  },
};

// ---- geometry kernel ---------------------------------------------------------------------------

/** Receivers of the kernel's messages; web/kernel/transport.ts turns them into Worker-like events. */
export interface KernelChannelHandlers {
  /** A reply or ready message: its JSON text, the URL of its packed binary blocks ("" for none)
   *  and each block's [offset, length] in that blob. */
  message(json: string, blobUrl: string, blocks: Array<[number, number]>): void;
  /** The kernel process died and a new one is starting; its handles continue after `counter`. */
  restart(counter: number): void;
}

const kernelHandlers = new Set<KernelChannelHandlers>();

function deliverKernelMessage(json: string, blobUrl: string, blocksJson: string): void {
  let blocks: Array<[number, number]> = [];
  try {
    blocks = JSON.parse(blocksJson) as Array<[number, number]>;
  } catch {
    blocks = [];
  }
  for (const handlers of Array.from(kernelHandlers)) handlers.message(json, blobUrl, blocks);
}

export const kernelChannel = {
  /** Starts the kernel process if needed; the ready message follows as a kernel message. */
  start(): Promise<void> {
    return call((bridge, id) => bridge.kernelStart(id)).then(() => undefined);
  },
  /** Queues one GeometryRequest (JSON text); its reply follows as a kernel message. */
  send(requestJson: string): Promise<void> {
    return call((bridge, id) => bridge.kernel(id, requestJson)).then(() => undefined);
  },
  subscribe(handlers: KernelChannelHandlers): Unlisten {
    kernelHandlers.add(handlers);
    if (isAppShell) connectBridge().catch(() => {});
    return () => {
      kernelHandlers.delete(handlers);
    };
  },
};

// ---- bytes and URLs -----------------------------------------------------------------------------

function bytesToBase64Text(bytes: Uint8Array): string {
  const chunk = 0x8000;
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += chunk) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + chunk) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

export { readBinaryUrl };

type FetchFunction = typeof fetch;
const shimMark = '__quarvelFetchShim';

function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

function fetchOverXhr(url: string, input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const method = init?.method ?? (typeof input === 'object' && 'method' in input ? input.method : 'GET');
  const signal = init?.signal ?? (typeof input === 'object' && 'signal' in input ? input.signal : null);
  return new Promise<Response>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(method, url);
    xhr.responseType = 'arraybuffer';
    const headers = new Headers(init?.headers ?? (typeof input === 'object' && 'headers' in input ? input.headers : undefined));
    headers.forEach((value, key) => xhr.setRequestHeader(key, value));
    const abort = () => xhr.abort();
    if (signal) {
      if (signal.aborted) {
        reject(new DOMException('The operation was aborted.', 'AbortError'));
        return;
      }
      signal.addEventListener('abort', abort, { once: true });
    }
    const done = () => signal?.removeEventListener('abort', abort);
    xhr.onload = () => {
      done();
      const status = xhr.status === 0 ? 200 : xhr.status;
      const type = xhr.getResponseHeader('content-type');
      const responseHeaders = type ? { 'content-type': type } : undefined;
      const body = status === 204 || status === 304 ? null : (xhr.response as ArrayBuffer);
      resolve(new Response(body, { status, statusText: xhr.statusText, headers: responseHeaders }));
    };
    xhr.onerror = () => {
      done();
      reject(new TypeError('Failed to fetch'));
    };
    xhr.onabort = () => {
      done();
      reject(new DOMException('The operation was aborted.', 'AbortError'));
    };
    const body = init?.body;
    xhr.send(body === undefined || body === null ? null : (body as XMLHttpRequestBodyInit));
  });
}

/**
 * The engine cannot fetch() its custom scheme; this wraps `fetch` so that quarvel: URLs (also
 * relative ones on a quarvel: page) go over XMLHttpRequest and everything else goes on as before.
 * Safe to call more than once, in the page and in workers.
 */
export function installFetchShim(scope: { fetch: FetchFunction; location?: { href: string } } = globalThis): void {
  const original = scope.fetch as FetchFunction & { [shimMark]?: true };
  if (typeof original !== 'function' || original[shimMark]) return;
  const shim = ((input: RequestInfo | URL, init?: RequestInit) => {
    const base = scope.location?.href;
    let url: string;
    try {
      url = base ? new URL(requestUrl(input), base).href : requestUrl(input);
    } catch {
      return original.call(scope, input, init);
    }
    if (!url.startsWith('quarvel:')) return original.call(scope, input, init);
    return fetchOverXhr(url, input, init);
  }) as FetchFunction & { [shimMark]?: true };
  shim[shimMark] = true;
  scope.fetch = shim;
}
