// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject } from '../project/project-document';
import { readProjectZip, writeProjectZip } from '../project/project-zip';
import { sampleDrawing, sampleHistory } from '../project/testing/project-fixtures';
import { isIpv4Text, mergeDevices, parseDeviceAddress, platformLabel } from './device-address';
import { deviceInfo, fakeSyncHost, type FakeSyncHost } from './testing/fake-sync-host';
import { maxProjectNameLength } from './network-name';
import { configWriteMs, SyncService, type LiveStream, type TransferOffer } from './sync-service';
import { loadSyncConfig, type SyncDevice } from './sync-records';

const flush = () => new Promise((r) => setTimeout(r, 0));

function stored(value: unknown): void {
  localStorage.setItem('pramo.cad.sync', JSON.stringify(value));
}

vi.mock('../project/project-zip', async (original) => {
  const actual = await original<typeof import('../project/project-zip')>();
  return { ...actual, readProjectZip: vi.fn(actual.readProjectZip) };
});

/** The archive with the unpacked size of every entry under `prefix` declared as `size`. */
function declaringSizes(zip: Uint8Array, prefix: string, size: number): Uint8Array {
  const out = zip.slice();
  const view = new DataView(out.buffer);
  const decoder = new TextDecoder();
  for (let at = 0; at + 46 <= out.length; at++) {
    if (view.getUint32(at, true) !== 0x02014b50) continue;
    const nameLength = view.getUint16(at + 28, true);
    const name = decoder.decode(out.subarray(at + 46, at + 46 + nameLength));
    if (!name.startsWith(prefix)) continue;
    view.setUint32(at + 24, size, true);
    view.setUint32(view.getUint32(at + 42, true) + 22, size, true);
  }
  return out;
}

function serviceWith(fake: FakeSyncHost, cfg: Record<string, unknown> = { myId: 'me', enabled: true }): SyncService {
  stored(cfg);
  return new SyncService({ available: true, host: fake.host });
}

