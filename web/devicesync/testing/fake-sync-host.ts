// A stand-in for the host's sync commands at the level of `invoke` and `listen`, for tests of the
// service, the live sending and the menus: peers answer probes by address, the inbox holds
// payloads, every send is recorded.
import { base64ToBytes, bytesToBase64 } from '../../base/base64';
import type { EventHandler, Unlisten } from '../../base/shell';
import { offThreadPayloadBytes, syncHostCommands, type SyncHost } from '../sync-host';
import type { DeviceInfo, LocalInfo, SyncMessageEvent } from '../sync-records';

export interface SentMessage {
  readonly ip: string;
  readonly port: number;
  readonly header: Record<string, unknown>;
  readonly payload: Uint8Array;
}

export interface FakeSyncHost {
  readonly host: SyncHost;
  /** The fakes of the shell's `invoke` and `listen` under the wrappers. */
  readonly invoke: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  readonly listen: (event: string, handler: EventHandler) => Unlisten;
  readonly calls: { name: string; args: Record<string, unknown> }[];
  readonly sent: SentMessage[];
  local: LocalInfo | Error;
  startError: string | null;
  /** "ip:port" → the device that answers there. */
  readonly peers: Map<string, DeviceInfo>;
  /** What a search finds. */
  found: DeviceInfo[];
  /** Makes the next sends fail with this text (null: they succeed). */
  sendFailure: string | null;
  /** Holds every send until `release` is called. */
  holdSends: boolean;
  release(): void;
  /** Parks a payload and tells the page as the host would. */
  /** `key`: the public key the host found the frame signed with (null: it proves nothing). */
  deliver(header: unknown, ip?: string, payload?: Uint8Array, key?: string | null): number;
  emit(event: SyncMessageEvent): void;
  park(payload: Uint8Array): number;
}

export function fakeSyncHost(): FakeSyncHost {
  const handlers = new Set<EventHandler>();
  const inbox = new Map<number, string>();
  let nextId = 0;
  let held: (() => void)[] = [];
  const fake: FakeSyncHost = {
    host: null as unknown as SyncHost,
    invoke: null as unknown as FakeSyncHost['invoke'],
    listen: null as unknown as FakeSyncHost['listen'],
    calls: [],
    sent: [],
    local: { ip: '192.168.1.20', systemName: 'WERKSTATT', platform: 'windows', port: null },
    startError: null,
    peers: new Map(),
    found: [],
    sendFailure: null,
    holdSends: false,
    release() {
      const waiting = held;
      held = [];
      for (const go of waiting) go();
    },
    park(payload) {
      const id = nextId++;
      inbox.set(id, bytesToBase64(payload));
      return id;
    },
    deliver(header, ip = '192.168.1.30', payload = new Uint8Array(0), key = null) {
      const id = fake.park(payload);
      fake.emit({ id, ip, size: payload.length, header, key });
      return id;
    },
    emit(event) {
      for (const handler of Array.from(handlers)) handler(event);
    },
  };
  let me: DeviceInfo | null = null;
  // Big payloads come as uploads first, which a send then names (the host's own way).
  const uploads = new Map<string, string>();
  const uploadHost = async (text: string): Promise<string> => {
    const token = `upload-${uploads.size + 1}`;
    uploads.set(token, text);
    return token;
  };
  // Big payloads are taken as the bytes of a one-time URL (the host's own way), small ones as text.
  const blobs = new Map<string, Uint8Array>();
  const readHostUrl = async (url: string): Promise<ArrayBuffer> => {
    const bytes = blobs.get(url);
    if (!bytes) throw new Error('Die Datei konnte nicht geladen werden.');
    blobs.delete(url);
    return bytes.slice().buffer;
  };
  async function invokeHost(name: string, args: Record<string, unknown> = {}, options: { uploaded?: string } = {}): Promise<unknown> {
    fake.calls.push({ name, args });
    switch (name) {
      case 'sync_local': {
        if (fake.local instanceof Error) throw fake.local;
        return { ...fake.local, port: me ? me.port : null };
      }
      case 'sync_start': {
        if (fake.startError) throw new Error(fake.startError);
        const local = fake.local instanceof Error ? null : fake.local;
        me = { id: String(args.id), name: String(args.name), platform: 'windows', version: String(args.version), ip: local?.ip ?? '', port: 47811 };
        return me;
      }
      case 'sync_stop':
        me = null;
        return null;
      case 'sync_discover':
        return fake.found.map((d) => ({ ...d }));
      case 'sync_probe': {
        const key = `${String(args.ip).trim()}:${String(args.port)}`;
        const peer = fake.peers.get(key);
        if (!peer) throw new Error(`${key}: Verbindung abgelehnt. Dort läuft kein Quarvel mit eingeschaltetem Sync – oder der Port stimmt nicht.`);
        return { ...peer, ip: String(args.ip).trim() };
      }
      case 'sync_send': {
        if (fake.holdSends) await new Promise<void>((go) => held.push(go));
        if (fake.sendFailure) throw new Error(fake.sendFailure);
        const uploaded = options.uploaded === undefined ? undefined : uploads.get(options.uploaded);
        if (options.uploaded !== undefined && (uploaded === undefined || args.payload !== ''))
          throw new Error('Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet.');
        if (options.uploaded !== undefined) uploads.delete(options.uploaded);
        const payloadText = uploaded ?? String(args.payload);
        fake.sent.push({
          ip: String(args.ip),
          port: Number(args.port),
          header: JSON.parse(String(args.header)) as Record<string, unknown>,
          payload: payloadText === '' ? new Uint8Array(0) : base64ToBytes(payloadText),
        });
        return '{"t":"ok"}';
      }
      case 'sync_take': {
        const id = Number(args.id);
        const text = inbox.get(id);
        if (text === undefined) throw new Error('Daten nicht mehr vorhanden');
        inbox.delete(id);
        const bytes = base64ToBytes(text);
        if (bytes.length < offThreadPayloadBytes) return text;
        const url = `quarvel://app/_blob/fake-${id}`;
        blobs.set(url, bytes);
        return { url };
      }
      default:
        throw new Error(`unbekannter Befehl ${name}`);
    }
  }
  const listenHost = (event: string, handler: EventHandler): Unlisten => {
    if (event !== 'sync-message') return () => undefined;
    handlers.add(handler);
    return () => handlers.delete(handler);
  };
  Object.assign(fake, { invoke: invokeHost, listen: listenHost });
  (fake as { host: SyncHost }).host = syncHostCommands(
    invokeHost as <T>(n: string, a?: Record<string, unknown>, o?: { uploaded?: string }) => Promise<T>,
    listenHost,
    uploadHost,
    readHostUrl,
  );
  return fake;
}

export function deviceInfo(id: string, name: string, ip: string, port = 47811, platform = 'windows'): DeviceInfo {
  return { id, name, platform, version: '0.17.2', ip, port };
}
