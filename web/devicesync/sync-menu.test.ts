// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeSyncHost } from './testing/fake-sync-host';

const holder = vi.hoisted(() => ({ fake: null as FakeSyncHost | null }));
vi.mock('../base/shell', async (original) => ({
  ...(await original<object>()),
  isAppShell: true,
  invoke: (name: string, args?: Record<string, unknown>) => (holder.fake as FakeSyncHost).invoke(name, args),
  listen: (event: string, handler: (payload: unknown) => void) => (holder.fake as FakeSyncHost).listen(event, handler),
}));

const { deviceInfo, fakeSyncHost } = await import('./testing/fake-sync-host');
const { syncService } = await import('./sync-service');
const { loadSyncConfig } = await import('./sync-records');
const { noDocumentSyncContext, openSyncMenu, syncMenuItems, toggleLiveSync, toggleSync, transferDrawing } = await import('./sync-menu');
const { pickSyncDevice } = await import('./device-picker');
const { openSyncConnections } = await import('./sync-connections');
const { createProject } = await import('../project/project-document');

let fake: FakeSyncHost;

function reset(cfg: Record<string, unknown>): void {
  localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'me', enabled: true, ...cfg }));
  syncService.cfg = loadSyncConfig();
}

const toasts = watchToasts();
const menuLabels = () => Array.from(document.querySelectorAll('.menu-item .menu-label')).map((l) => l.textContent);
const button = (text: string) => {
  const found = Array.from(document.querySelectorAll('button')).find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`Knopf „${text}“ fehlt`);
  return found as HTMLButtonElement;
};
const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

const regal = () => createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
const docContext = { doc: () => regal(), history: () => ({ undo: [], redo: [] }) };

beforeEach(async () => {
  fake = fakeSyncHost();
  holder.fake = fake;
  localStorage.clear();
  reset({});
  await syncService.stopLive();
  syncService.stream = null;
  document.body.replaceChildren();
});
afterEach(async () => {
  await syncService.stopLive();
});

describe('sync menu', () => {
  it('leaves out the hand-over without a document and the live view without a stream', () => {
    const anchor = document.body.appendChild(document.createElement('button'));
    openSyncMenu(anchor, noDocumentSyncContext);
    expect(menuLabels()).toEqual(['Sync an', 'Live-Sync', 'Live auto. öffnen', 'Verbin\u00addungen']);
    const entries = syncMenuItems(noDocumentSyncContext);
    expect(entries.filter((e) => e.disabled).map((e) => e.label)).toEqual(['Übergabe', 'Live-Ansicht']);
    expect(document.querySelector('.menu-title')?.textContent).toBe('Sync');
  });

  it('shows App-Control only while live sending runs, and the hand-over with a document', async () => {
    fake.peers.set('192.168.1.40:47811', deviceInfo('tab', 'Tablet', '', 47811, 'android'));
    reset({ devices: [{ id: 'tab', name: 'Tablet', ip: '192.168.1.40', port: 47811, platform: 'android' }] });
    expect(syncMenuItems(docContext).map((e) => e.label)).not.toContain('App-Control an');
    await syncService.startLive(syncService.devices[0]);
    const entries = syncMenuItems(docContext);
    expect(entries.map((e) => [e.label, e.on, e.disabled ?? false])).toEqual([
      ['Sync an', true, false],
      ['Live-Sync aus', true, false],
      ['App-Control an', true, false],
      ['Übergabe', undefined, false],
      ['Live-Ansicht', undefined, true],
      ['Live auto. öffnen', true, false],
      ['Verbin\u00addungen', undefined, false],
    ]);
    expect(entries[1].title).toBe('Live-Sync zu „Tablet“ beenden');
    entries[2].onSelect();
    expect(syncService.appControl).toBe(false);
    expect(toasts()).toContain('App-Control aus – „Tablet“ bestimmt die Ansicht selbst');
    await toggleLiveSync();
    expect(syncService.liveTarget).toBeNull();
    expect(toasts()).toContain('Live-Sync zu „Tablet“ beendet');
    expect(fake.sent.at(-1)?.header.t).toBe('live-end');
  });

  it('switches sync on and off with its messages and says so when the port is taken', async () => {
    await toggleSync();
    expect(syncService.enabled).toBe(false);
    expect(toasts()).toContain('Sync ist aus');
    fake.startError = 'Empfang konnte nicht gestartet werden (Port belegt?)';
    await toggleSync();
    expect(toasts()).toContain('Sync: Empfang konnte nicht gestartet werden (Port belegt?)');
    fake.startError = null;
    await toggleSync(); // off
    await toggleSync(); // on
    expect(toasts()).toContain('Sync ist an – dieses Gerät ist jetzt für andere sichtbar');
  });
});

