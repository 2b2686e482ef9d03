// The phone shell's local-network permission, through its bridge object `QuarvNet` when present.
// Without the bridge (the desktop host, a browser) the permission counts as granted.

export interface NetBridge {
  hasLocalNetwork(): boolean;
  requestLocalNetwork(): void;
  openAppSettings(): void;
  setMulticast(on: boolean): void;
}

interface NetGlobals {
  QuarvNet?: NetBridge;
  __quarvNetResult?: (granted: boolean) => void;
}

const globals = globalThis as unknown as NetGlobals;

/** A user who never answers the system's question must not keep the flow waiting for ever. */
export const permissionAnswerMs = 120_000;

export function netBridge(): NetBridge | null {
  return globals.QuarvNet ?? null;
}

export function hasNetPermission(): boolean {
  const bridge = netBridge();
  if (!bridge) return true;
  try {
    return bridge.hasLocalNetwork() === true;
  } catch {
    return false;
  }
}

/** Asks the phone shell for the permission; resolves with whether it is granted. */
export function requestNetPermission(): Promise<boolean> {
  const bridge = netBridge();
  if (!bridge || hasNetPermission()) return Promise.resolve(true);
  return new Promise<boolean>((resolve) => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const answer = (granted: boolean) => {
      if (globals.__quarvNetResult === answer) delete globals.__quarvNetResult;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      resolve(granted === true);
    };
    globals.__quarvNetResult = answer;
    timer = setTimeout(() => answer(hasNetPermission()), permissionAnswerMs);
    try {
      bridge.requestLocalNetwork();
    } catch {
      answer(false);
    }
  });
}

export function setNetMulticast(on: boolean): void {
  try {
    netBridge()?.setMulticast(on);
  } catch {
    // A shell without multicast support still finds devices by the subnet scan.
  }
}

export function openNetSettings(): void {
  try {
    netBridge()?.openAppSettings();
  } catch {
    // Nothing to open on this shell.
  }
}