function project(name = 'Regal') {
  const doc = createProject({ name, displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
  doc.drawing = sampleDrawing();
  return doc;
}

beforeEach(() => {
  localStorage.clear();
});

describe('stored sync configuration', () => {
  it('gives a config without id a new id that is stored at once and stays across loads', () => {
    stored({ myName: 'Büro' });
    const first = loadSyncConfig();
    expect(first.myId).toMatch(/^[0-9a-f-]{36}$/);
    expect(loadSyncConfig().myId).toBe(first.myId);
  });

  it('repairs every field', () => {
    stored({
      myId: 'x',
      myName: 3,
      enabled: 'true',
      devices: [
        { id: 'a', name: 'A', ip: '10.0.0.2', port: 47811 },
        { id: 'b', name: 'B', ip: '10.0.0.3' },
        { id: 'c', name: 'C', ip: '10.0.0.4', port: '47811' },
        null,
      ],
      trusted: ['a', 5, null],
      pins: { a: 'KEY-A', b: 7, c: '' },
      liveAuto: 0,
    });
    const cfg = loadSyncConfig();
    expect(cfg).toEqual({
      myId: 'x',
      myName: '',
      enabled: false,
      devices: [{ id: 'a', name: 'A', ip: '10.0.0.2', port: 47811 }],
      trusted: ['a'],
      pins: { a: 'KEY-A' },
      liveAuto: true,
    });
    stored({ myId: 'x', devices: 'nope', trusted: {}, liveAuto: false, enabled: true });
    expect(loadSyncConfig()).toMatchObject({ devices: [], trusted: [], liveAuto: false, enabled: true });
  });
});

describe('address helpers', () => {
  it.each([
    ['192.168.178.47', { ip: '192.168.178.47', port: 47811 }],
    [' 10.0.0.1:47812 ', { ip: '10.0.0.1', port: 47812 }],
    ['192.168.178.047', null],
    ['192.168.178.47:0', null],
    ['192.168.178.47:70000', null],
    ['192.168.178.47:', null],
    ['192.168.178', null],
    ['256.1.1.1', null],
    ['rechner.local', null],
    ['1.2.3.4:5:6', null],
  ])('parseDeviceAddress(%j)', (text, expected) => {
    expect(parseDeviceAddress(text)).toEqual(expected);
  });

  it('isIpv4Text takes the trimmed text', () => {
    expect(isIpv4Text(' 0.0.0.0 ')).toBe(true);
    expect(isIpv4Text('1.2.3.04')).toBe(false);
  });

  it('mergeDevices keeps each known entry’s own manual mark and never lists this device', () => {
    const known: SyncDevice[] = [
      { id: 'hand', name: 'Alt', ip: '10.0.0.2', port: 47811, manual: true },
      { id: 'found', name: 'F', ip: '10.0.0.3', port: 47811 },
    ];
    const list = mergeDevices(
      known,
      [deviceInfo('hand', 'Neu', '10.0.0.9'), { ...deviceInfo('found', 'F', '10.0.0.3'), manual: true }, deviceInfo('me', 'Ich', '10.0.0.1'), deviceInfo('new', 'N', '10.0.0.5')],
      'me',
      'T',
    );
    expect(list.map((d) => [d.id, d.name, d.ip, d.manual, d.seenAt])).toEqual([
      ['hand', 'Neu', '10.0.0.9', true, 'T'],
      ['found', 'F', '10.0.0.3', undefined, 'T'],
      ['new', 'N', '10.0.0.5', undefined, 'T'],
    ]);
    expect(known[0].name).toBe('Alt');
  });

  it('platformLabel', () => {
    expect([platformLabel({ platform: 'android' }), platformLabel({ platform: 'windows' }), platformLabel({})]).toEqual(['Handy', 'PC', 'Gerät']);
  });
});

describe('starting and switching', () => {
  it('starts once, announces the computer name when no own name is set, and listens', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await Promise.all([service.start(), service.start()]);
    expect(fake.calls.filter((c) => c.name === 'sync_start')).toEqual([{ name: 'sync_start', args: { id: 'me', name: 'WERKSTATT', version: '0.17.2' } }]);
    expect(service.me?.port).toBe(47811);
    expect(service.myName).toBe('WERKSTATT');
  });

  it('shows "Quarvel" as the name when sync_local fails, and keeps a failed start as start error', async () => {
    const fake = fakeSyncHost();
    fake.local = new Error('kein Netz');
    fake.startError = 'Empfang konnte nicht gestartet werden (Port belegt?)';
    const service = serviceWith(fake);
    await service.start();
    expect(service.myName).toBe('Quarvel');
    expect(service.me).toBeNull();
    expect(service.startError).toBe('Empfang konnte nicht gestartet werden (Port belegt?)');
  });

  it('switching off stops receiving and live sending; outside the shell nothing happens', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await service.start();
    expect(await service.setEnabled(false)).toBe(false);
    expect(service.me).toBeNull();
    expect(loadSyncConfig().enabled).toBe(false);
    expect(fake.calls.some((c) => c.name === 'sync_stop')).toBe(true);

    const outside = new SyncService({ available: false, host: fake.host });
    const before = fake.calls.length;
    await outside.start();
    expect(await outside.setEnabled(true)).toBe(false);
    expect(fake.calls.length).toBe(before);
  });

  it('rename stores the trimmed name and announces it again', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await service.start();
    await service.rename('  Büro  ');
    expect(loadSyncConfig().myName).toBe('Büro');
    expect(service.me?.name).toBe('Büro');
  });
});