describe('device picker and hand-over', () => {
  it('searches at once without known devices and lists a found device at once', async () => {
    fake.found = [deviceInfo('pc2', 'Zeichen', '192.168.1.31')];
    const picked = pickSyncDevice('Übergabe – Zeichnung schicken an');
    await settle();
    expect(document.querySelector('.sync-modal h2')?.textContent).toBe('Übergabe – Zeichnung schicken an');
    expect(document.querySelector('.sync-modal .modal-body > .field-hint')?.textContent).toBe('1 Gerät(e) gefunden.');
    const choice = document.querySelector<HTMLButtonElement>('.sync-device') as HTMLButtonElement;
    expect(choice.textContent).toBe('ZeichenPC · 192.168.1.31');
    choice.click();
    expect((await picked)?.id).toBe('pc2');
    expect(document.querySelector('.sync-modal')).toBeNull();
  });

  it('says what to do when the search finds nothing; closing answers null', async () => {
    const picked = pickSyncDevice('Live-Sync – auf welchem Gerät zeigen?');
    await settle();
    expect(document.querySelector('.sync-modal .modal-body > .field-hint')?.textContent).toMatch(
      /^Nichts gefunden\. .* Sonst unter „Verbindungen“ die IP eintippen\.$/,
    );
    expect(document.querySelector('.sync-devices')?.textContent).toBe('Noch keine Geräte bekannt.');
    (document.querySelector('.sync-modal .modal-head button') as HTMLButtonElement).click();
    expect(await picked).toBeNull();
  });

  it('sends the drawing to the chosen device and reports its arrival', async () => {
    fake.peers.set('192.168.1.31:47811', deviceInfo('pc2', 'Zeichen', ''));
    reset({ devices: [{ id: 'pc2', name: 'Zeichen', ip: '192.168.1.31', port: 47811, platform: 'windows' }] });
    const flow = transferDrawing(docContext);
    await settle();
    (document.querySelector('.sync-device') as HTMLButtonElement).click();
    await flow;
    expect(toasts()).toEqual(['Übergabe an „Zeichen“ läuft …', '„Regal“ ist bei „Zeichen“ angekommen']);
    expect(fake.sent[0].header).toMatchObject({ t: 'transfer', name: 'Regal' });
  });

  it('a failed hand-over shows the host’s text', async () => {
    fake.peers.set('192.168.1.31:47811', deviceInfo('pc2', 'Zeichen', ''));
    fake.sendFailure = 'Senden an 192.168.1.31 fehlgeschlagen: Connection reset by peer';
    reset({ devices: [{ id: 'pc2', name: 'Zeichen', ip: '192.168.1.31', port: 47811 }] });
    const flow = transferDrawing(docContext);
    await settle();
    (document.querySelector('.sync-device') as HTMLButtonElement).click();
    await flow;
    expect(toasts().at(-1)).toBe('Senden an 192.168.1.31 fehlgeschlagen: Connection reset by peer');
    expect(document.querySelector('.toast-error')).not.toBeNull();
  });
});

