// Lengths are millimetres everywhere; this module is the one place where they
// meet the user: display units, German formatting and parsing of typed lengths.

export type LengthUnit = 'mm' | 'cm' | 'm' | 'px';

/** Offered units in display order; stored units outside this list fall back to mm. */
export const lengthUnits: readonly LengthUnit[] = ['mm', 'cm', 'm', 'px'];

/** One CSS pixel at 96 dpi, in millimetres. */
export const mmPerPx = 25.4 / 96;

/** Millimetres per unit. */
export const unitFactors: Readonly<Record<LengthUnit, number>> = {
  mm: 1,
  cm: 10,
  m: 1000,
  px: mmPerPx,
};

/** Fraction digits shown by default per unit. */
export const unitDecimals: Readonly<Record<LengthUnit, number>> = {
  mm: 2,
  cm: 3,
  m: 4,
  px: 1,
};

export function isLengthUnit(value: unknown): value is LengthUnit {
  return typeof value === 'string' && (lengthUnits as readonly string[]).includes(value);
}

export function unitToMm(value: number, unit: LengthUnit): number {
  return value * unitFactors[unit];
}

export function mmToUnit(mm: number, unit: LengthUnit): number {
  return mm / unitFactors[unit];
}

/** Whole pixels at the given resolution, halves rounded upwards. */
export function mmToPixels(mm: number, dpi: number): number {
  return Math.floor((mm / 25.4) * dpi + 0.5);
}

/**
 * The number text of a length in a unit: decimal comma, no grouping, no
 * trailing zeros, never exponent notation and never "-0".
 * Rounding is that of an exact decimal conversion of the stored double
 * (toFixed works on the exact binary value; ties go away from zero).
 */
export function formatLengthValue(mm: number, unit: LengthUnit, decimals: number = unitDecimals[unit]): string {
  const v = mmToUnit(mm, unit);
  if (!Number.isFinite(v)) return String(v);
  const digits = Math.min(100, Math.max(0, Math.floor(Number.isFinite(decimals) ? decimals : 0)));
  const rounded = Number(Math.abs(v) < 1e21 ? v.toFixed(digits) : v);
  if (rounded === 0) return '0';
  return plainNumberText(rounded, digits).replace('.', ',');
}

/** A length with one blank and the unit code after it, e.g. "12,5 mm". */
export function formatLength(mm: number, unit: LengthUnit, decimals: number = unitDecimals[unit]): string {
  return `${formatLengthValue(mm, unit, decimals)} ${unit}`;
}

function plainNumberText(x: number, digits: number): string {
  if (Math.abs(x) >= 1e21) return BigInt(x).toString();
  let text = x.toFixed(digits);
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text;
}

const lengthPattern = /^\s*(-?(?:\d+(?:[.,]\d+)?|[.,]\d+))\s*(mm|cm|px|m)?\s*$/i;

/**
 * Reads a typed length ("12,5", "-.5 cm", "3m"). Comma or point as decimal
 * separator; no plus sign, exponent or grouping. Without a unit the default
 * unit applies. Returns millimetres, or null when the text is not a length.
 */
export function parseLength(text: string, defaultUnit: LengthUnit): number | null {
  const match = lengthPattern.exec(text);
  if (!match) return null;
  const value = Number(match[1].replace(',', '.'));
  if (!Number.isFinite(value)) return null;
  const unit = match[2] ? (match[2].toLowerCase() as LengthUnit) : defaultUnit;
  return unitToMm(value, unit);
}