describe('devices', () => {
  it('adding the own address is refused; an added device is kept as manual', async () => {
    const fake = fakeSyncHost();
    fake.peers.set('192.168.1.20:47811', deviceInfo('me', 'Ich', ''));
    fake.peers.set('192.168.1.31:47812', deviceInfo('pc2', 'Zeichen', '', 47812));
    const service = serviceWith(fake);
    await expect(service.addManual('192.168.1.20', 47811)).rejects.toThrow('Das ist dieses Gerät selbst.');
    await service.addManual('192.168.1.31', 47812);
    expect(service.devices).toMatchObject([{ id: 'pc2', ip: '192.168.1.31', port: 47812, manual: true }]);
  });

  it('reach finds a device whose address changed and the hand-over goes to the new address', async () => {
    const fake = fakeSyncHost();
    fake.found = [deviceInfo('tab', 'Tablet', '192.168.1.77', 47811, 'android')];
    const service = serviceWith(fake, { myId: 'me', enabled: true, devices: [{ id: 'tab', name: 'Tablet', ip: '192.168.1.40', port: 47811 }] });
    await service.sendTransfer(service.devices[0], project(), sampleHistory());
    expect(fake.sent).toHaveLength(1);
    expect(fake.sent[0]).toMatchObject({ ip: '192.168.1.77', port: 47811, header: { t: 'transfer', name: 'Regal', from: { id: 'me' } } });
    const content = readProjectZip(fake.sent[0].payload);
    expect(content.previewPng).toBeNull();
    expect(content.history?.undo.length).toBe(sampleHistory().undo.length);
    expect(service.devices[0].ip).toBe('192.168.1.77');
  });

  it('reach of a device that is gone names it with the reason', async () => {
    const fake = fakeSyncHost();
    fake.peers.set('192.168.1.40:47811', deviceInfo('other', 'Fremd', ''));
    const service = serviceWith(fake);
    await expect(service.reach({ id: 'tab', name: 'Tablet', ip: '192.168.1.40', port: 47811 })).rejects.toThrow(
      '„Tablet“ ist nicht erreichbar. Läuft Quarvel dort mit eingeschaltetem Sync?',
    );
    await expect(service.reach({ id: 'tab', name: 'Tablet', ip: '192.168.1.41', port: 47811 })).rejects.toThrow(
      /^„Tablet“ ist nicht erreichbar\. 192\.168\.1\.41:47811: Verbindung abgelehnt/,
    );
  });

  it('remove forgets the device and its trust', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake, { myId: 'me', devices: [{ id: 'a', name: 'A', ip: '10.0.0.2', port: 47811 }], trusted: ['a'] });
    service.remove('a');
    expect(loadSyncConfig()).toMatchObject({ devices: [], trusted: [] });
  });
});

