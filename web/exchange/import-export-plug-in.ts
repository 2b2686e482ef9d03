// Attaches import and export to every workspace: importing this module once at start-up is enough.
import { registerWorkspaceExtension } from '../appshell/workspace';
import { importExportExtension } from './import-export-piece';

registerWorkspaceExtension((ctx) => importExportExtension(ctx));
