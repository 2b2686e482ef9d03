// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deviceInfo, fakeSyncHost } from './fake-sync-host';
import { SyncService } from './sync-service';

const { shellSyncService, shellLiveView, workspaceSyncPiece } = await import('./sync-plug-in');
const { shellPlugins } = await import('../appshell/plug-ins');

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'me', enabled: true, trusted: ['tab'] }));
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
    shell.onTransfer = (project, from) => transfers.push([project.data.name, from]);
    shell.onLiveStart = (stream) => starts.push(stream.device);
    expect(await shell.start()).toBe('Empfang konnte nicht gestartet werden (Port belegt?)');

    const { createProject } = await import('../project/project-document');
    const { writeProjectZip } = await import('../project/project-zip');
    const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } });
    fake.deliver({ t: 'transfer', from: deviceInfo('pc', 'Büro', ''), name: 'Regal' }, '10.0.0.2', writeProjectZip(doc));
    fake.deliver({ t: 'live-view', from: deviceInfo('tab', 'Tablet', '', 47811, 'android'), cam: {} }, '10.0.0.3');
    await vi.waitFor(() => expect(transfers).toHaveLength(1));
    await vi.waitFor(() => expect(starts).toHaveLength(1));
    expect(transfers[0]).toEqual(['Regal', expect.objectContaining({ id: 'pc', name: 'Büro', trusted: false, ip: '10.0.0.2' })]);
    expect(starts[0]).toEqual(expect.objectContaining({ id: 'tab', trusted: true }));

    shell.trust((transfers[0] as [string, { id: string; name: string }])[1]);
    expect(service.isTrusted('pc')).toBe(true);
    expect(shell.currentStream()?.device.name).toBe('Tablet');
  });
});

describe('the workspace piece', () => {
  it('supplies the open project as live source, passes drawing changes on and adds the header button', async () => {
    const { createProject } = await import('../project/project-document');
    const { readProjectZip } = await import('../project/project-zip');
    const { sampleDrawing } = await import('../project/project-fixtures');
    const { Viewport } = await import('../viewing/viewport');
    const { defaultSnapSettings } = await import('../base/snap-rules');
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
    } as unknown as Parameters<typeof workspaceSyncPiece>[0];
    const service = new SyncService({ available: true, host: fakeSyncHost().host });
    const changed = vi.spyOn(service, 'sceneChanged');
    const piece = workspaceSyncPiece(ctx, service);

    const source = service.source;
    expect(source?.name()).toBe('Regal');
    const scene = readProjectZip(source?.scene() ?? new Uint8Array());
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