describe('incoming messages', () => {
  it('a hand-over from an unknown device adds it at the address the message came from', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await service.start();
    const received: [string, string | undefined, boolean][] = [];
    service.onTransfer = (offer, from) => void offer.open().then((doc) => received.push([doc.data.name, from?.ip, doc.dirty && doc.path === null]));
    fake.deliver({ t: 'transfer', from: deviceInfo('tab', 'Tablet', '', 47811, 'android'), name: 'Regal' }, '192.168.1.55', writeProjectZip(project()));
    await vi.waitFor(() => expect(received).toEqual([['Regal', '192.168.1.55', true]]));
    expect(service.devices).toMatchObject([{ id: 'tab', ip: '192.168.1.55', platform: 'android' }]);
  });

  it('a device name from the network is stored cut and without bidi overrides', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await service.start();
    const hostile = 'Nachbar\u202e' + 'x'.repeat(200_000);
    fake.deliver({ t: 'live-end', from: deviceInfo('tab', hostile, '', 47811, 'android') }, '192.168.1.55');
    await vi.waitFor(() => expect(service.devices).toHaveLength(1));
    const stored = service.devices[0].name;
    expect(stored.startsWith('Nachbar xxx')).toBe(true);
    expect(stored).not.toContain('\u202e');
    expect(Array.from(stored).length).toBeLessThanOrEqual(64);
  });

  it('a hand-over is not unpacked before the user says yes, and a bomb is refused then', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await service.start();
    const offers: TransferOffer[] = [];
    service.onTransfer = (offer) => offers.push(offer);
    const unpacked = vi.mocked(readProjectZip).mock.calls.length;
    // A small file whose G-code entries declare 600 MB each (three of them: 1.8 GB unpacked).
    const bomb = declaringSizes(writeProjectZip(project(), undefined, { files: new Map([['gcode/a.nc', new Uint8Array(8)], ['gcode/b.nc', new Uint8Array(8)], ['gcode/c.nc', new Uint8Array(8)]]) }), 'gcode/', 600_000_000);
    fake.deliver({ t: 'transfer', from: deviceInfo('tab', 'Nachbar', '', 47811, 'android'), name: 'Basis\u202e\u0007'.repeat(50_000) }, '192.168.1.55', bomb);
    await vi.waitFor(() => expect(offers).toHaveLength(1));
    expect(vi.mocked(readProjectZip).mock.calls.length).toBe(unpacked);
    expect(offers[0].steps).toBe(0);
    expect(offers[0].name).toMatch(/^Basis Basis /);
    expect(Array.from(offers[0].name).length).toBeLessThanOrEqual(maxProjectNameLength);
    await expect(offers[0].open()).rejects.toThrow('Die Datei ist entpackt zu groß (über 1024 MB) und wird nicht geöffnet.');
  });

  it('a payload that is gone becomes a notice, an unreadable one a refusal once opened', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    const notices: string[] = [];
    const offers: TransferOffer[] = [];
    service.onNotice = (text, kind) => notices.push(`${kind}: ${text}`);
    service.onTransfer = (offer) => offers.push(offer);
    await service.incoming({ id: 99, ip: '', size: 0, header: { t: 'transfer', name: 'x' } });
    const id = fake.park(new Uint8Array([1, 2, 3]));
    await service.incoming({ id, ip: '', size: 3, header: { t: 'transfer', name: 'x' } });
    expect(notices).toEqual(['error: Empfang fehlgeschlagen: Daten nicht mehr vorhanden']);
    expect(offers.map((o) => [o.name, o.size, o.steps])).toEqual([['x', 3, null]]);
    await expect(offers[0].open()).rejects.toThrow(/\S/);
  });

  it('keeps one live stream per sender: view before scene, foreign ends, a new run after the end', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    const log: string[] = [];
    service.onLiveStart = (s) => log.push(`start ${s.from.id}`);
    service.onLiveUpdate = (s, part) => log.push(`${part} ${s.from.id} scene=${s.scene ? 'ja' : 'nein'} ended=${s.ended}`);
    const tab = deviceInfo('tab', 'Tablet', '10.0.0.5');
    const cam = { kind: 'top', target: [0, 0, 0], azimuth: 0, elevation: 0, distance: 1, orthoHeight: 1, mode: 'shaded', bg: '#000', ctrl: true };
    const at = (header: unknown, payload?: Uint8Array) => {
      const id = payload ? fake.park(payload) : fake.park(new Uint8Array(0));
      return service.incoming({ id, ip: '10.0.0.5', size: 0, header });
    };
    await at({ t: 'live-view', from: tab, cam });
    expect(service.stream).toMatchObject({ scene: null, cam });
    await at({ t: 'live-scene', from: tab, name: 'Regal' }, writeProjectZip(project()));
    await at({ t: 'live-end', from: deviceInfo('pc', 'PC', '10.0.0.6') });
    await at({ t: 'live-scene', from: tab }); // without a sender field is also fine
    await at({ t: 'live-end', from: tab });
    await at({ t: 'live-scene', from: tab, name: 'Regal 2' }, writeProjectZip(project('Regal 2')));
    await at({ t: 'live-view', cam }); // no sender: ignored
    expect(log).toEqual([
      'start tab',
      'view tab scene=nein ended=false',
      'scene tab scene=ja ended=false',
      'scene tab scene=ja ended=false',
      'end tab scene=ja ended=true',
      'start tab',
      'scene tab scene=ja ended=false',
    ]);
    expect((service.stream as LiveStream).name).toBe('Regal 2');
  });

  it('a stream that hears nothing for ten seconds ends; the next message starts a new one', async () => {
    vi.useFakeTimers();
    try {
      const fake = fakeSyncHost();
      const service = serviceWith(fake);
      const log: string[] = [];
      service.onLiveStart = () => log.push('start');
      service.onLiveUpdate = (s, part) => log.push(`${part} ended=${s.ended}`);
      const tab = deviceInfo('tab', 'Tablet', '10.0.0.5');
      const cam = { kind: 'top', target: [0, 0, 0], azimuth: 0, elevation: 0, distance: 1, orthoHeight: 1, mode: 'shaded', bg: '#000', ctrl: true };
      const view = () => service.incoming({ id: fake.park(new Uint8Array(0)), ip: '10.0.0.5', size: 0, header: { t: 'live-view', from: tab, cam } });
      await view();
      await vi.advanceTimersByTimeAsync(9000);
      await view(); // a keep-alive: the wait starts over
      await vi.advanceTimersByTimeAsync(9999);
      expect(log).toEqual(['start', 'view ended=false', 'view ended=false']);
      await vi.advanceTimersByTimeAsync(1);
      expect(log.at(-1)).toBe('end ended=true');
      expect(service.stream).toMatchObject({ ended: true, silent: true });
      await view();
      expect(log.slice(-2)).toEqual(['start', 'view ended=false']);
      // An explicit end stops the wait: no second end later.
      await service.incoming({ id: fake.park(new Uint8Array(0)), ip: '10.0.0.5', size: 0, header: { t: 'live-end', from: tab } });
      await vi.advanceTimersByTimeAsync(20000);
      expect(log.filter((l) => l.startsWith('end'))).toEqual(['end ended=true', 'end ended=true']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a scene taken late never replaces a newer one', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    const tab = deviceInfo('tab', 'Tablet', '10.0.0.5');
    const older = fake.park(writeProjectZip(project('alt')));
    const newer = fake.park(writeProjectZip(project('neu')));
    // The newer message is handled first, as when its take finishes earlier.
    await service.incoming({ id: newer, ip: '10.0.0.5', size: 1, header: { t: 'live-scene', from: tab, name: 'neu' } });
    await service.incoming({ id: older, ip: '10.0.0.5', size: 1, header: { t: 'live-scene', from: tab, name: 'alt' } });
    expect(service.stream?.scene?.data.name).toBe('neu');
    expect(service.stream?.name).toBe('neu');
  });

  it('ignores headers that are not objects and own messages do not join the list', async () => {
    const fake = fakeSyncHost();
    const service = serviceWith(fake);
    await service.incoming({ id: 0, ip: '', size: 0, header: null });
    await service.incoming({ id: 0, ip: '', size: 0, header: 'text' });
    await service.incoming({ id: 0, ip: '1.2.3.4', size: 0, header: { t: 'other', from: deviceInfo('me', 'Ich', '') } });
    expect(service.devices).toEqual([]);
    await flush();
  });
});

