// The bytes of a big one-time URL of the host (a received scene of many megabytes) read in a
// worker and handed to the page without a copy: read on the page, taking in the response and
// making its buffer is a task of nearly a tenth of a second for a scene of 13 MB. Where the page
// has no workers (the unit tests in Node) it is read in place.
import { readBinaryUrl } from './read-url';
import { workerTask } from './worker-task';

const task = workerTask<string, ArrayBuffer>({
  start: () => new Worker(new URL('./read-url.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: readBinaryUrl,
  limitMs: 120_000,
  tooSlowText: 'Die Daten ließen sich nicht in zwei Minuten laden.',
});

export function readBinaryUrlOffThread(url: string): Promise<ArrayBuffer> {
  return task.run(url);
}
