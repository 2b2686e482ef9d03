// Device sync as the application shell and the workspace see it: the service, the live view, the
// Sync menu and device names for the application object and the start screen, and the workspace
// piece that supplies the live source, tells live sending of drawing changes and adds the
// header's Sync button. The workspace's context is taken structurally, so that sync does not
// depend on the shell that hosts it.
import { makeElement } from '../base/element';
import { placeInHeader } from '../base/header-order';
import { makeIcon } from '../base/icons';
import { isAppShell, testCall } from '../base/shell';
import type { DocumentEvent, DrawingDocument } from '../document/drawing-document';
import type { ProjectDocument } from '../project/project-document';
import type { ViewCamera } from '../viewing/view-camera';
import type { DisplayMode } from '../viewing/display-modes';
import { platformLabel } from './device-address';
import { liveCameraOf } from './live-camera';
import { closeLiveView, isLiveViewOpen, openLiveView, updateLiveView } from './live-viewer';
import { openSyncMenu, type SyncMenuContext } from './sync-menu';
import { syncService, type LivePart, type LiveSource, type LiveStream, type SyncService } from './sync-service';
import type { SyncDevice } from './sync-records';

/** A project handed over from another device, unpacked only when `open` is called. */
export interface ReceivedProject {
  readonly name: string;
  readonly size: number;
  /** Undo steps it brings; null when unknown. */
  readonly steps: number | null;
  open(): Promise<ProjectDocument>;
}

/** A device as the application object sees it. */
interface ShellDevice {
  readonly name: string;
  readonly platform?: string;
  trusted?: boolean;
  /** The device proved itself, so the user can trust it. */
  canTrust?: boolean;
}
export type { ShellDevice as SyncDevice };

/** What the shell needs of the page's sync service. */
export interface ShellSyncService {
  readonly available: boolean;
  readonly liveAuto: boolean;
  onNotice: ((text: string, kind: string) => void) | null;
  onTransfer: ((offer: ReceivedProject, from: ShellDevice | null) => void) | null;
  onLiveStart: ((stream: { readonly device: ShellDevice }) => void) | null;
  onLiveUpdate: ((stream: { readonly device: ShellDevice }, part: string) => void) | null;
  setLiveAuto(on: boolean): void;
  currentStream(): { readonly device: ShellDevice } | null;
  trust(device: ShellDevice): void;
  /** Resolves with a start error text, or null. */
  start(): Promise<string | null>;
  /** Ends live sending, telling the receiver; nothing when none runs. */
  stopLive(): Promise<void>;
}

export interface ShellLiveView {
  open(stream: unknown): void;
  isOpen(): boolean;
  update(stream: unknown, part: string): void;
}

/** What the sync piece needs of the workspace. */
export interface SyncWorkspaceContext {
  readonly project: ProjectDocument;
  readonly doc: DrawingDocument;
  readonly viewport: {
    readonly slots: readonly { readonly cam: ViewCamera; readonly mode: DisplayMode }[];
    readonly maximized: number | null;
    readonly active: number;
    readonly bgView: string;
  };
  readonly frame: { readonly root: HTMLElement };
}

/** The workspace hooks the sync piece answers. */
export interface SyncWorkspacePiece {
  onDocumentChange(event: DocumentEvent): void;
  onProjectNameChange(): void;
  dispose(): void;
}

/** How the application object sees a stream: its device, with the stream itself beside it. */
interface ShellStream {
  readonly device: ShellDevice;
  readonly stream: LiveStream;
}

/** Trusted only when the message proved the pinned key; trust can be granted only to a proven device. */
function shellDevice(service: SyncService, device: SyncDevice): ShellDevice & SyncDevice {
  return { ...device, trusted: service.isTrustedSender(device), canTrust: device.key !== undefined };
}

function shellStream(service: SyncService, stream: LiveStream): ShellStream {
  return { device: shellDevice(service, stream.from), stream };
}

function streamOf(value: unknown): LiveStream | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Partial<ShellStream> & Partial<LiveStream>;
  if (v.stream) return v.stream;
  return v.from ? (value as LiveStream) : null;
}

