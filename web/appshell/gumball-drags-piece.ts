// The workspace piece for the gumball drags: the copy modifier, the drag handling on the
// workspace's gumball, and the centre rule that hides the gumball while a value box is open.
import { isTabletUi } from '../base/platform';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import { CopyModifier } from '../drawtools/copy-modifier';
import { boxCenter } from '../drawtools/object-info-bounds';
import { documentSelectionBox } from '../drawtools/selection-box';
import type { Transform3D } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import { Matrix4 } from 'three';
import { GumballDrags } from './gumball-drags';
import type { WorkspaceContext, WorkspacePiece } from './workspace';
import { workspaceToolsOf } from './workspace-wiring';

export interface GumballDragsPiece extends WorkspacePiece {
  readonly copy: CopyModifier;
  readonly drags: GumballDrags;
}

const byDocument = new WeakMap<DrawingDocument, GumballDragsPiece>();

/** The copy modifier and drags of the workspace that edits this document (the touch controls' copy button uses them). */
export function gumballDragsOf(doc: DrawingDocument): GumballDragsPiece | undefined {
  return byDocument.get(doc);
}

const matrixOf = (m: Transform3D): Matrix4 =>
  new Matrix4().set(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], 0, 0, 0, 1);

export function gumballDragsPiece(ctx: WorkspaceContext): WorkspacePiece {
  const { doc, engine, viewport, drawingScene, bodyScene, commandLine } = ctx;
  const tools = workspaceToolsOf(doc);
  if (!tools) return {};
  const bodyIds = (ids: readonly string[]) => ids.filter((id) => doc.body(id) !== undefined);
  const selectionCentre = (): Vec3 | null => {
    if (doc.selection.size === 0) return null;
    const bodyBoxes = doc.selectedBodies().map((b: Body) => {
      const box = bodyScene.get(b.id)?.box;
      return box && !box.isEmpty() ? { min: box.min.toArray(), max: box.max.toArray() } : null;
    });
    const box = documentSelectionBox(doc, bodyBoxes);
    return box ? boxCenter(box) : null;
  };
  let copyButtonListeners: (() => void)[] = [];
  const copy = new CopyModifier(() => drags.copyChanged());
  const drags: GumballDrags = new GumballDrags({
    doc,
    gumball: tools.gumball,
    copy,
    unit: ctx.project.data.units.display,
    overlayHost: viewport.root,
    viewOrigin: (slot) => {
      const rect = viewport.viewRect(slot);
      return [rect?.x ?? 0, rect?.y ?? 0];
    },
    isCommandRunning: () => engine.isRunning,
    showIdle: () => {
      if (!engine.isRunning) engine.showIdle();
    },
    setPrompt: (text) => commandLine.setPrompt(text, []),
    flash: (text) => commandLine.flash(text),
    snap: () => ctx.snapSettings(),
    gridSpacingMm: () => ctx.project.data.grid.spacingMm,
    objectAt: (slot, screen) => viewport.pick(slot, screen)[0] ?? viewport.pickBodies(slot, screen)[0] ?? null,
    selectionCentre,
    previewTransform: (ids, m) => {
      drawingScene.previewTransform(ids, m);
      bodyScene.previewTransform(bodyIds(ids), m ? matrixOf(m) : null);
    },
    previewCopy: (ids, m) => {
      drawingScene.previewCopy(ids, m);
      bodyScene.previewCopy(bodyIds(ids), m ? matrixOf(m) : null);
    },
    requestRender: () => viewport.requestRender(),
    copyStateChanged: () => {
      for (const listener of copyButtonListeners) listener();
    },
    clampBox: isTabletUi,
  });
  tools.gumballBoxOpen = () => drags.boxOpen;

  const piece: GumballDragsPiece & { onCopyState(listener: () => void): void } = {
    copy,
    drags,
    onCopyState(listener) {
      copyButtonListeners.push(listener);
    },
    grabHandle: (pointer) => drags.grab(pointer),
    onDrag: (pointer) => drags.move(pointer),
    onDragEnd: () => drags.end(),
    onDragCancel: () => drags.cancel(),
    onEscape: () => copy.setArmed(false),
    onEngineStateChange: () => {
      const running = engine.activeCommand;
      if (running && running.id !== 'copy') copy.setArmed(false);
      drags.updateCentre();
      copyButtonListeners.forEach((l) => l());
    },
    onDocumentChange: (event) => {
      if (event === 'history') return;
      if (event === 'selection') copy.selection(doc.selection.size);
      drags.updateCentre();
    },
    busy: () => drags.dragging,
    dispose: () => {
      drags.cancel();
      drags.closeBox();
      copyButtonListeners = [];
    },
  };
  byDocument.set(doc, piece);
  return piece;
}
