// The project file as a save writes it, made without holding the page: the big texts (drawing
// document, DXF copy, undo history) are written in pieces with pauses between them, and the
// archive is packed in a worker. The file has the same entries with the same bytes as
// `writeProjectZip` writes.
import type { HistorySnapshot } from '../document/history';
import { dxfPieces, type DxfInput } from '../exchange/dxf-writer';
import { drawingJsonPieces } from './drawing-json';
import { runInSlices } from '../base/paused-work';
import { historyEntryName, historyWriting } from './history-json';
import { packInWorker } from './project-file-work';
import type { ProjectDocument } from './project-document';
import { projectZipEntries } from './project-zip';

export interface SaveContent {
  readonly doc: ProjectDocument;
  readonly previewPng?: Uint8Array;
  /** The DXF copy's entities and layers, or nothing for no copy. */
  readonly dxf?: DxfInput;
  readonly modelStep?: string;
  readonly history?: HistorySnapshot;
}

/** Longest stretch of writing before the page gets its turn again. */
const sliceMs = 80;

const pause = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** The pieces as UTF-8, with a pause whenever a slice of time has gone by. */
async function encodeInSlices(pieces: Iterable<string>): Promise<Uint8Array[]> {
  const encoder = new TextEncoder();
  const out: Uint8Array[] = [];
  let start = performance.now();
  for (const piece of pieces) {
    if (piece !== '') out.push(encoder.encode(piece));
    if (performance.now() - start >= sliceMs) {
      await pause();
      start = performance.now();
    }
  }
  return out;
}

/**
 * The archive of the project with its copies and history, as `writeProjectZip` would write it.
 * The document must be a snapshot whose fields do not change meanwhile, and the history a
 * snapshot of the stacks (the drawing and the history's states never change).
 */
export async function buildProjectZip(content: SaveContent): Promise<Uint8Array> {
  const { doc } = content;
  const steps = content.history ? await runInSlices(historyWriting(content.history), sliceMs) : undefined;
  const drawingJson = await encodeInSlices(drawingJsonPieces(doc.drawing));
  const drawingDxf = content.dxf ? await encodeInSlices(dxfPieces(content.dxf)) : undefined;
  let files: Map<string, Uint8Array> | undefined;
  let history: Uint8Array[] | undefined;
  if (steps) {
    history = await encodeInSlices(steps.json);
    // The history document first, then its body files, as serializeHistory lists them.
    files = new Map([[historyEntryName, new Uint8Array(0)], ...steps.files]);
  }
  const entries = projectZipEntries(doc, content.previewPng, { modelStep: content.modelStep, files }, { drawingJson, drawingDxf, history });
  return packInWorker(entries);
}
