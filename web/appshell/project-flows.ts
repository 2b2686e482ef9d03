// Moving a project between the workspace and storage: opening a file, reopening from the recent
// list (with the in-app copy where files can vanish), and saving on the desktop, on the phone and
// in a plain browser. The application object calls these and reports their errors.
import { choiceDialog } from '../base/choice-dialog';
import {
  bridgeCanWrite,
  downloadBytes,
  fileExists,
  pickProjectSaveTarget,
  pickProjectToOpen,
  readFileAt,
  writeFileAt,
} from '../base/file-access';
import { fileNameOfUri, isContentUri, mimeForExtension } from '../base/file-names';
import { getProjectCopy, putProjectCopy } from '../base/page-database';
import { bridgePickCreate, bridgePickOpen, bridgeWrite, hasFileBridge } from '../base/phone-file-bridge';
import { isAndroid } from '../base/platform';
import { saveRecentList } from '../base/recent-projects';
import { isAppShell } from '../base/shell';
import type { Body } from '../document/body';
import type { HistorySnapshot } from '../document/history';
import { geometryWorker } from '../kernel/geometry-worker-client';
import {
  NewerProjectError,
  ProjectFileError,
  projectExtension,
  projectFileName,
  projectNameFromPath,
  type ProjectData,
} from '../project/project-data';
import type { ProjectDocument } from '../project/project-document';
import { buildProjectZip } from '../project/project-save-pack';
import { openProjectArchive } from '../project/project-open';
import type { OpenedArchive } from '../project/project-zip';
import { toast } from '../base/toast';
import { startKernel } from './kernel-start';
import { keepUnreadableOriginal } from './project-backups';
import { drawAreaPreview, type Preview } from './project-preview';

/** A recent project that cannot be opened; the message is shown as it is. */
export class ProjectOpenError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ProjectOpenError';
  }
}

export type PreviewSource = () => Promise<Preview | null> | Preview | null;

/** Whether the page keeps its own copy of each project (files may vanish or be unreachable). */
const keepsInAppCopy = (): boolean => !isAppShell || isAndroid;

function renamed(doc: ProjectDocument, name: string): void {
  doc.data = { ...doc.data, name } as ProjectData;
}

/** Records an opened or saved project in the recent list (and, where files can vanish, its copy). */
export async function rememberProject(doc: ProjectDocument, zip?: Uint8Array, thumbnail?: string | null): Promise<void> {
  const area = doc.data.workArea;
  await saveRecentList({
    id: doc.data.id,
    name: doc.data.name,
    path: doc.path,
    openedAt: new Date().toISOString(),
    thumbnail: thumbnail || drawAreaPreview(doc.data).dataUrl,
    widthMm: area.widthMm,
    depthMm: area.depthMm,
  });
  if (zip && keepsInAppCopy()) await putProjectCopy(doc.data.id, zip);
}

/** The opened archive; a file whose drawing cannot be read is kept aside before anything can overwrite it. */
async function openArchive(bytes: Uint8Array, path: string | null): Promise<OpenedArchive> {
  const opened = await withProgress('Projekt wird geöffnet …', () => openProjectArchive(bytes, path));
  if (opened.drawingUnreadable) await keepUnreadableOriginal(opened.doc, bytes, opened.thumbnail);
  return opened;
}

export async function openProjectFile(): Promise<ProjectDocument | null> {
  const chosen = await pickProjectToOpen();
  if (!chosen) return null;
  const { doc, thumbnail } = await openArchive(chosen.bytes, chosen.path);
  await rememberProject(doc, chosen.bytes, thumbnail);
  return doc;
}

interface RecentLike {
  readonly id: string;
  readonly name: string;
  readonly path: string | null;
  readonly openedAt: string;
}

async function openWithCopyFallback(entry: RecentLike, path: string): Promise<ProjectDocument | null> {
  try {
    const bytes = await readFileAt(path);
    const { doc, thumbnail } = await openArchive(bytes, path);
    await rememberProject(doc, bytes, thumbnail);
    return doc;
  } catch (error) {
    if (error instanceof NewerProjectError) throw error;
    const reason =
      error instanceof ProjectFileError
        ? `Die Datei lässt sich nicht lesen (${error.message})`
        : 'Die Datei ist gerade nicht erreichbar (z. B. Cloud ohne Internet, verschoben oder gelöscht).';
    const copy = await getProjectCopy(entry.id);
    if (!copy) throw new ProjectOpenError(reason);
    const date = new Date(entry.openedAt).toLocaleString('de-DE', { dateStyle: 'medium', timeStyle: 'short' });
    const answer = await choiceDialog({
      title: `„${entry.name}“ nicht erreichbar`,
      text: `${reason}\n\nIn der App liegt eine Kopie vom ${date}. Die Kopie kann älter sein als das Original. Kopie öffnen? Beim Speichern wählst du einen neuen Platz – das Original bleibt unverändert.`,
      buttons: [
        { value: 'no', label: 'Abbrechen' },
        { value: 'copy', label: 'Kopie öffnen', kind: 'primary' },
      ],
      cancelValue: 'no',
    });
    if (answer !== 'copy') return null;
    const { doc } = await openArchive(copy, null);
    doc.dirty = true;
    return doc;
  }
}

