// Switching sync on and off from the menu and the connections dialog, with the phone's
// permission question when switching on is refused.
import { choiceDialog } from '../base/choice-dialog';
import { errorText } from '../base/error-text';
import { toast } from '../base/toast';
import { openNetSettings } from './net-permission';
import { syncUnavailableNotice } from './sync-notices';
import { syncService } from './sync-service';

export async function toggleSync(): Promise<void> {
  const service = syncService;
  if (!service.available) {
    syncUnavailableNotice();
    return;
  }
  const target = !(service.enabled && !service.permissionMissing);
  let ok: boolean;
  try {
    ok = await service.setEnabled(target);
  } catch (error) {
    toast(errorText(error), 'error');
    return;
  }
  if (target && !ok) {
    await showPermissionDialog();
    return;
  }
  // Switched on, but the host could not open its port: saying "an" would hide that nothing is received.
  if (target && !service.me && service.startError) {
    toast(`Sync: ${service.startError}`, 'error');
    return;
  }
  toast(target ? 'Sync ist an – dieses Gerät ist jetzt für andere sichtbar' : 'Sync ist aus');
}

export async function showPermissionDialog(): Promise<void> {
  if (!syncService.available) {
    syncUnavailableNotice();
    return;
  }
  const answer = await choiceDialog<'no' | 'open'>({
    title: 'Erlaubnis fehlt',
    text: 'Damit Quarvel den PC im Netz findet, braucht die App die Erlaubnis „Geräte in der Nähe“ (lokales Netzwerk). Bitte in den Einstellungen unter Quarvel → Berechtigungen erlauben.',
    buttons: [
      { value: 'no', label: 'Später' },
      { value: 'open', label: 'Einstellungen öffnen', kind: 'primary' },
    ],
    cancelValue: 'no',
  });
  if (answer === 'open') openNetSettings();
}
