// The part of opentype.js that the text tools use; the package ships no types.
declare module 'opentype.js' {
  export interface PathCommand {
    readonly type: 'M' | 'L' | 'Q' | 'C' | 'Z';
    readonly x?: number;
    readonly y?: number;
    readonly x1?: number;
    readonly y1?: number;
    readonly x2?: number;
    readonly y2?: number;
  }
  export interface Path {
    readonly commands: PathCommand[];
  }
  export interface BoundingBox {
    readonly x1: number;
    readonly y1: number;
    readonly x2: number;
    readonly y2: number;
  }
  export interface Glyph {
    readonly name?: string;
    readonly unicode?: number;
    readonly advanceWidth?: number;
    getPath(x?: number, y?: number, fontSize?: number): Path;
    getBoundingBox(): BoundingBox;
  }
  /** One name record: language tag -> text. */
  export type NameRecord = Record<string, string>;
  export type NameTable = Record<string, NameRecord | undefined>;
  export interface Font {
    readonly names: Record<string, unknown>;
    readonly glyphs: { readonly length: number; get(index: number): Glyph | undefined };
    readonly unitsPerEm: number;
    readonly ascender: number;
    readonly descender: number;
    readonly tables: {
      readonly os2?: { readonly sCapHeight?: number };
      readonly hhea?: { readonly lineGap?: number };
      readonly [name: string]: unknown;
    };
    charToGlyph(c: string): Glyph;
    getAdvanceWidth(text: string, fontSize?: number, options?: object): number;
    forEachGlyph(
      text: string,
      x: number,
      y: number,
      fontSize: number,
      options: object | undefined,
      callback: (glyph: Glyph, x: number, y: number, fontSize: number) => void,
    ): number;
  }
  export function parse(buffer: ArrayBuffer, options?: object): Font;

  // Writing fonts: only tests use it, to make small font files of their own.
  export interface GlyphOptions {
    readonly name: string;
    readonly unicode?: number;
    readonly advanceWidth: number;
    readonly path: Path;
  }
  export interface FontOptions {
    readonly familyName: string;
    readonly styleName: string;
    readonly unitsPerEm: number;
    readonly ascender: number;
    readonly descender: number;
    readonly glyphs: readonly Glyph[];
  }
  export interface WritablePath extends Path {
    moveTo(x: number, y: number): void;
    lineTo(x: number, y: number): void;
    close(): void;
  }
  export const Path: { new (): WritablePath };
  export const Glyph: { new (options: GlyphOptions): Glyph };
  export const Font: { new (options: FontOptions): Font & { toArrayBuffer(): ArrayBuffer } };
}
