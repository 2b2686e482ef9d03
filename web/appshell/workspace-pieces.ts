// The workspace's table of contents: the pieces every workspace of the page attaches beside its
// own views, command engine, document hub and keys. The order is the order in which the pieces
// are asked (a press that may grab a handle goes to the first that takes it) and told of changes.
import { syncPiece } from '../devicesync/sync-piece';
import { importExportPiece } from '../exchange/import-export-piece';
import { gumballDragsPiece } from './gumball-drags-piece';
import { sidePanelsPiece } from './side-panels-piece';
import { wheelsPiece } from './wheels-piece';
import type { NamedPiece } from './workspace';

export const defaultWorkspacePieces: readonly NamedPiece[] = [
  // Live sending of drawing changes and the header's Sync button.
  { name: 'sync', build: (ctx) => syncPiece(ctx) },
  // The header's view controls, the view menus, the side panel (layers, CAM, project) and the status bar.
  { name: 'side panels', build: (ctx) => sidePanelsPiece(ctx) },
  // Moving and copying with the gumball's handles.
  { name: 'gumball drags', build: (ctx) => gumballDragsPiece(ctx) },
  // The tool wheel, and on the touch interface the phone and tablet controls with the system wheel.
  { name: 'wheels', build: (ctx) => wheelsPiece(ctx) },
  // The import, export and photo commands with the header's Import and Export buttons.
  { name: 'import and export', build: (ctx) => importExportPiece(ctx) },
];
