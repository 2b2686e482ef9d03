// The dialog in which the user chooses the peer of a hand-over or of live sending. It lists the
// known devices as they change and searches at once when none is known yet.
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { makeIcon } from '../base/icons';
import { openModal } from '../base/modal';
import { platformLabel } from './device-address';
import { openSyncConnections } from './sync-connections';
import { foundText, nothingFoundHint, syncUnavailableNotice } from './sync-notices';
import { syncService } from './sync-service';
import type { SyncDevice } from './sync-records';

/** The chosen device, or null when the dialog was closed (or sync is not available). */
export function pickSyncDevice(title: string): Promise<SyncDevice | null> {
  const service = syncService;
  if (!service.available) {
    syncUnavailableNotice();
    return Promise.resolve(null);
  }
  return new Promise((resolve) => {
    let answered = false;
    const list = makeElement('div', { class: 'sync-devices' });
    const hint = makeElement('p', { class: 'field-hint' });
    const modal = openModal(title, { onClose: () => answer(null) });
    modal.root.classList.add('sync-modal');
    modal.body.append(list, hint);

    function answer(device: SyncDevice | null): void {
      if (answered) return;
      answered = true;
      unsubscribe();
      modal.close();
      resolve(device);
    }

    function render(): void {
      const devices = service.devices;
      if (devices.length === 0) {
        list.replaceChildren(makeElement('p', { class: 'field-hint' }, 'Noch keine Geräte bekannt.'));
        return;
      }
      list.replaceChildren(
        ...devices.map((device) =>
          makeElement(
            'button',
            { type: 'button', class: 'btn btn-secondary sync-device', onClick: () => answer(device) },
            makeIcon(device.platform === 'android' ? 'pencil' : 'display', 20),
            makeElement('span', {}, makeElement('b', {}, device.name), makeElement('br'), `${platformLabel(device)} · ${device.ip}`),
          ),
        ),
      );
    }

    async function search(): Promise<void> {
      hint.textContent = 'Suche im Netz …';
      try {
        const found = await service.discover();
        hint.textContent = found.length > 0 ? foundText(found.length) : `${nothingFoundHint} Sonst unter „Verbindungen“ die IP eintippen.`;
      } catch (error) {
        hint.textContent = errorText(error);
      }
    }

    const unsubscribe = service.subscribe(render);
    modal.foot.append(
      makeElement(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary',
          onClick: () => {
            answer(null);
            void openSyncConnections();
          },
        },
        'Verbindungen …',
      ),
      makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => void search() }, 'Suchen'),
    );
    render();
    if (service.devices.length === 0) void search();
  });
}
