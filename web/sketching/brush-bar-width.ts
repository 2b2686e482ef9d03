// The width scale of the pen sliders: logarithmic, so that the fine widths of
// pencils and liners get as much travel as the broad ones of brushes.
import { formatFieldNumber } from '../base/field-number';

const minWidth = 0.1;
const range = 300;

/** Slider position 0…100 to a width in mm: 0.1 mm at 0, 30 mm at 100. */
export function widthFromSlider(s: number): number {
  return minWidth * Math.pow(range, s / 100);
}

/** Width in mm to a slider position (not clamped; the slider clamps). */
export function sliderFromWidth(width: number): number {
  return (Math.log(width / minWidth) / Math.log(range)) * 100;
}

/** "0,35 mm", "1,7 mm": two decimals at most below 1 mm, one from 1 mm on. */
export function formatWidth(width: number): string {
  return `${formatFieldNumber(width, width < 1 ? 2 : 1)} mm`;
}
