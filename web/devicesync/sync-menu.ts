// The Sync menu: its entries (also shown by the system wheel) and the flows behind them.
import { errorText } from '../base/error-text';
import { popupMenu } from '../base/popup-menu';
import { toast } from '../base/toast';
import type { HistorySnapshot } from '../document/history';
import type { ProjectDocument } from '../project/project-document';
import { pickSyncDevice } from './device-picker';
import { isLiveViewOpen, openLiveView } from './live-viewer';
import { openSyncConnections } from './sync-connections';
import { syncUnavailableNotice } from './sync-notices';
import { syncService } from './sync-service';
import { toggleSync } from './sync-switch';

export interface SyncMenuEntry {
  readonly label: string;
  readonly icon: string;
  /** Present for toggles. */
  readonly on?: boolean;
  readonly title: string;
  readonly disabled?: boolean;
  onSelect(): void;
}

export interface SyncMenuContext {
  /** The open project with its drawing brought up to date, or null. */
  doc(): ProjectDocument | null;
  history(): HistorySnapshot;
}

export const noDocumentSyncContext: SyncMenuContext = {
  doc: () => null,
  history: () => ({ undo: [], redo: [] }),
};

/** Runs a flow only where sync exists; elsewhere the one notice says why nothing happens. */
function guarded(flow: () => unknown): () => void {
  return () => {
    if (!syncService.available) {
      syncUnavailableNotice();
      return;
    }
    void flow();
  };
}

export function syncMenuItems(context: SyncMenuContext): SyncMenuEntry[] {
  const service = syncService;
  const t = service.liveTarget;
  const s = service.stream;
  const syncOn = service.enabled && !service.permissionMissing;
  const entries: SyncMenuEntry[] = [
    {
      label: syncOn ? 'Sync an' : 'Sync aus',
      icon: 'sync',
      on: syncOn,
      title: syncOn ? 'Sync ist an – andere Geräte finden dieses Gerät. Antippen zum Ausschalten.' : 'Sync ist aus – antippen zum Einschalten',
      onSelect: guarded(toggleSync),
    },
    {
      label: t ? 'Live-Sync aus' : 'Live-Sync',
      icon: 'live',
      on: t !== null,
      title: t ? `Live-Sync zu „${t.name}“ beenden` : 'Was du hier siehst, live auf einem anderen Gerät zeigen',
      onSelect: guarded(toggleLiveSync),
    },
  ];
  if (t) {
    const control = service.appControl;
    entries.push({
      label: control ? 'App-Control an' : 'App-Control aus',
      icon: 'phone',
      on: control,
      title: control
        ? `„${t.name}“ zeigt, was du hier siehst. Antippen: dort selbst bestimmen lassen`
        : `„${t.name}“ bestimmt die Ansicht selbst. Antippen: wieder vom Handy steuern`,
      onSelect: guarded(() => {
        const next = !service.appControl;
        service.setAppControl(next);
        toast(next ? `App-Control an – „${t.name}“ folgt diesem Gerät` : `App-Control aus – „${t.name}“ bestimmt die Ansicht selbst`);
      }),
    });
  }
  entries.push(
    {
      label: 'Übergabe',
      icon: 'send',
      title: 'Ganze Zeichnung mit allen Ebenen und Schritten an ein Gerät schicken',
      disabled: context.doc() === null,
      onSelect: guarded(() => transferDrawing(context)),
    },
    {
      label: 'Live-Ansicht',
      icon: 'display',
      title: s ? `Live-Bild von „${s.from.name}“ zeigen` : 'Zeigt das Live-Bild eines anderen Geräts, sobald dort Live-Sync läuft',
      disabled: !s || s.ended,
      onSelect: guarded(() => {
        const stream = service.stream;
        if (stream && !isLiveViewOpen()) openLiveView(stream);
      }),
    },
    {
      label: 'Live auto. öffnen',
      icon: 'display',
      on: service.liveAuto,
      title: service.liveAuto
        ? 'Sendet ein Gerät live, geht die Live-Ansicht hier ohne Nachfrage auf (antippen: erst fragen)'
        : 'Sendet ein Gerät live, wird hier erst gefragt (antippen: ohne Nachfrage öffnen)',
      onSelect: guarded(() => service.setLiveAuto(!service.liveAuto)),
    },
    {
      label: 'Verbin\u00addungen',
      icon: 'wifi',
      title: 'Eigene IP-Adresse, Geräte suchen, von Hand hinzufügen oder löschen',
      onSelect: guarded(openSyncConnections),
    },
  );
  return entries;
}

export function openSyncMenu(anchor: HTMLElement, context: SyncMenuContext = noDocumentSyncContext): void {
  const items = syncMenuItems(context)
    .filter((entry) => !entry.disabled)
    .map((entry) => ({
      label: entry.label,
      ...(entry.on !== undefined ? { checked: entry.on } : {}),
      hint: entry.title,
      onSelect: () => entry.onSelect(),
    }));
  popupMenu(anchor, [{ title: 'Sync', items }]);
}

export async function toggleLiveSync(): Promise<void> {
  const service = syncService;
  if (!service.available) {
    syncUnavailableNotice();
    return;
  }
  const running = service.liveTarget;
  if (running) {
    await service.stopLive();
    toast(`Live-Sync zu „${running.name}“ beendet`);
    return;
  }
  const device = await pickSyncDevice('Live-Sync – auf welchem Gerät zeigen?');
  if (!device) return;
  try {
    await service.startLive(device);
    toast(`Live-Sync zu „${device.name}“ läuft – dort erscheint die Live-Ansicht`);
  } catch (error) {
    toast(errorText(error), 'error');
  }
}

export async function transferDrawing(context: SyncMenuContext): Promise<void> {
  const service = syncService;
  if (!service.available) {
    syncUnavailableNotice();
    return;
  }
  const doc = context.doc();
  if (!doc) return;
  const device = await pickSyncDevice('Übergabe – Zeichnung schicken an');
  if (!device) return;
  toast(`Übergabe an „${device.name}“ läuft …`);
  try {
    await service.sendTransfer(device, doc, context.history());
    toast(`„${doc.data.name}“ ist bei „${device.name}“ angekommen`);
  } catch (error) {
    toast(errorText(error), 'error');
  }
}

export { openSyncConnections, pickSyncDevice, toggleSync };
export { showPermissionDialog } from './sync-switch';
export { syncUnavailableNotice } from './sync-notices';
