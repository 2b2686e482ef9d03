// The editing screen of one open project. It builds the document, the scenes, the views, the
// command line and engine with every registered command, supplies the engine's view adapter and
// the views' interaction callbacks, and its document-change handler keeps scenes, project record,
// title and attached panels in step. The pieces built separately (panels, wheels, gumball drags,
// CAM, touch controls, sync, import and export) come as a list, in the order they are asked;
// the page's list is `defaultWorkspacePieces` (workspace-pieces.ts).
import { loadSettings, saveSettings } from '../base/app-settings';
import { errorText } from '../base/error-text';
import { tearDown } from '../base/dom-teardown';
import type { SnapSettings } from '../snapping/snap-rules';
import { isAppShell } from '../base/shell';
import { toast } from '../base/toast';
import { CommandEngine } from '../commands/command-engine';
import { CommandLine } from '../commands/command-line';
import type { CommandDefinition } from '../commands/command-types';
import type { CommandViewAdapter } from '../commands/view-adapter';
import type { Body } from '../document/body';
import { DrawingDocument, type DocumentEvent } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { HistorySnapshot } from '../document/history';
import { createOffsetCommand, createOffsetPanel } from '../drawtools/offset-command';
import { geometryWorker, type GeometryStatus } from '../kernel/geometry-worker-client';
import { ExactBodyBoxes } from '../kernel/exact-boxes';
import { ShapeCache } from '../kernel/shape-cache';
import { SolidsService } from '../kernel/solids-service';
import { listWorkAreas } from '../project/project-data';
import type { ProjectDocument } from '../project/project-document';
import { sketchCommands } from '../sketching/sketch-commands';
import { BodyScene } from '../viewing/body-scene';
import { DrawingScene } from '../viewing/drawing-scene';
import { Viewport, type ScreenPoint, type ViewInteraction, type ViewPointer } from '../viewing/viewport';
import { buildCommandList } from './command-registry';
import { startKernel } from './kernel-start';
import { makeThumbnail, type Preview } from './project-preview';
import { smoothingPanel } from '../sketching/smoothing-panel';
import { createBrushBar } from '../sketching/brush-bar';
import { isTabletUi } from '../base/platform';
import { buildWorkspaceFrame, type WorkspaceFrame } from './workspace-frame';
import { ownCommands } from './workspace-commands';
import { openPaintPicker } from './paint-colors';
import { bindWorkspaceKeys } from './workspace-keys';
import { createWorkspaceTools, type WorkspaceTools } from './workspace-wiring';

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

const kernelStartDelayMs = 400;
const kernelFailureText = '3D-Kern konnte nicht geladen werden.';

function isFormField(el: Element | null): boolean {
  return !!el && (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement);
}

