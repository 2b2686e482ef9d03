import { beforeEach, describe, expect, it, vi } from 'vitest';
import { offThreadPayloadBytes, syncHostCommands } from './sync-host';

// Which way each payload crossed to or from Base64: on the page or through the worker's functions.
const used = vi.hoisted(() => ({ page: 0, worker: 0 }));
vi.mock('../base/base64', async (original) => {
  const real = await original<typeof import('../base/base64')>();
  return {
    ...real,
    bytesToBase64: (bytes: Uint8Array) => {
      used.page++;
      return real.bytesToBase64(bytes);
    },
    base64ToBytes: (text: string) => {
      used.page++;
      return real.base64ToBytes(text);
    },
  };
});
// The worker stands in here (Node has none): what matters is that the page hands the work over.
vi.mock('../base/base64-off-thread', () => ({
  bytesToBase64OffThread: async (bytes: Uint8Array) => {
    used.worker++;
    return Buffer.from(bytes).toString('base64');
  },
  base64ToBytesOffThread: async (text: string) => {
    used.worker++;
    return new Uint8Array(Buffer.from(text, 'base64'));
  },
}));

const bytesOf = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7919) % 251);

describe('payloads between the page and the host', () => {
  beforeEach(() => {
    used.page = 0;
    used.worker = 0;
  });

  // The host's side: an upload decoded whole under its token, taken once by the send naming it.
  function recordingHost(reply: (name: string) => string = (name) => (name === 'sync_take' ? '' : '{"t":"ok"}')) {
    const sent: { name: string; args: Record<string, unknown>; uploaded?: string }[] = [];
    const uploads = new Map<string, string>();
    const host = syncHostCommands(
      async <T,>(name: string, args?: Record<string, unknown>, options?: { uploaded?: string }) => {
        sent.push({ name, args: args ?? {}, uploaded: options?.uploaded });
        return reply(name) as T;
      },
      undefined,
      async (text: string) => {
        const token = `t${uploads.size + 1}`;
        uploads.set(token, text);
        return token;
      },
    );
    // What the host sends on: the uploaded text when the call names one, else the argument.
    const payloadOf = (call: (typeof sent)[number]) => (call.uploaded ? uploads.get(call.uploaded) : call.args.payload);
    return { host, sent, uploads, payloadOf };
  }

  it.each([
    ['a camera-sized payload', 'page', 40],
    ['just under the worker size', 'page', offThreadPayloadBytes - 1],
    ['a whole scene of megabytes', 'worker', 3 * offThreadPayloadBytes],
  ] as const)('%s crosses as the host reads it, made on the %s', async (_, where, size) => {
    const bytes = bytesOf(size);
    const { host, sent, uploads, payloadOf } = recordingHost((name) =>
      name === 'sync_take' ? Buffer.from(bytes).toString('base64') : '{"t":"ok"}',
    );
    await expect(host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-scene' }, bytes)).resolves.toEqual({ t: 'ok' });
    expect(payloadOf(sent[0])).toBe(Buffer.from(bytes).toString('base64'));
    // A big payload is handed over in parts before the send, which then carries none itself.
    expect(uploads.size).toBe(where === 'worker' ? 1 : 0);
    if (where === 'worker') expect(sent[0].args.payload).toBe('');
    const taken = await host.takeSyncPayload(7);
    expect(Buffer.compare(taken, bytes)).toBe(0);
    expect(used).toEqual(where === 'page' ? { page: 2, worker: 0 } : { page: 0, worker: 2 });
  });

  // The host answers a big payload with the one-time URL of its bytes: read as bytes, with no
  // Base64 anywhere; an URL that no longer answers is a payload gone.
  it('reads a big payload the host hands out as bytes from its URL', async () => {
    const bytes = bytesOf(3 * offThreadPayloadBytes);
    const blobs = new Map([['quarvel://app/_blob/1', bytes]]);
    const read: string[] = [];
    const host = syncHostCommands(
      async <T,>(name: string, args?: Record<string, unknown>) => ({ url: `quarvel://app/_blob/${String(args?.id)}` }) as T,
      undefined,
      undefined,
      async (url: string) => {
        read.push(url);
        const blob = blobs.get(url);
        blobs.delete(url);
        if (!blob) throw new Error('Die Datei konnte nicht geladen werden.');
        return blob.slice().buffer;
      },
    );
    expect(Buffer.compare(await host.takeSyncPayload(1), bytes)).toBe(0);
    expect(used).toEqual({ page: 0, worker: 0 });
    await expect(host.takeSyncPayload(1)).rejects.toThrow(/^Daten nicht mehr vorhanden$/);
    expect(read).toEqual(['quarvel://app/_blob/1', 'quarvel://app/_blob/1']);
  });

  it('passes a refused upload on as the host’s text and sends nothing', async () => {
    const sent: string[] = [];
    const host = syncHostCommands(
      async <T,>(name: string) => (sent.push(name), '{"t":"ok"}' as T),
      undefined,
      async () => {
        throw new Error('Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet.');
      },
    );
    await expect(host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-scene' }, bytesOf(offThreadPayloadBytes))).rejects.toThrow(
      /^Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet\.$/,
    );
    // The messages behind it still go out, in order.
    await host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-end' });
    expect(sent).toEqual(['sync_send']);
  });

  it('sends no payload as empty text, without Base64 work', async () => {
    const sent: Record<string, unknown>[] = [];
    const host = syncHostCommands(async <T,>(name: string, args?: Record<string, unknown>) => {
      sent.push({ name, ...args });
      return '{"t":"ok"}' as T;
    });
    await host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-view' });
    expect(sent[0].payload).toBe('');
    expect(used).toEqual({ page: 0, worker: 0 });
  });

  it('hands messages to the host in the order they were sent, a big one and those after it too', async () => {
    const { host, sent } = recordingHost();
    const sends = [
      host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-scene' }, bytesOf(2 * offThreadPayloadBytes)),
      host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-view' }),
      host.sendSyncMessage({ ip: '127.0.0.1', port: 47811 }, { t: 'live-end' }),
    ];
    await Promise.all(sends);
    expect(sent.map((call) => JSON.parse(String(call.args.header)).t)).toEqual(['live-scene', 'live-view', 'live-end']);
  });
});
