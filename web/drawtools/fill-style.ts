// The fill style for new filled areas: one record per page, stored under the
// setting "illustration" at every change.
import { loadSetting } from '../base/page-storage';
import type { Paint } from '../document/entity';
import { saveUserSetting } from '../base/storage-report';

export interface FillStyle {
  /** "#rrggbb" */
  readonly fill: string;
  /** 0…1 */
  readonly fillOpacity: number;
  /** "#rrggbb", "none", or empty for the layer colour. */
  readonly stroke: string;
}

export const defaultFillStyle: FillStyle = { fill: '#f2a33a', fillOpacity: 1, stroke: '' };

const settingName = 'illustration';

let style: FillStyle | null = null;

/** Reads the stored record merged over the defaults (a stored value that is
 * not a record is ignored). Runs by itself on first use. */
export function loadFillStyle(): FillStyle {
  const stored = loadSetting<unknown>(settingName, null);
  const record = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Partial<FillStyle>) : {};
  style = { ...defaultFillStyle, ...record };
  return style;
}

export function getFillStyle(): FillStyle {
  return style ?? loadFillStyle();
}

/** Merges the patch into the style and stores the record at once. */
export function setFillStyle(patch: Partial<FillStyle>): FillStyle {
  style = { ...getFillStyle(), ...patch };
  saveUserSetting(settingName, style, 'Die Füllfarbe');
  return style;
}

/** The paint of new areas: the fill, its opacity only below 1, the outline only when set. */
export function currentPaint(): Paint {
  const s = getFillStyle();
  const paint: { -readonly [K in keyof Paint]: Paint[K] } = { fill: s.fill };
  if (s.fillOpacity < 1) paint.fillOpacity = s.fillOpacity;
  if (s.stroke) paint.stroke = s.stroke;
  return paint;
}
