// Opening, reading and writing files in the three places the page runs: the phone shell (its document
// picker through the file bridge), the application shell (native dialogs, file-system service and the
// host's atomic save command) and a plain browser (a file input and downloads). Cancelled dialogs give
// null; read and write failures throw errors whose German message is shown to the user.
import {
  fileNameOfPath,
  isContentUri,
  mimeForExtension,
  projectExtension,
  projectFilter,
  withExtension,
  type FileFilter,
} from './file-names';
import { bridgePickCreate, bridgePickOpen, bridgeRead, bridgeWrite, hasFileBridge } from './phone-file-bridge';
import { bytesToBase64OffThread } from './base64-off-thread';
import { isAndroid } from './platform';
import { dialog, fs, invoke, isAppShell, uploadToHost } from './shell';

export interface ChosenFile {
  readonly bytes: Uint8Array;
  /** Absolute path, content URI, or null in a plain browser. */
  readonly path: string | null;
  /** The name shown to the user. */
  readonly fileName: string;
}

const downloadUrlLifeMs = 10_000;

/** The phone's file dialogs take no filters; elsewhere the dialog shows only the given kinds. */
function dialogFilters(filters: readonly FileFilter[]): { name: string; extensions: string[] }[] | undefined {
  return isAndroid ? undefined : filters.map((f) => ({ name: f.name, extensions: [...f.extensions] }));
}

async function pickAndReadWithBridge(): Promise<ChosenFile | null> {
  const picked = await bridgePickOpen();
  if (!picked) return null;
  return { bytes: bridgeRead(picked.uri), path: picked.uri, fileName: picked.name };
}

async function openWithDialog(filter: FileFilter): Promise<ChosenFile | null> {
  const chosen = await dialog.open({ multiple: false, directory: false, filters: dialogFilters([filter]) });
  const path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
  if (!path) return null;
  return { bytes: await fs.readFile(path), path, fileName: fileNameOfPath(path) };
}

/** How long after the window has the focus back a chosen file may still be announced. */
export const chooserCancelWaitMs = 1000;

/**
 * A file input (not added to the page); resolves with the first chosen file, or null on cancel.
 * Older Chromium (102) sends no `cancel` for a closed chooser: when the window regains the focus and
 * no `change` has come a short while later, the chooser counts as cancelled.
 */
function openWithFileInput(accept: string): Promise<ChosenFile | null> {
  return new Promise((resolve, reject) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    let settled = false;
    let focusTimer: ReturnType<typeof setTimeout> | null = null;
    const finish = () => {
      settled = true;
      window.removeEventListener('focus', onFocus);
      if (focusTimer !== null) clearTimeout(focusTimer);
    };
    const onFocus = () => {
      if (focusTimer !== null) clearTimeout(focusTimer);
      focusTimer = setTimeout(() => {
        if (settled) return;
        finish();
        resolve(null);
      }, chooserCancelWaitMs);
    };
    input.addEventListener('change', () => {
      if (settled) return;
      finish();
      const file = input.files?.[0];
      if (!file) {
        resolve(null);
        return;
      }
      file.arrayBuffer().then(
        (buffer) => resolve({ bytes: new Uint8Array(buffer), path: null, fileName: file.name }),
        (error: unknown) => reject(error instanceof Error ? error : new Error(String(error))),
      );
    });
    input.addEventListener('cancel', () => {
      if (settled) return;
      finish();
      resolve(null);
    });
    // The chooser takes the focus from the window as it opens; its return is what counts.
    window.addEventListener('focus', onFocus);
    input.click();
  });
}

const acceptList = (extensions: readonly string[]) => extensions.map((e) => `.${e}`).join(',');

/** Lets the user choose a project file and reads it whole. */
export function pickProjectToOpen(): Promise<ChosenFile | null> {
  if (hasFileBridge()) return pickAndReadWithBridge();
  if (isAppShell) return openWithDialog(projectFilter);
  return openWithFileInput(acceptList(projectFilter.extensions));
}

