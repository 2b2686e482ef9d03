// The project file: an ordinary ZIP archive with projekt.json, notes, readme,
// the drawing with one file per body, DXF and STEP copies, the CAM job, G-code,
// the undo history and a preview picture.
import { zipSync, type ZipOptions } from 'fflate';
import { bytesToDataUrl } from '../base/base64';
import { isAndroid } from '../base/platform';
import type { Drawing } from '../document/drawing';
import { emptyDrawing } from '../document/drawing';
import type { HistorySnapshot } from '../document/history';
import { readCamJob, writeCamFile, writeCamTools } from '../machining/cam-file';
import type { CamJob } from '../machining/cam-job';
import { runAtOnce, type PausableWork } from '../base/paused-work';
import { bodyFiles, drawingEntryName, drawingFromDocument, writeDrawingJson, type DrawingReadResult } from './drawing-json';
import { historyCutText, historyEntryName, historyReading, historyReferenceCap } from './history-json';
import { findListCuts, parseInPieces, type ListCuts } from './json-pieces';
import type { ProjectDocument } from './project-document';
import type { ProjectData } from './project-data';
import { hasProjectId, ProjectFileError, readProjectData } from './project-data';
import { ArchiveTooLargeError, joinedBytes, readArchiveDirectory, unpackEntry, type ArchiveEntry, type UnpackBudget } from './zip-archive';
import { agree, countText } from '../base/german-count';

export const readmeText = [
  'Quarvel – Projektdatei',
  '========================',
  '',
  'Diese Datei ist ein normales ZIP-Archiv (offenes Format).',
  'Zum Hineinschauen die Endung .prcad in .zip ändern.',
  '',
  'Inhalt:',
  '  projekt.json        Projektdaten (lesbares JSON, alle Maße in Millimetern)',
  '  notizen.md          Notizen zum Projekt (Material, Fräszeiten …)',
  '  vorschau.png        Vorschaubild',
  '  cad/zeichnung.json  Ebenen und Kurven (lesbares JSON, mm)',
  '  cad/zeichnung.dxf   Dieselbe Zeichnung als DXF – öffnet in Rhino, Fusion, FreeCAD …',
  '  cad/koerper/*.brep  3D-Körper exakt (Open-CASCADE-BREP, Text)',
  '  cad/netze/*.stl     importierte Dreiecksnetze (STL, mm)',
  '  cad/modell.step     alle Körper zusammen als STEP – öffnet in jedem 3D-CAD',
  '',
  '  cam/cam.json        Fräsen: Werkstück, Maschine, Bearbeitungen (lesbares JSON, mm)',
  '  cam/werkzeuge.json  benutzte Werkzeuge (gemeinsames pramo-Werkzeugformat)',
  '  gcode/*.nc          zuletzt erzeugter G-Code (DIN 66025, WinPC-NC)',
  '',
].join('\n') + '\n';

export interface ProjectReadLimits {
  /** Most bytes the archive may unpack to. */
  readonly bytes: number;
  readonly entries: number;
}

export const desktopReadLimits: ProjectReadLimits = { bytes: 2_147_483_648, entries: 50_000 };
export const androidReadLimits: ProjectReadLimits = { bytes: 1_073_741_824, entries: 50_000 };
export const projectReadLimits: ProjectReadLimits = isAndroid ? androidReadLimits : desktopReadLimits;

export interface ProjectZipExtras {
  readonly drawingDxf?: string;
  readonly modelStep?: string;
  /** Further entries (the undo history); each replaces an earlier entry of its name. */
  readonly files?: ReadonlyMap<string, Uint8Array>;
}

export interface ProjectZipContent {
  readonly data: ProjectData;
  readonly notes: string;
  readonly previewPng: Uint8Array | null;
  readonly drawing: Drawing;
  readonly cam: CamJob;
  readonly gcode: ReadonlyMap<string, string>;
  readonly skippedObjects: number;
  /** True when cad/zeichnung.json exists but is no readable document. */
  readonly drawingUnreadable: boolean;
  /** True when projekt.json had no usable id and the project got a fresh one. */
  readonly idRenewed: boolean;
  readonly history: HistorySnapshot | null;
  readonly historyDropped: boolean;
  /** The message that only the newest steps of the history were read, or null. */
  readonly historyCut: string | null;
}

const encoder = new TextEncoder();
const text = (bytes: Uint8Array): string => new TextDecoder().decode(bytes);

const notReadable = 'Die Datei ist kein gültiges Quarvel-Projekt (kein ZIP).';

function tooLarge(limits: ProjectReadLimits): ProjectFileError {
  const mb = Math.round(limits.bytes / 1_048_576);
  return new ProjectFileError(`Die Datei ist entpackt zu groß (über ${mb} MB) und wird nicht geöffnet.`);
}

