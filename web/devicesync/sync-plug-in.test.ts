// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deviceInfo, fakeSyncHost } from './fake-sync-host';
import { SyncService } from './sync-service';

const { shellSyncService, shellLiveView } = await import('./sync-plug-in');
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
