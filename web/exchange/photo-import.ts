// Photos as image bodies: reading a picture file into a data URL of bounded size, and its size and
// placement on a drawing plane. The picture codec is passed in, so the rules run without a page.
import { bytesToDataUrl } from '../base/base64';
import { photoExtensions } from './file-formats';
import { planeFrame, planeToWorld, type PlaneKind } from '../geometry/plane';
import type { Transform3D } from '../geometry/transform';

export type PhotoMime = 'image/png' | 'image/jpeg' | 'image/webp';

export interface PhotoData {
  /** A data URL. */
  readonly src: string;
  readonly mime: PhotoMime;
  /** Width and height in pixels. */
  readonly px: readonly [number, number];
}

/** The pictures the import places as photos, as the file format table names them. */
export const imageExtensions: readonly string[] = photoExtensions;

export const photoUnreadableText = 'Das Bild konnte nicht gelesen werden (PNG, JPG oder WebP).';

/** Pictures larger than this on their longest side are scaled down. */
export const maxPhotoSide = 4096;
/** Files up to this size that need no scaling are kept as they are (except JPEG). */
export const maxPhotoBytes = 6 * 1024 * 1024;

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export function isImageFile(name: string): boolean {
  return imageExtensions.includes(extensionOf(name));
}

/** By extension; anything unknown is treated as JPEG. */
export function photoMime(name: string): PhotoMime {
  const ext = extensionOf(name);
  if (ext === 'png') return 'image/png';
  if (ext === 'webp') return 'image/webp';
  return 'image/jpeg';
}

/** A decoded picture, its orientation already applied. */
export interface DecodedPhoto {
  readonly width: number;
  readonly height: number;
  /** What the page's codec draws from; other codecs may leave it out. */
  readonly image?: CanvasImageSource;
  /** Closes what the decoder holds; called once the picture is no longer needed. */
  close?(): void;
}

export interface PhotoCodec {
  /** Rejects when the bytes are no readable picture. */
  decode(bytes: Uint8Array, mime: PhotoMime): Promise<DecodedPhoto>;
  /** The picture redrawn at the size with high-quality smoothing, as a data URL. */
  encode(photo: DecodedPhoto, width: number, height: number, mime: 'image/png' | 'image/jpeg', quality: number): Promise<string>;
}

/** Reads a picture file: small PNG and WebP files are kept, everything else is redrawn at most 4096 px. */
export async function readPhoto(bytes: Uint8Array, name: string, codec: PhotoCodec): Promise<PhotoData> {
  const mime = photoMime(name);
  let photo: DecodedPhoto;
  try {
    photo = await codec.decode(bytes, mime);
  } catch {
    throw new Error(photoUnreadableText);
  }
  try {
    const { width, height } = photo;
    if (!(width > 0 && height > 0)) throw new Error(photoUnreadableText);
    const s = Math.min(1, maxPhotoSide / Math.max(width, height));
    // A JPEG is always redrawn: that applies its orientation and drops its metadata.
    if (s === 1 && bytes.length <= maxPhotoBytes && mime !== 'image/jpeg') {
      return { src: bytesToDataUrl(bytes, mime), mime, px: [width, height] };
    }
    const w = Math.max(1, Math.round(width * s));
    const h = Math.max(1, Math.round(height * s));
    const outMime = mime === 'image/png' ? 'image/png' : 'image/jpeg';
    const src = await codec.encode(photo, w, h, outMime, 0.9);
    return { src, mime: outMime, px: [w, h] };
  } finally {
    photo.close?.();
  }
}

export interface PhotoPlacement {
  /** Size in millimetres. */
  readonly w: number;
  readonly h: number;
  readonly xf: Transform3D;
}

const mmPerPx = 25.4 / 96;
const maxUnscaledSideMm = 300;

/**
 * The photo's size and placement on an axis plane. With a work area it fills 90 % of the area's
 * usable width or height; without one it takes 96 dpi, its longest side at most 300 mm (not in a
 * pixel project). Centred in the top view, standing on the ground line in front and side views.
 */
export function placePhoto(
  px: readonly [number, number],
  area: { readonly widthMm: number; readonly depthMm: number } | null,
  kind: PlaneKind,
  offset: number,
  pixelUnit: boolean,
): PhotoPlacement {
  const pw = Math.max(1, px[0]);
  const ph = Math.max(1, px[1]);
  const r = ph / pw;
  let w: number;
  let corner: [number, number];
  if (area) {
    const L = kind === 'yz' ? area.depthMm : area.widthMm;
    const H = kind === 'xy' ? area.depthMm : Math.max(area.widthMm, area.depthMm);
    w = Math.min(0.9 * L, (0.9 * H) / r);
    const h = w * r;
    corner = [(L - w) / 2, kind === 'xy' ? (area.depthMm - h) / 2 : 0];
  } else {
    w = pw * mmPerPx;
    if (!pixelUnit) {
      const longest = Math.max(w, w * r);
      if (longest > maxUnscaledSideMm) w *= maxUnscaledSideMm / longest;
    }
    const h = w * r;
    corner = [-w / 2, kind === 'xy' ? -h / 2 : 0];
  }
  const plane = { kind, offset };
  const f = planeFrame(plane);
  const o = planeToWorld(plane, corner);
  const xf: Transform3D = [f.u[0], f.v[0], f.n[0], o[0], f.u[1], f.v[1], f.n[1], o[1], f.u[2], f.v[2], f.n[2], o[2]];
  return { w, h: w * r, xf };
}

/** The page's codec: the browser decodes with the file's orientation and redraws on a canvas. */
export const pagePhotoCodec: PhotoCodec = {
  async decode(bytes, mime) {
    const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime });
    let bitmap: ImageBitmap;
    try {
      bitmap = await createImageBitmap(blob, { imageOrientation: 'from-image' });
    } catch (error) {
      // Engines that do not know the option refuse it as a type error; they apply the file's
      // orientation on their own.
      if (!(error instanceof TypeError)) throw error;
      bitmap = await createImageBitmap(blob);
    }
    return { width: bitmap.width, height: bitmap.height, image: bitmap, close: () => bitmap.close() };
  },
  async encode(photo, width, height, mime, quality) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx || !photo.image) throw new Error(photoUnreadableText);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(photo.image, 0, 0, width, height);
    const url = canvas.toDataURL(mime, quality);
    if (!url.startsWith(`data:${mime}`)) throw new Error(photoUnreadableText);
    return url;
  },
};
