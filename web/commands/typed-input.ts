// The grammar of one typed line of the command line: points "x;y", relative
// points "@dx;dy", polar entries "length<angle", lengths with units, plain
// numbers and option names.
import { type LengthUnit, parseLength } from '../geometry/length';
import type { Vec2 } from '../geometry/vec';
import type { CommandOption } from './command-types';

export type TypedInput =
  | { readonly kind: 'empty' }
  | { readonly kind: 'option'; readonly key: string }
  | { readonly kind: 'point'; readonly p: Vec2 }
  | { readonly kind: 'relative'; readonly d: Vec2 }
  | { readonly kind: 'polar'; readonly distance: number | null; readonly angleDeg: number }
  | { readonly kind: 'number'; readonly value: number }
  | { readonly kind: 'invalid'; readonly text: string };

export interface ParseContext {
  /** Default unit of lengths typed without one. */
  readonly unit: LengthUnit;
  readonly options?: readonly CommandOption[] | null;
  /** Bare numbers are plain values (factors, angles), not lengths. */
  readonly unitless?: boolean;
}

// A number: optional "-", digits with an optional decimal part, or a separator
// followed by digits. No plus sign, exponent or digit grouping.
const num = String.raw`-?(?:\d+(?:[.,]\d+)?|[.,]\d+)`;
const len = String.raw`${num}\s*(?:mm|cm|px|m)?`;
const pointPattern = new RegExp(String.raw`^(@?)\s*(${len})\s*;\s*(${len})$`, 'i');
const polarPattern = new RegExp(String.raw`^@?\s*(${len})?\s*<\s*(${num})\s*°?$`, 'i');
const numberPattern = new RegExp(String.raw`^${num}$`);
const startsWithLetter = /^[a-zäöüß]/i;

/** Parses one line; never throws (an unreadable line is `invalid`). */
export function parseCommandInput(text: string, context: ParseContext): TypedInput {
  const line = text.trim();
  if (line === '') return { kind: 'empty' };

  const options = context.options ?? [];
  if (options.length > 0 && startsWithLetter.test(line)) {
    const lower = line.toLowerCase();
    const exact = options.find((o) => o.label.toLowerCase() === lower);
    const option = exact ?? options.find((o) => o.label.toLowerCase().startsWith(lower));
    if (option) return { kind: 'option', key: option.key };
  }

  const point = pointPattern.exec(line);
  if (point) {
    const x = parseLength(point[2], context.unit);
    const y = parseLength(point[3], context.unit);
    if (x !== null && y !== null) return point[1] ? { kind: 'relative', d: [x, y] } : { kind: 'point', p: [x, y] };
  }

  const polar = polarPattern.exec(line);
  if (polar) {
    const distance = polar[1] === undefined ? null : parseLength(polar[1], context.unit);
    const angleDeg = plainNumber(polar[2]);
    if ((polar[1] === undefined || distance !== null) && angleDeg !== null) return { kind: 'polar', distance, angleDeg };
  }

  if (context.unitless) {
    const value = numberPattern.test(line) ? plainNumber(line) : null;
    return value === null ? { kind: 'invalid', text: line } : { kind: 'number', value };
  }

  const value = parseLength(line, context.unit);
  return value === null ? { kind: 'invalid', text: line } : { kind: 'number', value };
}

function plainNumber(text: string): number | null {
  const v = Number(text.replace(',', '.'));
  return Number.isFinite(v) ? v : null;
}
