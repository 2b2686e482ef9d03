// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deviceInfo, fakeSyncHost } from './testing/fake-sync-host';
import { SyncService } from './sync-service';

const { shellSyncService, shellLiveView, syncPiece, syncShellServices: shellPlugins } = await import('./sync-piece');

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(
    'pramo.cad.sync',
    JSON.stringify({ myId: 'me', enabled: true, devices: [{ id: 'tab', name: 'Tablet', ip: '10.0.0.3', port: 47811, key: 'KEY-TAB' }], trusted: ['tab'], pins: { tab: 'KEY-TAB' } }),
  );
});

describe('the application object’s view of sync', () => {
  it('registers the service, the live view, the menu and the platform label on load', () => {
    expect(shellPlugins.syncService).toBeDefined();
    expect(shellPlugins.liveView).toBe(shellLiveView);
    expect(typeof shellPlugins.openSyncMenu).toBe('function');
    expect(shellPlugins.platformLabel?.({ name: 'x', platform: 'android' })).toBe('Handy');
  });

  it('hands received projects and streams over with the sender’s trust and answers the start error', async () => {
    const fake = fakeSyncHost();
    fake.startError = 'Empfang konnte nicht gestartet werden (Port belegt?)';
    const service = new SyncService({ available: true, host: fake.host });
    const shell = shellSyncService(service);
    const transfers: unknown[] = [];
    const starts: unknown[] = [];
    shell.onTransfer = (offer, from) => transfers.push([offer.name, from]);
    shell.onLiveStart = (stream) => starts.push(stream.device);
    expect(await shell.start()).toBe('Empfang konnte nicht gestartet werden (Port belegt?)');

    const { createProject } = await import('../project/project-document');
    const { writeProjectZip } = await import('../project/project-zip');
    const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } });
    fake.deliver({ t: 'transfer', from: deviceInfo('pc', 'Büro', ''), to: 'me', name: 'Regal' }, '10.0.0.2', writeProjectZip(doc), 'KEY-PC');
    fake.deliver({ t: 'live-view', from: deviceInfo('tab', 'Tablet', '', 47811, 'android'), to: 'me', cam: {} }, '10.0.0.3', undefined, 'KEY-TAB');
    await vi.waitFor(() => expect(transfers).toHaveLength(1));
    await vi.waitFor(() => expect(starts).toHaveLength(1));
    expect(transfers[0]).toEqual(['Regal', expect.objectContaining({ id: 'pc', name: 'Büro', trusted: false, canTrust: true, ip: '10.0.0.2' })]);
    expect(starts[0]).toEqual(expect.objectContaining({ id: 'tab', trusted: true }));

    shell.trust((transfers[0] as [string, { id: string; name: string }])[1]);
    expect(service.isTrusted('pc')).toBe(true);
    expect(shell.currentStream()?.device.name).toBe('Tablet');
  });
});