/** The workspace of one project with the listed pieces, built and asked in list order. */
export function createWorkspace(project: ProjectDocument, hooks: WorkspaceHooks, pieceList: readonly NamedPiece[]): Workspace {
  // 1. Unit and settings.
  const unit = project.data.units.display;
  const settings = loadSettings();
  let snap = settings.snap;

  // 2. The document, with the history that travelled in the file.
  const doc = new DrawingDocument(project.drawing);
  if (project.history) {
    doc.restoreHistory(project.history);
    delete project.history;
  }

  // 3. Scenes and the body display.
  const drawingScene = new DrawingScene();
  drawingScene.update(doc.state.entities, doc.state.layers);
  const bodyScene = new BodyScene();
  const shapeCache = new ShapeCache(geometryWorker);
  const refreshBodies = () => {
    const bodies = doc.state.bodies;
    shapeCache.ensure(bodies);
    bodyScene.update(bodies, doc.state.layers, (b) => shapeCache.display(b) ?? null);
    bodyScene.setSelection(doc.selection);
  };
  // Redrawing brings an arrived box into the overlays (they update after every frame).
  const exactBoxes = new ExactBodyBoxes(shapeCache, () => viewport.requestRender());
  shapeCache.onReady = refreshBodies;
  shapeCache.onError = (text) => toast(text, 'error');
  refreshBodies();

  // 4. The command line.
  let engine: CommandEngine;
  const commandLine = new CommandLine({
    onSubmit: (text) => engine.submit(text),
    onOption: (key) => engine.selectOption(key),
    onEscape: () => escapeAction(),
    suggest: (text) => engine.findCommands(text),
    isIdle: () => !engine.isRunning,
    onFlash: (text, kind) => toast(text, kind, 'cmd'),
  });

  let disposed = false;
  const frame = buildWorkspaceFrame(unit, {
    onHome: () => hooks.onHome(),
    onSave: (saveAs) => hooks.onSave(saveAs),
    onUndo: () => undoAction(false),
    onRedo: () => undoAction(true),
    onToggleLayout: () => toggleLayout(),
  });

  // The attached pieces, filled once the engine has its commands.
  const pieces: WorkspacePiece[] = [];

  // Drags and strokes in progress, for the backup timer.
  let dragging = false;
  // The overlays and edge controls, built right after the engine.
  let tools: WorkspaceTools;
  let lastPointer: { x: number; y: number } | null = null;

  // 5. The views with the interaction callbacks.
  const interaction: ViewInteraction = {
    constrain: (point, plane, shift) => engine.constrain(point, plane, shift),
    basePoint: () => engine.basePoint3,
    extraSnaps: () => engine.extraSnaps3,
    planeOffset: (kind) => engine.planeOffsetFor(kind),
    onPointer: (pointer) => {
      if (pointer) {
        const rect = viewport.pageRect();
        const slotRect = viewport.viewRect(pointer.slot);
        lastPointer = { x: rect.left + (slotRect?.x ?? 0) + pointer.screen[0], y: rect.top + (slotRect?.y ?? 0) + pointer.screen[1] };
      }
      engine.onCursor(pointer);
    },
    grabHandle: (pointer) => {
      if (pieces.some((p) => p.grabHandle?.(pointer) === true)) return true;
      if (engine.wantsFingerStroke) {
        engine.strokeStart(pointer);
        dragging = true;
        return true;
      }
      return false;
    },
    onLeftDown: (pointer) => {
      if (engine.wantsStroke) {
        engine.strokeStart(pointer);
        dragging = true;
        return 'raw';
      }
      return tools.leftDown(pointer);
    },
    onDrag: (pointer) => {
      if (pieces.some((p) => p.onDrag?.(pointer) === true)) return;
      if (engine.isStroking) engine.strokeMove(pointer);
    },
    onDragCancel: () => {
      dragging = false;
      for (const piece of pieces) piece.onDragCancel?.();
      if (engine.isStroking) engine.escape();
    },
    onDragEnd: (pointer) => {
      dragging = false;
      if (pieces.some((p) => p.onDragEnd?.(pointer) === true)) return;
      if (engine.isStroking) engine.strokeEnd(pointer);
    },
    onLeftClick: (pointer) => leftClick(pointer),
    onRightClick: () => engine.submit(commandLine.input.value),
    wantsWindow: () => engine.wantsSelection,
    onWindow: (ids, mode) => engine.onWindowSelected(ids, mode),
    wantsHover: () => engine.wantsHover,
    wantsBodyHover: () => engine.wantsBodyHover,
    wantsEdgeHover: () => bodyFilter(engine.edgeFilter),
    wantsFaceHover: () => bodyFilter(engine.faceFilter),
    onErase: (slot, screen) => erase(slot, screen),
    // The point is relative to the whole views area, not to the clicked view.
    onMiddleClick: (_slot, screen) => {
      const rect = viewport.root.getBoundingClientRect();
      toggleToolWheel({ x: rect.left + screen[0], y: rect.top + screen[1] });
    },
  };
  const bodyFilter = (filter: ((body: Body) => boolean) | null) => {
    if (!filter) return null;
    return (bodyId: string) => {
      const body = doc.body(bodyId);
      return !!body && filter(body);
    };
  };
  const viewport = new Viewport({
    drawing: drawingScene,
    bodies: bodyScene,
    workArea: project.data.workArea,
    gridSpacingMm: project.data.grid.spacingMm,
    snap,
    onCursor: (info) => frame.showCursor(info),
    onStateChange: () => {
      frame.setLayout(viewport.maximized !== null);
      for (const piece of pieces) piece.onViewStateChange?.();
    },
    onTitleClick: (slot, button) => pieces.find((p) => p.openViewMenu)?.openViewMenu?.(slot, button),
    interaction,
  });
  const placeAreas = () => {
    const areas = listWorkAreas(project.data).filter((a) => a.id !== 'haupt');
    viewport.setWorkAreas(project.data.workArea, areas);
  };
  placeAreas();
  viewport.setBackground(settings.viewBg);
  // The time of the first drawn frame, for the start-up measurements.
  const markFirstFrame = () => {
    if (!frame.root.dataset.firstFrameAt) frame.root.dataset.firstFrameAt = String(performance.now());
  };
  viewport.afterRender.push(markFirstFrame);
  frame.main.append(viewport.root, commandLine.root);

  // 8. The engine on the adapter.
  const entitiesOf = (ids: readonly string[]): Entity[] =>
    ids.map((id) => doc.entity(id)).filter((e): e is Entity => e !== undefined);
  const bodiesOf = (ids: readonly string[]): Body[] => ids.map((id) => doc.body(id)).filter((b): b is Body => b !== undefined);
  const adapter: CommandViewAdapter = {
    setPreview: (items) => drawingScene.setPreview(items),
    pick: (slot, screen, r) => entitiesOf(viewport.pick(slot, screen, r)),
    pickBodies: (slot, screen) => bodiesOf(viewport.pickBodies(slot, screen)),
    pickEdge: (slot, screen, filter) => {
      const hit = viewport.pickEdge(slot, screen, (bodyId) => {
        const body = doc.body(bodyId);
        return !!body && filter(body);
      });
      return hit ? { bodyId: hit.bodyId, edge: hit.edge, point: hit.point } : null;
    },
    pickFace: (slot, screen, filter) => {
      const hit = viewport.pickFace(slot, screen, (bodyId) => {
        const body = doc.body(bodyId);
        return !!body && filter(body);
      });
      return hit ? { bodyId: hit.bodyId, face: hit.face, point: hit.point, normal: hit.normal } : null;
    },
    requestRender: () => viewport.requestRender(),
    setCursorHint: () => undefined,
    get freeform() {
      return tools.freeform;
    },
    viewFrame: () => {
      const slot = viewport.maximized ?? viewport.active;
      const s = viewport.slots[slot];
      if (!s) return null;
      return { project: viewport.projector(slot), ortho: s.cam.def.ortho, kind: s.cam.def.kind };
    },
  };
  engine = new CommandEngine(doc, adapter, commandLine, unit);
  engine.touch = isTabletUi;

  // 11. The solids service and the control-point grips.
  engine.solids = new SolidsService(
    geometryWorker,
    shapeCache,
    (edges) => bodyScene.markEdges(edges),
    (faces) => bodyScene.markFaces(faces),
  );
  tools = createWorkspaceTools({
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
    insertPhoto: (layerId) => {
      const photos = pieces.find((p) => p.insertPhoto);
      if (photos?.insertPhoto) photos.insertPhoto(layerId);
      else commandLine.flash('Fotos einfügen ist in dieser Version noch nicht verfügbar.', 'error');
    },
  });
  pieces.push(tools);

  // 12. The command list.
  // The colour pickers open where the pointer last was over the views, else at the views' centre.
  const pickerPoint = () => {
    if (lastPointer) return lastPointer;
    const r = viewport.root.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  };
  const own = ownCommands({
    toggleDetails: () => {
      tools.hud.setEnabled(!tools.hud.isEnabled);
      return tools.hud.isEnabled;
    },
    toggleObjectInfo: () => {
      tools.objectInfo.setEnabled(!tools.objectInfo.isEnabled);
      return tools.objectInfo.isEnabled;
    },
    openFillColor: () => openPaintPicker(doc, 'fill', pickerPoint()),
    openStrokeColor: () => openPaintPicker(doc, 'stroke', pickerPoint()),
    insertImage: () => importFile(),
    showGrips: (entities) => tools.showGrips(entities),
    hideGrips: () => tools.hideGrips(),
  });
  const sketch = sketchCommands({
    // The touch interface has no brush bar; its pens live on the tool wheel.
    brushBar: () => (isTabletUi ? null : createBrushBar({})),
    smoothingPanel: (options) => smoothingPanel(options),
    setLiveStroke: (stroke) => {
      drawingScene.setLiveStroke(stroke);
      viewport.requestRender();
    },
    previewGuide: (layerId, guide) => {
      drawingScene.previewGuide(layerId, guide);
      viewport.requestRender();
    },
  });
  engine.register(buildCommandList([...own, createOffsetCommand({ offsetPanel: createOffsetPanel(unit) }), ...sketch]));

  // The revision: the drawing's state object, plus a stamp for every other saved change.
  let stamp = 0;
  let revision: WorkspaceRevision = { drawing: doc.state, stamp };
  const currentRevision = (): WorkspaceRevision => {
    if (revision.drawing !== doc.state || revision.stamp !== stamp) revision = { drawing: doc.state, stamp };
    return revision;
  };

  let shownName = project.data.name;
  function refresh(): void {
    if (disposed) return;
    const name = project.data.name;
    if (name !== shownName) {
      shownName = name;
      for (const piece of pieces) piece.onProjectNameChange?.(name);
    }
    const path = project.path ?? (isAppShell ? 'noch nicht gespeichert' : '');
    frame.setTitle(name, project.dirty, path);
    document.title = `${project.dirty ? '● ' : ''}${name} – Quarvel`;
  }

  function setSnapSettings(next: SnapSettings): void {
    snap = next;
    saveSettings({ snap });
    viewport.setSnap(snap);
    for (const piece of pieces) piece.onSnapChange?.(snap);
  }

  function markDirty(): void {
    stamp++;
    project.dirty = true;
    placeAreas();
    viewport.setGridSpacing(project.data.grid.spacingMm);
    refresh();
  }

  const context: WorkspaceContext = {
    project,
    doc,
    engine,
    viewport,
    drawingScene,
    bodyScene,
    commandLine,
    frame,
    markDirty,
    refresh,
    snapSettings: () => snap,
    setSnapSettings,
    hooks,
    undoAction: (redo) => undoAction(redo),
    deleteAction: () => deleteAction(),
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

  // 15. The engine's state changes.
  engine.onStateChange = () => {
    viewport.refreshCursor();
    for (const piece of pieces) piece.onEngineStateChange?.();
  };

  // 17. The kernel: its failure is shown and the workspace stays usable.
  const onKernelStatus = (status: GeometryStatus, message?: string) => {
    if (status === 'fehler' && !disposed) toast(message || kernelFailureText, 'error');
  };
  const onKernelBusy = (busy: boolean) => frame.root.classList.toggle('busy', busy);
  geometryWorker.onStatus = onKernelStatus;
  geometryWorker.onBusy = onKernelBusy;
  const kernelTimer = window.setTimeout(() => {
    startKernel().catch(() => undefined);
  }, kernelStartDelayMs);

  // 18. The document-change hub.
  const unsubscribe = doc.onChange((event) => {
    if (event === 'entities' || event === 'layers') {
      drawingScene.update(doc.state.entities, doc.state.layers, doc.entityChange);
      drawingScene.setSelection(doc.selection);
      refreshBodies();
      project.drawing = doc.state;
      project.dirty = true;
      refresh();
      if (!engine.isRunning) engine.showIdle();
    } else if (event === 'selection') {
      drawingScene.setSelection(doc.selection);
      bodyScene.setSelection(doc.selection);
      if (!engine.isRunning) engine.showIdle();
    } else if (event === 'history') {
      frame.setUndoRedo(doc.undoLabel, doc.redoLabel);
    }
    viewport.requestRender();
    for (const piece of pieces) piece.onDocumentChange?.(event);
  });

  function toggleToolWheel(at: { x: number; y: number } | null): void {
    pieces.find((p) => p.toggleToolWheel)?.toggleToolWheel?.(at);
  }

  // Actions shared by keys, header buttons and later the touch controls.
  function undoAction(redo: boolean): void {
    if (engine.isRunning && engine.activeCommand?.id !== 'sketch') engine.cancel();
    const label = redo ? doc.redo() : doc.undo();
    if (label !== null) commandLine.flash(redo ? `Wiederhergestellt: ${label}` : `Rückgängig: ${label}`);
    // The touch interface hides the disabled header buttons, so an empty history is said aloud.
    else if (isTabletUi) toast(redo ? 'Nichts zum Wiederherstellen' : 'Nichts mehr rückgängig zu machen');
  }

  function deleteAction(): void {
    if (engine.activeCommand?.id === 'delete') return;
    if (engine.isRunning) engine.cancel();
    const ids = [...doc.selection];
    if (ids.length === 0) {
      if (engine.commands.has('delete')) engine.submit('delete');
      return;
    }
    doc.removeEntities(ids, 'Löschen');
    toast(`${ids.length === 1 ? '1 Objekt' : `${ids.length} Objekte`} gelöscht – „Rückgängig“ holt es zurück`);
  }

  function escapeAction(): void {
    for (const piece of pieces) piece.onEscape?.();
    if (!engine.isRunning && tools.grips.active) {
      tools.hideGrips();
      return;
    }
    engine.escape();
  }

  function toggleLayout(): void {
    viewport.toggleMaximize();
    frame.setLayout(viewport.maximized !== null);
  }

  function leftClick(pointer: ViewPointer): void {
    if (isFormField(document.activeElement)) (document.activeElement as HTMLElement).blur();
    if (engine.isRunning) {
      engine.onClick(pointer);
      return;
    }
    const entity = adapter.pick(pointer.slot, pointer.screen)[0];
    const hit = entity ?? adapter.pickBodies(pointer.slot, pointer.screen)[0];
    if (hit) doc.select([hit.id], pointer.shift ? 'add' : pointer.ctrl ? 'remove' : 'replace');
    else if (!pointer.shift && !pointer.ctrl) doc.clearSelection();
  }

  function erase(slot: number, screen: ScreenPoint): void {
    const ids = viewport
      .pick(slot, screen, 10)
      .map((id) => doc.entity(id))
      .filter((e): e is Entity => !!e && !!e.sketch && !doc.layer(e.layerId)?.locked)
      .map((e) => e.id);
    if (ids.length > 0) doc.removeEntities(ids, 'Radieren');
  }

  function importFile(file?: { bytes: Uint8Array; path: string | null; fileName: string }): void {
    const importer = pieces.find((p) => p.importFile);
    if (importer?.importFile) importer.importFile(file);
    else commandLine.flash('Der Import ist in dieser Version noch nicht verfügbar.', 'error');
  }

  // 20. Keys.
  const unbindKeys = bindWorkspaceKeys({
    commandInput: commandLine.input,
    engine,
    doc,
    undo: () => undoAction(false),
    redo: () => undoAction(true),
    importFile: () => importFile(),
    toggleLayout,
    toggleSnap: () => {
      setSnapSettings({ ...snap, enabled: !snap.enabled });
      commandLine.flash(snap.enabled ? 'Fang an' : 'Fang aus');
    },
    pointsOn: () => engine.submit('pointsOn'),
    hideGrips: () => tools.hideGrips(),
    zoomAll: (all) => {
      if (all) for (let i = 0; i < viewport.slots.length; i++) viewport.zoomExtents(i);
      else viewport.zoomExtents(viewport.maximized ?? viewport.active);
    },
    escape: escapeAction,
    deleteSelection: () => doc.removeEntities([...doc.selection]),
    focusCommandLine: () => commandLine.focusWith(),
    lastPointer: () => lastPointer,
    toggleWheel: pieces.some((p) => p.toggleToolWheel) ? (at) => toggleToolWheel(at) : undefined,
  });
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') interaction.onDragCancel?.();
  };
  document.addEventListener('visibilitychange', onVisibility);

  // 21. First state.
  refresh();
  frame.setUndoRedo(doc.undoLabel, doc.redoLabel);
  frame.setLayout(viewport.maximized !== null);
  frame.showIdleHint();
  engine.showIdle();

  return {
    root: frame.root,
    refresh,
    importFile,
    async thumbnail() {
      const canvas = await viewport.captureThumbnailAsync(480, 300);
      return canvas ? makeThumbnail(canvas) : null;
    },
    history: () => doc.historySnapshot(),
    revision: currentRevision,
    busy: () => dragging || engine.isStroking || pieces.some((p) => p.busy?.() === true),
    markDirty,
    dispose() {
      if (disposed) return;
      disposed = true;
      unbindKeys();
      document.removeEventListener('visibilitychange', onVisibility);
      clearTimeout(kernelTimer);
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
      // The kernel client outlives the workspace: callbacks left on it would hold all of it.
      if (geometryWorker.onStatus === onKernelStatus) geometryWorker.onStatus = null;
      if (geometryWorker.onBusy === onKernelBusy) geometryWorker.onBusy = null;
      viewport.dispose();
      commandLine.dispose();
      tearDown(frame.root);
    },
  };
}

