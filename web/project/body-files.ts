// Bodies inside a project file: each body's geometry is an entry of its own
// (B-rep text, binary STL or the picture), and a small JSON record refers to it.
import type { Body, BodyImage } from '../document/body';
import { newId } from '../document/ids';
import { readFreeformSurface } from '../kernel/freeform-surface';
import { readStl, writeStl } from '../kernel/stl';
import type { Transform3D } from '../geometry/transform';
import { base64ToBytes, bytesToDataUrl } from '../base/base64';

/** Gives the bytes of a ZIP entry, or nothing when there is no such entry. */
export type FileAt = (entryName: string) => Uint8Array | undefined;

/** The stored form of one body (keys in this order; optional keys only with a value). */
export interface BodyRecord {
  readonly id: string;
  readonly layerId: string;
  readonly name: string;
  readonly kind: Body['kind'];
  readonly datei: string;
  readonly lage?: Transform3D;
  readonly flaeche?: unknown;
  readonly bild?: { readonly w: number; readonly h: number; readonly mime: string };
  readonly gruppe?: string;
}

const imageExtensions: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
};

const bodyFolders: Readonly<Record<Body['kind'], string>> = {
  solid: 'cad/koerper',
  mesh: 'cad/netze',
  image: 'cad/bilder',
};

/** The signature every B-rep text of the geometry kernel carries. */
const brepSignature = 'CASCADE Topology';

const utf8 = new TextEncoder();

function extensionOf(body: Body): string {
  if (body.kind === 'solid') return 'brep';
  if (body.kind === 'mesh') return 'stl';
  return imageExtensions[body.image?.mime ?? ''] ?? 'png';
}

/**
 * The file name a body's id gives: ids of this program (UUIDs) stay as they
 * are, while anything that could name another folder ("/", "\", "..") or is not
 * plain ASCII becomes "_", so that an id from a foreign file never leads out of
 * the body folder.
 */
export function bodyFileName(body: Body): string {
  const safe = body.id.replace(/[^A-Za-z0-9_-]/g, '_');
  return `${safe === '' ? 'koerper' : safe}.${extensionOf(body)}`;
}

/**
 * The entry name of every body of a drawing, in body order. Bodies whose ids
 * give the same file name (ignoring case, as many file systems do on
 * extraction) get "-2", "-3" … so that no body's file replaces another's.
 */
export function bodyEntryNames(bodies: readonly Body[]): string[] {
  const used = new Set<string>();
  return bodies.map((body) => {
    const file = bodyFileName(body);
    const dot = file.lastIndexOf('.');
    let name = `${bodyFolders[body.kind]}/${file}`;
    for (let n = 2; used.has(name.toLowerCase()); n++) {
      name = `${bodyFolders[body.kind]}/${file.slice(0, dot)}-${n}${file.slice(dot)}`;
    }
    used.add(name.toLowerCase());
    return name;
  });
}

/** The stored record of a body whose file is the entry `datei`. */
export function bodyRecord(body: Body, datei: string): BodyRecord {
  const out: { -readonly [K in keyof BodyRecord]: BodyRecord[K] } = {
    id: body.id,
    layerId: body.layerId,
    name: body.name,
    kind: body.kind,
    datei,
  };
  if (body.xf) out.lage = body.xf;
  if (body.kind === 'mesh' && body.srf) out.flaeche = body.srf;
  if (body.kind === 'image' && body.image) out.bild = { w: body.image.w, h: body.image.h, mime: body.image.mime };
  if (body.group) out.gruppe = body.group;
  return out;
}

/** The bytes of a body's file, or null when it has nothing to store. */
export function bodyFileBytes(body: Body): Uint8Array | null {
  if (body.kind === 'solid') return body.brep ? utf8.encode(body.brep) : null;
  if (body.kind === 'mesh') return body.mesh ? writeStl([body.mesh], `pramo ${body.name}`) : null;
  const src = body.image?.src;
  const comma = src ? src.indexOf(',') : -1;
  if (!src || comma < 0) return null;
  try {
    return base64ToBytes(src.slice(comma + 1));
  } catch {
    return null;
  }
}

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isPositiveFinite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** 12 finite numbers, or nothing. */
export function readTransform(value: unknown): Transform3D | undefined {
  if (!Array.isArray(value) || value.length !== 12) return undefined;
  if (!value.every((v) => typeof v === 'number' && Number.isFinite(v))) return undefined;
  return value.slice() as Transform3D;
}

/**
 * A body from its stored record and the entry its `datei` names; null when the
 * record is incomplete or its file is missing or unreadable.
 */
export function readBodyRecord(record: unknown, fileAt: FileAt): Body | null {
  if (!isObject(record)) return null;
  const { kind, datei, layerId } = record;
  if (kind !== 'solid' && kind !== 'mesh' && kind !== 'image') return null;
  if (typeof datei !== 'string' || typeof layerId !== 'string') return null;
  const bytes = fileAt(datei);
  if (!bytes) return null;

  const id = typeof record.id === 'string' ? record.id : newId();
  const storedName = typeof record.name === 'string' && record.name !== '' ? record.name : undefined;
  const xf = readTransform(record.lage);
  const group = typeof record.gruppe === 'string' && record.gruppe !== '' ? record.gruppe : undefined;
  // Fields in the document's order: id, layerId, name, kind, geometry, xf, srf, group.
  const finish = (name: string, geometry: Pick<Body, 'brep' | 'image' | 'mesh'>, srf?: Body['srf']): Body => {
    const body: { -readonly [K in keyof Body]: Body[K] } = { id, layerId, name, kind, ...geometry };
    if (xf) body.xf = xf;
    if (srf) body.srf = srf;
    if (group) body.group = group;
    return body;
  };

  if (kind === 'image') {
    const bild = record.bild;
    if (!isObject(bild) || !isPositiveFinite(bild.w) || !isPositiveFinite(bild.h)) return null;
    const mime = bild.mime;
    if (typeof mime !== 'string' || !(mime in imageExtensions)) return null;
    const image: BodyImage = { src: bytesToDataUrl(bytes, mime), mime, w: bild.w, h: bild.h };
    return finish(storedName ?? 'Bild', { image });
  }
  if (kind === 'solid') {
    const text = new TextDecoder().decode(bytes);
    if (!text.includes(brepSignature)) return null;
    return finish(storedName ?? 'Körper', { brep: text });
  }
  let mesh;
  try {
    mesh = readStl(bytes);
  } catch {
    return null;
  }
  return finish(storedName ?? 'Körper', { mesh }, readFreeformSurface(record.flaeche) ?? undefined);
}
