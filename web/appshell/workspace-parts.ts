// The parts of one workspace as its builders make them, in this order: the document, the scenes,
// the command line, the frame, the views, the engine on its view adapter, the tools over the views,
// the listed pieces. A builder reads the parts made before it at once and later ones only from
// callbacks, which run after the workspace is complete.
import type { SnapSettings } from '../snapping/snap-rules';
import type { CommandEngine } from '../commands/command-engine';
import type { CommandLine } from '../commands/command-line';
import type { CommandViewAdapter } from '../commands/view-adapter';
import type { DrawingDocument } from '../document/drawing-document';
import type { LengthUnit } from '../geometry/length';
import type { ExactBodyBoxes } from '../kernel/exact-boxes';
import type { ShapeCache } from '../kernel/shape-cache';
import type { ProjectDocument } from '../project/project-document';
import type { BodyScene } from '../viewing/body-scene';
import type { DrawingScene } from '../viewing/drawing-scene';
import type { Viewport } from '../viewing/viewport';
import type { WorkspaceActions } from './workspace-actions';
import type { WorkspaceFrame } from './workspace-frame';
import type { WorkspaceTools } from './workspace-wiring';
import type { WorkspacePiece } from './workspace';

/** The drawing and the bodies as the views show them. */
export interface WorkspaceScenes {
  readonly drawingScene: DrawingScene;
  readonly bodyScene: BodyScene;
  readonly shapeCache: ShapeCache;
  readonly exactBoxes: ExactBodyBoxes;
  /** Brings the bodies' display up to the document (meshes the shape cache has, selection). */
  refreshBodies(): void;
}

/** What changes while the workspace is open and is not part of the document. */
export interface WorkspaceState {
  snap: SnapSettings;
  /** A drag or stroke in progress, for the backup timer. */
  dragging: boolean;
  /** Where the pointer last was over the views, in page pixels. */
  lastPointer: { x: number; y: number } | null;
  disposed: boolean;
}

export interface WorkspaceParts {
  readonly project: ProjectDocument;
  readonly doc: DrawingDocument;
  readonly unit: LengthUnit;
  readonly state: WorkspaceState;
  /** The tools over the views first, then the listed pieces in their order. */
  readonly pieces: WorkspacePiece[];
  scenes: WorkspaceScenes;
  commandLine: CommandLine;
  frame: WorkspaceFrame;
  viewport: Viewport;
  adapter: CommandViewAdapter;
  engine: CommandEngine;
  tools: WorkspaceTools;
  actions: WorkspaceActions;
}
