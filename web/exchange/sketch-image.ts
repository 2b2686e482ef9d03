// Sketch strokes as a PNG or JPEG picture at a chosen resolution, at most
// 16,000 pixels on the longest side.
import type { Vec2 } from '../geometry/vec';
import type { SketchBackground, SketchExportData } from './sketch-export';
import { backgroundColors } from './sketch-export';

export const maxImageSide = 16_000;
export const imageTooLargeText = 'Bild konnte nicht erzeugt werden (zu groß?).';

export interface SketchImageOptions {
  readonly dpi: number;
  readonly format: 'png' | 'jpeg';
  /** JPEG quality 0…1. */
  readonly quality: number;
  readonly background: SketchBackground;
}

/** The drawing calls the picture needs, so painting can be checked without a real canvas. */
export interface SketchPainter {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  globalAlpha: number;
  lineWidth: number;
  lineJoin: CanvasLineJoin;
  lineCap: CanvasLineCap;
  fillRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  closePath(): void;
  fill(rule?: CanvasFillRule): void;
  stroke(): void;
}

export interface SketchCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): SketchPainter | null;
  toBlob(callback: (blob: Blob | null) => void, type?: string, quality?: number): void;
}

/** Pixels per mm and the picture size for the bounds at the resolution. */
export function sketchImageSize(data: SketchExportData, dpi: number): { scale: number; width: number; height: number } {
  const w = data.max[0] - data.min[0];
  const h = data.max[1] - data.min[1];
  let scale = dpi / 25.4;
  const longest = Math.max(w, h);
  if (longest * scale > maxImageSide) scale = maxImageSide / longest;
  return { scale, width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)) };
}

/** A JPEG has no transparency: it is painted on white instead. */
export function imageBackground(format: 'png' | 'jpeg', background: SketchBackground): SketchBackground {
  return format === 'jpeg' && background === 'transparent' ? 'white' : background;
}

export function paintSketch(
  ctx: SketchPainter,
  data: SketchExportData,
  scale: number,
  size: { width: number; height: number },
  background: SketchBackground,
): void {
  const map = (p: Vec2): Vec2 => [(p[0] - data.min[0]) * scale, (data.max[1] - p[1]) * scale];
  const trace = (pts: readonly Vec2[], close: boolean) => {
    pts.forEach((p, i) => {
      const [x, y] = map(p);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    });
    if (close && pts.length > 0) ctx.closePath();
  };
  if (background !== 'transparent') {
    ctx.globalAlpha = 1;
    ctx.fillStyle = backgroundColors[background];
    ctx.fillRect(0, 0, size.width, size.height);
  }
  for (const s of data.strokes) {
    ctx.globalAlpha = s.opacity;
    ctx.fillStyle = s.color;
    if (s.layered) {
      for (const o of s.outlines) {
        ctx.beginPath();
        trace(o, true);
        ctx.fill('nonzero');
      }
    } else {
      ctx.beginPath();
      for (const o of s.outlines) trace(o, true);
      ctx.fill('nonzero');
    }
  }
  ctx.globalAlpha = 1;
  ctx.lineWidth = Math.max(1, 0.25 * scale);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  for (const l of data.lines) {
    ctx.strokeStyle = l.color;
    ctx.beginPath();
    trace(l.pts, false);
    ctx.stroke();
  }
}

function pageCanvas(): SketchCanvas {
  return document.createElement('canvas') as unknown as SketchCanvas;
}

/** The encoded picture; rejects with `imageTooLargeText` when the platform cannot draw or encode it. */
export async function renderSketchImage(
  data: SketchExportData,
  options: SketchImageOptions,
  makeCanvas: () => SketchCanvas = pageCanvas,
): Promise<Uint8Array> {
  const { scale, width, height } = sketchImageSize(data, options.dpi);
  const canvas = makeCanvas();
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(imageTooLargeText);
  paintSketch(ctx, data, scale, { width, height }, imageBackground(options.format, options.background));
  const type = options.format === 'png' ? 'image/png' : 'image/jpeg';
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, type, options.format === 'jpeg' ? options.quality : undefined);
    } catch {
      resolve(null);
    }
  });
  if (!blob || blob.size === 0) throw new Error(imageTooLargeText);
  return new Uint8Array(await blob.arrayBuffer());
}
