// Colour rules of the scene layers: the hover tint and the recolouring for
// paper views (light backgrounds), on "#rrggbb" texts in sRGB.

function channels(hex: string): [number, number, number] {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  const v = m ? parseInt(m[1], 16) : 0xffffff;
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function toHex(r: number, g: number, b: number): string {
  const c = (x: number) => Math.round(Math.min(255, Math.max(0, x))).toString(16).padStart(2, '0');
  return `#${c(r)}${c(g)}${c(b)}`;
}

/** Hover tint: 55 % of the way to white, or a pale yellow for colours that are already near white. */
export function hoverTint(hex: string): string {
  const [r, g, b] = channels(hex);
  if (r + g + b > 700) return '#fff1b0';
  return toHex(r + (255 - r) * 0.55, g + (255 - g) * 0.55, b + (255 - b) * 0.55);
}

export interface Hsl {
  readonly h: number;
  readonly s: number;
  readonly l: number;
}

export function hexToHsl(hex: string): Hsl {
  const [r, g, b] = channels(hex).map((c) => c / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return { h: 0, s: 0, l };
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return { h: h / 6, s, l };
}

export function hslToHex({ h, s, l }: Hsl): string {
  if (s === 0) return toHex(l * 255, l * 255, l * 255);
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const hue = (t: number): number => {
    const x = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (x < 1 / 6) return p + (q - p) * 6 * x;
    if (x < 1 / 2) return q;
    if (x < 2 / 3) return p + (q - p) * (2 / 3 - x) * 6;
    return p;
  };
  return toHex(hue(h + 1 / 3) * 255, hue(h) * 255, hue(h - 1 / 3) * 255);
}

/**
 * Whether a material's colour is a line colour (light lines turn dark on paper)
 * or an exact colour (fills and strokes keep their colour; only near-white
 * ones turn dark).
 */
export type ColorUse = 'line' | 'exact';

/** The colour a material shows on paper: light ones mirrored in lightness (at least 0.1). */
export function paperColor(hex: string, use: ColorUse): string {
  const hsl = hexToHsl(hex);
  const turns = use === 'line' ? hsl.l > 0.55 : hsl.s <= 0.1 && hsl.l >= 0.9;
  if (!turns) return normalizedHex(hex);
  return hslToHex({ h: hsl.h, s: hsl.s, l: Math.max(0.1, 1 - hsl.l) });
}

function normalizedHex(hex: string): string {
  const [r, g, b] = channels(hex);
  return toHex(r, g, b);
}