/** The application object's view of the sync service (its hooks and the few calls it makes). */
export function shellSyncService(service: SyncService): ShellSyncService {
  let onNotice: ShellSyncService['onNotice'] = null;
  let onTransfer: ShellSyncService['onTransfer'] = null;
  let onLiveStart: ShellSyncService['onLiveStart'] = null;
  let onLiveUpdate: ShellSyncService['onLiveUpdate'] = null;
  return {
    get available() {
      return service.available;
    },
    get liveAuto() {
      return service.liveAuto;
    },
    get onNotice() {
      return onNotice;
    },
    set onNotice(hook) {
      onNotice = hook;
      service.onNotice = (text, kind) => hook?.(text, kind);
    },
    get onTransfer() {
      return onTransfer;
    },
    set onTransfer(hook) {
      onTransfer = hook;
      service.onTransfer = (doc, from) => hook?.(doc, from ? shellDevice(service, from) : null);
    },
    get onLiveStart() {
      return onLiveStart;
    },
    set onLiveStart(hook) {
      onLiveStart = hook;
      service.onLiveStart = (stream) => hook?.(shellStream(service, stream));
    },
    get onLiveUpdate() {
      return onLiveUpdate;
    },
    set onLiveUpdate(hook) {
      onLiveUpdate = hook;
      service.onLiveUpdate = (stream, part) => hook?.(shellStream(service, stream), part);
    },
    setLiveAuto: (on) => service.setLiveAuto(on),
    currentStream: () => (service.stream ? shellStream(service, service.stream) : null),
    trust(device) {
      const id = (device as Partial<SyncDevice>).id;
      if (typeof id === 'string') service.setTrusted(id, true);
    },
    async start() {
      await service.start();
      return service.startError;
    },
    stopLive: () => service.stopLive(),
  };
}

export const shellLiveView: ShellLiveView = {
  open(value) {
    const stream = streamOf(value);
    if (stream) openLiveView(stream);
  },
  isOpen: () => isLiveViewOpen(),
  update(value, part) {
    const stream = streamOf(value);
    if (stream && (part === 'scene' || part === 'view' || part === 'end')) updateLiveView(stream, part as LivePart);
  },
};

/** The open workspace as live sending and the Sync menu see it. */
export function syncPiece(ctx: SyncWorkspaceContext, service: SyncService = syncService): SyncWorkspacePiece {
  // The project as saved now: the hub keeps the project's drawing in step, the copy makes sure.
  const current = () => ({ ...ctx.project, drawing: ctx.doc.state });
  const source: LiveSource = {
    scene: current,
    camera: () => {
      const vp = ctx.viewport;
      const slot = vp.slots[vp.maximized ?? vp.active] ?? vp.slots[0];
      return liveCameraOf(slot.cam, slot.mode, vp.bgView);
    },
    name: () => ctx.project.data.name,
  };
  const menuContext: SyncMenuContext = { doc: current, history: () => ctx.doc.historySnapshot() };
  const bar = ctx.frame.root.querySelector('.ws-bar');
  const syncTitle = 'Sync: an/aus, Live-Sync, Übergabe, Live-Ansicht, Verbindungen';
  let button: HTMLElement | null = null;
  if (bar && !bar.querySelector('[data-sync-menu]')) {
    const syncButton: HTMLElement = makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary',
        'data-sync-menu': '1',
        title: syncTitle,
        'aria-label': syncTitle,
        onClick: () => openSyncMenu(syncButton, menuContext),
      },
      makeIcon('sync', 18),
      makeElement('span', { class: 'hide-narrow' }, 'Sync'),
    );
    button = syncButton;
    placeInHeader(bar, 'sync', syncButton);
  }
  service.setLiveSource(source);
  return {
    onDocumentChange(event) {
      if (event === 'entities' || event === 'layers') service.sceneChanged();
    },
    // The receiver's title comes with the scene: a new name goes out at once.
    onProjectNameChange: () => service.sceneChanged(true),
    dispose() {
      if (service.source === source) service.setLiveSource(null);
      button?.remove();
    },
  };
}

/** The application shell's sync entries: the service, the live view, the device names and the Sync menu. */
export const syncShellServices = {
  syncService: shellSyncService(syncService),
  liveView: shellLiveView,
  platformLabel: (device: ShellDevice) => platformLabel(device),
  openSyncMenu: (anchor: HTMLElement) => openSyncMenu(anchor),
};

// End-to-end tests reach the service through this handle; the host answers the echo only in test runs.
if (isAppShell) {
  testCall('echo', { value: true }).then(
    () => {
      (globalThis as unknown as { __quarvelSync?: SyncService }).__quarvelSync = syncService;
    },
    () => {
      // Not a test run.
    },
  );
}

export { closeLiveView };
