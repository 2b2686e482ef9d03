import { describe, expect, it, vi } from 'vitest';
import { FakeKernel, settle } from './testing/fake-kernel';
import { GeometryWorkerClient } from './geometry-worker-client';

function client(kernel = new FakeKernel()) {
  const created: FakeKernel[] = [];
  const geo = new GeometryWorkerClient(() => {
    created.push(kernel);
    return kernel;
  });
  return { geo, kernel, created };
}

describe('GeometryWorkerClient', () => {
  it('starts one worker, numbers requests from 1 and settles them in order', async () => {
    const { geo, kernel, created } = client();
    const status: string[] = [];
    geo.onStatus = (s) => status.push(s);
    void geo.start();
    void geo.start();
    const calls = [geo.call('box', [0, 0, 0], [1, 1, 1]), geo.call('box', [0, 0, 0], [2, 2, 2])];
    const order: string[] = [];
    calls.forEach((call, i) => void call.then(() => order.push(String(i))));
    expect(await Promise.all(calls)).toEqual(['k1', 'k2']);
    expect(created.length).toBe(1);
    expect(kernel.requests.map((r) => r.id)).toEqual([1, 2]);
    expect(kernel.requests[0]).toEqual({ id: 1, op: 'box', args: [[0, 0, 0], [1, 1, 1]] });
    expect(order).toEqual(['0', '1']);
    expect(status).toEqual(['laden', 'bereit']);
  });

  it('sends a call made before the ready message only after it', async () => {
    const { geo, kernel } = client();
    const call = geo.call('box', [0, 0, 0], [1, 1, 1]);
    expect(kernel.requests.length).toBe(0);
    await call;
    expect(kernel.requests.length).toBe(1);
  });

  it('fails every call with the load failure when the kernel cannot be loaded', async () => {
    const kernel = new FakeKernel();
    kernel.loadFailure = 'Der Geometriekern konnte nicht geladen werden: kaputt';
    const { geo } = client(kernel);
    const status: Array<[string, string | undefined]> = [];
    geo.onStatus = (s, m) => status.push([s, m]);
    await expect(geo.call('box')).rejects.toThrow('Der Geometriekern konnte nicht geladen werden: kaputt');
    await expect(geo.call('box')).rejects.toThrow('Der Geometriekern konnte nicht geladen werden: kaputt');
    expect(status).toEqual([
      ['laden', undefined],
      ['fehler', 'Der Geometriekern konnte nicht geladen werden: kaputt'],
    ]);
    expect(kernel.requests.length).toBe(0);
  });

  it('rejects with the reply text, ignores unknown ids and reports busy', async () => {
    const { geo, kernel } = client();
    const busy: boolean[] = [];
    geo.onBusy = (b) => busy.push(b);
    await geo.start();
    kernel.failures.set('box', 'Geometriefehler: zu klein');
    const failing = geo.call('box');
    const fine = geo.call('box');
    kernel.reply({ id: 99, ok: true, result: 'niemand' });
    await expect(failing).rejects.toThrow('Geometriefehler: zu klein');
    await expect(fine).resolves.toBe('k1');
    expect(busy).toEqual([true, false]);
  });

  it('rejects every pending call on a worker error, with its message or the crash text', async () => {
    const { geo, kernel } = client();
    await geo.start();
    kernel.hold = true;
    const a = geo.call('box');
    const b = geo.call('box');
    await settle();
    kernel.emitError();
    await expect(a).rejects.toThrow('Geometriekern abgestürzt.');
    await expect(b).rejects.toThrow('Geometriekern abgestürzt.');
    const c = geo.call('box');
    await settle();
    kernel.emitError('Speicher voll');
    await expect(c).rejects.toThrow('Speicher voll');
    expect(geo.pending.size).toBe(0);
  });

  it('tells restart listeners and starts a new worker after dispose', async () => {
    const first = new FakeKernel();
    const second = new FakeKernel();
    const kernels = [first, second];
    const geo = new GeometryWorkerClient(() => kernels.shift()!);
    const restarted = vi.fn();
    geo.onRestart(restarted);
    await geo.start();
    first.crash();
    expect(restarted).toHaveBeenCalledTimes(1);
    first.hold = true;
    const waiting = geo.call('box');
    await settle();
    geo.dispose();
    await expect(waiting).rejects.toThrow('Der Geometriekern wurde beendet.');
    expect(first.terminated).toBe(true);
    await expect(geo.call('box')).resolves.toBe('k1');
    expect(second.requests.length).toBe(1);
  });
});
