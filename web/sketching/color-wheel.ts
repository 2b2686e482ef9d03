// The hue ring with its saturation/value square, drawn on a 464 px canvas
// (shown at half size), and what a press at a canvas point grabs.
import type { Hsv } from './color-math';

export const wheelCanvasSize = 464;
const centre = wheelCanvasSize / 2;
const ringRadius = 210;
const ringWidth = 44;
/** Presses farther than this from the centre grab the ring. */
const ringGrab = 184;
export const squareSide = 178 * Math.SQRT2;
const squareLeft = centre - squareSide / 2;
const squareGrabMargin = 10;

export type WheelGrab = 'ring' | 'square' | null;

const clamp01 = (x: number): number => Math.min(1, Math.max(0, x));

export function wheelGrabAt(x: number, y: number): WheelGrab {
  if (Math.hypot(x - centre, y - centre) > ringGrab) return 'ring';
  const lo = squareLeft - squareGrabMargin;
  const hi = squareLeft + squareSide + squareGrabMargin;
  return x >= lo && x <= hi && y >= lo && y <= hi ? 'square' : null;
}

/** The hue of a canvas point: its direction from the centre, 0 at the top, clockwise. */
export function wheelHueAt(x: number, y: number): number {
  const a = (Math.atan2(x - centre, centre - y) * 180) / Math.PI;
  return a < 0 ? a + 360 : a >= 360 ? a - 360 : a;
}

/** Saturation and value of a canvas point of the square, clamped to 0…1. */
export function wheelSquareAt(x: number, y: number): { s: number; v: number } {
  return { s: clamp01((x - squareLeft) / squareSide), v: clamp01(1 - (y - squareLeft) / squareSide) };
}

function marker(ctx: CanvasRenderingContext2D, x: number, y: number): void {
  ctx.lineWidth = 2;
  ctx.strokeStyle = '#1a1a1a';
  ctx.beginPath();
  ctx.arc(x, y, 14, 0, 2 * Math.PI);
  ctx.stroke();
  ctx.lineWidth = 4;
  ctx.strokeStyle = '#ffffff';
  ctx.beginPath();
  ctx.arc(x, y, 11, 0, 2 * Math.PI);
  ctx.stroke();
}

export function drawWheel(canvas: HTMLCanvasElement, hsv: Hsv): void {
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.clearRect(0, 0, wheelCanvasSize, wheelCanvasSize);
  ctx.lineWidth = ringWidth;
  for (let h = 0; h < 360; h++) {
    ctx.strokeStyle = `hsl(${h}, 100%, 50%)`;
    ctx.beginPath();
    ctx.arc(centre, centre, ringRadius, ((h - 90.6) * Math.PI) / 180, ((h - 89) * Math.PI) / 180);
    ctx.stroke();
  }
  const across = ctx.createLinearGradient(squareLeft, 0, squareLeft + squareSide, 0);
  across.addColorStop(0, '#ffffff');
  across.addColorStop(1, `hsl(${hsv.h}, 100%, 50%)`);
  ctx.fillStyle = across;
  ctx.fillRect(squareLeft, squareLeft, squareSide, squareSide);
  const down = ctx.createLinearGradient(0, squareLeft, 0, squareLeft + squareSide);
  down.addColorStop(0, 'rgba(0, 0, 0, 0)');
  down.addColorStop(1, '#000000');
  ctx.fillStyle = down;
  ctx.fillRect(squareLeft, squareLeft, squareSide, squareSide);
  const a = (hsv.h * Math.PI) / 180;
  marker(ctx, centre + ringRadius * Math.sin(a), centre - ringRadius * Math.cos(a));
  marker(ctx, squareLeft + hsv.s * squareSide, squareLeft + (1 - hsv.v) * squareSide);
}
