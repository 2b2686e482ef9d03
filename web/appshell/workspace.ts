// The editing screen of one open project, composed of its parts in one place: the document, its
// scenes, the command line, the frame, the views with their interaction, the command engine on its
// view adapter with every registered command, the tools over the views, the listed pieces, the
// document-change hub and the keys. The pieces built separately (panels, wheels, gumball drags,
// CAM, touch controls, sync, import and export) come as a list, in the order they are asked; the
// page's list is `defaultWorkspacePieces` (workspace-pieces.ts).
import { loadSettings } from '../base/app-settings';
import { errorText } from '../base/error-text';
import { tearDown } from '../base/dom-teardown';
import type { SnapSettings } from '../snapping/snap-rules';
import type { CommandEngine } from '../commands/command-engine';
import type { CommandLine } from '../commands/command-line';
import type { CommandDefinition } from '../commands/command-types';
import { DrawingDocument, type DocumentEvent } from '../document/drawing-document';
import type { HistorySnapshot } from '../document/history';
import type { ProjectDocument } from '../project/project-document';
import type { BodyScene } from '../viewing/body-scene';
import type { DrawingScene } from '../viewing/drawing-scene';
import type { Viewport, ViewPointer } from '../viewing/viewport';
import { holdKernel } from './kernel-start';
import { makeThumbnail, type Preview } from './project-preview';
import { workspaceActions } from './workspace-actions';
import { connectDocumentHub } from './workspace-document-hub';
import { buildCommandLine, buildEngine, registerWorkspaceCommands, viewAdapter } from './workspace-engine';
import { buildWorkspaceFrame, type WorkspaceFrame } from './workspace-frame';
import { isFormField, workspaceInteraction } from './workspace-interaction';
import { bindWorkspaceKeys, workspaceKeyActions } from './workspace-keys';
import type { WorkspaceParts } from './workspace-parts';
import { buildScenes, buildViews } from './workspace-views';
import { createWorkspaceTools } from './workspace-wiring';

export interface WorkspaceHooks {
  onSave(saveAs: boolean): void;
  onHome(): void;
}

/** What changes when the drawing or any other saved part of the project changes. */
export interface WorkspaceRevision {
  readonly drawing: unknown;
  readonly stamp: number;
}

export interface Workspace {
  readonly root: HTMLElement;
  refresh(): void;
  importFile(file?: { bytes: Uint8Array; path: string | null; fileName: string }): void;
  thumbnail(): Promise<Preview | null>;
  history(): HistorySnapshot;
  revision(): WorkspaceRevision;
  busy(): boolean;
  /** Marks a change of the project that is not a drawing change (notes, grid, work areas, CAM job). */
  markDirty(): void;
  dispose(): void;
}



/** Everything an attached piece gets to work with. */
export interface WorkspaceContext {
  readonly project: ProjectDocument;
  readonly doc: DrawingDocument;
  readonly engine: CommandEngine;
  readonly viewport: Viewport;
  readonly drawingScene: DrawingScene;
  readonly bodyScene: BodyScene;
  readonly commandLine: CommandLine;
  readonly frame: WorkspaceFrame;
  markDirty(): void;
  refresh(): void;
  /** The snap settings in effect. */
  snapSettings(): SnapSettings;
  /** Stores the snap settings, saves them, hands them to the views and tells every piece. */
  setSnapSettings(snap: SnapSettings): void;
  /** The application's save and home hooks. */
  readonly hooks: WorkspaceHooks;
  /** The undo (or redo) action of the header buttons and keys. */
  undoAction(redo: boolean): void;
  /** The delete action: removes the selection, or starts the command `delete`. */
  deleteAction(): void;
}

export interface WorkspacePiece {
  /** Extra commands, registered after the workspace's own. */
  readonly commands?: readonly CommandDefinition[];
  onDocumentChange?(event: DocumentEvent): void;
  onSnapChange?(snap: SnapSettings): void;
  /** After every state change of the views (active view, layout, view kind, display mode). */
  onViewStateChange?(): void;
  /** After every state change of the command engine. */
  onEngineStateChange?(): void;
  /** The project got another name (save under a new name, rename). */
  onProjectNameChange?(name: string): void;
  /** A press that may grab a handle; true when the piece takes the drag. Asked in list order. */
  grabHandle?(pointer: ViewPointer): boolean;
  /** Drag move and end; true when the drag was the piece's. */
  onDrag?(pointer: ViewPointer): boolean;
  onDragEnd?(pointer: ViewPointer): boolean;
  /** Escape from the key or the command line, before the engine sees it (the copy modifier disarms). */
  onEscape?(): void;
  /** Cancels the piece's drag, if any (also when the page is hidden). */
  onDragCancel?(): void;
  /** Places a photo on the layer, or on the active layer; asks for the file. */
  insertPhoto?(layerId?: string): void;
  /** Runs the import (with an already read file, or asking for one). */
  importFile?(file?: { bytes: Uint8Array; path: string | null; fileName: string }): void;
  /** Opens the view menu of a view slot at its title button. */
  openViewMenu?(slot: number, button: HTMLElement): void;
  /** Opens or closes the tool wheel at a page point (Tab, middle button); null: the views' centre. */
  toggleToolWheel?(at: { x: number; y: number } | null): void;
  /** True while the piece holds a drag or stroke that a backup must not interrupt. */
  busy?(): boolean;
  dispose?(): void;
}

