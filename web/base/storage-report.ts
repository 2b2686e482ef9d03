// Writes of what the user made or chose (palettes, pens, templates, tools, preferences) that the
// settings storage refuses, because it is full or not available, are said so: otherwise the page
// goes on as if it were kept, and it is gone at the next start.
import { saveSetting } from './page-storage';
import { toast } from './toast';

/** "<what> konnte nicht gespeichert werden – der Speicher ist voll oder nicht verfügbar." */
export function storageFailedText(what: string): string {
  return `${what} konnte nicht gespeichert werden – der Speicher ist voll oder nicht verfügbar.`;
}

/** Shows the failure; a write refused again and again (a slider moved on) replaces the shown text. */
export function reportStorageFailure(what: string): void {
  if (typeof document !== 'undefined') toast(storageFailedText(what), 'error');
}

/** Stores the setting; a refused write is reported to the user with `what` and gives false. */
export function saveUserSetting(name: string, value: unknown, what: string): boolean {
  if (saveSetting(name, value)) return true;
  reportStorageFailure(what);
  return false;
}
