import { describe, expect, it } from 'vitest';
import { backupFailureReason } from './backup-failure';

describe('backup failure reason', () => {
  it('names a full storage, passes other messages on and never leaves the reason empty', () => {
    const cases: [unknown, string][] = [
      [new DOMException('', 'QuotaExceededError'), 'Speicher voll'],
      [new DOMException('The quota has been exceeded.', 'QuotaExceededError'), 'Speicher voll'],
      [{ name: 'NS_ERROR_DOM_QUOTA_REACHED', message: '' }, 'Speicher voll'],
      [new Error('Die Datenbank ist gesperrt.'), 'Die Datenbank ist gesperrt.'],
      [new DOMException('', 'UnknownError'), 'unbekannter Fehler'],
      [new Error('  '), 'unbekannter Fehler'],
    ];
    for (const [error, reason] of cases) expect(backupFailureReason(error)).toBe(reason);
  });
});
