// Favourite colours: newest first, lower case, at most 40, stored under the
// setting "colorFavorites".
import { loadSetting } from '../base/page-storage';
import { normalizeHex } from './color-math';
import { saveUserSetting } from '../base/storage-report';

export const maxColorFavorites = 40;
const settingName = 'colorFavorites';

/** The stored favourites; entries that are not texts are skipped. */
export function loadColorFavorites(): string[] {
  const stored = loadSetting<unknown>(settingName, []);
  if (!Array.isArray(stored)) return [];
  return stored.filter((x): x is string => typeof x === 'string');
}

/** Removes the colour when it is a favourite, else puts it first; true when added. */
export function toggleColorFavorite(hex: string): boolean {
  const color = normalizeHex(hex) ?? hex.toLowerCase();
  const list = loadColorFavorites();
  const at = list.findIndex((c) => c.toLowerCase() === color);
  const added = at < 0;
  const next = added ? [color, ...list] : list.filter((_, i) => i !== at);
  saveUserSetting(settingName, next.slice(0, maxColorFavorites), 'Die Lieblingsfarben');
  return added;
}
