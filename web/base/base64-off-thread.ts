// Base64 text of big byte arrays (a project file handed to the host) made in a worker: for a file
// of many megabytes it is a task of a tenth of a second or more. Where the page has no workers
// (the unit tests in Node) it is made in place.
import { bytesToBase64 } from './base64';
import { workerTask } from './worker-task';

const task = workerTask<Uint8Array, string>({
  start: () => new Worker(new URL('./base64.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: bytesToBase64,
  limitMs: 120_000,
  tooSlowText: 'Die Datei ließ sich nicht in zwei Minuten umwandeln.',
  transfer: (bytes) => (bytes.buffer instanceof ArrayBuffer ? [bytes.buffer] : []),
});

/** The bytes' Base64 text (as `bytesToBase64`); the bytes stay the caller's (the worker gets a copy). */
export function bytesToBase64OffThread(bytes: Uint8Array): Promise<string> {
  return task.run(typeof Worker === 'undefined' ? bytes : bytes.slice());
}
