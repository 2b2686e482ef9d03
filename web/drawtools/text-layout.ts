// Text laid out as glyph outlines in millimetres: capital letters exactly
// `height` tall, the first line's baseline at y = 0, x = 0 at the alignment
// point, further lines downwards.
import type { Font } from 'opentype.js';
import type { EntityText } from '../document/entity';
import { loadSetting } from '../base/page-storage';
import { contoursFromCommands, glyphOutlines, type TextOutline } from './glyph-outlines';

export type TextAlign = 'left' | 'center' | 'right';
export type TextOutput = 'curves' | 'fill' | 'surface';

export interface TextSettings {
  readonly value: string;
  readonly font: string;
  /** Height of capital letters, mm, > 0. */
  readonly height: number;
  readonly align: TextAlign;
  readonly output: TextOutput;
  /** Line spacing factor; absent means 1. */
  readonly spacing?: number;
}

export const defaultTextSettings: TextSettings = { value: '', font: 'sans', height: 10, align: 'left', output: 'curves' };

const aligns: readonly TextAlign[] = ['left', 'center', 'right'];
const outputs: readonly TextOutput[] = ['curves', 'fill', 'surface'];

/** The stored "textTool" record merged over the defaults, fields of the wrong kind dropped. */
export function storedTextSettings(): TextSettings {
  const stored = loadSetting<unknown>('textTool', {});
  const s = typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const out: { -readonly [K in keyof TextSettings]: TextSettings[K] } = { ...defaultTextSettings };
  if (typeof s.value === 'string') out.value = s.value;
  if (typeof s.font === 'string' && s.font) out.font = s.font;
  if (typeof s.height === 'number' && s.height > 0 && Number.isFinite(s.height)) out.height = s.height;
  if (aligns.includes(s.align as TextAlign)) out.align = s.align as TextAlign;
  if (outputs.includes(s.output as TextOutput)) out.output = s.output as TextOutput;
  if (typeof s.spacing === 'number' && s.spacing > 0 && Number.isFinite(s.spacing)) out.spacing = s.spacing;
  return out;
}

/** The source record of a text; spacing only when set and not 1. */
export function entityTextOf(settings: Pick<TextSettings, 'value' | 'height' | 'align' | 'spacing'>, font: string): EntityText {
  const text: { -readonly [K in keyof EntityText]: EntityText[K] } = {
    value: settings.value,
    font,
    height: settings.height,
    align: settings.align,
  };
  if (settings.spacing !== undefined && settings.spacing !== 1) text.spacing = settings.spacing;
  return text;
}

/** Cap height in font units: OS/2 first, then the glyph "H", then 0.7 em. */
export function capHeightUnits(font: Font): number {
  const os2 = font.tables.os2?.sCapHeight;
  if (typeof os2 === 'number' && os2 > 0) return os2;
  try {
    const top = font.charToGlyph('H').getBoundingBox().y2;
    if (top > 0) return top;
  } catch {
    /* a font without "H" falls through */
  }
  return 0.7 * font.unitsPerEm;
}

/** The outlines of the text (empty when nothing visible). */
/** What the text tool says when a glyph of the font cannot be read or turned into areas. */
export const glyphFailureText = 'Die Schrift lässt sich für diesen Text nicht lesen – bitte eine andere Schrift wählen.';

/**
 * The outlines of the text; a glyph the font cannot give (damaged outline data) or whose contours
 * cannot be merged fails with `glyphFailureText`, not with the font library's own words.
 */
export function textOutlines(
  font: Font,
  settings: Pick<TextSettings, 'value' | 'height' | 'align' | 'spacing'>,
): TextOutline[] {
  try {
    return layOutText(font, settings);
  } catch {
    throw new Error(glyphFailureText);
  }
}

function layOutText(font: Font, settings: Pick<TextSettings, 'value' | 'height' | 'align' | 'spacing'>): TextOutline[] {
  const height = settings.height;
  const fontSize = (height * font.unitsPerEm) / capHeightUnits(font);
  const scale = fontSize / font.unitsPerEm;
  const lineGap = font.tables.hhea?.lineGap ?? 0;
  const advance = (font.ascender - font.descender + (Number.isFinite(lineGap) ? lineGap : 0)) * scale * (settings.spacing ?? 1);
  const tol = Math.max(0.002, 0.004 * height);
  const flip = (x: number, y: number): [number, number] => [x, -y];
  const out: TextOutline[] = [];
  settings.value.split(/\r?\n/).forEach((line, i) => {
    if (line === '') return;
    const width = font.getAdvanceWidth(line, fontSize);
    const startX = settings.align === 'center' ? -width / 2 : settings.align === 'right' ? -width : 0;
    font.forEachGlyph(line, startX, i * advance, fontSize, undefined, (glyph, gx, gy, size) => {
      const commands = glyph.getPath(gx, gy, size).commands;
      out.push(...glyphOutlines(contoursFromCommands(commands, tol, flip)));
    });
  });
  return out;
}