/** One entry of an archive to be written: its name, its bytes (in pieces, joined in order) and its deflate level. */
export type PackEntry = readonly [name: string, pieces: readonly Uint8Array[], level: 0 | 6];

/** The texts of the drawing document and the DXF copy, made beforehand (in pieces) instead of here. */
export interface PreparedTexts {
  readonly drawingJson?: readonly Uint8Array[];
  readonly drawingDxf?: readonly Uint8Array[];
  readonly history?: readonly Uint8Array[];
}

/**
 * The archive's entries in writing order. Writes drawing, CAM job, G-code, notes and data as the
 * caller prepared them; an extra file replaces an earlier entry of its name.
 */
export function projectZipEntries(
  doc: ProjectDocument,
  previewPng?: Uint8Array,
  extras: ProjectZipExtras = {},
  prepared: PreparedTexts = {},
): PackEntry[] {
  const entries = new Map<string, PackEntry>();
  const add = (name: string, pieces: readonly Uint8Array[], level: 0 | 6 = 6): void => {
    entries.delete(name);
    entries.set(name, [name, pieces, level]);
  };
  const one = (bytes: Uint8Array): Uint8Array[] => [bytes];
  add('projekt.json', one(encoder.encode(JSON.stringify(doc.data, null, 2))));
  add('notizen.md', one(encoder.encode(doc.notes)));
  add('LIESMICH.txt', one(encoder.encode(readmeText)));
  add(drawingEntryName, prepared.drawingJson ?? one(encoder.encode(writeDrawingJson(doc.drawing))));
  if (prepared.drawingDxf) add('cad/zeichnung.dxf', prepared.drawingDxf);
  else if (extras.drawingDxf !== undefined) add('cad/zeichnung.dxf', one(encoder.encode(extras.drawingDxf)));
  if (extras.modelStep !== undefined) add('cad/modell.step', one(encoder.encode(extras.modelStep)));
  for (const [name, bytes] of bodyFiles(doc.drawing)) add(name, one(bytes));
  add('cam/cam.json', one(encoder.encode(writeCamFile(doc.cam))));
  add('cam/werkzeuge.json', one(encoder.encode(writeCamTools(doc.cam.tools))));
  for (const [fileName, code] of doc.gcode) add(`gcode/${fileName.replace(/[/\\]/g, '_')}`, one(encoder.encode(code)));
  for (const [name, bytes] of extras.files ?? []) add(name, name === historyEntryName && prepared.history ? prepared.history : one(bytes));
  if (previewPng) add('vorschau.png', one(previewPng), 0);
  return [...entries.values()];
}

/** Packs the entries: deflate level 6, the preview stored; `mtime` is the time every entry carries. */
export function packEntries(entries: readonly PackEntry[], mtime: number = Date.now()): Uint8Array {
  // A prototype-free object, so that no entry name can collide with a property every object has.
  const files: Record<string, [Uint8Array, ZipOptions]> = Object.create(null);
  for (const [name, pieces, level] of entries) files[name] = [joinedBytes(pieces), { level, mtime }];
  return zipSync(files);
}

/** The project's archive. Writes drawing, CAM job, G-code, notes and data as the caller prepared them. */
export function writeProjectZip(doc: ProjectDocument, previewPng?: Uint8Array, extras: ProjectZipExtras = {}): Uint8Array {
  return packEntries(projectZipEntries(doc, previewPng, extras));
}

/** The archive's entries from its central directory; throws the not-a-ZIP error. */
function readDirectory(bytes: Uint8Array): ArchiveEntry[] {
  let entries: ArchiveEntry[];
  try {
    entries = readArchiveDirectory(bytes);
  } catch {
    throw new ProjectFileError(notReadable);
  }
  if (entries.some((e) => e.method !== 0 && e.method !== 8)) throw new ProjectFileError(notReadable);
  return entries;
}

/**
 * Unpacks the listed entries, counting the bytes actually inflated rather than trusting the sizes
 * the archive declares (an entry that unpacks to more than the limit allows is stopped there), and
 * checking each entry's size and CRC-32 against the directory.
 */
function unpack(
  bytes: Uint8Array,
  directory: readonly ArchiveEntry[],
  limits: ProjectReadLimits,
  budget: UnpackBudget,
  skip: (name: string) => boolean,
): Map<string, Uint8Array> {
  const files = new Map<string, Uint8Array>();
  for (const entry of directory) {
    if (skip(entry.name)) continue;
    try {
      files.set(entry.name, unpackEntry(bytes, entry, budget));
    } catch (error) {
      if (error instanceof ArchiveTooLargeError) throw tooLarge(limits);
      throw new ProjectFileError(notReadable);
    }
  }
  return files;
}

