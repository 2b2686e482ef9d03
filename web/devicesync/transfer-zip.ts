// Project files that travel between devices: a whole project with its undo history (hand-over),
// and the drawing alone for a live view.
import { maxUndoSteps, type HistorySnapshot } from '../document/history';
import { historyEntryName, serializeHistory } from '../project/history-json';
import { readArchiveDirectory, unpackEntry } from '../project/zip-archive';
import type { ProjectDocument } from '../project/project-document';
import { buildProjectZip } from '../project/project-save-pack';
import { readProjectZip, writeProjectZip, type ProjectReadLimits, type ProjectZipContent } from '../project/project-zip';
import { agree, countText } from '../base/german-count';

/** The project file of a hand-over: no preview, with the undo history. */
export function buildTransferZip(doc: ProjectDocument, history: HistorySnapshot): Uint8Array {
  return writeProjectZip(doc, undefined, { files: serializeHistory(history) });
}

/** The project file of a live scene: no preview, no undo history, no exchange copies. */
export function buildLiveSceneZip(doc: ProjectDocument): Uint8Array {
  return writeProjectZip(doc);
}

/**
 * The same file made without holding the page: the drawing written in pieces with pauses, its
 * entries deflated in workers. A live run starts with it, and so does a receiver that lost track.
 */
export function liveSceneZipInPieces(doc: ProjectDocument): Promise<Uint8Array> {
  return buildProjectZip({ doc });
}

/**
 * What a received project may unpack to: twice the largest payload a transfer carries. A file
 * from another device is read before anyone looked at it, so it gets less room than a file the
 * user opens (a few megabytes that inflate to gigabytes are refused, not unpacked).
 */
export const transferReadLimits: ProjectReadLimits = { bytes: 1_073_741_824, entries: 50_000 };

/** A received project: unsaved, without a path, with its history when the file had one. */
export function projectFromTransfer(bytes: Uint8Array, limits: ProjectReadLimits = transferReadLimits): ProjectDocument {
  return projectFromTransferContent(readProjectZip(bytes, limits));
}

/** The document of a received project file's content (read elsewhere, say in a worker). */
export function projectFromTransferContent(read: ProjectZipContent): ProjectDocument {
  const doc: ProjectDocument = {
    data: read.data,
    notes: read.notes,
    path: null,
    dirty: true,
    drawing: read.drawing,
    cam: read.cam,
    gcode: read.gcode,
    warnings: read.skippedObjects > 0 ? [`${countText(read.skippedObjects, 'unlesbares Objekt', 'unlesbare Objekte')} ${agree(read.skippedObjects, 'wurde', 'wurden')} übersprungen.`] : [],
  };
  if (read.history) doc.history = read.history;
  return doc;
}

/** Most bytes the history entry may unpack to when its steps are counted for the question. */
export const historyPeekBytes = 64 * 1_048_576;

/**
 * The undo steps a received project file brings, read from its history entry alone (nothing else
 * is unpacked, and that entry only up to `historyPeekBytes`): 0 without a history, null when the
 * entry cannot be read.
 */
export function transferUndoSteps(bytes: Uint8Array): number | null {
  try {
    const entry = readArchiveDirectory(bytes).find((e) => e.name === historyEntryName);
    if (!entry) return 0;
    const json: unknown = JSON.parse(new TextDecoder().decode(unpackEntry(bytes, entry, { remaining: historyPeekBytes })));
    const undo = typeof json === 'object' && json !== null ? (json as { undo?: unknown }).undo : undefined;
    return Array.isArray(undo) ? Math.min(undo.length, maxUndoSteps) : null;
  } catch {
    return null;
  }
}
