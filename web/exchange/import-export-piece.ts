// Import and export as a piece that a workspace attaches: the commands "Import", "Export" and
// "Foto einfügen", the header buttons Import and Export, and the workspace's import entry for files
// the application already read. The context is taken structurally, so this module does not depend
// on the workspace that hosts it.
import { readChosenFile, writeChosenFile, type ChosenFile } from '../base/file-access';
import { makeElement } from '../base/element';
import { placeInHeader } from '../base/header-order';
import { makeIcon } from '../base/icons';
import { toast } from '../base/toast';
import type { CommandDefinition } from '../commands/command-types';
import type { CommandEngine } from '../commands/command-engine';
import type { DrawingDocument } from '../document/drawing-document';
import type { PlaneKind } from '../geometry/plane';
import { geometryWorker } from '../kernel/geometry-worker-client';
import { isValidWorkArea } from '../project/project-data';
import type { ProjectDocument } from '../project/project-document';
import { openExportDialog } from './export-dialog';
import { runExport } from './file-export';
import { exportFormatLabels, readFormatLabels } from './file-formats';
import { insertPhoto, runImport } from './file-import';
import type { ExchangeFlowContext } from './import-export-context';
import { pagePhotoCodec } from './photo-import';
import { loadRhino3dm } from './rhino3dm-loader';
import { renderSketchImage } from './sketch-image';

/** What the piece needs of the workspace. */
export interface ImportExportWorkspaceContext {
  readonly project: ProjectDocument;
  readonly doc: DrawingDocument;
  readonly engine: CommandEngine;
  readonly viewport: {
    readonly active: number;
    readonly maximized: number | null;
    readonly slots: readonly { readonly cam: { readonly def: { readonly plane: PlaneKind } } }[];
    zoomExtents(slot?: number): void;
  };
  readonly frame: { readonly root: HTMLElement };
}

export interface ImportExportPiece {
  readonly commands: readonly CommandDefinition[];
  /** Runs the import with an already read file, or asks for one. */
  importFile(file?: ChosenFile): void;
  /** Places a photo on the given layer (the layers panel) or the active layer. */
  insertPhoto(layerId?: string): void;
  runExport(): void;
  dispose(): void;
}

/** The flows' context on the real kernel, file dialogs, toasts and views of a workspace. */
export function workspaceFlowContext(ctx: ImportExportWorkspaceContext): ExchangeFlowContext {
  return {
    doc: ctx.doc,
    projectName: () => ctx.project.data.name,
    workArea: () => (isValidWorkArea(ctx.project.data.workArea) ? ctx.project.data.workArea : null),
    displayUnit: () => ctx.project.data.units.display,
    activePlane: () => {
      const vp = ctx.viewport;
      return vp.slots[vp.maximized ?? vp.active]?.cam.def.plane ?? 'xy';
    },
    cancelCommand: () => {
      if (ctx.engine.isRunning) ctx.engine.cancel();
    },
    zoomAll: () => {
      for (let i = 0; i < ctx.viewport.slots.length; i++) ctx.viewport.zoomExtents(i);
    },
    kernel: (op, ...args) => geometryWorker.call(op, ...args),
    shapeOf: (body) => {
      const solids = ctx.engine.solids;
      if (!solids) return Promise.reject(new Error('Der Geometriekern ist nicht verfügbar.'));
      return solids.shape(body);
    },
    addSolids: (ids, options) => {
      const solids = ctx.engine.solids;
      if (!solids) return Promise.reject(new Error('Der Geometriekern ist nicht verfügbar.'));
      return solids.add({ doc: ctx.doc }, ids, { label: options.label, name: options.name });
    },
    chooseFile: (filterName, extensions) => readChosenFile(filterName, extensions),
    saveFile: (name, filter, data) => writeChosenFile(name, filter, data),
    toast: (text, kind, key) => toast(text, kind, key),
    loadRhino: () => loadRhino3dm(),
    askExport: (selectionCount, counts) => openExportDialog(selectionCount, counts),
    renderImage: (data, options) => renderSketchImage(data, options),
    photoCodec: pagePhotoCodec,
  };
}

// Dialogs start a tick later, so the command has ended before they take the focus.
const later = (action: () => void) => () => {
  setTimeout(action, 0);
  return Promise.resolve();
};

/** Builds the piece for one workspace (listed in the workspace's pieces). */
export function importExportPiece(
  ctx: ImportExportWorkspaceContext,
  flows: ExchangeFlowContext = workspaceFlowContext(ctx),
): ImportExportPiece {
  const doImport = (file?: ChosenFile) => void runImport(flows, file);
  const doExport = () => void runExport(flows);
  const doPhoto = (layerId?: string) => void insertPhoto(flows, undefined, layerId);

  const commands: CommandDefinition[] = [
    {
      id: 'import',
      label: 'Import',
      aliases: ['Importieren', 'DXFImport', 'Einlesen'],
      group: 'view',
      icon: 'import',
      run: later(() => doImport()),
    },
    {
      id: 'export',
      label: 'Export',
      aliases: ['Exportieren', 'Ausgeben'],
      group: 'view',
      icon: 'export',
      run: later(doExport),
    },
    {
      id: 'insertImage',
      label: 'Foto einfügen',
      short: 'Foto',
      aliases: ['Bild', 'Foto', 'Image', 'Picture', 'BildEinfuegen'],
      group: 'view',
      icon: 'image',
      run: later(() => doPhoto()),
    },
  ];

  // The header's Import and Export buttons, unless a toolbar of the workspace already has them.
  const added: HTMLElement[] = [];
  const bar = ctx.frame.root.querySelector('.ws-bar');
  if (bar && !bar.querySelector('[data-exchange]')) {
    const button = (kind: 'import' | 'export', text: string, title: string, onClick: () => void) =>
      makeElement(
        'button',
        { type: 'button', class: 'btn btn-secondary', 'data-exchange': kind, title, 'aria-label': title, onClick },
        makeIcon(kind, 18),
        makeElement('span', { class: 'hide-narrow' }, text),
      );
    added.push(
      button('import', 'Import', `Importieren (${readFormatLabels.join(', ')}) – Strg+I`, () => doImport()),
      button('export', 'Export', `Exportieren (${exportFormatLabels.join(', ')}, Bilder)`, doExport),
    );
    placeInHeader(bar, 'import', added[0]);
    placeInHeader(bar, 'export', added[1]);
  }

  return {
    commands,
    importFile: doImport,
    insertPhoto: doPhoto,
    runExport: doExport,
    dispose: () => {
      for (const b of added) b.remove();
    },
  };
}
