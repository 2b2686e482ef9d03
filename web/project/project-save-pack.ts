// The project file as a save writes it, made without holding the page: the DXF copy is written
// and deflated in workers of its own, the drawing document and the undo history are written in
// pieces with pauses between them, and their text goes to workers to be encoded and deflated as
// it comes (a big text in runs, side by side), while the page goes on writing. The file has the
// entries `writeProjectZip` writes; a big text's entry is deflated in other blocks.
import type { HistorySnapshot } from '../document/history';
import type { Drawing } from '../document/drawing';
import type { DrawingLayer } from '../document/layer';
import { dxfPieces } from '../exchange/dxf-writer';
import { runInSlices } from '../base/paused-work';
import { packInPool, packTextInPool } from './deflate-pool';
import { joinedRuns } from './deflate-runs';
import { startDxfCopy, type DxfCopy } from './dxf-copy-work';
import { drawingJsonParts } from './drawing-json';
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
  /** The layers whose entities the DXF copy holds, or nothing for no copy. */
  readonly dxfLayers?: readonly DrawingLayer[];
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

/** Characters of text handed to a worker at a time, to be encoded and deflated apart from the rest. */
const runChars = 4 << 20;

/**
 * The pieces' text written with a pause whenever a slice of time has gone by, and handed to the
 * pool's workers run by run as it comes, to be encoded and deflated there side by side. A text
 * of one run is packed whole, with the bytes `writeProjectZip` gives it. Resolves once the text
 * is written, with its packing still under way.
 */
async function writeInRuns(pieces: Iterable<string>): Promise<{ packed: Promise<PackedData> }> {
  const runs: Promise<PackedData>[] = [];
  let texts: string[] = [];
  let chars = 0;
  let start = performance.now();
  for (const piece of pieces) {
    if (piece !== '') {
      texts.push(piece);
      chars += piece.length;
    }
    if (chars >= runChars) {
      const run = packTextInPool(texts, 'more');
      // Awaited with the others; one failing before then is not a failure of its own.
      run.catch(() => undefined);
      runs.push(run);
      texts = [];
      chars = 0;
    }
    if (performance.now() - start >= sliceMs) {
      await pause();
      start = performance.now();
    }
  }
  if (runs.length === 0) return { packed: packTextInPool(texts, 'whole') };
  runs.push(packTextInPool(texts, 'last'));
  return { packed: Promise.all(runs).then(joinedRuns) };
}

/** The drawing document's pieces, those of its list of entities fed to the DXF copy on the way. */
function* drawingJsonFeeding(drawing: Drawing, copy: DxfCopy | null): Generator<string> {
  for (const part of drawingJsonParts(drawing)) {
    if (copy && part.entitiesFrom !== undefined) copy.feed(part.text, part.entitiesFrom);
    yield part.text;
  }
}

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
  // Entries whose packing started while their text was written, by stand-ins for their pieces.
  const packing = new Map<readonly Uint8Array[], Promise<PackedData>>();
  const started = (packed: Promise<PackedData>): Uint8Array[] => {
    // Awaited when the archive is laid out; failing before then is not a failure of its own.
    packed.catch(() => undefined);
    const pieces: Uint8Array[] = [];
    packing.set(pieces, packed);
    return pieces;
  };
  // The DXF copy is made in its workers from the drawing document's pieces as the page writes them.
  const { dxfLayers } = content;
  const dxfCopy = dxfLayers ? startDxfCopy(dxfLayers, doc.drawing.entities.length) : null;
  const drawingJson = started((await writeInRuns(drawingJsonFeeding(doc.drawing, dxfCopy))).packed);
  let drawingDxf: Uint8Array[] | undefined;
  if (dxfCopy && dxfLayers) {
    drawingDxf = started(
      dxfCopy.end().catch(async (error: unknown) => {
        console.error('DXF-Kopie im Hintergrund nicht möglich', error);
        const ids = new Set(dxfLayers.map((l) => l.id));
        return packInPool(await encodeInSlices(dxfPieces({ entities: doc.drawing.entities.filter((e) => ids.has(e.layerId)), layers: dxfLayers })), 6);
      }),
    );
  }
  let files: Map<string, Uint8Array> | undefined;
  let history: Uint8Array[] | undefined;
  if (content.history) {
    const steps = await runInSlices(historyWriting(content.history), sliceMs);
    history = started((await writeInRuns(steps.json)).packed);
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
}
