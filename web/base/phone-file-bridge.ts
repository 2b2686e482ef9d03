// The phone shell's document picker and file access, through the bridge object `QuarvFiles` that the
// shell places on the global object. Picks answer later through the global callback `__quarvFile`.
import { base64ToBytes, bytesToBase64 } from './base64';
import { fileNameOfUri } from './file-names';
import { loadLastDocument, saveLastDocument } from './page-storage';

export interface QuarvFilesBridge {
  pickOpen(requestId: number, lastUri: string | null): void;
  pickCreate(requestId: number, fileName: string, mimeType: string, lastUri: string | null): void;
  read(uri: string): string | null | undefined;
  write(uri: string, base64Text: string): string | null | undefined | void;
  canWrite(uri: string): boolean;
}

export interface PickedDocument {
  readonly uri: string;
  readonly name: string;
}

type AnswerCallback = (requestId: number, uri: string | null | undefined, name: string | null | undefined) => void;

interface BridgeGlobals {
  QuarvFiles?: QuarvFilesBridge;
  __quarvFile?: AnswerCallback;
}

const globals = globalThis as unknown as BridgeGlobals;
const pending = new Map<number, (answer: PickedDocument | null) => void>();
let nextRequestId = 1;

function fileBridge(): QuarvFilesBridge | null {
  const bridge = globals.QuarvFiles;
  return bridge && typeof bridge === 'object' ? bridge : null;
}

/** Tested at every call: the bridge may appear after the page has loaded. */
export function hasFileBridge(): boolean {
  return fileBridge() !== null;
}

function installAnswerCallback(): void {
  if (typeof globals.__quarvFile === 'function') return;
  globals.__quarvFile = (requestId, uri, name) => {
    const resolve = pending.get(requestId);
    if (!resolve) return;
    pending.delete(requestId);
    if (!uri) {
      resolve(null);
      return;
    }
    saveLastDocument(uri);
    resolve({ uri, name: name || fileNameOfUri(uri) });
  };
}

function pick(call: (bridge: QuarvFilesBridge, id: number, lastUri: string | null) => void): Promise<PickedDocument | null> {
  const bridge = fileBridge();
  if (!bridge) return Promise.resolve(null);
  installAnswerCallback();
  const id = nextRequestId++;
  return new Promise((resolve) => {
    pending.set(id, resolve);
    try {
      call(bridge, id, loadLastDocument());
    } catch (error) {
      pending.delete(id);
      throw error;
    }
  });
}

/** The phone's document picker for opening; null when cancelled or without the bridge. */
export function bridgePickOpen(): Promise<PickedDocument | null> {
  return pick((bridge, id, lastUri) => bridge.pickOpen(id, lastUri));
}

/** The phone's document picker for a new document; null when cancelled or without the bridge. */
export function bridgePickCreate(fileName: string, mimeType: string): Promise<PickedDocument | null> {
  return pick((bridge, id, lastUri) => bridge.pickCreate(id, fileName, mimeType, lastUri));
}

export function bridgeRead(uri: string): Uint8Array {
  const text = fileBridge()?.read(uri);
  if (text === null || text === undefined) throw new Error('Die Datei ist nicht mehr erreichbar.');
  return base64ToBytes(text);
}

export function bridgeWrite(uri: string, bytes: Uint8Array): void {
  const bridge = fileBridge();
  if (!bridge) throw new Error('Speichern ist hier nicht möglich.');
  const failure = bridge.write(uri, bytesToBase64(bytes));
  if (typeof failure === 'string' && failure !== '') throw new Error(`Speichern fehlgeschlagen: ${failure}`);
  saveLastDocument(uri);
}

/** False on any error and without the bridge. */
export function bridgeCanWrite(uri: string): boolean {
  try {
    return fileBridge()?.canWrite(uri) === true;
  } catch {
    return false;
  }
}
