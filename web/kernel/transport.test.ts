import { describe, expect, it } from 'vitest';
import type { KernelChannelHandlers } from '../base/shell';
import { createKernelTransport, reviveBinary, type KernelReplyMessage } from './transport';

function fakeChannel() {
  const sent: string[] = [];
  let starts = 0;
  let handlers: KernelChannelHandlers | null = null;
  return {
    sent,
    starts: () => starts,
    channel: {
      start: async () => {
        starts++;
      },
      send: async (json: string) => {
        sent.push(json);
      },
      subscribe: (h: KernelChannelHandlers) => {
        handlers = h;
        return () => (handlers = null);
      },
    },
    reply: (json: unknown, blobUrl = '', blocks: Array<[number, number]> = []) =>
      handlers?.message(JSON.stringify(json), blobUrl, blocks),
    restart: (counter: number) => handlers?.restart(counter),
  };
}

function collect(transport: ReturnType<typeof createKernelTransport>) {
  const events: Array<{ type: string; data?: KernelReplyMessage; counter?: number; message?: string }> = [];
  transport.addEventListener('message', (e) => events.push({ type: 'message', data: e.data }));
  transport.addEventListener('restart', (e) => events.push({ type: 'restart', counter: e.counter }));
  transport.addEventListener('error', (e) => events.push({ type: 'error', message: e.message }));
  return events;
}

const settle = () => new Promise((r) => setTimeout(r, 5));

describe('reviveBinary', () => {
  it('turns placeholders into typed arrays over their blocks, in place when aligned and copied when not', () => {
    const buffer = new ArrayBuffer(24);
    new Float32Array(buffer, 0, 2).set([1.5, -2]);
    new Uint8Array(buffer, 8, 3).set([7, 8, 9]);
    new DataView(buffer).setUint32(13, 0xdeadbeef, true);
    const revived = reviveBinary(
      { mesh: { positions: { $bin: 0, type: 'Float32Array' }, flags: { $bin: 1, type: 'Uint8Array' } }, ids: [{ $bin: 2, type: 'Uint32Array' }], name: 'k1' },
      buffer,
      [
        [0, 8],
        [8, 3],
        [13, 4],
      ],
    ) as { mesh: { positions: Float32Array; flags: Uint8Array }; ids: Uint32Array[]; name: string };
    expect(Array.from(revived.mesh.positions)).toEqual([1.5, -2]);
    expect(revived.mesh.positions.buffer).toBe(buffer);
    expect(Array.from(revived.mesh.flags)).toEqual([7, 8, 9]);
    expect(Array.from(revived.ids[0])).toEqual([0xdeadbeef]);
    expect(revived.name).toBe('k1');
  });

  it('leaves look-alike records alone and refuses blocks that are not there', () => {
    expect(reviveBinary({ $bin: 0, type: 'Float32Array', extra: 1 }, null, [])).toEqual({ $bin: 0, type: 'Float32Array', extra: 1 });
    expect(reviveBinary({ $bin: 0, type: 'BigInt64Array' }, null, [])).toEqual({ $bin: 0, type: 'BigInt64Array' });
    expect(() => reviveBinary({ $bin: 3, type: 'Uint8Array' }, new ArrayBuffer(4), [[0, 4]])).toThrow(/konnten nicht gelesen/);
    expect(() => reviveBinary({ $bin: 0, type: 'Float64Array' }, new ArrayBuffer(12), [[0, 12]])).toThrow(/konnten nicht gelesen/);
  });
});

describe('createKernelTransport', () => {
  it('starts on the first request, keeps the kernel’s order and revives binary replies', async () => {
    const fake = fakeChannel();
    const blobs = new Map<string, ArrayBuffer>([['quarvel://app/_blob/a', new Float64Array([2, 3]).buffer]]);
    const slowRead = async (url: string) => {
      await settle();
      return blobs.get(url) as ArrayBuffer;
    };
    const transport = createKernelTransport(fake.channel, true, slowRead);
    const events = collect(transport);
    transport.postMessage({ id: 1, op: 'box', args: { w: 1, h: 2, d: 3 } });
    await settle();
    expect(fake.starts()).toBe(1);
    expect(JSON.parse(fake.sent[0])).toEqual({ id: 1, op: 'box', args: { w: 1, h: 2, d: 3 } });

    fake.reply({ id: 0, ok: true, result: 'bereit' });
    fake.reply({ id: 1, ok: true, result: { id: 'k1', v: { $bin: 0, type: 'Float64Array' } } }, 'quarvel://app/_blob/a', [[0, 16]]);
    fake.reply({ id: 2, ok: false, error: 'Ungültige Abmessungen' });
    fake.reply({ id: 0, ok: true, result: 'bereit' }); // a restarted kernel's ready
    await settle();
    await settle();
    expect(events.map((e) => e.data?.id)).toEqual([0, 1, 2]);
    const result = events[1].data?.result as { id: string; v: Float64Array };
    expect(result.id).toBe('k1');
    expect(Array.from(result.v)).toEqual([2, 3]);
  });

  it('tells of a restart and stops all events once terminated', async () => {
    const fake = fakeChannel();
    const transport = createKernelTransport(fake.channel, true, async () => new ArrayBuffer(0));
    const events = collect(transport);
    transport.start();
    fake.restart(17);
    await settle();
    expect(events).toEqual([{ type: 'restart', counter: 17 }]);
    transport.terminate();
    fake.reply({ id: 3, ok: true, result: null });
    transport.postMessage({ id: 4, op: 'box' });
    await settle();
    expect(events).toHaveLength(1);
    expect(fake.sent).toHaveLength(0);
  });

  it('answers like a kernel that could not be loaded outside the application shell', async () => {
    const fake = fakeChannel();
    const transport = createKernelTransport(fake.channel, false);
    const events = collect(transport);
    transport.postMessage({ id: 1, op: 'box' });
    await settle();
    expect(events.map((e) => e.data)).toEqual([
      { id: 0, ok: false, error: 'Der Geometriekern konnte nicht geladen werden: Der Geometriekern läuft nur in der Desktop-Anwendung.' },
      { id: 1, ok: false, error: 'Der Geometriekern läuft nur in der Desktop-Anwendung.' },
    ]);
    expect(fake.starts()).toBe(0);
  });

  it('a reply whose blocks cannot be read still answers its request, as a failure', async () => {
    const fake = fakeChannel();
    const transport = createKernelTransport(fake.channel, true, async () => {
      throw new Error('Die Datei konnte nicht geladen werden.');
    });
    const events = collect(transport);
    transport.start();
    fake.reply({ id: 5, ok: true, result: { $bin: 0, type: 'Uint8Array' } }, 'quarvel://app/_blob/x', [[0, 1]]);
    await settle();
    expect(events.map((e) => e.data)).toEqual([{ id: 5, ok: false, error: 'Die Datei konnte nicht geladen werden.' }]);
  });
});
