// Persistent preferences of the page: one JSON value per key in local storage, every key under one
// prefix. These helpers never throw and never interpret the values: each reader validates what it
// gets and falls back to its own default.

/** A value as JSON.parse can give it back. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export const settingsPrefix = 'pramo.cad.';

/** Raw (not JSON) key of the last document URI picked through the phone's file bridge. */
export const lastDocumentKey = 'pramo.cad.lastDocument';

/** Session key that marks the splash as shown for this browsing session; its value is "1". */
export const splashShownKey = 'pramo.cad.splashShown';

function localStore(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // Some engines throw on the mere access when storage is disabled.
    return null;
  }
}

/**
 * The stored value of a setting, or `fallback` when the key is missing, holds an empty text, cannot be
 * parsed, or storage is not available. A stored JSON null comes back as null.
 */
export function loadSetting<T>(name: string, fallback: T): T | JsonValue {
  try {
    const text = localStore()?.getItem(settingsPrefix + name);
    if (text === null || text === undefined || text === '') return fallback;
    return JSON.parse(text) as JsonValue;
  } catch {
    return fallback;
  }
}

/** Stores the JSON text of `value`; false when storage is full or not available (the old value stays). */
export function saveSetting(name: string, value: unknown): boolean {
  try {
    const store = localStore();
    if (!store) return false;
    const text = JSON.stringify(value);
    if (text === undefined) return false;
    store.setItem(settingsPrefix + name, text);
    return true;
  } catch {
    return false;
  }
}

/** The last document URI of the phone's file bridge, or null on any failure. */
export function loadLastDocument(): string | null {
  try {
    return localStore()?.getItem(lastDocumentKey) ?? null;
  } catch {
    return null;
  }
}

/** Remembers the last document URI; failures are ignored since it is only a starting point for pickers. */
export function saveLastDocument(uri: string): void {
  try {
    localStore()?.setItem(lastDocumentKey, uri);
  } catch {
    // A lost starting point only means the picker opens at its own default.
  }
}

export function isSplashShown(): boolean {
  try {
    return typeof sessionStorage !== 'undefined' && sessionStorage.getItem(splashShownKey) === '1';
  } catch {
    return false;
  }
}

export function markSplashShown(): void {
  try {
    if (typeof sessionStorage !== 'undefined') sessionStorage.setItem(splashShownKey, '1');
  } catch {
    // Without session storage the splash simply shows again on the next load.
  }
}
