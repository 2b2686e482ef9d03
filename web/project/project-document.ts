// The open project in memory: projekt.json's record, notes, drawing, CAM job
// and G-code, with where it lives and whether it has unsaved changes.
import type { Drawing } from '../document/drawing';
import { emptyDrawing } from '../document/drawing';
import type { HistorySnapshot } from '../document/history';
import { newId } from '../document/ids';
import type { LengthUnit } from '../geometry/length';
import type { CamJob } from '../machining/cam-job';
import { defaultCamJob } from '../machining/cam-job';
import type { ProjectData, WorkArea } from './project-data';
import { newProjectData } from './project-data';

export interface ProjectDocument {
  data: ProjectData;
  notes: string;
  /** A file path, a phone content URI, or null (never saved, or opened without a path). */
  path: string | null;
  dirty: boolean;
  drawing: Drawing;
  cam: CamJob;
  /** File name -> text of the G-code last written for the project. */
  gcode: ReadonlyMap<string, string>;
  /** Messages from opening, shown once and then emptied. */
  warnings?: string[];
  /** The undo/redo stacks read from the file; the workspace restores them and removes the field. */
  history?: HistorySnapshot;
}

export interface NewProjectOptions {
  readonly name: string;
  readonly displayUnit: LengthUnit;
  readonly workArea: WorkArea;
}

/** A new, unsaved project with an empty drawing and the default CAM job. */
export function createProject(options: NewProjectOptions): ProjectDocument {
  return {
    data: newProjectData(newId(), options.name, options.displayUnit, options.workArea),
    notes: '',
    path: null,
    dirty: true,
    drawing: emptyDrawing(),
    cam: defaultCamJob(),
    gcode: new Map(),
  };
}
