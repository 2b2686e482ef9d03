// The CAM panel, its preview layer and the twelve CAM commands as one piece
// that a workspace attaches. The context is taken structurally, so this module
// does not depend on the workspace that hosts it.
import { isNotAndroid } from '../base/platform';
import type { CommandDefinition } from '../commands/command-types';
import type { CommandEngine } from '../commands/command-engine';
import type { DocumentEvent, DrawingDocument } from '../document/drawing-document';
import { geometryWorker } from '../kernel/geometry-worker-client';
import type { Object3D } from 'three';
import { camCommands } from './cam-commands';
import { CamLayer } from './cam-layer';
import { CamPanel, type CamProject } from './cam-panel';
import { kernelCamOffset, type KernelCall } from './kernel-offset';
import { adoptProjectTools } from './tool-library';

/** What the piece needs of the workspace. */
export interface CamWorkspaceContext {
  readonly project: CamProject;
  readonly doc: DrawingDocument;
  readonly engine: CommandEngine;
  readonly viewport: {
    readonly root: HTMLElement;
    addToScene(object: Object3D): void;
    requestRender(): void;
  };
  markDirty(): void;
}

export interface CamWorkspacePiece {
  readonly commands?: readonly CommandDefinition[];
  /** Absent on Android, where the workspace has neither panel nor commands. */
  readonly panel?: CamPanel;
  readonly layer?: CamLayer;
  /** Called after a command added an operation: the place to switch the side panel to the CAM tab. */
  onShowPanel: (() => void) | null;
  onDocumentChange?(event: DocumentEvent): void;
  dispose?(): void;
}

/** Builds the piece for one workspace (the side panels piece holds it). */
export function camPanelPiece(ctx: CamWorkspaceContext, kernel: KernelCall = geometryWorker.call.bind(geometryWorker)): CamWorkspacePiece {
  // The project's tools join the machine's library when the project opens, on every device.
  adoptProjectTools(ctx.project.cam.tools);
  if (!isNotAndroid) return { onShowPanel: null };
  const layer = new CamLayer();
  ctx.viewport.addToScene(layer.group);
  layer.onChange = () => ctx.viewport.requestRender();
  const panel = new CamPanel({
    doc: ctx.project,
    cad: ctx.doc,
    bodyCache: ctx.engine.solids?.cache ?? null,
    layer,
    unit: ctx.project.data.units.display,
    markDirty: () => ctx.markDirty(),
    requestRender: () => ctx.viewport.requestRender(),
    overlayHost: ctx.viewport.root,
    offset: kernelCamOffset(kernel),
    kernel,
  });
  const piece: CamWorkspacePiece = {
    panel,
    layer,
    onShowPanel: null,
    commands: camCommands({
      addOperation: async (kind, ids, side) => {
        const added = await panel.addOperation(kind, ids, side);
        if (added) piece.onShowPanel?.();
      },
      openStock: () => panel.openStock(),
      openTools: () => panel.openTools(),
      simulate: () => panel.simulate(),
      exportGcode: () => panel.exportGcode(),
    }),
    onDocumentChange: (event) => {
      if ((event === 'entities' || event === 'layers') && panel.showPaths) void panel.recompute();
    },
    dispose: () => {
      panel.dispose();
      layer.dispose();
    },
  };
  return piece;
}
