// The workspace's document-change hub: every change of the document reaches the scenes (only the
// changed records are rebuilt), the project record and its dirty mark, the title, the undo
// buttons and the engine's idle prompt, books a frame, and is told to every piece in its order.
import type { WorkspaceParts } from './workspace-parts';

/** Follows the document's changes; returns the function that stops following them. */
export function connectDocumentHub(parts: WorkspaceParts): () => void {
  const { doc, project, pieces, engine, frame, viewport, actions } = parts;
  const { drawingScene, bodyScene, refreshBodies } = parts.scenes;
  return doc.onChange((event) => {
    if (event === 'entities' || event === 'layers') {
      drawingScene.update(doc.state.entities, doc.state.layers, doc.entityChange);
      drawingScene.setSelection(doc.selection);
      refreshBodies();
      project.drawing = doc.state;
      project.dirty = true;
      actions.refresh();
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
}
