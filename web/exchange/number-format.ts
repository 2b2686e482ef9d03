// Decimal numbers as the text formats of this folder write them: rounded to a
// fixed number of decimals, trailing zeros and a bare point dropped, "-0" as "0".

/** The value rounded to `decimals` places in its shortest decimal-point form; non-finite values are "0". */
export function decimalText(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return '0';
  let text = value.toFixed(decimals);
  if (text.includes('.') && !text.includes('e')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text === '-0' ? '0' : text;
}

/** SVG and PDF coordinates: 4 decimals. */
export function svgNumber(value: number): string {
  return decimalText(value, 4);
}

/** XML text and attribute values: &, <, > and " as entities. */
export function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
