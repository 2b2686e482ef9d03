// Texts shared by the sync menu, the device picker and the connections dialog.
import { toast } from '../base/toast';

export const unavailableText = 'Sync gibt es nur in der installierten App (PC und Handy), nicht im Browser.';

export const nothingFoundHint =
  'Nichts gefunden. Auf dem anderen Gerät muss Quarvel offen und Sync eingeschaltet sein (PC: Knopf „Sync“ → Sync an), beide im selben Netz. Am PC blockt sonst oft die Windows-Firewall: Quarvel neu installieren oder das Netzwerk in Windows auf „Privat“ stellen.';

export function syncUnavailableNotice(): void {
  toast(unavailableText, 'error');
}

export function foundText(count: number): string {
  return `${count} Gerät(e) gefunden.`;
}
