// Why a backup could not be written, in the words of the backup's toast.
import { errorText } from '../base/error-text';

/**
 * "Speicher voll" for the browser's storage-quota errors, which carry no
 * message of their own (and a different name in older Firefox); else the
 * error's message, or "unbekannter Fehler" when it has none.
 */
export function backupFailureReason(error: unknown): string {
  if (typeof error === 'object' && error !== null) {
    const name = (error as { name?: unknown }).name;
    if (name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED') return 'Speicher voll';
  }
  return errorText(error).trim() || 'unbekannter Fehler';
}
