// The work of the Base64 worker (see base64-off-thread.ts), apart from the worker's starting.
import { base64ToBytes, bytesToBase64 } from './base64';

/** Bytes become text; text (Base64) becomes bytes. */
export type Base64Work = Uint8Array | string;

export function doBase64Work(work: Base64Work): Base64Work {
  return typeof work === 'string' ? base64ToBytes(work) : bytesToBase64(work);
}

/** The bytes' buffer, handed over instead of copied. */
export const bytesHandedOver = (work: Base64Work): Transferable[] => (typeof work !== 'string' && work.buffer instanceof ArrayBuffer ? [work.buffer] : []);
