// File names, extensions and MIME types of the files the page opens and writes. Paths are absolute
// file-system paths or, on the phone, content URIs of its document picker.

/** Extension of project files, without the dot. */
export const projectExtension = 'prcad';

export interface FileFilter {
  readonly name: string;
  /** Without dots. */
  readonly extensions: readonly string[];
}

export const projectFilter: FileFilter = { name: 'Quarvel-Projekt', extensions: [projectExtension] };

/** True for a content URI of the phone's document picker ("content://", any letter case). */
export function isContentUri(path: string): boolean {
  return /^content:\/\//i.test(path);
}

/** The path with "." + ext appended unless it already ends so (any case); content URIs stay as they are. */
export function withExtension(path: string, ext: string): string {
  if (isContentUri(path)) return path;
  return path.toLowerCase().endsWith(`.${ext.toLowerCase()}`) ? path : `${path}.${ext}`;
}

/** The name shown for a content URI: its last part, percent-decoded, after any "\", "/" or ":" inside it. */
export function fileNameOfUri(uri: string): string {
  let last = uri.slice(uri.lastIndexOf('/') + 1);
  try {
    last = decodeURIComponent(last);
  } catch {
    // A malformed escape: show the part as it is.
  }
  const inner = last.slice(Math.max(last.lastIndexOf('\\'), last.lastIndexOf('/'), last.lastIndexOf(':')) + 1);
  return inner === '' ? last : inner;
}

export function fileNameOfPath(path: string): string {
  if (isContentUri(path)) return fileNameOfUri(path);
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

const mimeTypes: Readonly<Record<string, string>> = {
  json: 'application/json',
  svg: 'image/svg+xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  pdf: 'application/pdf',
  txt: 'text/plain',
  csv: 'text/csv',
};

export function mimeForExtension(ext: string): string {
  const key = ext.replace(/^\./, '').toLowerCase();
  return Object.prototype.hasOwnProperty.call(mimeTypes, key) ? mimeTypes[key] : 'application/octet-stream';
}