describe('connections dialog', () => {
  const devicesHint = () => document.querySelectorAll('.sync-modal .form-section')[1].querySelector(':scope .form-grid > p.field-hint')?.textContent;
  const address = () => document.querySelector<HTMLInputElement>('[aria-label="IP-Adresse des Geräts"]') as HTMLInputElement;
  const port = () => document.querySelector<HTMLInputElement>('.sync-port') as HTMLInputElement;

  it('lists devices with platform, address, port other than 47811 and the manual mark', async () => {
    reset({
      devices: [
        { id: 'a', name: 'Büro', ip: '192.168.1.31', port: 47812, platform: 'windows', key: 'KEY-A' },
        { id: 'b', name: 'Tablet', ip: '192.168.1.40', port: 47811, platform: 'android', manual: true, key: 'KEY-B' },
        { id: 'c', name: 'Alt', ip: '192.168.1.41', port: 47811, platform: 'windows' },
      ],
      trusted: ['b'],
      pins: { b: 'KEY-B' },
    });
    await openSyncConnections();
    const rows = Array.from(document.querySelectorAll('.sync-row'));
    expect(rows.map((r) => r.firstElementChild?.textContent)).toEqual([
      'BüroPC · 192.168.1.31:47812',
      'TabletHandy · 192.168.1.40 · von Hand',
      'AltPC · 192.168.1.41',
    ]);
    expect(rows.map((r) => r.querySelector('.sync-trust')?.textContent)).toEqual(['Vertrauen', 'Vertraut ✓', 'Vertrauen']);
    // A device that never proved a key cannot be trusted: there is nothing to pin.
    expect(rows.map((r) => (r.querySelector('.sync-trust') as HTMLButtonElement).disabled)).toEqual([false, false, true]);
    (rows[0].querySelector('.sync-trust') as HTMLButtonElement).click();
    expect(syncService.isTrusted('a')).toBe(true);
    expect(document.querySelectorAll('.sync-row')[0].querySelector('.sync-trust')?.getAttribute('aria-pressed')).toBe('true');
    const facts = document.querySelector('.sync-facts')?.textContent;
    expect(facts).toContain('IP-Adresse192.168.1.20');
    expect(facts).toContain('Empfangbereit');
  });

  it('adds by address: a colon in the address wins over the port field, an empty port means 47811', async () => {
    fake.peers.set('192.168.1.31:47813', deviceInfo('x', 'Drei', '', 47813));
    fake.peers.set('192.168.1.32:47811', deviceInfo('y', 'Vier', ''));
    fake.peers.set('192.168.1.20:47811', deviceInfo('me', 'Ich', ''));
    reset({ devices: [{ id: 'z', name: 'Z', ip: '10.0.0.9', port: 47811 }] });
    await openSyncConnections();
    const probes = () => fake.calls.filter((c) => c.name === 'sync_probe').map((c) => `${String(c.args.ip)}:${String(c.args.port)}`);

    address().value = '192.168.1.31:47813';
    port().value = '1234';
    button('Hinzufügen').click();
    await settle();
    expect(devicesHint()).toBe('„Drei“ hinzugefügt.');
    expect(address().value).toBe('');

    address().value = '192.168.1.32';
    port().value = '';
    address().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    await settle();
    expect(probes()).toEqual(['192.168.1.31:47813', '192.168.1.32:47811']);
    expect(syncService.devices.map((d) => [d.id, d.manual])).toEqual([['z', undefined], ['x', true], ['y', true]]);

    address().value = '192.168.1.20';
    port().value = '47811';
    button('Hinzufügen').click();
    await settle();
    expect(devicesHint()).toBe('Das ist dieses Gerät selbst.');

    address().value = '192.168.1.300';
    button('Hinzufügen').click();
    await settle();
    expect(toasts()).toContain('Bitte eine IP-Adresse wie 192.168.178.47 und einen Port (1–65535) eintippen.');
  });

  it('deleting the device that live sending goes to stops live sending', async () => {
    fake.peers.set('192.168.1.40:47811', deviceInfo('tab', 'Tablet', '', 47811, 'android'));
    reset({ devices: [{ id: 'tab', name: 'Tablet', ip: '192.168.1.40', port: 47811, platform: 'android' }] });
    await syncService.startLive(syncService.devices[0]);
    await openSyncConnections();
    (document.querySelector('[aria-label="Tablet löschen"]') as HTMLButtonElement).click();
    await settle();
    expect(document.querySelector('.dialog-text')?.textContent).toBe('„Tablet“ aus der Liste entfernen? Es kann später wieder gefunden werden.');
    button('Löschen').click();
    await settle();
    expect(syncService.liveTarget).toBeNull();
    expect(syncService.devices).toEqual([]);
    expect(fake.sent.at(-1)?.header.t).toBe('live-end');
    expect(document.querySelector('.sync-devices')?.textContent).toBe('Noch keine Geräte – „Suchen“ antippen.');
  });
});
