// The page's wrappers of the host's sync commands and of the event `sync-message`. Every wrapper
// rejects with an Error whose message is the host's own German text.
import { base64ToBytes, bytesToBase64 } from '../base/base64';
import { base64ToBytesOffThread, bytesToBase64OffThread } from '../base/base64-off-thread';
import { readBinaryUrlOffThread } from '../base/read-url-off-thread';
import { invoke, listen, uploadToHost, type EventHandler, type InvokeOptions, type Unlisten } from '../base/shell';
import type { DeviceInfo, LocalInfo, SyncMessageEvent } from './sync-records';

export type InvokeHost = <T = unknown>(name: string, args?: Record<string, unknown>, options?: InvokeOptions) => Promise<T>;
export type ListenHost = (event: string, handler: EventHandler) => Unlisten;
/** Hands Base64 text to the host in parts and answers the upload's token (`uploadToHost`). */
export type UploadHost = (base64: string) => Promise<string>;
/** Reads the bytes of a one-time URL of the host (`readBinaryUrlOffThread`). */
export type ReadHostUrl = (url: string) => Promise<ArrayBuffer>;

export interface SyncHost {
  syncStart(id: string, name: string, version: string): Promise<DeviceInfo>;
  syncStop(): Promise<void>;
  syncLocal(): Promise<LocalInfo>;
  syncDiscover(timeoutMs?: number): Promise<DeviceInfo[]>;
  syncProbe(ip: string, port: number): Promise<DeviceInfo>;
  /** Sends one message and answers the reply's header, parsed. */
  sendSyncMessage(device: { readonly ip: string; readonly port: number }, header: object, payload?: Uint8Array): Promise<unknown>;
  takeSyncPayload(id: number): Promise<Uint8Array>;
  listenSyncMessages(handler: (event: SyncMessageEvent) => void): Unlisten;
}

export const defaultDiscoverMs = 2500;

/**
 * Payloads from this size on (a live view's whole scene, a hand-over) cross to and from Base64
 * in a worker, and go to the host in parts before the send names them: for a drawing of many
 * megabytes the Base64 work or one call carrying it would each be a task of a tenth of a second.
 */
export const offThreadPayloadBytes = 1 << 20;

/** How a payload reaches `sync_send`: as its Base64 argument, or as an upload the call names. */
type PayloadArgument = { readonly text: string; readonly uploaded?: string };

/** Base64 text of this length holds at least `offThreadPayloadBytes` bytes. */
const offThreadTextLength = Math.ceil(offThreadPayloadBytes / 3) * 4;

/**
 * What `sync_take` answers: a small payload as Base64 text, a big one (from about a megabyte) as
 * the one-time URL of its bytes, which a worker reads apart from the channel (as a JSON string
 * the answer alone would be a task of a tenth of a second for a scene of megabytes).
 */
type TakeAnswer = string | { readonly url: string };

const payloadGone = 'Daten nicht mehr vorhanden';

function isUrlAnswer(value: unknown): value is { readonly url: string } {
  return typeof value === 'object' && value !== null && typeof (value as Record<string, unknown>).url === 'string';
}

function isMessageEvent(value: unknown): value is SyncMessageEvent {
  if (typeof value !== 'object' || value === null) return false;
  const e = value as Record<string, unknown>;
  return typeof e.id === 'number' && 'header' in e;
}

/** Wrappers over the given invoke and listen (the shell's by default; tests give fakes). */
export function syncHostCommands(
  invokeHost: InvokeHost = invoke,
  listenHost: ListenHost = listen,
  uploadHost: UploadHost = uploadToHost,
  readHostUrl: ReadHostUrl = readBinaryUrlOffThread,
): SyncHost {
  const payloadArgument = (payload: Uint8Array | undefined): PayloadArgument | Promise<PayloadArgument> => {
    if (!payload || payload.length === 0) return { text: '' };
    if (payload.length < offThreadPayloadBytes) return { text: bytesToBase64(payload) };
    return bytesToBase64OffThread(payload)
      .then(uploadHost)
      .then((uploaded) => ({ text: '', uploaded }));
  };
  // Messages reach the host in the order they were sent (a live-end after the scene before it),
  // also while a big payload's text is being made and handed over: those behind it wait for it.
  let handed: Promise<unknown> = Promise.resolve();
  let waiting = 0;
  const inTurn = (made: PayloadArgument | Promise<PayloadArgument>): PayloadArgument | Promise<PayloadArgument> => {
    if (waiting === 0 && !(made instanceof Promise)) return made;
    waiting++;
    const mine = handed.then(() => made);
    handed = mine.catch(() => undefined);
    return mine.finally(() => waiting--);
  };
  return {
    syncStart: (id, name, version) => invokeHost<DeviceInfo>('sync_start', { id, name, version }),
    syncStop: async () => {
      await invokeHost('sync_stop');
    },
    syncLocal: () => invokeHost<LocalInfo>('sync_local'),
    syncDiscover: async (timeoutMs = defaultDiscoverMs) => {
      const list = await invokeHost<DeviceInfo[] | null>('sync_discover', { timeoutMs });
      return Array.isArray(list) ? list : [];
    },
    syncProbe: (ip, port) => invokeHost<DeviceInfo>('sync_probe', { ip, port }),
    async sendSyncMessage(device, header, payload) {
      // A small payload goes out in this task, as before: only a big one waits for its worker
      // and its upload.
      const turn = inTurn(payloadArgument(payload));
      const argument = turn instanceof Promise ? await turn : turn;
      const args = { ip: device.ip, port: device.port, header: JSON.stringify(header), payload: argument.text };
      const reply =
        argument.uploaded === undefined
          ? await invokeHost<string>('sync_send', args)
          : await invokeHost<string>('sync_send', args, { uploaded: argument.uploaded });
      try {
        return JSON.parse(reply);
      } catch {
        // The host passes the peer's reply on as text; a reply that is no JSON is kept as it is.
        return reply;
      }
    },
    takeSyncPayload: async (id) => {
      const answer = await invokeHost<TakeAnswer>('sync_take', { id });
      if (isUrlAnswer(answer)) {
        try {
          return new Uint8Array(await readHostUrl(answer.url));
        } catch {
          // The host lets an unread payload go after a while, as it does one never taken.
          throw new Error(payloadGone);
        }
      }
      if (typeof answer !== 'string') throw new Error(payloadGone);
      return answer.length >= offThreadTextLength ? base64ToBytesOffThread(answer) : base64ToBytes(answer);
    },
    listenSyncMessages: (handler) =>
      listenHost('sync-message', (payload) => {
        if (isMessageEvent(payload)) handler(payload);
      }),
  };
}
