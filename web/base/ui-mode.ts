// The interface the user chose for this device: the desktop layout ("pc") or the touch layout
// ("tablet"). null means no choice has been made yet.
import { loadSetting } from './page-storage';
import { saveUserSetting } from './storage-report';

export type UiMode = 'pc' | 'tablet';

export function loadUiMode(): UiMode | null {
  const mode = loadSetting('uiMode', null);
  return mode === 'pc' || mode === 'tablet' ? mode : null;
}

/** Takes effect at the next page load: the touch-interface flag is fixed when the page starts. A refused write is told. */
export function saveUiMode(mode: UiMode): void {
  saveUserSetting('uiMode', mode, 'Die Wahl der Oberfläche');
}