export async function openRecentProject(entry: RecentLike): Promise<ProjectDocument | null> {
  let bytes: Uint8Array;
  if (isAndroid && entry.path) return openWithCopyFallback(entry, entry.path);
  if (isAppShell && entry.path) {
    if (!(await fileExists(entry.path))) throw new ProjectOpenError(`Die Datei wurde nicht gefunden:\n${entry.path}`);
    bytes = await readFileAt(entry.path);
  } else {
    const copy = await getProjectCopy(entry.id);
    if (!copy) throw new ProjectOpenError('Für dieses Projekt ist keine Kopie mehr vorhanden.');
    bytes = copy;
  }
  const { doc, thumbnail } = await openArchive(bytes, entry.path);
  await rememberProject(doc, bytes, thumbnail);
  return doc;
}

interface PhoneTarget {
  readonly uri: string;
  readonly name: string;
}

async function askPhoneSaveTarget(doc: ProjectDocument, noWriteAccess: boolean): Promise<PhoneTarget | null> {
  const lead = noWriteAccess
    ? 'Auf die bisherige Datei hat Quarvel keinen Schreibzugriff (z. B. vor dem Update geöffnet). Bitte einmal neu wählen – danach überschreibt „Speichern“ sie direkt. '
    : '';
  const answer = await choiceDialog({
    title: 'Speichern',
    text: `${lead}Neue Datei anlegen oder eine vorhandene Datei ersetzen? Der Ordner ist frei wählbar – auch OneDrive, Google Drive oder die SD-Karte.`,
    buttons: [
      { value: 'cancel', label: 'Abbrechen' },
      { value: 'replace', label: 'Vorhandene ersetzen' },
      { value: 'new', label: 'Neue Datei', kind: 'primary' },
    ],
    cancelValue: 'cancel',
  });
  if (answer === 'new') {
    const picked = await bridgePickCreate(projectFileName(doc.data.name), mimeForExtension(projectExtension));
    return picked ? { uri: picked.uri, name: picked.name } : null;
  }
  if (answer !== 'replace') return null;
  const picked = await bridgePickOpen();
  if (!picked) return null;
  const foreign = !picked.name.toLowerCase().endsWith(`.${projectExtension}`);
  const confirm = await choiceDialog({
    title: `„${picked.name}“ ersetzen?`,
    text: foreign
      ? `Achtung: „${picked.name}“ ist keine Quarvel-Datei (.prcad). Sie wird mit dieser Zeichnung überschrieben.`
      : 'Die Datei wird mit dieser Zeichnung überschrieben.',
    buttons: [
      { value: 'no', label: 'Abbrechen' },
      { value: 'yes', label: 'Ersetzen', kind: 'danger' },
    ],
    cancelValue: 'no',
  });
  return confirm === 'yes' ? { uri: picked.uri, name: picked.name } : null;
}

type SaveTarget = { kind: 'phone'; uri: string; inPlace: boolean } | { kind: 'path'; path: string } | { kind: 'download' };

async function chooseTarget(doc: ProjectDocument, saveAs: boolean): Promise<SaveTarget | null> {
  if (hasFileBridge()) {
    const path = doc.path;
    if (!saveAs && path && isContentUri(path) && bridgeCanWrite(path)) return { kind: 'phone', uri: path, inPlace: true };
    const picked = await askPhoneSaveTarget(doc, !saveAs && path !== null);
    if (!picked) return null;
    if (saveAs || !path || picked.uri !== path) renamed(doc, projectNameFromPath(picked.name || fileNameOfUri(picked.uri)));
    return { kind: 'phone', uri: picked.uri, inPlace: false };
  }
  if (isAppShell) {
    if (saveAs || !doc.path) {
      const path = await pickProjectSaveTarget(projectFileName(doc.data.name));
      if (!path) return null;
      renamed(doc, projectNameFromPath(path));
      return { kind: 'path', path };
    }
    return { kind: 'path', path: doc.path };
  }
  return { kind: 'download' };
}

/** The snapshot written: `data` and `cam` copied deeply, the drawing (immutable) shared. */
function snapshotOf(doc: ProjectDocument): ProjectDocument {
  return {
    ...doc,
    data: structuredClone(doc.data),
    cam: structuredClone(doc.cam),
  };
}

