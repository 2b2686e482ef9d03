// The tools a workspace draws over its views and the controls at its edges: the freeform control
// net, the gumball, the details box, the object-info box, the dimension labels, the control-point
// grips, the toolbar and the layers panel. They are built once per workspace and act as one
// attached piece, so the workspace only forwards pointer drags, engine states and document changes.
import type { ScreenRect } from '../base/placement';
import { selectionOnScreen, type ShownView } from './selection-on-screen';
import type { CommandEngine } from '../commands/command-engine';
import type { CommandLine } from '../commands/command-line';
import type { Body } from '../document/body';
import type { DocumentEvent, DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { DimensionLabels } from '../drawtools/dimension-labels';
import { ControlPointGrips } from '../drawtools/grips';
import { Gumball } from '../drawtools/gumball';
import { DetailsHud } from '../drawtools/hud';
import { ObjectInfoBox } from '../drawtools/object-info';
import { boxCenter, type Bounds3 } from '../drawtools/object-info-bounds';
import { documentSelectionBox } from '../drawtools/selection-box';
import { FreeformOverlay } from '../modelling/freeform-overlay';
import { workAreaOrDefault } from '../project/project-data';
import type { ProjectDocument } from '../project/project-document';
import type { BodyScene } from '../viewing/body-scene';
import type { DrawingScene } from '../viewing/drawing-scene';
import type { Viewport, ViewPointer } from '../viewing/viewport';
import { LayersPanel } from './layers-panel';
import { Toolbar } from './toolbar';

export interface WorkspaceToolsContext {
  readonly project: ProjectDocument;
  readonly doc: DrawingDocument;
  readonly engine: CommandEngine;
  readonly viewport: Viewport;
  readonly drawingScene: DrawingScene;
  readonly bodyScene: BodyScene;
  readonly commandLine: CommandLine;
  /** Where the toolbar goes. */
  readonly toolbarSlot: HTMLElement;
  /** Runs a command the way a toolbar press does. */
  runCommand(id: string): void;
  /** Places a photo on the layer (no file yet: the user picks one). */
  insertPhoto(layerId: string): void;
  /** The exact box of a solid body as placed, once the kernel has given it (else undefined). */
  exactBodyBox?(body: Body): Bounds3 | undefined;
}

export interface WorkspaceTools {
  readonly freeform: FreeformOverlay;
  readonly gumball: Gumball;
  readonly hud: DetailsHud;
  readonly objectInfo: ObjectInfoBox;
  readonly dimensionLabels: DimensionLabels;
  readonly grips: ControlPointGrips;
  readonly toolbar: Toolbar;
  readonly layersPanel: LayersPanel;
  /** Set by the gumball's drag handling: true while its typed-value box is open. */
  gumballBoxOpen: () => boolean;
  /** The gumball sits on the selection's centre while no command runs. */
  updateGumballCenter(): void;
  /** Shows the control points of the curves; answers how many curves show points. */
  showGrips(entities: readonly Entity[]): number;
  hideGrips(): void;
  /** A press that may grab a freeform control point. */
  grabHandle(pointer: ViewPointer): boolean;
  /** A left press while no command runs: a hit control-point grip starts its drag. */
  leftDown(pointer: ViewPointer): boolean;
  onDrag(pointer: ViewPointer): boolean;
  onDragEnd(pointer: ViewPointer): boolean;
  onDragCancel(): void;
  onEngineStateChange(): void;
  onDocumentChange(event: DocumentEvent): void;
  busy(): boolean;
}

/**
 * The box of the selection as the object-info box shows and edits it. Bodies are measured by
 * their exact B-rep box; the display mesh's box (32-bit floats, curved faces as chords: a Ø60
 * tube measures 59,98 on it) only stands in until the kernel has answered.
 */
export function measuredSelectionBox(
  doc: DrawingDocument,
  exactBox: (body: Body) => Bounds3 | undefined,
  meshBox: (body: Body) => Bounds3 | null,
  onKnown?: () => void,
): Bounds3 | null {
  if (doc.selection.size === 0) return null;
  return documentSelectionBox(
    doc,
    doc.selectedBodies().map((b) => exactBox(b) ?? meshBox(b)),
    { onKnown },
  );
}

const keepFreeHalfPx = 84;
const byDocument = new WeakMap<DrawingDocument, WorkspaceTools>();

/** The tools of the workspace that edits this document, for pieces attached to it. */
export function workspaceToolsOf(doc: DrawingDocument): WorkspaceTools | undefined {
  return byDocument.get(doc);
}

export function createWorkspaceTools(ctx: WorkspaceToolsContext): WorkspaceTools {
  const { doc, engine, viewport, bodyScene } = ctx;
  const unit = () => engine.unit;

  const freeform = new FreeformOverlay(viewport, doc);
  const gumball = new Gumball({
    rect: (slot) => viewport.viewRect(slot),
    projector: (slot) => viewport.projector(slot),
    slotCount: 4,
  });
  viewport.root.append(gumball.svg);
  const hud = new DetailsHud(viewport, engine, doc, unit, (slot) => gumball.directions(slot));

  const selectedBox = (): Bounds3 | null =>
    measuredSelectionBox(
      doc,
      (b) => ctx.exactBodyBox?.(b),
      (b) => {
        const box = bodyScene.get(b.id)?.box;
        return box && !box.isEmpty() ? { min: box.min.toArray(), max: box.max.toArray() } : null;
      },
      // A large selection's box comes in idle time: the gumball and the object info then follow.
      () => updateGumballCenter(),
    );
  const gumballSquare = (slot: number): ScreenRect | null => {
    const centre = gumball.centerOn(slot);
    const rect = viewport.viewRect(slot);
    if (!centre || !rect) return null;
    const x = rect.x + centre[0];
    const y = rect.y + centre[1];
    return { left: x - keepFreeHalfPx, top: y - keepFreeHalfPx, right: x + keepFreeHalfPx, bottom: y + keepFreeHalfPx };
  };
  // The selection in every view shown and the gumball of the active view: the object-info box
  // keeps them visible and clickable.
  const keepFree = (): ScreenRect[] => {
    const box = selectedBox();
    const slots = viewport.maximized !== null ? [viewport.maximized] : [0, 1, 2, 3];
    const views: ShownView[] = [];
    const squares: ScreenRect[] = [];
    for (const slot of slots) {
      const rect = viewport.viewRect(slot);
      if (!rect || rect.width <= 0 || rect.height <= 0) continue;
      views.push({ rect, project: viewport.projector(slot) });
    }
    const square = gumballSquare(viewport.maximized ?? viewport.active);
    if (square) squares.push(square);
    return [...(box ? selectionOnScreen(box, views) : []), ...squares];
  };
  const objectInfo = new ObjectInfoBox({
    document: doc,
    engine,
    unit,
    selectionBox: selectedBox,
    blocked: () => freeform.active || gumball.dragging || tools.gumballBoxOpen(),
    flash: (text, kind) => ctx.commandLine.flash(text, kind ?? 'info'),
    keepFree,
  });
  viewport.root.append(objectInfo.root);
  const dimensionLabels = new DimensionLabels(viewport, doc, unit);
  const grips = new ControlPointGrips(doc, ctx.drawingScene, (slot, p) => viewport.projector(slot)(p));

  // The order is part of the picture: later overlays sit on top of earlier ones.
  viewport.afterRender.push(
    () => freeform.draw(),
    () => gumball.draw(),
    () => hud.update(),
    () => objectInfo.update(),
    () => dimensionLabels.update(),
  );

  const toolbar = new Toolbar(engine.commands, (id) => ctx.runCommand(id));
  ctx.toolbarSlot.replaceChildren(toolbar.root);
  // A caption two buttons share means the one the user sees in the open tab.
  engine.preferred = () => toolbar.currentIds;
  // The workspace registers its commands after the tools exist; it builds itself in one go, so
  // by the next microtask every command is there to be shown.
  queueMicrotask(() => toolbar.render());

  const layersPanel = new LayersPanel(doc, ctx.project.data.units.display, {
    workArea: () => workAreaOrDefault(ctx.project.data.workArea),
    insertImage: (layerId) => ctx.insertPhoto(layerId),
    editGuide: () => ctx.runCommand('perspective'),
  });

  const updateGumballCenter = () => {
    const box = engine.isRunning || freeform.active ? null : selectedBox();
    if (!gumball.dragging) gumball.setCenter(box ? boxCenter(box) : null);
    viewport.requestRender();
  };

  const tools: WorkspaceTools = {
    freeform,
    gumball,
    hud,
    objectInfo,
    dimensionLabels,
    grips,
    toolbar,
    layersPanel,
    gumballBoxOpen: () => false,
    updateGumballCenter,
    showGrips(entities) {
      const shown = grips.show(entities.map((e) => e.id));
      viewport.requestRender();
      return shown;
    },
    hideGrips() {
      grips.hide();
      viewport.requestRender();
    },
    grabHandle: (pointer) => freeform.grab(pointer),
    leftDown(pointer) {
      if (!grips.active || engine.isRunning) return false;
      const hit = grips.hitTest(pointer.slot, pointer.screen);
      if (!hit) return false;
      grips.startDrag(hit, pointer.screen);
      return true;
    },
    onDrag(pointer) {
      if (freeform.dragging) {
        freeform.move(pointer);
        return true;
      }
      if (grips.isDragging) {
        grips.drag(pointer.point, pointer.screen);
        viewport.requestRender();
        return true;
      }
      return false;
    },
    onDragEnd(pointer) {
      if (freeform.dragging) {
        freeform.end();
        return true;
      }
      if (grips.isDragging) {
        grips.endDrag(pointer.point, pointer.screen);
        viewport.requestRender();
        return true;
      }
      return false;
    },
    onDragCancel() {
      if (freeform.dragging) freeform.cancel();
      if (grips.isDragging) grips.cancelDrag();
      viewport.requestRender();
    },
    onEngineStateChange() {
      const shown = toolbar.currentTab;
      toolbar.setActive(engine.activeCommand?.id ?? null);
      // A command started elsewhere may bring another tab forward; whoever follows the toolbar's
      // tab (the CAM preview) must hear of it as of a press.
      if (toolbar.currentTab !== shown) toolbar.onTab(toolbar.currentTab);
      updateGumballCenter();
    },
    onDocumentChange(event) {
      if (event === 'history') return;
      if (event !== 'selection') grips.refresh();
      // Each step is followed by its own change, also when several come before one frame.
      if (event === 'entities' || event === 'layers') dimensionLabels.follow();
      layersPanel.requestRender();
      updateGumballCenter();
    },
    busy: () => freeform.dragging || grips.isDragging,
  };
  byDocument.set(doc, tools);
  return tools;
}