/** The unpacked entries of an archive, and whether its history was left packed for its size. */
export interface UnpackedProject {
  readonly files: Map<string, Uint8Array>;
  readonly historyDropped: boolean;
  /** Where the drawing's and the history's lists of entities may be parsed piece by piece, by entry name. */
  readonly cuts: Map<string, ListCuts>;
}

/** Reads a project archive; throws `ProjectFileError` with the message for the user. */
export function readProjectZip(bytes: Uint8Array, limits: ProjectReadLimits = projectReadLimits): ProjectZipContent {
  return projectZipContent(unpackProjectZip(bytes, limits));
}

/** The archive's directory after the size test, and whether the history is to be left packed. */
function sizeTested(bytes: Uint8Array, limits: ProjectReadLimits): { directory: ArchiveEntry[]; historyDropped: boolean } {
  const directory = readDirectory(bytes);
  if (directory.length > limits.entries) throw tooLarge(limits);
  let total = 0;
  let historyBytes = 0;
  for (const entry of directory) {
    const declared = Math.max(entry.size, entry.packedSize);
    total += declared;
    if (entry.name.startsWith('sync/')) historyBytes += declared;
  }
  const historyDropped = total > limits.bytes && total - historyBytes <= limits.bytes;
  if (total > limits.bytes && !historyDropped) throw tooLarge(limits);
  return { directory, historyDropped };
}

/**
 * Where the big documents' lists may be cut; found where the bytes are unpacked anyway (in the
 * worker), so that the page reads the documents in pieces.
 */
function cutsOf(files: ReadonlyMap<string, Uint8Array>): Map<string, ListCuts> {
  const cuts = new Map<string, ListCuts>();
  for (const name of [drawingEntryName, historyEntryName]) {
    const entry = files.get(name);
    const found = entry && findListCuts(entry, 'entities');
    if (found) cuts.set(name, found);
  }
  return cuts;
}

/**
 * The byte work of reading a project archive: its directory, the size limits, inflating and the
 * CRC checks. Throws `ProjectFileError` with the message for the user.
 */
export function unpackProjectZip(bytes: Uint8Array, limits: ProjectReadLimits = projectReadLimits): UnpackedProject {
  const { directory, historyDropped } = sizeTested(bytes, limits);
  const files = unpack(bytes, directory, limits, { remaining: limits.bytes }, (name) => historyDropped && name.startsWith('sync/'));
  return { files, historyDropped, cuts: cutsOf(files) };
}

/**
 * Entries an open needs only at its end: the undo history, read last, and the readme and the
 * copies for other programs, which are only checked.
 */
export function isLaterEntry(name: string): boolean {
  return name.startsWith('sync/') || name === 'LIESMICH.txt' || name === 'cad/zeichnung.dxf' || name === 'cad/modell.step';
}

/** A part of an unpacked archive, with the bytes inflated for it. */
export interface UnpackedPart extends UnpackedProject {
  readonly used: number;
}

/**
 * `unpackProjectZip` in two parts, so that the page can read the drawing while the rest is
 * inflated: first every entry but the later ones (`isLaterEntry`), then those, within what the
 * first part left of the byte limit. The later part's files are the history's; the copies are
 * only checked. Throws `ProjectFileError` as `unpackProjectZip` does.
 */
export function unpackProjectPart(
  bytes: Uint8Array,
  limits: ProjectReadLimits,
  part: 'first' | { readonly used: number; readonly historyDropped: boolean },
): UnpackedPart {
  if (part === 'first') {
    const { directory, historyDropped } = sizeTested(bytes, limits);
    const budget = { remaining: limits.bytes };
    const files = unpack(bytes, directory, limits, budget, isLaterEntry);
    return { files, historyDropped, cuts: cutsOf(files), used: limits.bytes - budget.remaining };
  }
  const budget = { remaining: limits.bytes - part.used };
  const skip = (name: string): boolean => !isLaterEntry(name) || (part.historyDropped && name.startsWith('sync/'));
  const checked = unpack(bytes, readDirectory(bytes), limits, budget, skip);
  const files = new Map([...checked].filter(([name]) => name.startsWith('sync/')));
  return { files, historyDropped: part.historyDropped, cuts: cutsOf(files), used: limits.bytes - budget.remaining };
}

/** The project read from its unpacked entries; throws `ProjectFileError` with the message for the user. */
export function projectZipContent(unpacked: UnpackedProject): ProjectZipContent {
  return runAtOnce(projectZipReading(unpacked));
}

