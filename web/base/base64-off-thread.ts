// Base64 text of big byte arrays (a project file handed to the host) made in a worker, and the
// bytes of big Base64 text (a project file the host received) read there: for a file of many
// megabytes either is a task of a tenth of a second or more. Where the page has no workers (the
// unit tests in Node) it is done in place.
import { bytesHandedOver, doBase64Work, type Base64Work } from './base64-work';
import { workerTask } from './worker-task';

const task = workerTask<Base64Work, Base64Work>({
  start: () => new Worker(new URL('./base64.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: doBase64Work,
  limitMs: 120_000,
  tooSlowText: 'Die Datei ließ sich nicht in zwei Minuten umwandeln.',
  transfer: bytesHandedOver,
});

/** The bytes' Base64 text (as `bytesToBase64`); the bytes stay the caller's (the worker gets a copy). */
export async function bytesToBase64OffThread(bytes: Uint8Array): Promise<string> {
  return (await task.run(typeof Worker === 'undefined' ? bytes : bytes.slice())) as string;
}

/** The bytes of Base64 text (as `base64ToBytes`, and throwing as it does on text that is not Base64). */
export async function base64ToBytesOffThread(text: string): Promise<Uint8Array> {
  return (await task.run(text)) as Uint8Array;
}
