// The byte work of opening a project file, inflating and checking its entries, runs in a worker,
// so that the window keeps answering while a big project is read (a save deflates in the workers
// of deflate-pool.ts). Where the page has no workers (the unit tests in Node) it runs in place.
import { workerTask } from '../base/worker-task';
import { ProjectFileError } from './project-data';
import { unpackProjectPart, unpackProjectZip, type ProjectReadLimits, type UnpackedPart, type UnpackedProject } from './project-zip';

/** Unpacking a whole archive, or one part of it (see unpackProjectPart). */
export type ProjectFileWork = {
  readonly kind: 'unpack';
  readonly bytes: Uint8Array;
  readonly limits: ProjectReadLimits;
  readonly part?: 'first' | { readonly used: number; readonly historyDropped: boolean };
};

/** The worker's answer: an error of the file is handed back as its message, to be thrown again here. */
export type ProjectFileAnswer =
  | { readonly kind: 'unpacked'; readonly project: UnpackedProject | UnpackedPart }
  | { readonly kind: 'refused'; readonly message: string };

export const projectFileTooSlowText = 'Die Projektdatei ließ sich nicht in fünf Minuten verarbeiten.';

/** Does the work; a `ProjectFileError` becomes the answer "refused". */
export function doProjectFileWork(work: ProjectFileWork): ProjectFileAnswer {
  try {
    const project = work.part ? unpackProjectPart(work.bytes, work.limits, work.part) : unpackProjectZip(work.bytes, work.limits);
    return { kind: 'unpacked', project };
  } catch (error) {
    if (error instanceof ProjectFileError) return { kind: 'refused', message: error.message };
    throw error;
  }
}

/** The buffers a request or an answer hands over instead of copying (each once). */
export function handedOver(value: ProjectFileWork | ProjectFileAnswer): Transferable[] {
  const buffers = new Set<ArrayBuffer>();
  const add = (bytes: Uint8Array) => {
    if (bytes.buffer instanceof ArrayBuffer) buffers.add(bytes.buffer);
  };
  if (value.kind === 'unpack') add(value.bytes);
  else if (value.kind === 'unpacked') {
    value.project.files.forEach(add);
    for (const cuts of value.project.cuts.values()) if (cuts.buffer instanceof ArrayBuffer) buffers.add(cuts.buffer);
  }
  return [...buffers];
}

const task = workerTask<ProjectFileWork, ProjectFileAnswer>({
  start: () => new Worker(new URL('./project-file.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: doProjectFileWork,
  limitMs: 300_000,
  tooSlowText: projectFileTooSlowText,
  transfer: handedOver,
});

async function unpackWork(bytes: Uint8Array, limits: ProjectReadLimits, part: ProjectFileWork['part']): Promise<UnpackedProject | UnpackedPart> {
  // A copy goes to the worker: the caller keeps the file's bytes (for the in-app copy or a backup).
  const answer = await task.run({ kind: 'unpack', bytes: typeof Worker === 'undefined' ? bytes : bytes.slice(), limits, part });
  if (answer.kind === 'refused') throw new ProjectFileError(answer.message);
  if (answer.kind !== 'unpacked') throw new Error('Die Projektdatei ließ sich nicht entpacken.');
  return answer.project;
}

/** Unpacks a project archive off the page's thread (`unpackProjectZip`); the bytes stay the caller's. */
export function unpackInWorker(bytes: Uint8Array, limits: ProjectReadLimits): Promise<UnpackedProject> {
  return unpackWork(bytes, limits, undefined);
}

/**
 * Unpacks a project archive off the page's thread in two parts (`unpackProjectPart`): the first
 * as soon as it is done, the later part (the history, and the copies checked) meanwhile. A
 * refusal of the later part is its promise's.
 */
export async function unpackInWorkerInParts(
  bytes: Uint8Array,
  limits: ProjectReadLimits,
): Promise<{ readonly first: UnpackedProject; readonly later: Promise<UnpackedProject> }> {
  const first = (await unpackWork(bytes, limits, 'first')) as UnpackedPart;
  const later = unpackWork(bytes, limits, { used: first.used, historyDropped: first.historyDropped });
  later.catch(() => undefined);
  return { first, later };
}