describe('storing the configuration', () => {
  function countSyncWrites(): { count: () => number } {
    const setItem = vi.spyOn(localStorage, 'setItem');
    return { count: () => setItem.mock.calls.filter(([key]) => key === 'pramo.cad.sync').length };
  }

  it('a flood of messages from one peer is written a few times per second, the last state in the end', async () => {
    vi.useFakeTimers();
    try {
      const fake = fakeSyncHost();
      const service = serviceWith(fake);
      const writes = countSyncWrites();
      const tab = deviceInfo('tab', 'Tablet', '10.0.0.5');
      const cam = { kind: 'top', target: [0, 0, 0], azimuth: 0, elevation: 0, distance: 1, orthoHeight: 1, mode: 'shaded', bg: '#000' };
      // 2000 camera messages spread over one second, each signed and addressed to this device,
      // so each one refreshes the sender's entry.
      for (let i = 0; i < 2000; i++) {
        await service.incoming({ id: i, ip: '10.0.0.5', size: 0, key: 'K-tab', header: { t: 'live-view', from: tab, to: 'me', cam } });
        vi.advanceTimersByTime(0.5);
      }
      expect(writes.count()).toBeLessThanOrEqual(Math.ceil(1000 / configWriteMs) + 1);
      expect(writes.count()).toBeGreaterThanOrEqual(1);
      vi.advanceTimersByTime(configWriteMs);
      const seen = service.devices.find((d) => d.id === 'tab')?.seenAt;
      expect(loadSyncConfig().devices).toEqual([expect.objectContaining({ id: 'tab', ip: '10.0.0.5', key: 'K-tab', seenAt: seen })]);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });

  it('writes nothing when nothing changed, and the user’s own changes at once', () => {
    const fake = fakeSyncHost();
    const tab = { id: 'tab', name: 'Tablet', ip: '10.0.0.5', port: 47811, key: 'K-tab' };
    const service = serviceWith(fake, { myId: 'me', enabled: true, liveAuto: true, devices: [tab] });
    const writes = countSyncWrites();
    try {
      service.setLiveAuto(true);
      service.setTrusted('tab', false);
      expect(writes.count()).toBe(0);
      service.setTrusted('tab', true);
      service.setLiveAuto(false);
      expect(writes.count()).toBe(2);
      expect(loadSyncConfig()).toMatchObject({ trusted: ['tab'], pins: { tab: 'K-tab' }, liveAuto: false });
    } finally {
      vi.restoreAllMocks();
    }
  });
});