/** The work of `projectZipContent`, pausing within the drawing and the history (see paused-work.ts). */
export function* projectZipReading({ files, historyDropped, cuts }: UnpackedProject): PausableWork<ProjectZipContent> {
  const projectBytes = files.get('projekt.json');
  if (!projectBytes) throw new ProjectFileError('In der Datei fehlt projekt.json.');
  let parsed: unknown;
  try {
    parsed = JSON.parse(text(projectBytes));
  } catch {
    throw new ProjectFileError('projekt.json ist beschädigt.');
  }
  const data = readProjectData(parsed);

  const notesBytes = files.get('notizen.md');
  const drawingBytes = files.get(drawingEntryName);
  let drawingRead: DrawingReadResult = { drawing: emptyDrawing(), skipped: 0, unreadable: false };
  if (drawingBytes) {
    let doc: unknown;
    try {
      doc = yield* parseInPieces(drawingBytes, 'entities', cuts.get(drawingEntryName) ?? null);
    } catch {
      doc = undefined;
    }
    drawingRead = yield* drawingFromDocument(doc, (name) => files.get(name));
  }
  const camBytes = files.get('cam/cam.json');
  const toolBytes = files.get('cam/werkzeuge.json');
  const camRead = readCamJob(camBytes && text(camBytes), toolBytes && text(toolBytes));

  const gcode = new Map<string, string>();
  for (const [name, content] of files) {
    // Folder entries (names ending in "/") that other ZIP tools add are no G-code files.
    if (name.startsWith('gcode/') && name.length > 'gcode/'.length && !name.endsWith('/')) {
      gcode.set(name.slice('gcode/'.length), text(content));
    }
  }
  const preview = files.get('vorschau.png');
  const historyRead = historyDropped ? null : yield* historyReading(files, historyReferenceCap, cuts.get(historyEntryName) ?? null);
  return {
    data,
    notes: notesBytes ? text(notesBytes) : '',
    previewPng: preview ?? null,
    drawing: drawingRead.drawing,
    cam: camRead.cam,
    gcode,
    skippedObjects: Math.max(0, drawingRead.skipped) + camRead.skipped,
    drawingUnreadable: drawingRead.unreadable,
    idRenewed: !hasProjectId(parsed),
    history: historyRead?.history ?? null,
    historyDropped,
    historyCut: historyRead ? historyCutText(historyRead) : null,
  };
}

/** The content read from the first part of an archive, with the history of its later part (see unpackProjectPart). */
export function* laterHistoryReading(content: ProjectZipContent, later: UnpackedProject): PausableWork<ProjectZipContent> {
  if (later.historyDropped) return content;
  const historyRead = yield* historyReading(later.files, historyReferenceCap, later.cuts.get(historyEntryName) ?? null);
  return { ...content, history: historyRead?.history ?? null, historyCut: historyRead ? historyCutText(historyRead) : null };
}

export const unreadableDrawingText =
  'Die Zeichnung der Datei (cad/zeichnung.json) ließ sich nicht lesen – das Projekt ist ohne sie geöffnet.';

export interface OpenedArchive {
  readonly doc: ProjectDocument;
  /** The archive's preview as a data URL, or null. */
  readonly thumbnail: string | null;
  /** The drawing document could not be read: saving would replace the file's drawing with an empty one. */
  readonly drawingUnreadable: boolean;
}

/**
 * The opened project and its preview as a data URL. A project whose drawing
 * document could not be read opens with unsaved changes, so the loss is not
 * taken for the file's state; so does one that got a fresh id, so that the
 * next save writes it into the file.
 */
export function projectFromZip(
  bytes: Uint8Array,
  path: string | null,
  limits: ProjectReadLimits = projectReadLimits,
): OpenedArchive {
  return projectFromContent(readProjectZip(bytes, limits), path);
}

/** The opened project (see projectFromZip) of an archive already read. */
export function projectFromContent(read: ProjectZipContent, path: string | null): OpenedArchive {
  const warnings: string[] = [];
  if (read.drawingUnreadable) warnings.push(unreadableDrawingText);
  if (read.skippedObjects > 0) {
    warnings.push(`${countText(read.skippedObjects, 'unlesbares Objekt', 'unlesbare Objekte')} in der Datei ${agree(read.skippedObjects, 'wurde', 'wurden')} übersprungen.`);
  }
  if (read.historyDropped) warnings.push('Der Rückgängig-Verlauf der Datei ist zu groß und wurde weggelassen.');
  if (read.historyCut) warnings.push(read.historyCut);
  const doc: ProjectDocument = {
    data: read.data,
    notes: read.notes,
    path,
    dirty: read.drawingUnreadable || read.idRenewed,
    drawing: read.drawing,
    cam: read.cam,
    gcode: read.gcode,
    warnings,
  };
  if (read.history) doc.history = read.history;
  const thumbnail = read.previewPng && read.previewPng.length > 0 ? bytesToDataUrl(read.previewPng, 'image/png') : null;
  return { doc, thumbnail, drawingUnreadable: read.drawingUnreadable };
}
