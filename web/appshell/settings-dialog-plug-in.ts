// Attaches the settings and info dialogs to the application shell when this module loads.
import { shellPlugins } from './plug-ins';
import { isInfoDialogOpen, openInfoDialog } from './info-dialog';
import { openSettingsDialog, type SettingsDialogOptions } from './settings-dialog';

// The start screen calls it without options; a workspace passes its dirty state and view repaint.
shellPlugins.openSettingsDialog = (options?: SettingsDialogOptions) => openSettingsDialog(options);
shellPlugins.openInfoDialog = (tab) => {
  openInfoDialog(tab);
};
shellPlugins.isInfoDialogOpen = isInfoDialogOpen;
