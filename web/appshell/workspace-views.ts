// The workspace's scenes and views: the drawing scene, the body display over the shape cache, and
// the viewport with the work areas, the background and the pieces' view hooks.
import type { AppSettings } from '../base/app-settings';
import { toast } from '../base/toast';
import type { DrawingDocument } from '../document/drawing-document';
import { ExactBodyBoxes } from '../kernel/exact-boxes';
import { geometryWorker } from '../kernel/geometry-worker-client';
import { ShapeCache } from '../kernel/shape-cache';
import { BodyScene } from '../viewing/body-scene';
import { DrawingScene } from '../viewing/drawing-scene';
import { Viewport, type ViewInteraction } from '../viewing/viewport';
import type { WorkspaceParts, WorkspaceScenes } from './workspace-parts';

/** The scenes of the document; `requestRender` asks the views (built later) for a frame. */
export function buildScenes(doc: DrawingDocument, requestRender: () => void): WorkspaceScenes {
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
  const exactBoxes = new ExactBodyBoxes(shapeCache, requestRender);
  shapeCache.onReady = refreshBodies;
  shapeCache.onError = (text) => toast(text, 'error');
  refreshBodies();
  return { drawingScene, bodyScene, shapeCache, exactBoxes, refreshBodies };
}

/** The views over the scenes, with the work areas and background placed and the first frame marked. */
export function buildViews(parts: WorkspaceParts, settings: AppSettings, interaction: ViewInteraction): Viewport {
  const { project, scenes, frame, pieces } = parts;
  const viewport = new Viewport({
    drawing: scenes.drawingScene,
    bodies: scenes.bodyScene,
    workArea: project.data.workArea,
    gridSpacingMm: project.data.grid.spacingMm,
    snap: parts.state.snap,
    onCursor: (info) => frame.showCursor(info),
    onStateChange: () => {
      frame.setLayout(viewport.maximized !== null);
      for (const piece of pieces) piece.onViewStateChange?.();
    },
    onTitleClick: (slot, button) => pieces.find((p) => p.openViewMenu)?.openViewMenu?.(slot, button),
    interaction,
  });
  parts.viewport = viewport;
  // The first frame once the views' shader programs are compiled, not in a task waiting for them.
  void viewport.compileShaders().then(() => viewport.requestRender());
  parts.actions.placeAreas();
  viewport.setBackground(settings.viewBg);
  // The time of the first drawn frame, for the start-up measurements.
  const markFirstFrame = () => {
    if (!frame.root.dataset.firstFrameAt) frame.root.dataset.firstFrameAt = String(performance.now());
  };
  viewport.afterRender.push(markFirstFrame);
  return viewport;
}