/** Lets the user choose a file of the given kinds (extensions without dots) and reads it whole. */
export function readChosenFile(filterName: string, extensions: readonly string[]): Promise<ChosenFile | null> {
  if (hasFileBridge()) return pickAndReadWithBridge();
  if (isAppShell) return openWithDialog({ name: filterName, extensions });
  return openWithFileInput(acceptList(extensions));
}

/** Where to save a project: a path (with the project extension), a content URI, or null (cancelled, or a plain browser). */
export async function pickProjectSaveTarget(defaultName: string): Promise<string | null> {
  if (hasFileBridge()) {
    const picked = await bridgePickCreate(defaultName, mimeForExtension(projectExtension));
    return picked ? picked.uri : null;
  }
  if (!isAppShell) return null;
  const path = await dialog.save({ defaultPath: defaultName, filters: dialogFilters([projectFilter]) });
  return path ? withExtension(path, projectExtension) : null;
}

/**
 * Files from this size on are turned into the host's Base64 text in a worker and handed to the
 * host in parts before the save names them.
 */
export const offThreadBytes = 1 << 20;

/**
 * Writes the bytes to a path or content URI. On the desktop the host's atomic save command does it
 * (the target path travels percent-encoded in the request header `path`); on the phone the file
 * bridge or the file-system service. Throws with the German error text on failure.
 */
export async function writeFileAt(path: string, bytes: Uint8Array): Promise<void> {
  if (isContentUri(path)) {
    bridgeWrite(path, bytes);
    return;
  }
  if (isAndroid) {
    await fs.writeFile(path, bytes);
    return;
  }
  const headers = { path: encodeURIComponent(path) };
  if (bytes.length < offThreadBytes) {
    await invoke('save_file', {}, { body: bytes, headers });
    return;
  }
  // A big file's Base64 text is made off the page's thread and crosses in parts, each a short
  // task; the host writes nothing until the save names the complete upload, so a refused or
  // abandoned upload leaves the old file as it was.
  const uploaded = await uploadToHost(await bytesToBase64OffThread(bytes));
  await invoke('save_file', {}, { uploaded, headers });
}

/**
 * Asks where to save and writes there; text is written as UTF-8. Gives the chosen path (desktop), the
 * picker's name (phone) or the default name (download in a plain browser), or null when cancelled.
 */
export async function writeChosenFile(
  defaultName: string,
  filter: { name: string; extension: string },
  data: string | Uint8Array,
): Promise<string | null> {
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  if (hasFileBridge()) {
    const picked = await bridgePickCreate(defaultName, mimeForExtension(filter.extension));
    if (!picked) return null;
    bridgeWrite(picked.uri, bytes);
    return picked.name;
  }
  if (isAppShell) {
    const chosen = await dialog.save({
      defaultPath: defaultName,
      filters: dialogFilters([{ name: filter.name, extensions: [filter.extension] }]),
    });
    if (!chosen) return null;
    const path = withExtension(chosen, filter.extension);
    await writeFileAt(path, bytes);
    return path;
  }
  downloadBytes(defaultName, bytes, 'application/octet-stream');
  return defaultName;
}

/** The bytes of a file at a path or content URI; throws with the German error text on failure. */
export async function readFileAt(path: string): Promise<Uint8Array> {
  if (isContentUri(path)) return bridgeRead(path);
  return fs.readFile(path);
}

/** Never throws: any failure counts as "does not exist". */
export async function fileExists(path: string): Promise<boolean> {
  try {
    return await fs.exists(path);
  } catch {
    return false;
  }
}

/** Hands the bytes to the browser as a download under `name`. */
export function downloadBytes(name: string, bytes: Uint8Array, mime = 'application/zip'): void {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), downloadUrlLifeMs);
}

export { bridgeCanWrite } from './phone-file-bridge';
