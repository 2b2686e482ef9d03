// Colour conversions between hex, RGB, HSV and HSL. Channels are 0…255,
// hue in degrees [0, 360), saturation, value and lightness 0…1.

export interface Rgb {
  readonly r: number;
  readonly g: number;
  readonly b: number;
}

export interface Hsv {
  readonly h: number;
  readonly s: number;
  readonly v: number;
}

export interface Hsl {
  readonly h: number;
  readonly s: number;
  readonly l: number;
}

const hexPattern = /^#?([0-9a-f]{6})$/i;

/** True for "#" and six hex digits. */
export function isHexColor(text: string): boolean {
  return /^#[0-9a-f]{6}$/i.test(text);
}

/** "#rrggbb" from six hex digits with or without "#" (trimmed), in lower case; null otherwise. */
export function normalizeHex(text: string): string | null {
  const m = hexPattern.exec(text.trim());
  return m ? `#${m[1].toLowerCase()}` : null;
}

export function sameColor(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

const channelHex = (x: number): string =>
  Math.min(255, Math.max(0, Math.round(Number.isFinite(x) ? x : 0)))
    .toString(16)
    .padStart(2, '0');

export function rgbToHex(c: Rgb): string {
  return `#${channelHex(c.r)}${channelHex(c.g)}${channelHex(c.b)}`;
}

/** The channels of "#rrggbb" (black for anything else). */
export function hexToRgb(hex: string): Rgb {
  const n = normalizeHex(hex);
  if (!n) return { r: 0, g: 0, b: 0 };
  const v = parseInt(n.slice(1), 16);
  return { r: (v >> 16) & 255, g: (v >> 8) & 255, b: v & 255 };
}

export function hslToRgb(c: Hsl): Rgb {
  const a = c.s * Math.min(c.l, 1 - c.l);
  const f = (n: number) => {
    const k = (n + c.h / 30) % 12;
    return c.l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return { r: f(0) * 255, g: f(8) * 255, b: f(4) * 255 };
}

export function hsvToRgb(c: Hsv): Rgb {
  const f = (n: number) => {
    const k = (n + c.h / 60) % 6;
    return c.v - c.v * c.s * Math.max(0, Math.min(k, 4 - k, 1));
  };
  return { r: f(5) * 255, g: f(3) * 255, b: f(1) * 255 };
}

function hueOf(r: number, g: number, b: number, max: number, d: number): number {
  if (d === 0) return 0;
  let h: number;
  if (max === r) h = ((g - b) / d) % 6;
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  h *= 60;
  return h < 0 ? h + 360 : h >= 360 ? h - 360 : h;
}

export function rgbToHsv(c: Rgb): Hsv {
  const r = c.r / 255;
  const g = c.g / 255;
  const b = c.b / 255;
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  return { h: hueOf(r, g, b, max, d), s: max === 0 ? 0 : d / max, v: max };
}

export function rgbToHsl(c: Rgb): Hsl {
  const r = c.r / 255;
  const g = c.g / 255;
  const b = c.b / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  const l = (max + min) / 2;
  const s = d === 0 ? 0 : d / (1 - Math.abs(2 * l - 1));
  return { h: hueOf(r, g, b, max, d), s, l };
}

/** Perceived brightness 0…1. */
export function luminance(hex: string): number {
  const { r, g, b } = hexToRgb(hex);
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255;
}

export const colorMath = { hslToRgb, hsvToRgb, rgbToHsv, rgbToHsl, rgbToHex, hexToRgb, luminance, normalizeHex };
