// The user's general settings: one record stored as the setting "settings". Every reader gets a
// repaired record (anything stored of the wrong type or shape falls back to its default), every writer
// merges a patch over what is stored.
import { isLengthUnit, type LengthUnit } from '../geometry/length';
import { loadSetting } from './page-storage';
import { defaultSnapSettings, isSnapKind, type SnapKind, type SnapSettings } from '../snapping/snap-rules';
import { saveUserSetting } from './storage-report';

export type Theme = 'dark' | 'light';

export interface AutosaveSettings {
  readonly on: boolean;
  /** Seconds between backups while working, at least 10. */
  readonly activeSec: number;
  /** Seconds of pause after which a backup is made, at least 5. */
  readonly idleSec: number;
}

export interface AppSettings {
  readonly defaultUnit: LengthUnit;
  readonly lastTemplateId: string | null;
  readonly snap: SnapSettings;
  readonly panelOpen: boolean;
  readonly theme: Theme;
  readonly viewBg: string;
  readonly details: boolean;
  readonly objectInfo: boolean;
  readonly objectInfoRef: 'min' | 'center';
  readonly autosave: AutosaveSettings;
}

export const defaultAutosave: AutosaveSettings = { on: true, activeSec: 60, idleSec: 15 };

export const defaultSettings: AppSettings = {
  defaultUnit: 'mm',
  lastTemplateId: null,
  snap: defaultSnapSettings,
  panelOpen: true,
  theme: 'dark',
  viewBg: '#101114',
  details: true,
  objectInfo: true,
  objectInfoRef: 'min',
  autosave: defaultAutosave,
};

export const autosaveActiveChoices: readonly number[] = [30, 60, 120, 300, 600];
export const autosaveIdleChoices: readonly number[] = [10, 15, 30, 60];

export const viewBackgroundChoices: readonly { label: string; color: string }[] = [
  { label: 'Dunkel', color: '#101114' },
  { label: 'Grau', color: '#4a4d53' },
  { label: 'Hellgrau', color: '#c4c6ca' },
  { label: 'Weiß', color: '#f3f3f1' },
];

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function repairSnap(stored: unknown): SnapSettings {
  const s: Loose = isRecord(stored) ? stored : {};
  const storedKinds: Loose = isRecord(s.kinds) ? s.kinds : {};
  const kinds = { ...defaultSnapSettings.kinds } as Record<SnapKind, boolean>;
  for (const kind of Object.keys(kinds)) {
    const v = storedKinds[kind];
    if (isSnapKind(kind) && typeof v === 'boolean') kinds[kind] = v;
  }
  return {
    ...defaultSnapSettings,
    ...s,
    enabled: typeof s.enabled === 'boolean' ? s.enabled : true,
    kinds,
  } as SnapSettings;
}

function repairAutosave(stored: unknown): AutosaveSettings {
  const a: Loose = isRecord(stored) ? stored : {};
  const atLeast = (v: unknown, min: number, fallback: number) =>
    typeof v === 'number' && Number.isFinite(v) && v >= min ? v : fallback;
  return {
    ...a,
    on: a.on !== false,
    activeSec: atLeast(a.activeSec, 10, defaultAutosave.activeSec),
    idleSec: atLeast(a.idleSec, 5, defaultAutosave.idleSec),
  };
}

/** The stored settings over the defaults, every field repaired. Unknown fields are kept. Not cached. */
export function loadSettings(): AppSettings {
  const storedValue = loadSetting('settings', {});
  const stored: Loose = isRecord(storedValue) ? storedValue : {};
  const merged: Loose = { ...defaultSettings, ...stored };
  return {
    ...merged,
    defaultUnit: isLengthUnit(merged.defaultUnit) ? merged.defaultUnit : 'mm',
    lastTemplateId: typeof merged.lastTemplateId === 'string' ? merged.lastTemplateId : null,
    theme: merged.theme === 'light' ? 'light' : 'dark',
    panelOpen: merged.panelOpen !== false,
    details: merged.details !== false,
    objectInfo: merged.objectInfo !== false,
    objectInfoRef: merged.objectInfoRef === 'center' ? 'center' : 'min',
    viewBg: typeof merged.viewBg === 'string' && /^#[0-9a-fA-F]{6}$/.test(merged.viewBg) ? merged.viewBg : '#101114',
    snap: repairSnap(stored.snap),
    autosave: repairAutosave(stored.autosave),
  };
}

/**
 * Stores the loaded settings with the patch over them; a patched `snap` or `autosave` replaces the
 * whole sub-record. A refused write (storage full) is told to the user and gives false.
 */
export function saveSettings(patch: Partial<AppSettings>): boolean {
  return saveUserSetting('settings', { ...loadSettings(), ...patch }, 'Die Einstellung');
}

/** Sets the theme attribute that the stylesheet switches on. */
export function applyTheme(theme: Theme = loadSettings().theme): void {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('data-theme', theme === 'light' ? 'light' : 'dark');
}
