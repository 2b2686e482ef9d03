// The page's wrappers of the host's sync commands and of the event `sync-message`. Every wrapper
// rejects with an Error whose message is the host's own German text.
import { base64ToBytes, bytesToBase64 } from '../base/base64';
import { invoke, listen, type EventHandler, type Unlisten } from '../base/shell';
import type { DeviceInfo, LocalInfo, SyncMessageEvent } from './sync-records';

export type InvokeHost = <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;
export type ListenHost = (event: string, handler: EventHandler) => Unlisten;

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

function isMessageEvent(value: unknown): value is SyncMessageEvent {
  if (typeof value !== 'object' || value === null) return false;
  const e = value as Record<string, unknown>;
  return typeof e.id === 'number' && 'header' in e;
}

/** Wrappers over the given invoke and listen (the shell's by default; tests give fakes). */
export function syncHostCommands(invokeHost: InvokeHost = invoke, listenHost: ListenHost = listen): SyncHost {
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
      const reply = await invokeHost<string>('sync_send', {
        ip: device.ip,
        port: device.port,
        header: JSON.stringify(header),
        payload: payload && payload.length > 0 ? bytesToBase64(payload) : '',
      });
      try {
        return JSON.parse(reply);
      } catch {
        // The host passes the peer's reply on as text; a reply that is no JSON is kept as it is.
        return reply;
      }
    },
    takeSyncPayload: async (id) => base64ToBytes(await invokeHost<string>('sync_take', { id })),
    listenSyncMessages: (handler) =>
      listenHost('sync-message', (payload) => {
        if (isMessageEvent(payload)) handler(payload);
      }),
  };
}
