// The pieces every workspace of the page attaches, in their order of registration. The page entry
// loads this module, and so do tests that need the workspace exactly as the page builds it.
import './devicesync/sync-plug-in';
import './appshell/side-panels-plug-in';
import './appshell/gumball-drags-plug-in';
import './appshell/wheel-plug-in';
import './exchange/import-export-plug-in';
import './appshell/settings-dialog-plug-in';
