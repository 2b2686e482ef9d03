// Opening a project file without holding the page: the worker inflates the archive, the page
// reads the drawing in slices while the worker inflates the history, then reads the history.
import { runInSlices } from '../base/paused-work';
import { unpackInWorkerInParts } from './project-file-work';
import { laterHistoryReading, projectFromContent, projectReadLimits, projectZipReading, type OpenedArchive, type ProjectReadLimits } from './project-zip';

/**
 * Longest stretch of reading before the page gets its turn: well under the 100 ms a task may
 * take, since parsing a big file's documents leaves garbage whose collection falls into the
 * stretches too (in the window, 40-70 ms of collection inside an 80 ms stretch).
 */
export const readSliceMs = 30;

/** `projectFromZip` off the page's thread and in slices; throws `ProjectFileError` as it does. */
export async function openProjectArchive(bytes: Uint8Array, path: string | null, limits: ProjectReadLimits = projectReadLimits): Promise<OpenedArchive> {
  const { first, later } = await unpackInWorkerInParts(bytes, limits);
  const content = await runInSlices(projectZipReading(first), readSliceMs);
  return projectFromContent(await runInSlices(laterHistoryReading(content, await later), readSliceMs), path);
}
