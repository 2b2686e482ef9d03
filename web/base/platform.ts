// Which of the three settings the page runs in (desktop host, phone shell, plain browser) and whether
// the touch interface is used. Every flag is decided once when the script loads and never changes.
import { loadUiMode, type UiMode } from './ui-mode';

export interface PlatformFacts {
  userAgent: string | null;
  maxTouchPoints: number;
  search: string;
  uiMode: UiMode | null;
}

export interface PlatformFlags {
  isAndroid: boolean;
  isNotAndroid: boolean;
  hasTouchScreen: boolean;
  isTabletUi: boolean;
}

/** True when the query string holds the word handy right after "?" or "&" (not handyman). */
export function queryAsksForTouchUi(search: string): boolean {
  return /[?&]handy\b/.test(search);
}

export function platformFlagsOf(facts: PlatformFacts): PlatformFlags {
  const isAndroid = facts.userAgent !== null && /android/i.test(facts.userAgent);
  return {
    isAndroid,
    isNotAndroid: !isAndroid,
    hasTouchScreen: facts.maxTouchPoints > 0,
    isTabletUi: isAndroid || queryAsksForTouchUi(facts.search) || facts.uiMode === 'tablet',
  };
}

function currentFacts(): PlatformFacts {
  const nav = typeof navigator === 'undefined' ? null : navigator;
  return {
    userAgent: nav ? nav.userAgent : null,
    maxTouchPoints: nav && typeof nav.maxTouchPoints === 'number' ? nav.maxTouchPoints : 0,
    search: typeof location === 'undefined' ? '' : location.search,
    uiMode: loadUiMode(),
  };
}

const flags = platformFlagsOf(currentFacts());

export const isAndroid = flags.isAndroid;
export const isNotAndroid = flags.isNotAndroid;
export const hasTouchScreen = flags.hasTouchScreen;
export const isTabletUi = flags.isTabletUi;

/** True in the desktop host and the phone shell (the shell's page interface is present), false in a plain browser. */
export { isAppShell } from './shell';
