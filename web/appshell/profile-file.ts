// The profile file: a profile with the user fonts it names, as JSON text that another device can import.
import { bytesToBase64 } from '../base/base64';
import { readStoredFont, userFontIdsOf, type ProfileFont, type UserProfile } from './profiles';

export const profileFileFilter = { name: 'Quarvel-Profil', extension: 'json' } as const;

/** "Quarvel-Profil-<name>.json" with only letters, digits, spaces, "_" and "-" of the name kept. */
export function profileFileName(name: string): string {
  const kept = name.replace(/[^\p{L}\p{N} _-]/gu, '').trim();
  return `Quarvel-Profil-${kept === '' ? 'Profil' : kept}.json`;
}

/** The file's bytes (UTF-8, indent of one space); fonts that cannot be read are left out. */
export async function exportProfileBytes(profile: UserProfile): Promise<Uint8Array> {
  const fonts: ProfileFont[] = [];
  for (const id of userFontIdsOf(profile.data)) {
    const bytes = await readStoredFont(id);
    if (bytes) fonts.push({ id, data: bytesToBase64(bytes) });
  }
  const { fonts: _old, ...rest } = profile;
  const file: UserProfile = fonts.length > 0 ? { ...rest, fonts } : rest;
  return new TextEncoder().encode(JSON.stringify(file, null, 1));
}