async function previewOf(doc: ProjectDocument, source?: PreviewSource): Promise<Preview> {
  let preview: Preview | null = null;
  try {
    preview = source ? await source() : null;
  } catch (error) {
    console.error('Vorschau nicht möglich', error);
  }
  return preview && preview.png.length > 0 ? preview : drawAreaPreview(doc.data);
}

/** The kernel's STEP text of the solids (with their placements), or undefined when there are none or it fails. */
async function stepCopyOf(bodies: readonly Body[]): Promise<string | undefined> {
  const solids = bodies.filter((b) => b.kind === 'solid' && typeof b.brep === 'string' && b.brep !== '');
  if (solids.length === 0) return undefined;
  try {
    await startKernel();
    return await geometryWorker.call<string>(
      'stepFromBreps',
      solids.map((b) => b.brep),
      solids.map((b) => b.xf ?? null),
    );
  } catch (error) {
    // The bodies are in the project's own files; only the exchange copy is missing.
    console.error('STEP-Kopie nicht möglich', error);
    return undefined;
  }
}

/**
 * The project file. The preview is asked for once the texts are written, so that drawing it
 * overlaps with the deflating in the workers, and the kernel makes the STEP copy meanwhile.
 */
async function buildZip(snapshot: ProjectDocument, preview: () => Promise<Preview>, history?: HistorySnapshot): Promise<Uint8Array> {
  const cadLayers = snapshot.drawing.layers.filter((l) => l.kind === 'cad');
  const cadIds = new Set(cadLayers.map((l) => l.id));
  const modelStep = stepCopyOf(snapshot.drawing.bodies.filter((b) => cadIds.has(b.layerId)));
  return withProgress('Projekt wird gespeichert …', () =>
    buildProjectZip({ doc: snapshot, previewPng: async () => (await preview()).png, dxfLayers: cadLayers, modelStep, history }),
  );
}

/** Saving or opening that takes longer than this says so. */
const progressAfterMs = 1000;

/** Runs the work and, once it has taken a second, shows the text until it ends. */
async function withProgress<T>(text: string, work: () => Promise<T>): Promise<T> {
  const timer = setTimeout(() => toast(text, 'info', progressToastKey), progressAfterMs);
  try {
    return await work();
  } finally {
    clearTimeout(timer);
  }
}

const progressToastKey = 'project-file';

async function writeProjectFiles(
  doc: ProjectDocument,
  snapshot: ProjectDocument,
  target: SaveTarget,
  previewSource: PreviewSource | undefined,
  history: HistorySnapshot | undefined,
): Promise<boolean> {
  let previewMade: Promise<Preview> | undefined;
  const previewOnce = (): Promise<Preview> => (previewMade ??= previewOf(snapshot, previewSource));
  const zip = await buildZip(snapshot, previewOnce, history);
  const preview = await previewOnce();
  if (target.kind === 'phone') {
    snapshot.path = target.uri;
    await rememberProject(snapshot, zip, preview.dataUrl);
    let uri = target.uri;
    try {
      bridgeWrite(uri, zip);
    } catch (error) {
      if (!target.inPlace) throw error;
      const again = await askPhoneSaveTarget(doc, true);
      if (!again) return false;
      const name = projectNameFromPath(again.name || fileNameOfUri(again.uri));
      renamed(doc, name);
      renamed(snapshot, name);
      uri = again.uri;
      bridgeWrite(uri, zip);
    }
    doc.path = uri;
    snapshot.path = uri;
    await rememberProject(snapshot, undefined, preview.dataUrl);
    return true;
  }
  if (target.kind === 'path') {
    await writeFileAt(target.path, zip);
    doc.path = target.path;
    snapshot.path = target.path;
  } else {
    downloadBytes(projectFileName(snapshot.data.name), zip, 'application/zip');
  }
  await rememberProject(snapshot, zip, preview.dataUrl);
  return true;
}

/** Saves the project; true when it was written. A failure leaves it dirty and reaches the caller. */
export async function saveProject(
  doc: ProjectDocument,
  saveAs = false,
  preview?: PreviewSource,
  history?: HistorySnapshot,
): Promise<boolean> {
  const target = await chooseTarget(doc, saveAs);
  if (!target) return false;
  const wasDirty = doc.dirty;
  doc.data = { ...doc.data, modifiedAt: new Date().toISOString() } as ProjectData;
  const snapshot = snapshotOf(doc);
  // Cleared before writing, so that changes made meanwhile mark the project dirty again.
  doc.dirty = false;
  let written: boolean;
  try {
    written = await writeProjectFiles(doc, snapshot, target, preview, history);
  } catch (error) {
    doc.dirty = true;
    throw error;
  }
  if (!written) doc.dirty = doc.dirty || wasDirty;
  return written;
}
