// What the application shell uses beside the workspace: the settings and info dialogs, the sync
// service with its menu and device names, and the live view. The page entry hands `App` the
// default set below; a shell built without an entry (as in tests) leaves that feature out.
import { syncShellServices } from '../devicesync/sync-piece';
import type { ShellLiveView, ShellSyncService, SyncDevice } from '../devicesync/sync-piece';
import { isInfoDialogOpen, openInfoDialog } from './info-dialog';
import { openSettingsDialog, type SettingsDialogOptions } from './settings-dialog';

export type InfoTab = 'terms' | 'privacy' | 'licenses';
export type { ReceivedProject, ShellLiveView, ShellSyncService, SyncDevice } from '../devicesync/sync-piece';

export interface ShellServices {
  openInfoDialog?: (tab?: InfoTab) => void;
  isInfoDialogOpen?: () => boolean;
  /** The workspace passes its dirty state (every way into the dialog warns alike) and its view repaint. */
  openSettingsDialog?: (options?: { readonly isDirty?: () => boolean; readonly onViewBg?: (color: string) => void }) => void;
  openSyncMenu?: (anchor: HTMLElement) => void;
  platformLabel?: (device: SyncDevice) => string;
  syncService?: ShellSyncService;
  liveView?: ShellLiveView;
}

/** The settings and info dialogs; the start screen opens settings without options. */
export const dialogShellServices: ShellServices = {
  openSettingsDialog: (options?: SettingsDialogOptions) => openSettingsDialog(options),
  openInfoDialog: (tab) => {
    openInfoDialog(tab);
  },
  isInfoDialogOpen,
};

/** Everything the page's shell uses. */
export const defaultShellServices: ShellServices = { ...syncShellServices, ...dialogShellServices };
