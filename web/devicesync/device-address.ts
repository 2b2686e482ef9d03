// Address rules and list helpers of the device list: typed addresses, merging search results into
// the known devices, and the short platform label.
import type { DeviceInfo, SyncDevice } from './sync-records';
import { deviceNameFromNetwork } from './network-name';

export const defaultSyncPort = 47811;

/** Four dot-separated decimal parts of 0 … 255, without leading zeros. */
export function isIpv4Text(text: string): boolean {
  const parts = text.trim().split('.');
  if (parts.length !== 4) return false;
  return parts.every((part) => /^\d{1,3}$/.test(part) && Number(part) <= 255 && String(Number(part)) === part);
}

/** "a.b.c.d" or "a.b.c.d:port" → address and port (47811 without one); null for anything else. */
export function parseDeviceAddress(text: string): { ip: string; port: number } | null {
  const parts = text.trim().split(':');
  if (parts.length > 2 || !isIpv4Text(parts[0])) return null;
  const ip = parts[0].trim();
  if (parts.length === 1) return { ip, port: defaultSyncPort };
  const portText = parts[1].trim();
  if (!/^\d+$/.test(portText)) return null;
  const port = Number(portText);
  return port >= 1 && port <= 65535 ? { ip, port } : null;
}

/**
 * The known devices with the found ones merged in: a found device (other than this one) is stamped
 * `seenAt`; a known entry of the same id takes over its fields but keeps its own `manual` mark; a new
 * one is appended.
 */
export function mergeDevices(
  known: readonly SyncDevice[],
  found: readonly (DeviceInfo | SyncDevice)[],
  myId: string,
  seenAt: string = new Date().toISOString(),
): SyncDevice[] {
  const list = known.slice();
  for (const reported of found) {
    if (reported.id === myId) continue;
    // Every device enters the list through here, with a name it chose itself.
    const device = { ...reported, name: deviceNameFromNetwork(reported.name) };
    const at = list.findIndex((k) => k.id === device.id);
    if (at >= 0) {
      // A device that proved itself with a key moves only by an answer that proves the same key:
      // anyone who heard its id could answer in its name.
      if (list[at].key !== undefined && device.key !== list[at].key) continue;
      const merged: SyncDevice = { ...list[at], ...device, seenAt };
      list[at] = list[at].manual === undefined ? withoutManual(merged) : { ...merged, manual: list[at].manual };
    } else {
      list.push({ ...device, seenAt });
    }
  }
  return list;
}

function withoutManual(device: SyncDevice): SyncDevice {
  const { manual: _manual, ...rest } = device;
  return rest;
}

export function platformLabel(device: { readonly platform?: string }): string {
  return device.platform === 'android' ? 'Handy' : device.platform === 'windows' ? 'PC' : 'Gerät';
}
