// Compressing a project file: for a big drawing the deflate takes seconds, so a save hands the
// prepared entries (bytes, handed over rather than copied) to a worker and the window keeps
// answering meanwhile. Where there is no worker the work is done in place.
import { workerTask } from '../base/worker-task';
import { zipEntries, type ProjectZipEntries } from '../project/project-zip';

export const packTooSlowText = 'Das Projekt ließ sich nicht in zehn Minuten packen.';

/** The buffers of the entries, each once (entries may share one). */
export function entryBuffers(entries: ProjectZipEntries): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  for (const name of Object.keys(entries)) buffers.add(entries[name][0].buffer as ArrayBuffer);
  return [...buffers];
}

const packer = workerTask<ProjectZipEntries, Uint8Array>({
  start: () => new Worker(new URL('./project-pack.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: zipEntries,
  limitMs: 600_000,
  tooSlowText: packTooSlowText,
  transfer: entryBuffers,
});

/** The archive of the entries, compressed in a worker; the entries' bytes are handed over. */
export function zipEntriesAway(entries: ProjectZipEntries): Promise<Uint8Array> {
  return packer.run(entries);
}
