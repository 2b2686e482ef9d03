// The connections dialog: this device's name, address and state; the known devices with trust
// and delete; the search; and adding a device by its address.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { formSection } from '../base/form-fields';
import { makeIcon } from '../base/icons';
import { openModal } from '../base/modal';
import { toast } from '../base/toast';
import { defaultSyncPort, parseDeviceAddress, platformLabel } from './device-address';
import { foundText, nothingFoundHint, syncUnavailableNotice } from './sync-notices';
import { syncService } from './sync-service';
import { toggleSync } from './sync-switch';
import type { SyncDevice } from './sync-records';

export async function openSyncConnections(): Promise<void> {
  const service = syncService;
  if (!service.available) {
    syncUnavailableNotice();
    return;
  }
  await service.start();
  let unsubscribe = (): void => undefined;
  const modal = openModal('Sync – Verbindungen', { onClose: () => unsubscribe() });
  modal.root.classList.add('sync-modal');

  // ---- this device
  const deviceState = makeElement('div', { class: 'sync-own' });
  const nameField = makeElement('input', { class: 'input', type: 'text', 'aria-label': 'Name dieses Geräts' });
  nameField.value = service.myName;
  nameField.addEventListener('change', () => {
    service.rename(nameField.value).catch((error: unknown) => {
      devicesHint.textContent = errorText(error);
    });
  });
  const nameLabel = makeElement('label', { class: 'field form-field' }, makeElement('span', { class: 'field-label' }, 'Name dieses Geräts'), nameField);
  // The facts sit in the section's grid as if they were its own fields (the sheet gives them no box).
  const facts = makeElement('div', { class: 'sync-facts' });

  const fact = (label: string, value: string, cls?: string) =>
    makeElement('div', { class: 'field form-field' }, makeElement('span', { class: 'field-label' }, label), makeElement('span', { class: cls ?? null }, value));

  function renderDevice(): void {
    const on = service.enabled && !service.permissionMissing;
    const switchButton = makeElement(
      'button',
      {
        type: 'button',
        class: `btn sync-switch ${on ? 'btn-primary' : 'btn-secondary'}`,
        'aria-pressed': String(on),
        onClick: () => void toggleSync(),
      },
      makeIcon('sync', 18),
      on ? 'Sync ist an – sichtbar für andere' : 'Sync ist aus – antippen zum Einschalten',
    );
    const warning = service.permissionMissing
      ? makeElement(
          'p',
          { class: 'field-hint sync-warn' },
          'Am Handy fehlt die Erlaubnis „Geräte in der Nähe“ (lokales Netzwerk). Ohne sie findet Quarvel keine anderen Geräte. ',
          makeElement('button', { type: 'button', class: 'btn btn-sm btn-primary', onClick: () => void toggleSync() }, 'Erlauben'),
        )
      : null;
    deviceState.replaceChildren(switchButton, ...(warning ? [warning] : []));
    // The name is kept while the user types in it; only a field without focus follows the service.
    if (document.activeElement !== nameField) nameField.value = service.myName;
    const port = service.me?.port ?? service.local?.port ?? null;
    const reception = service.startError ? `Fehler – ${service.startError}` : on ? 'bereit' : 'aus (Sync ausgeschaltet)';
    facts.replaceChildren(
      fact('IP-Adresse', service.local?.ip ?? 'kein Netz', 'sync-ip'),
      fact('Port', port !== null ? String(port) : '–'),
      fact('Empfang', reception),
    );
  }

  // ---- devices
  const deviceList = makeElement('div', { class: 'sync-devices' });
  const devicesHint = makeElement('p', { class: 'field-hint' });

  function deviceRow(device: SyncDevice): HTMLElement {
    const trusted = service.isTrusted(device.id);
    const trustable = trusted || service.canTrust(device.id);
    const where = `${platformLabel(device)} · ${device.ip}${device.port !== defaultSyncPort ? `:${device.port}` : ''}${device.manual ? ' · von Hand' : ''}`;
    return makeElement(
      'div',
      { class: 'sync-row' },
      makeElement('div', {}, makeElement('b', {}, device.name), makeElement('div', { class: 'field-hint' }, where)),
      makeElement(
        'button',
        {
          type: 'button',
          class: trusted ? 'btn btn-sm sync-trust on' : 'btn btn-sm sync-trust',
          'aria-pressed': String(trusted),
          disabled: !trustable,
          title: trusted
            ? 'Vertraut: Übergaben von diesem Gerät gehen ohne Nachfrage auf (antippen: wieder fragen)'
            : trustable
              ? 'Übergaben von diesem Gerät ohne Nachfrage öffnen'
              : 'Dieses Gerät hat sich noch nicht mit einem Schlüssel ausgewiesen (ältere Version oder noch nie gehört) – Übergaben werden erfragt',
          onClick: () => service.setTrusted(device.id, !trusted),
        },
        trusted ? 'Vertraut ✓' : 'Vertrauen',
      ),
      makeElement(
        'button',
        {
          type: 'button',
          class: 'icon-btn',
          title: 'Gerät löschen',
          'aria-label': `${device.name} löschen`,
          onClick: () => void askRemove(device),
        },
        makeIcon('trash', 16),
      ),
    );
  }

  async function askRemove(device: SyncDevice): Promise<void> {
    const answer = await choiceDialog<'no' | 'yes'>({
      title: 'Gerät löschen?',
      text: `„${device.name}“ aus der Liste entfernen? Es kann später wieder gefunden werden.`,
      buttons: [
        { value: 'no', label: 'Abbrechen' },
        { value: 'yes', label: 'Löschen', kind: 'danger' },
      ],
      cancelValue: 'no',
    });
    if (answer === 'yes') service.remove(device.id);
  }

  function renderDevices(): void {
    const devices = service.devices;
    deviceList.replaceChildren(
      ...(devices.length > 0 ? devices.map(deviceRow) : [makeElement('p', { class: 'field-hint' }, 'Noch keine Geräte – „Suchen“ antippen.')]),
    );
  }

  async function search(): Promise<void> {
    devicesHint.textContent = 'Suche im Netz …';
    await service.refreshLocal().catch(() => null);
    renderDevice();
    try {
      const found = await service.discover();
      devicesHint.textContent = found.length > 0 ? foundText(found.length) : `${nothingFoundHint} Sonst die IP unten eintippen.`;
    } catch (error) {
      devicesHint.textContent = errorText(error);
    }
  }

  const searchButton = makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => void search() }, makeIcon('wifi', 18), 'Geräte suchen');

  // ---- by hand
  const addressField = makeElement('input', {
    class: 'input',
    type: 'text',
    inputmode: 'decimal',
    'data-pen': 'text',
    placeholder: 'IP, z. B. 192.168.178.47',
    'aria-label': 'IP-Adresse des Geräts',
  });
  const portField = makeElement('input', {
    class: 'input sync-port',
    type: 'number',
    inputmode: 'numeric',
    min: 1,
    max: 65535,
    value: String(defaultSyncPort),
    'aria-label': 'Port',
    title: 'Port – steht am anderen Gerät unter „Dieses Gerät“ (meist 47811)',
  });
  portField.value = String(defaultSyncPort);

  async function addByHand(): Promise<void> {
    let text = addressField.value.trim();
    if (!text.includes(':')) text = `${text}:${portField.value.trim() || String(defaultSyncPort)}`;
    const address = parseDeviceAddress(text);
    if (!address) {
      toast('Bitte eine IP-Adresse wie 192.168.178.47 und einen Port (1–65535) eintippen.', 'error');
      return;
    }
    devicesHint.textContent = `Frage ${address.ip} …`;
    try {
      const info = await service.addManual(address.ip, address.port);
      devicesHint.textContent = `„${info.name}“ hinzugefügt.`;
      addressField.value = '';
    } catch (error) {
      devicesHint.textContent = errorText(error);
    }
  }
  addressField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void addByHand();
    }
  });

  modal.body.append(
    formSection('Dieses Gerät', deviceState, nameLabel, facts),
    formSection('Geräte', deviceList, searchButton, devicesHint),
    formSection(
      'Von Hand hinzufügen',
      makeElement(
        'div',
        { class: 'sync-transfer' },
        addressField,
        makeElement('span', {}, ':'),
        portField,
        makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => void addByHand() }, 'Hinzufügen'),
      ),
      makeElement('p', { class: 'field-hint' }, 'IP-Adresse und Port stehen am anderen Gerät hier unter „Dieses Gerät“.'),
    ),
    makeElement(
      'p',
      { class: 'field-hint' },
      'Beide Geräte müssen im selben Netz sein (WLAN oder Kabel am selben Router, nicht Gast-WLAN), Quarvel muss dort geöffnet und Sync eingeschaltet sein. Am PC fragt Windows beim ersten Mal nach der Firewall – „Zulassen“ wählen.',
    ),
  );
  modal.foot.append(makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => modal.close() }, 'Fertig'));

  unsubscribe = service.subscribe(() => {
    renderDevice();
    renderDevices();
  });
  renderDevice();
  renderDevices();
  if (service.devices.length === 0) void search();
}
