// The records that cross the host/page boundary of device sync, the known-device record and the
// stored sync configuration with its repair rules.
import { loadSetting, saveSetting } from '../base/page-storage';
import { newId } from '../document/ids';

/** One device as the host reports it (hello replies, discovery answers, command results). */
export interface DeviceInfo {
  readonly id: string;
  readonly name: string;
  readonly platform: string;
  readonly version: string;
  /** Dotted IPv4 address, "" when unknown. */
  readonly ip: string;
  readonly port: number;
  /** The public key the device proved itself with in this answer; absent when it proved nothing. */
  readonly key?: string;
}

/** The answer of `sync_local`. */
export interface LocalInfo {
  readonly ip: string | null;
  readonly systemName: string;
  readonly platform: string;
  readonly port: number | null;
}

/** The camera of a "live-view" message: the sender's view 0 and whether the receiver shall follow. */
export interface LiveCamera {
  readonly kind: string;
  /** mm */
  readonly target: readonly [number, number, number];
  readonly azimuth: number;
  readonly elevation: number;
  readonly distance: number;
  readonly orthoHeight: number;
  readonly mode: string;
  readonly bg: string;
  readonly ctrl?: boolean;
}

/** `to`: the receiver's device id; inside the signed header it keeps a recorded frame from being
 * played to another device. */
export type SyncHeader =
  | { readonly t: 'transfer'; readonly from?: DeviceInfo; readonly to?: string; readonly name: string }
  | { readonly t: 'live-scene'; readonly from: DeviceInfo; readonly to?: string; readonly name: string }
  | { readonly t: 'live-view'; readonly from: DeviceInfo; readonly to?: string; readonly cam: LiveCamera }
  | { readonly t: 'live-end'; readonly from: DeviceInfo; readonly to?: string };

/** The payload of the host event `sync-message`. */
export interface SyncMessageEvent {
  /** The key for `sync_take`. */
  readonly id: number;
  /** The sender's address without port; "" when the host cannot tell. */
  readonly ip: string;
  readonly size: number;
  /** The received header; null when it was not JSON. */
  readonly header: unknown;
  /** The public key the frame was signed with, checked by the host; null when it proves nothing. */
  readonly key?: string | null;
}

/** A known device: what the host reported, when it was last seen, and whether it was typed in. */
export interface SyncDevice {
  readonly id: string;
  readonly name: string;
  readonly ip: string;
  readonly port: number;
  readonly platform?: string;
  readonly version?: string;
  /** ISO time of the last time it was found or heard from. */
  readonly seenAt?: string;
  /** Added by address. */
  readonly manual?: boolean;
  /** The public key the device last proved itself with. */
  readonly key?: string;
}

export interface SyncConfig {
  readonly myId: string;
  readonly myName: string;
  readonly enabled: boolean;
  readonly devices: readonly SyncDevice[];
  readonly trusted: readonly string[];
  /** The key pinned for each trusted device when the user granted the trust. */
  readonly pins: Readonly<Record<string, string>>;
  readonly liveAuto: boolean;
}

export const syncSettingName = 'sync';
export const liveSendControlSettingName = 'liveSendControl';

const isText = (value: unknown): value is string => typeof value === 'string';

export function isSyncDevice(value: unknown): value is SyncDevice {
  if (typeof value !== 'object' || value === null) return false;
  const d = value as Record<string, unknown>;
  return isText(d.id) && isText(d.name) && isText(d.ip) && typeof d.port === 'number' && Number.isFinite(d.port);
}

/** The stored sync configuration with every field repaired; a missing id is created and stored at once. */
export function loadSyncConfig(): SyncConfig {
  const raw = loadSetting<unknown>(syncSettingName, null);
  const stored = typeof raw === 'object' && raw !== null && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const keptId = isText(stored.myId) && stored.myId !== '' ? stored.myId : null;
  const cfg: SyncConfig = {
    myId: keptId ?? newId(),
    myName: isText(stored.myName) ? stored.myName : '',
    enabled: stored.enabled === true,
    devices: Array.isArray(stored.devices) ? stored.devices.filter(isSyncDevice) : [],
    trusted: Array.isArray(stored.trusted) ? stored.trusted.filter(isText) : [],
    pins: readPins(stored.pins),
    liveAuto: stored.liveAuto !== false,
  };
  if (keptId === null) saveSyncConfig(cfg);
  return cfg;
}

function readPins(value: unknown): Record<string, string> {
  const pins: Record<string, string> = {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return pins;
  for (const [id, key] of Object.entries(value as Record<string, unknown>)) if (isText(key) && key !== '') pins[id] = key;
  return pins;
}

/** The trusted ids that carry no pinned key: trust from before devices proved themselves. */
export function unpinnedTrust(cfg: SyncConfig): string[] {
  return cfg.trusted.filter((id) => !Object.prototype.hasOwnProperty.call(cfg.pins, id));
}

export function saveSyncConfig(cfg: SyncConfig): boolean {
  return saveSetting(syncSettingName, cfg);
}

export function loadLiveSendControl(): boolean {
  return loadSetting(liveSendControlSettingName, true) !== false;
}
