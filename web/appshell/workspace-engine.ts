// The workspace's command line and command engine: the engine works on the document through its
// view adapter (previews, picking, the view it draws in), computes solids through the kernel, and
// gets the workspace's own commands beside every registered one.
import { toast } from '../base/toast';
import { isTabletUi } from '../base/platform';
import { CommandEngine } from '../commands/command-engine';
import { CommandLine } from '../commands/command-line';
import type { CommandViewAdapter } from '../commands/view-adapter';
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';
import { createOffsetCommand, createOffsetPanel } from '../drawtools/offset-command';
import { geometryWorker } from '../kernel/geometry-worker-client';
import { SolidsService } from '../kernel/solids-service';
import { createBrushBar } from '../sketching/brush-bar';
import { sketchCommands } from '../sketching/sketch-commands';
import { smoothingPanel } from '../sketching/smoothing-panel';
import { buildCommandList } from './command-registry';
import { openPaintPicker } from './paint-colors';
import { ownCommands } from './workspace-commands';
import type { WorkspaceParts } from './workspace-parts';

/** The command line, which hands typed lines, options and Escape to the engine built after it. */
export function buildCommandLine(parts: WorkspaceParts): CommandLine {
  return new CommandLine({
    onSubmit: (text) => parts.engine.submit(text),
    onOption: (key) => parts.engine.selectOption(key),
    onEscape: () => parts.actions.escape(),
    suggest: (text) => parts.engine.findCommands(text),
    isIdle: () => !parts.engine.isRunning,
    onFlash: (text, kind) => toast(text, kind, 'cmd'),
  });
}

/** The engine's view of the views: previews in the drawing scene, picks as records of the document. */
export function viewAdapter(parts: WorkspaceParts): CommandViewAdapter {
  const { doc, viewport } = parts;
  const { drawingScene } = parts.scenes;
  const entitiesOf = (ids: readonly string[]): Entity[] =>
    ids.map((id) => doc.entity(id)).filter((e): e is Entity => e !== undefined);
  const bodiesOf = (ids: readonly string[]): Body[] => ids.map((id) => doc.body(id)).filter((b): b is Body => b !== undefined);
  return {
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
      return parts.tools.freeform;
    },
    viewFrame: () => {
      const slot = viewport.maximized ?? viewport.active;
      const s = viewport.slots[slot];
      if (!s) return null;
      return { project: viewport.projector(slot), ortho: s.cam.def.ortho, kind: s.cam.def.kind };
    },
  };
}

/** The engine on the adapter, with the solids service over the workspace's shape cache. */
export function buildEngine(parts: WorkspaceParts): CommandEngine {
  const engine = new CommandEngine(parts.doc, parts.adapter, parts.commandLine, parts.unit);
  engine.touch = isTabletUi;
  const { shapeCache, bodyScene } = parts.scenes;
  engine.solids = new SolidsService(
    geometryWorker,
    shapeCache,
    (edges) => bodyScene.markEdges(edges),
    (faces) => bodyScene.markFaces(faces),
  );
  return engine;
}

/** Registers the workspace's own commands, the offset and the free-hand commands with the registered list. */
export function registerWorkspaceCommands(parts: WorkspaceParts): void {
  const { doc, engine, viewport, state } = parts;
  const { drawingScene } = parts.scenes;
  // The colour pickers open where the pointer last was over the views, else at the views' centre.
  const pickerPoint = () => {
    if (state.lastPointer) return state.lastPointer;
    const r = viewport.root.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  };
  const own = ownCommands({
    toggleDetails: () => {
      parts.tools.hud.setEnabled(!parts.tools.hud.isEnabled);
      return parts.tools.hud.isEnabled;
    },
    toggleObjectInfo: () => {
      parts.tools.objectInfo.setEnabled(!parts.tools.objectInfo.isEnabled);
      return parts.tools.objectInfo.isEnabled;
    },
    openFillColor: () => openPaintPicker(doc, 'fill', pickerPoint()),
    openStrokeColor: () => openPaintPicker(doc, 'stroke', pickerPoint()),
    insertImage: () => parts.actions.importFile(),
    showGrips: (entities) => parts.tools.showGrips(entities),
    hideGrips: () => parts.tools.hideGrips(),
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
  engine.register(buildCommandList([...own, createOffsetCommand({ offsetPanel: createOffsetPanel(parts.unit) }), ...sketch]));
}
