// A received project is unpacked only once the user wants it, in a worker: a file that inflates
// to gigabytes would otherwise hold the page for many seconds while the question waits. For the
// question itself only the history entry is read, to count its steps.
import { workerTask } from '../base/worker-task';
import type { ProjectDocument } from '../project/project-document';
import { runInSlices } from '../base/paused-work';
import { unpackInWorker } from '../project/project-file-work';
import { readSliceMs } from '../project/project-open';
import { projectZipReading, readProjectZip, type ProjectZipContent } from '../project/project-zip';
import type { LiveScene } from './live-change';
import { projectFromTransferContent, transferReadLimits, transferUndoSteps } from './transfer-zip';

export const transferUnpackTooSlowText = 'Die empfangene Zeichnung ließ sich nicht in zwei Minuten entpacken.';

export type TransferWork = { readonly kind: 'steps' | 'open'; readonly bytes: Uint8Array };

const reader = workerTask<TransferWork, ProjectZipContent | number | null>({
  start: () => new Worker(new URL('./transfer-unpack.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: (work) => (work.kind === 'steps' ? transferUndoSteps(work.bytes) : readProjectZip(work.bytes, transferReadLimits)),
  limitMs: 120_000,
  tooSlowText: transferUnpackTooSlowText,
});

/** The undo steps the file brings (see transferUndoSteps), off the page's thread; null when unknown. */
export async function transferSteps(bytes: Uint8Array): Promise<number | null> {
  try {
    return (await reader.run({ kind: 'steps', bytes })) as number | null;
  } catch {
    return null;
  }
}

/**
 * The drawing and data of a received live scene, within the transfer limits, as a project is
 * opened: unpacked in a worker, its records read on the page in the open's slices with pauses. (Read whole in
 * a worker, the drawing would come back as one structured copy, made on the page in one task.)
 */
export async function readLiveScene(bytes: Uint8Array): Promise<LiveScene> {
  const content = await runInSlices(projectZipReading(await unpackInWorker(bytes, transferReadLimits)), readSliceMs);
  return { data: content.data, drawing: content.drawing };
}

/** The received project file as a document, read off the page's thread within the transfer limits. */
export async function unpackTransfer(bytes: Uint8Array): Promise<ProjectDocument> {
  return projectFromTransferContent((await reader.run({ kind: 'open', bytes })) as ProjectZipContent);
}
