// Numbers as the form fields show and read them: German decimal comma, no digit grouping.

/** The value rounded to `decimals` places with a decimal comma and no grouping; empty for a non-finite value. */
export function formatFieldNumber(value: number, decimals = 3): string {
  if (!Number.isFinite(value)) return '';
  const text = value.toLocaleString('de-DE', { maximumFractionDigits: decimals, useGrouping: false });
  // A small negative value that rounds away would otherwise read "-0".
  return text === '-0' ? '0' : text;
}

/** Accepts a comma or a point as the decimal separator; null for empty or unparsable text. */
export function parseFieldNumber(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '') return null;
  const n = Number(cleaned);
  return Number.isFinite(n) ? n : null;
}
