// Places where pieces that are built separately attach to the application shell: the settings and
// info dialogs, the sync service and its menu, the live view. Each piece sets its entry when its
// module loads; the shell uses an entry only when it is there and otherwise leaves the feature out.
import type { ProjectDocument } from '../project/project-document';

/** A project handed over from another device, unpacked only when `open` is called. */
export interface ReceivedProject {
  readonly name: string;
  readonly size: number;
  /** Undo steps it brings; null when unknown. */
  readonly steps: number | null;
  open(): Promise<ProjectDocument>;
}

export type InfoTab = 'terms' | 'privacy' | 'licenses';

export interface SyncDevice {
  readonly name: string;
  readonly platform?: string;
  trusted?: boolean;
  /** The device proved itself, so the user can trust it. */
  canTrust?: boolean;
}

/** What the shell needs of the page's sync service. */
export interface ShellSyncService {
  readonly available: boolean;
  readonly liveAuto: boolean;
  onNotice: ((text: string, kind: string) => void) | null;
  onTransfer: ((offer: ReceivedProject, from: SyncDevice | null) => void) | null;
  onLiveStart: ((stream: { readonly device: SyncDevice }) => void) | null;
  onLiveUpdate: ((stream: { readonly device: SyncDevice }, part: string) => void) | null;
  setLiveAuto(on: boolean): void;
  currentStream(): { readonly device: SyncDevice } | null;
  trust(device: SyncDevice): void;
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

export interface ShellPlugins {
  openInfoDialog?: (tab?: InfoTab) => void;
  isInfoDialogOpen?: () => boolean;
  /** The workspace passes its dirty state (every way into the dialog warns alike) and its view repaint. */
  openSettingsDialog?: (options?: { readonly isDirty?: () => boolean; readonly onViewBg?: (color: string) => void }) => void;
  openSyncMenu?: (anchor: HTMLElement) => void;
  platformLabel?: (device: SyncDevice) => string;
  syncService?: ShellSyncService;
  liveView?: ShellLiveView;
}

export const shellPlugins: ShellPlugins = {};
