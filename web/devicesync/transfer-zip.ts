// Project files that travel between devices: a whole project with its undo history (hand-over),
// and the drawing alone for a live view.
import type { HistorySnapshot } from '../document/history';
import { serializeHistory } from '../project/history-json';
import type { ProjectDocument } from '../project/project-document';
import { readProjectZip, writeProjectZip } from '../project/project-zip';

/** The project file of a hand-over: no preview, with the undo history. */
export function buildTransferZip(doc: ProjectDocument, history: HistorySnapshot): Uint8Array {
  return writeProjectZip(doc, undefined, { files: serializeHistory(history) });
}

/** The project file of a live scene: no preview, no undo history, no exchange copies. */
export function buildLiveSceneZip(doc: ProjectDocument): Uint8Array {
  return writeProjectZip(doc);
}

/** A received project: unsaved, without a path, with its history when the file had one. */
export function projectFromTransfer(bytes: Uint8Array): ProjectDocument {
  const read = readProjectZip(bytes);
  const doc: ProjectDocument = {
    data: read.data,
    notes: read.notes,
    path: null,
    dirty: true,
    drawing: read.drawing,
    cam: read.cam,
    gcode: read.gcode,
    warnings: read.skippedObjects > 0 ? [`${read.skippedObjects} unlesbare(s) Objekt(e) wurden übersprungen.`] : [],
  };
  if (read.history) doc.history = read.history;
  return doc;
}
