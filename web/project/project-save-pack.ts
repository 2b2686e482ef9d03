// The project file as a save writes it, made without holding the page: the DXF copy is written
// and deflated in workers of its own, the drawing document and the undo history are written in pieces with
// pauses between them, and each entry is deflated in a worker as soon as its text is complete,
// while the page goes on with the next one. The file has the bytes `writeProjectZip` writes.
import type { HistorySnapshot } from '../document/history';
import { dxfPieces, type DxfInput } from '../exchange/dxf-writer';
import { runInSlices } from '../base/paused-work';
import { packInPool } from './deflate-pool';
import { packDxfCopy } from './dxf-copy-work';
import { drawingJsonPieces } from './drawing-json';
import { historyEntryName, historyWriting } from './history-json';
import type { ProjectDocument } from './project-document';
import { projectZipEntries } from './project-zip';
import { writeArchive, type PackedData } from './zip-writing';

export interface SaveContent {
  readonly doc: ProjectDocument;
  /**
   * The preview picture, or the function that makes it: called once the texts are written, so
   * that drawing the picture on the page's thread overlaps with the deflating in the workers.
   */
  readonly previewPng?: Uint8Array | (() => Promise<Uint8Array | undefined>);
  /** The DXF copy's entities and layers, or nothing for no copy. */
  readonly dxf?: DxfInput;
  /** The STEP copy, or the kernel's answer still to come (undefined for none). */
  readonly modelStep?: string | Promise<string | undefined>;
  readonly history?: HistorySnapshot;
}

/**
 * Longest stretch of writing before the page gets its turn again: well under the 100 ms a task
 * may take, since the collection of the texts' garbage falls into the stretches too.
 */
const sliceMs = 40;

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
  const mtime = Date.now();
  // Entries whose packing started as soon as their text was complete, by their pieces.
  const packing = new Map<readonly Uint8Array[], Promise<PackedData>>();
  const startPacking = (pieces: Uint8Array[]): Uint8Array[] => {
    packing.set(pieces, packInPool(pieces, 6));
    return pieces;
  };
  try {
    // The DXF copy first: its worker writes it while the page writes the other documents.
    let drawingDxf: Uint8Array[] | undefined;
    if (content.dxf) {
      const dxf = content.dxf;
      drawingDxf = [];
      packing.set(
        drawingDxf,
        packDxfCopy(dxf).catch(async (error: unknown) => {
          console.error('DXF-Kopie im Hintergrund nicht möglich', error);
          return packInPool(await encodeInSlices(dxfPieces(dxf)), 6);
        }),
      );
    }
    const drawingJson = startPacking(await encodeInSlices(drawingJsonPieces(doc.drawing)));
    let files: Map<string, Uint8Array> | undefined;
    let history: Uint8Array[] | undefined;
    if (content.history) {
      const steps = await runInSlices(historyWriting(content.history), sliceMs);
      history = startPacking(await encodeInSlices(steps.json));
      // The history document first, then its body files, as serializeHistory lists them.
      files = new Map([[historyEntryName, new Uint8Array(0)], ...steps.files]);
    }
    const modelStep = await content.modelStep;
    const previewPng = typeof content.previewPng === 'function' ? await content.previewPng() : content.previewPng;
    const entries = projectZipEntries(doc, previewPng, { modelStep, files }, { drawingJson, drawingDxf, history });
    const packed = await Promise.all(entries.map(([, pieces, level]) => packing.get(pieces) ?? packInPool(pieces, level)));
    return writeArchive(
      entries.map(([name], i) => [name, packed[i]] as const),
      mtime,
    );
  } finally {
    // A failure on the way leaves no packing unawaited (its own failure is the same or none).
    for (const p of packing.values()) p.catch(() => undefined);
  }
}
