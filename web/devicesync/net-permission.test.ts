// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSyncHost } from './testing/fake-sync-host';
import { permissionAnswerMs, requestNetPermission, type NetBridge } from './net-permission';
import { permissionMissingText, SyncService } from './sync-service';

interface Globals {
  QuarvNet?: NetBridge;
  __quarvNetResult?: (granted: boolean) => void;
}
const g = globalThis as unknown as Globals;

function bridge(granted: boolean): NetBridge & { asked: number; multicast: boolean[]; granted: boolean } {
  const b = {
    asked: 0,
    multicast: [] as boolean[],
    granted,
    hasLocalNetwork: () => b.granted,
    requestLocalNetwork: () => {
      b.asked++;
    },
    openAppSettings: () => undefined,
    setMulticast: (on: boolean) => {
      b.multicast.push(on);
    },
  };
  return b;
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  delete g.QuarvNet;
  delete g.__quarvNetResult;
  vi.useRealTimers();
});

describe('the phone’s local-network permission', () => {
  it('counts as granted without the bridge and asks the bridge only when missing', async () => {
    expect(await requestNetPermission()).toBe(true);
    const b = bridge(false);
    g.QuarvNet = b;
    const answer = requestNetPermission();
    expect(b.asked).toBe(1);
    g.__quarvNetResult?.(true);
    expect(await answer).toBe(true);
    expect(g.__quarvNetResult).toBeUndefined();
  });

  it('reads the permission itself when the shell never answers', async () => {
    vi.useFakeTimers();
    const b = bridge(false);
    g.QuarvNet = b;
    const answer = requestNetPermission();
    await vi.advanceTimersByTimeAsync(permissionAnswerMs - 1);
    b.granted = true;
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toBe(true);
  });

  it('a refused permission keeps sync off and ensureOn names the permission', async () => {
    const b = bridge(false);
    g.QuarvNet = b;
    const fake = fakeSyncHost();
    localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'me', enabled: false }));
    const service = new SyncService({ available: true, host: fake.host });
    expect(service.permissionMissing).toBe(true);
    const on = service.setEnabled(true);
    await vi.waitFor(() => expect(b.asked).toBe(1));
    g.__quarvNetResult?.(false);
    expect(await on).toBe(false);
    expect(service.enabled).toBe(false);
    const ensure = service.ensureOn();
    await vi.waitFor(() => expect(b.asked).toBe(2));
    g.__quarvNetResult?.(false);
    await expect(ensure).rejects.toThrow(permissionMissingText);
    expect(fake.calls.some((c) => c.name === 'sync_start')).toBe(false);
    expect(b.multicast).toEqual([false]);
  });
});
