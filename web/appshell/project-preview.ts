// The 480 x 300 picture every save and backup carries: the views' capture scaled to cover it, or a
// drawn stand-in showing the work area on its grid when no capture is available.
import { base64ToBytes } from '../base/base64';
import { formatLength } from '../geometry/length';
import type { ProjectData } from '../project/project-data';
import { isValidWorkArea, workAreaOrDefault } from '../project/project-data';

export const previewSize = { width: 480, height: 300 } as const;

export interface Preview {
  readonly dataUrl: string;
  readonly png: Uint8Array;
}

function pngBytesOf(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(',');
  if (!dataUrl.startsWith('data:image/png;base64,') || comma < 0) return new Uint8Array(0);
  try {
    return base64ToBytes(dataUrl.slice(comma + 1));
  } catch {
    return new Uint8Array(0);
  }
}

/** The canvas at the preview size (scaled to cover and centred when it has another size). */
export function makeThumbnail(canvas: HTMLCanvasElement): Preview {
  const { width, height } = previewSize;
  let out = canvas;
  if (canvas.width !== width || canvas.height !== height) {
    out = document.createElement('canvas');
    out.width = width;
    out.height = height;
    const ctx = out.getContext('2d');
    if (ctx && canvas.width > 0 && canvas.height > 0) {
      const scale = Math.max(width / canvas.width, height / canvas.height);
      const w = canvas.width * scale;
      const h = canvas.height * scale;
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(canvas, (width - w) / 2, (height - h) / 2, w, h);
    }
  }
  let dataUrl = '';
  try {
    dataUrl = out.toDataURL('image/png');
  } catch {
    dataUrl = '';
  }
  return { dataUrl, png: pngBytesOf(dataUrl) };
}

const gridSteps = [1, 5, 10, 50, 100, 500, 1000, 5000];

/** The grid step (mm) whose on-screen size is at least 8 px at the scale. */
export function previewGridStep(scale: number): number {
  return gridSteps.find((step) => step * scale >= 8) ?? 10000;
}

/** The stand-in picture: the main work area (or 300 x 200 mm) on its grid, outlined and measured when real. */
export function drawAreaPreview(data: Pick<ProjectData, 'workArea' | 'units'>): Preview {
  const { width, height } = previewSize;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return makeThumbnail(canvas);
  ctx.fillStyle = '#0a0a0a';
  ctx.fillRect(0, 0, width, height);
  const area = workAreaOrDefault(data.workArea);
  const margin = 36;
  const s = Math.min((width - 2 * margin) / area.widthMm, (height - 2 * margin) / area.depthMm);
  const w = area.widthMm * s;
  const h = area.depthMm * s;
  const left = (width - w) / 2;
  const top = (height - h) / 2;
  const bottom = top + h;
  const step = previewGridStep(s);
  const line = (x0: number, y0: number, x1: number, y1: number, major: boolean) => {
    ctx.strokeStyle = major ? 'rgba(255,255,255,0.16)' : 'rgba(255,255,255,0.06)';
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
  };
  ctx.lineWidth = 1;
  for (let i = 0; i * step <= area.widthMm + 1e-9; i++) {
    const x = Math.round(left + i * step * s) + 0.5;
    line(x, top, x, bottom, i % 10 === 0);
  }
  for (let i = 0; i * step <= area.depthMm + 1e-9; i++) {
    const y = Math.round(bottom - i * step * s) + 0.5;
    line(left, y, left + w, y, i % 10 === 0);
  }
  if (isValidWorkArea(data.workArea)) {
    ctx.strokeStyle = 'rgba(255,255,255,0.85)';
    ctx.lineWidth = 1.5;
    ctx.strokeRect(left, top, w, h);
    ctx.fillStyle = 'rgba(255,255,255,0.6)';
    ctx.font = '12px "Segoe UI", system-ui, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.fillText(formatLength(area.widthMm, data.units.display), left + w / 2, bottom + 8);
    ctx.save();
    ctx.translate(left + w + 8, top + h / 2);
    ctx.rotate(Math.PI / 2);
    ctx.textBaseline = 'bottom';
    ctx.fillText(formatLength(area.depthMm, data.units.display), 0, 0);
    ctx.restore();
  }
  return makeThumbnail(canvas);
}
