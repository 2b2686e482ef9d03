// The seam between the project file and the CAM job's own file formats. The
// CAM module supplies the job record and its reader and writers; the project
// container only stores their texts under cam/cam.json and cam/werkzeuge.json.

/** The CAM job of a project; its fields belong to the CAM module. */
export type CamJob = unknown;

export interface CamStorage {
  /** A new job for a new project. */
  defaultCamJob(): CamJob;
  /** Text of cam/cam.json (the job without its tools). */
  writeCamFile(job: CamJob): string;
  /** Text of cam/werkzeuge.json (the job's tools as a tool list). */
  writeCamTools(job: CamJob): string;
  /** Never throws; counts the operations and tools it cannot use. */
  readCamJob(camText: string | undefined, toolsText: string | undefined): { cam: CamJob; skipped: number };
}

let provided: CamStorage | null = null;

/** Installed once at start-up by the CAM module. */
export function provideCamStorage(storage: CamStorage): void {
  provided = storage;
}

export function camStorage(): CamStorage {
  if (!provided) throw new Error('Die CAM-Dateien können nicht gelesen oder geschrieben werden: das CAM-Modul fehlt.');
  return provided;
}