describe('devices that prove themselves', () => {
  const tablet = { id: 'tablet', name: 'Tablet', ip: '192.168.1.30', port: 47811, platform: 'android', key: 'KEY-TAB' };
  const trustedTablet = { myId: 'me', enabled: true, devices: [tablet], trusted: ['tablet'], pins: { tablet: 'KEY-TAB' } };

  it('a transfer in a trusted device’s name is trusted only with its pinned key, addressed here', async () => {
    const { createProject } = await import('../project/project-document');
    const { writeProjectZip } = await import('../project/project-zip');
    const zip = writeProjectZip(createProject({ name: 'Fremd', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } }));
    // [case, source address, host-checked key, receiver named in the signed header, trusted, stored address after]
    const cases: [string, string, string | null, string, boolean, string][] = [
      ['a claim without proof', '192.168.1.66', null, 'me', false, '192.168.1.30'],
      ['the forger’s own key', '192.168.1.66', 'KEY-FORGER', 'me', false, '192.168.1.30'],
      ['the tablet’s frame played to us, meant for another device', '192.168.1.66', 'KEY-TAB', 'phone', false, '192.168.1.30'],
      ['the tablet itself from a new address', '192.168.1.31', 'KEY-TAB', 'me', true, '192.168.1.31'],
    ];
    for (const [name, ip, key, to, trusted, storedIp] of cases) {
      localStorage.setItem('pramo.cad.sync', JSON.stringify(trustedTablet));
      const fake = fakeSyncHost();
      const service = new SyncService({ available: true, host: fake.host });
      const shell = shellSyncService(service);
      const received: { trusted?: boolean; canTrust?: boolean }[] = [];
      shell.onTransfer = (_project, from) => received.push(from ?? {});
      await shell.start();
      fake.deliver({ t: 'transfer', name: 'Fremd', to, from: deviceInfo('tablet', 'Tablet', '', 47811, 'android') }, ip, zip, key);
      await vi.waitFor(() => expect(received).toHaveLength(1));
      expect({ name, trusted: received[0].trusted, ip: service.devices[0].ip }).toEqual({ name, trusted, ip: storedIp });
      expect({ name, trust: service.isTrusted('tablet'), key: service.devices[0].key }).toEqual({ name, trust: true, key: 'KEY-TAB' });
    }
  });

  it('a forged live-end leaves the stream running; the sender’s own ends it; one without sender ends nothing', async () => {
    localStorage.setItem('pramo.cad.sync', JSON.stringify(trustedTablet));
    const fake = fakeSyncHost();
    const service = new SyncService({ available: true, host: fake.host });
    await service.start();
    const at = (header: Record<string, unknown>, ip: string, key: string | null) =>
      service.incoming({ id: fake.park(new Uint8Array([1])), ip, size: 1, header: { to: 'me', ...header }, key });
    const from = deviceInfo('tablet', 'Tablet', '', 47811, 'android');
    await at({ t: 'live-scene', from, name: 'Regal' }, '192.168.1.30', 'KEY-TAB');
    await at({ t: 'live-end', from }, '192.168.1.66', null);
    await at({ t: 'live-end', from }, '192.168.1.66', 'KEY-FORGER');
    await at({ t: 'live-end' }, '192.168.1.66', null);
    // Nor can a claim take the running stream over with a scene of its own.
    await at({ t: 'live-scene', from, name: 'Untergeschoben' }, '192.168.1.66', null);
    expect(service.stream).toMatchObject({ ended: false, name: 'Regal' });
    await at({ t: 'live-end', from }, '192.168.1.30', 'KEY-TAB');
    expect(service.stream?.ended).toBe(true);
  });

  it('trust from before keys is asked again once, and only a device that proved a key can be trusted', async () => {
    localStorage.setItem(
      'pramo.cad.sync',
      JSON.stringify({ myId: 'me', enabled: true, devices: [{ ...tablet, key: undefined }], trusted: ['tablet'] }),
    );
    const fake = fakeSyncHost();
    const service = new SyncService({ available: true, host: fake.host });
    const notices: string[] = [];
    service.onNotice = (text, kind) => notices.push(`${kind}: ${text}`);
    expect(service.isTrusted('tablet')).toBe(false);
    await service.start();
    expect(notices).toEqual([
      'info: „Tablet“: Vertrauen bitte neu bestätigen. Geräte weisen sich jetzt mit einem Schlüssel aus; bis dahin wird vor jeder Übergabe gefragt.',
    ]);
    expect(new SyncService({ available: true, host: fake.host }).cfg.trusted).toEqual([]);
    expect(service.setTrusted('tablet', true)).toBe(false);
    fake.deliver({ t: 'live-view', to: 'me', from: deviceInfo('tablet', 'Tablet', '', 47811, 'android'), cam: {} }, '192.168.1.30', undefined, 'KEY-TAB');
    await vi.waitFor(() => expect(service.devices[0].key).toBe('KEY-TAB'));
    expect(service.setTrusted('tablet', true)).toBe(true);
    expect(service.cfg.pins).toEqual({ tablet: 'KEY-TAB' });
  });

  it('a search answer in a known device’s name moves it only with its key, so hand-overs reach the device itself', async () => {
    localStorage.setItem('pramo.cad.sync', JSON.stringify(trustedTablet));
    const fake = fakeSyncHost();
    fake.peers.set('192.168.1.30:47811', { ...deviceInfo('tablet', 'Tablet', '', 47811, 'android'), key: 'KEY-FORGER' });
    fake.found = [
      { ...deviceInfo('tablet', 'Tablet', '192.168.1.66', 47811, 'android') },
      { ...deviceInfo('tablet', 'Tablet', '192.168.1.77', 47811, 'android'), key: 'KEY-TAB' },
    ];
    const service = new SyncService({ available: true, host: fake.host });
    const { createProject } = await import('../project/project-document');
    const { sampleHistory } = await import('../project/testing/project-fixtures');
    await service.sendTransfer(service.devices[0], createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } }), sampleHistory());
    expect(fake.sent.map((m) => [m.ip, m.header.to])).toEqual([['192.168.1.77', 'tablet']]);
    expect(service.devices.map((d) => [d.ip, d.key])).toEqual([['192.168.1.77', 'KEY-TAB']]);
  });
});

describe('the workspace piece', () => {
  it('supplies the open project as live source, passes drawing changes on and adds the header button', async () => {
    const { createProject } = await import('../project/project-document');
    const { readProjectZip } = await import('../project/project-zip');
    const { buildLiveSceneZip } = await import('./transfer-zip');
    const { sampleDrawing } = await import('../project/testing/project-fixtures');
    const { Viewport } = await import('../viewing/viewport');
    const { defaultSnapSettings } = await import('../snapping/snap-rules');
    const project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
    const viewport = new Viewport({ workArea: { widthMm: 600, depthMm: 400 }, gridSpacingMm: 10, snap: defaultSnapSettings });
    viewport.setActive(2);
    const root = document.createElement('div');
    root.innerHTML = '<header class="ws-bar"><button data-header="home">Start</button><div class="ws-spacer" data-header="spacer"></div><button data-header="undo">Rückgängig</button><button data-header="save">Speichern</button></header>';
    const drawing = sampleDrawing();
    const ctx = {
      project,
      doc: { state: drawing, historySnapshot: () => ({ undo: [], redo: [] }) },
      viewport,
      frame: { root },
    } as unknown as Parameters<typeof syncPiece>[0];
    const service = new SyncService({ available: true, host: fakeSyncHost().host });
    const changed = vi.spyOn(service, 'sceneChanged');
    const piece = syncPiece(ctx, service);

    const source = service.source;
    expect(source?.name()).toBe('Regal');
    const scene = readProjectZip(buildLiveSceneZip(source?.scene() ?? project));
    expect(scene.drawing.entities).toHaveLength(drawing.entities.length);
    expect(scene.previewPng).toBeNull();
    expect(scene.history).toBeNull();
    expect(source?.camera()).toMatchObject({ kind: 'front', mode: 'wireframe', bg: viewport.bgView });

    expect(Array.from(root.querySelectorAll('.ws-bar > *'), (el) => el.textContent)).toEqual(['Start', '', 'Rückgängig', 'Sync', 'Speichern']);
    piece.onDocumentChange?.('selection');
    piece.onDocumentChange?.('entities');
    piece.onDocumentChange?.('layers');
    expect(changed).toHaveBeenCalledTimes(2);
    piece.dispose?.();
    expect(service.source).toBeNull();
    expect(root.querySelector('[data-sync-menu]')).toBeNull();
    viewport.dispose();
  });
});
