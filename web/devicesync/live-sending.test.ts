// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject } from '../project/project-document';
import { readProjectZip } from '../project/project-zip';
import { deviceInfo, fakeSyncHost, type FakeSyncHost } from './testing/fake-sync-host';
import { liveCameraChanged } from './live-camera';
import { SyncService, type LiveSource } from './sync-service';
import type { LiveCamera, SyncDevice } from './sync-records';

const tablet: SyncDevice = { id: 'tab', name: 'Tablet', ip: '192.168.1.40', port: 47811, platform: 'android' };

const baseCam: LiveCamera = {
  kind: 'perspective',
  target: [10, 20, 0],
  azimuth: 0.5,
  elevation: 0.3,
  distance: 1500,
  orthoHeight: 800,
  mode: 'shaded',
  bg: '#101114',
};

interface Bench {
  fake: FakeSyncHost;
  service: SyncService;
  source: LiveSource & { cam: LiveCamera; scenes: number };
  notices: string[];
  kinds(): string[];
}

async function startedBench(): Promise<Bench> {
  const fake = fakeSyncHost();
  fake.peers.set('192.168.1.40:47811', deviceInfo('tab', 'Tablet', '', 47811, 'android'));
  localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'me', enabled: true, devices: [tablet] }));
  const service = new SyncService({ available: true, host: fake.host });
  const source = {
    cam: baseCam,
    scenes: 0,
    scene() {
      this.scenes++;
      return createProject({ name: `Szene ${this.scenes}`, displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
    },
    camera() {
      return this.cam;
    },
    name: () => 'Regal',
  };
  const notices: string[] = [];
  service.onNotice = (text) => notices.push(text);
  service.setLiveSource(source);
  await service.startLive(tablet);
  await vi.advanceTimersByTimeAsync(0);
  return { fake, service, source, notices, kinds: () => fake.sent.map((m) => String(m.header.t)) };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('live sending', () => {
  it('sends the scene at once, then the camera, and a burst of changes as one scene 250 ms after the last', async () => {
    const b = await startedBench();
    await vi.advanceTimersByTimeAsync(66);
    expect(b.kinds()).toEqual(['live-scene', 'live-view']);
    expect(b.fake.sent[0].header).toMatchObject({ from: { id: 'me' }, name: 'Regal' });
    expect(b.fake.sent[1].header.cam).toEqual({ ...baseCam, ctrl: true });

    for (let i = 0; i < 10; i++) {
      b.service.sceneChanged();
      await vi.advanceTimersByTimeAsync(20);
    }
    const scenesBefore = b.kinds().filter((k) => k === 'live-scene').length;
    expect(scenesBefore).toBe(1);
    await vi.advanceTimersByTimeAsync(229);
    expect(b.kinds().filter((k) => k === 'live-scene').length).toBe(1);
    await vi.advanceTimersByTimeAsync(2);
    expect(b.kinds().filter((k) => k === 'live-scene').length).toBe(2);
    // The scene resets the camera memory, so the next tick sends the view again.
    await vi.advanceTimersByTimeAsync(66);
    expect(b.kinds().slice(-2)).toEqual(['live-scene', 'live-view']);
    await b.service.stopLive();
  });

  it('skips camera moves inside the tolerances and sends a switch of display mode at once', async () => {
    const b = await startedBench();
    await vi.advanceTimersByTimeAsync(66);
    const count = b.fake.sent.length;
    b.source.cam = { ...baseCam, target: [10.005, 20, 0], azimuth: 0.50005, elevation: 0.30005 };
    await vi.advanceTimersByTimeAsync(66 * 5);
    expect(b.fake.sent.length).toBe(count);
    b.source.cam = { ...b.source.cam, mode: 'wireframe' };
    await vi.advanceTimersByTimeAsync(66);
    expect(b.fake.sent.length).toBe(count + 1);
    expect(b.fake.sent[count].header.cam).toMatchObject({ mode: 'wireframe' });
    await b.service.stopLive();
  });

  it('App-Control off goes out as ctrl false with the next camera', async () => {
    const b = await startedBench();
    await vi.advanceTimersByTimeAsync(66);
    b.service.setAppControl(false);
    await vi.advanceTimersByTimeAsync(66);
    expect(b.fake.sent.at(-1)?.header.cam).toMatchObject({ ctrl: false });
    expect(localStorage.getItem('pramo.cad.liveSendControl')).toBe('false');
    await b.service.stopLive();
  });

  it('keeps only the newest scene waiting behind a slow peer', async () => {
    const b = await startedBench();
    await vi.advanceTimersByTimeAsync(66);
    b.fake.holdSends = true;
    b.source.cam = { ...baseCam, azimuth: 1 };
    await vi.advanceTimersByTimeAsync(66); // a view send is now held
    for (let i = 0; i < 3; i++) {
      b.service.sceneChanged(true);
      b.source.cam = { ...baseCam, azimuth: 2 + i };
      await vi.advanceTimersByTimeAsync(66);
    }
    b.fake.holdSends = false;
    b.fake.release();
    await vi.advanceTimersByTimeAsync(0);
    b.fake.release();
    await vi.advanceTimersByTimeAsync(0);
    const tail = b.fake.sent.slice(2);
    expect(tail.map((m) => m.header.t)).toEqual(['live-view', 'live-scene', 'live-view']);
    expect(readProjectZip(tail[1].payload).data.name).toBe('Szene 4'); // the third of three waiting scenes
    await b.service.stopLive();
  });

  it('a failed send ends the run with one notice and no live-end', async () => {
    const b = await startedBench();
    b.fake.sendFailure = 'Senden an 192.168.1.40 fehlgeschlagen: Broken pipe';
    b.service.sceneChanged(true);
    await vi.advanceTimersByTimeAsync(66 * 3);
    expect(b.notices).toEqual(['Live-Sync zu „Tablet“ unterbrochen.']);
    expect(b.service.liveTarget).toBeNull();
    expect(b.service.camTimer).toBeNull();
    b.fake.sendFailure = null;
    await vi.advanceTimersByTimeAsync(66 * 3);
    expect(b.kinds()).not.toContain('live-end');
  });

  it('stopping, removing the target and switching sync off each end the run with a live-end', async () => {
    for (const end of ['stop', 'remove', 'off'] as const) {
      const b = await startedBench();
      expect(b.service.liveTarget?.id).toBe('tab');
      if (end === 'stop') await b.service.stopLive();
      if (end === 'remove') b.service.remove('tab');
      if (end === 'off') await b.service.setEnabled(false);
      await vi.advanceTimersByTimeAsync(66 * 2);
      expect(b.service.liveTarget).toBeNull();
      expect(b.kinds().at(-1)).toBe('live-end');
      expect(b.kinds().filter((k) => k === 'live-end')).toHaveLength(1);
    }
  });

  it('outlives the closing of the project and sends the next project at once', async () => {
    const b = await startedBench();
    b.service.setLiveSource(null);
    b.service.sceneChanged();
    await vi.advanceTimersByTimeAsync(500);
    const sentWhileClosed = b.fake.sent.length;
    const next = createProject({ name: 'Neu', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
    b.service.setLiveSource({ ...b.source, scene: () => next, camera: () => baseCam, name: () => 'Neu' });
    await vi.advanceTimersByTimeAsync(0);
    expect(b.fake.sent[sentWhileClosed]).toMatchObject({ header: { t: 'live-scene', name: 'Neu' } });
    await b.service.stopLive();
  });

  it('a still camera goes out again every second, also while no project is open', async () => {
    const b = await startedBench();
    const viewTimes: number[] = [];
    let last = 0;
    for (let t = 0; t < 12000; t += 66) {
      if (t === 6006) b.service.setLiveSource(null);
      await vi.advanceTimersByTimeAsync(66);
      const views = b.kinds().filter((k) => k === 'live-view').length;
      if (views > last) viewTimes.push(t + 66);
      last = views;
    }
    const gaps = viewTimes.slice(1).map((t, i) => t - viewTimes[i]);
    expect(viewTimes[0]).toBe(66);
    expect(gaps.length).toBeGreaterThanOrEqual(10);
    // Every second or a tick later, never more often: a still view costs one small message a second.
    for (const gap of gaps) {
      expect(gap).toBeGreaterThanOrEqual(1000);
      expect(gap).toBeLessThanOrEqual(1000 + 66);
    }
    await b.service.stopLive();
  });

  it('refuses to start without receiving', async () => {
    const fake = fakeSyncHost();
    fake.startError = 'Empfang konnte nicht gestartet werden (Port belegt?)';
    fake.peers.set('192.168.1.40:47811', deviceInfo('tab', 'Tablet', ''));
    localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'me', enabled: true }));
    const service = new SyncService({ available: true, host: fake.host });
    await expect(service.startLive(tablet)).rejects.toThrow('Empfang konnte nicht gestartet werden (Port belegt?)');
    expect(service.liveTarget).toBeNull();
  });
});

describe('liveCameraChanged', () => {
  it.each([
    ['nothing before', null, baseCam, true],
    ['same', baseCam, { ...baseCam }, false],
    ['target inside 0.01 mm', baseCam, { ...baseCam, target: [10.009, 20, 0] }, false],
    ['target beyond', baseCam, { ...baseCam, target: [10, 20.02, 0] }, true],
    ['angle beyond', baseCam, { ...baseCam, elevation: 0.3002 }, true],
    ['distance relative inside', baseCam, { ...baseCam, distance: 1500.1 }, false],
    ['distance relative beyond', baseCam, { ...baseCam, distance: 1500.2 }, true],
    ['ortho height beyond', baseCam, { ...baseCam, orthoHeight: 800.1 }, true],
    ['kind', baseCam, { ...baseCam, kind: 'top' }, true],
    ['background', baseCam, { ...baseCam, bg: '#ffffff' }, true],
    ['ctrl', { ...baseCam, ctrl: true }, { ...baseCam, ctrl: false }, true],
  ] as const)('%s', (_name, a, b, expected) => {
    expect(liveCameraChanged(a as LiveCamera | null, b as LiveCamera)).toBe(expected);
  });
});
