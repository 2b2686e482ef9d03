// Test stand-in for a full local storage: reading and removing work on a copy of what is stored,
// writing a value that `fits` refuses throws the quota error that a browser throws.
import { vi } from 'vitest';

export function fillLocalStorage(fits: (key: string, value: string) => boolean = () => false): Map<string, string> {
  const held = new Map(Object.entries(localStorage));
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => held.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (!fits(k, v)) throw new DOMException('full', 'QuotaExceededError');
      held.set(k, String(v));
    },
    removeItem: (k: string) => void held.delete(k),
    key: (i: number) => [...held.keys()][i] ?? null,
    get length() {
      return held.size;
    },
    clear: () => held.clear(),
  });
  return held;
}
