// Attaches the settings and info dialogs to the application shell when this module loads.
import { shellPlugins } from './plug-ins';
import { isInfoDialogOpen, openInfoDialog } from './info-dialog';
import { openSettingsDialog } from './settings-dialog';

shellPlugins.openSettingsDialog = () => openSettingsDialog();
shellPlugins.openInfoDialog = (tab) => {
  openInfoDialog(tab);
};
shellPlugins.isInfoDialogOpen = isInfoDialogOpen;