/** A piece of the workspace by name, built once for every workspace that lists it. */
export interface NamedPiece {
  readonly name: string;
  build(ctx: WorkspaceContext): WorkspacePiece;
}

/** The document of the project, with the history that travelled in the file. */
function openDocument(project: ProjectDocument): DrawingDocument {
  const doc = new DrawingDocument(project.drawing);
  if (project.history) {
    doc.restoreHistory(project.history);
    delete project.history;
  }
  return doc;
}

/** The workspace of one project with the listed pieces, built and asked in list order. */
export function createWorkspace(project: ProjectDocument, hooks: WorkspaceHooks, pieceList: readonly NamedPiece[]): Workspace {
  const settings = loadSettings();
  const doc = openDocument(project);
  // Filled in the order below; callbacks read the parts made after them only once all are there.
  const parts = {
    project,
    doc,
    unit: project.data.units.display,
    state: { snap: settings.snap, dragging: false, lastPointer: null, disposed: false },
    pieces: [],
  } as unknown as WorkspaceParts;
  const { state, pieces } = parts;
  const actions = (parts.actions = workspaceActions(parts));

  parts.scenes = buildScenes(doc, () => parts.viewport.requestRender());
  const commandLine = (parts.commandLine = buildCommandLine(parts));
  const frame = (parts.frame = buildWorkspaceFrame(parts.unit, {
    onHome: () => hooks.onHome(),
    onSave: (saveAs) => hooks.onSave(saveAs),
    onUndo: () => actions.undo(false),
    onRedo: () => actions.undo(true),
    onToggleLayout: () => actions.toggleLayout(),
  }));

  const interaction = workspaceInteraction(parts);
  const viewport = buildViews(parts, settings, interaction);
  frame.main.append(viewport.root, commandLine.root);

  parts.adapter = viewAdapter(parts);
  const engine = (parts.engine = buildEngine(parts));
  const { drawingScene, bodyScene, exactBoxes, shapeCache } = parts.scenes;
  // The overlays and edge controls over the views act as the first piece.
  parts.tools = createWorkspaceTools({
    project,
    doc,
    engine,
    viewport,
    drawingScene,
    bodyScene,
    commandLine,
    toolbarSlot: frame.toolbarSlot,
    exactBodyBox: (body) => exactBoxes.box(body),
    runCommand: (id) => {
      if (isFormField(document.activeElement)) (document.activeElement as HTMLElement).blur();
      void engine.run(id);
    },
    insertPhoto: (layerId) => actions.insertPhoto(layerId),
  });
  pieces.push(parts.tools);
  registerWorkspaceCommands(parts);

  const context: WorkspaceContext = {
    project,
    doc,
    engine,
    viewport,
    drawingScene,
    bodyScene,
    commandLine,
    frame,
    markDirty: () => actions.markDirty(),
    refresh: () => actions.refresh(),
    snapSettings: () => state.snap,
    setSnapSettings: (snap) => actions.setSnapSettings(snap),
    hooks,
    undoAction: (redo) => actions.undo(redo),
    deleteAction: () => actions.deleteSelection(),
  };
  for (const named of pieceList) {
    try {
      const piece = named.build(context);
      pieces.push(piece);
      if (piece.commands) engine.register(piece.commands);
    } catch (error) {
      console.error('Workspace-Baustein fehlgeschlagen:', named.name, error);
    }
  }

  engine.onStateChange = () => {
    viewport.refreshCursor();
    for (const piece of pieces) piece.onEngineStateChange?.();
  };
  const releaseKernel = holdKernel(frame.root, () => state.disposed);
  const unsubscribe = connectDocumentHub(parts);
  const unbindKeys = bindWorkspaceKeys(workspaceKeyActions(parts));
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') interaction.onDragCancel?.();
  };
  document.addEventListener('visibilitychange', onVisibility);

  // The first state.
  actions.refresh();
  frame.setUndoRedo(doc.undoLabel, doc.redoLabel);
  frame.setLayout(viewport.maximized !== null);
  frame.showIdleHint();
  engine.showIdle();

  return {
    root: frame.root,
    refresh: () => actions.refresh(),
    importFile: (file) => actions.importFile(file),
    async thumbnail() {
      const canvas = await viewport.captureThumbnailAsync(480, 300);
      return canvas ? makeThumbnail(canvas) : null;
    },
    history: () => doc.historySnapshot(),
    revision: () => actions.revision(),
    busy: () => state.dragging || engine.isStroking || pieces.some((p) => p.busy?.() === true),
    markDirty: () => actions.markDirty(),
    dispose() {
      if (state.disposed) return;
      state.disposed = true;
      unbindKeys();
      document.removeEventListener('visibilitychange', onVisibility);
      for (const piece of pieces) {
        try {
          piece.dispose?.();
        } catch (error) {
          console.error(errorText(error));
        }
      }
      if (engine.isRunning) engine.cancel();
      unsubscribe();
      shapeCache.dispose();
      releaseKernel();
      viewport.dispose();
      drawingScene.dispose();
      commandLine.dispose();
      tearDown(frame.root);
    },
  };
}
