// The grid selector of the status bar: the usual spacings of the display unit plus the project's
// own spacing, so that a spacing set elsewhere (an older file, the system wheel) is never lost from
// the list.
import { makeElement } from '../base/element';
import { formatLength, mmPerPx, type LengthUnit } from '../geometry/length';

const metricChoicesMm: readonly number[] = [0.1, 0.5, 1, 2, 5, 10, 20, 25, 50, 100];
const pixelChoices: readonly number[] = [1, 2, 5, 10, 20, 50, 100, 200];

/** Two spacings this close (mm) are the same entry; px conversions leave rounding noise. */
const sameSpacingMm = 1e-9;

/** Ascending spacings in mm: the unit's choices and `currentMm`, without duplicates. */
export function gridSpacingChoices(unit: LengthUnit, currentMm?: number): number[] {
  const base = unit === 'px' ? pixelChoices.map((px) => px * mmPerPx) : [...metricChoicesMm];
  const all = currentMm !== undefined && Number.isFinite(currentMm) && currentMm > 0 ? [...base, currentMm] : base;
  const sorted = all.slice().sort((a, b) => a - b);
  return sorted.filter((mm, i) => i === 0 || Math.abs(mm - sorted[i - 1]) > sameSpacingMm);
}

export interface GridField {
  readonly root: HTMLElement;
  readonly select: HTMLSelectElement;
  /** Shows a spacing (adding it to the list when it is not one of the choices). */
  show(spacingMm: number): void;
  /** Lets go of the handler: the web engine keeps a selector past the removal of the screen it
   * was in, and the handler would keep the screen's workspace. */
  dispose(): void;
}

export function buildGridField(unit: LengthUnit, spacingMm: number, onChoose: (spacingMm: number) => void): GridField {
  const select = makeElement('select', { class: 'grid-select', title: 'Rasterweite', 'aria-label': 'Rasterweite' });
  let choices: number[] = [];
  const show = (current: number) => {
    choices = gridSpacingChoices(unit, current);
    select.replaceChildren(
      ...choices.map((mm, i) => makeElement('option', { value: String(i) }, formatLength(mm, unit, 4))),
    );
    const at = choices.findIndex((mm) => Math.abs(mm - current) <= sameSpacingMm);
    select.selectedIndex = at;
  };
  const listening = new AbortController();
  select.addEventListener(
    'change',
    () => {
      const mm = choices[select.selectedIndex];
      select.blur();
      if (mm !== undefined) onChoose(mm);
    },
    { signal: listening.signal },
  );
  show(spacingMm);
  const root = makeElement('div', { class: 'grid-field' }, makeElement('span', { class: 'muted' }, 'Raster'), select);
  return { root, select, show, dispose: () => listening.abort() };
}
