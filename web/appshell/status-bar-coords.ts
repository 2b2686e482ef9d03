// The coordinate display at the left of the status bar: the cursor position in the display unit,
// or a short hint on the view controls while the cursor is outside the views.
import { makeElement } from '../base/element';
import { formatLengthValue, type LengthUnit } from '../geometry/length';
import type { Vec3 } from '../geometry/vec';

export const coordsIdleHint = 'Rechte Maustaste: drehen/verschieben · Rad: zoomen · Doppelklick auf Titel: Vollbild';

export interface CoordinateDisplay {
  readonly root: HTMLElement;
  /** The cursor's world point (mm), or null for the hint. */
  show(point: Vec3 | null): void;
}

/** `touch`: on the touch interface the mouse hint does not apply, and the display shows only while
 * a pen hovers over the views. */
export function buildCoordinateDisplay(unit: LengthUnit, touch = false): CoordinateDisplay {
  // Changes with every pointer move: not announced to assistive technology.
  const root = makeElement('div', { class: 'coords', 'aria-hidden': 'true' });
  const show = (point: Vec3 | null) => {
    root.hidden = touch && !point;
    if (!point) {
      root.replaceChildren(...(touch ? [] : [makeElement('span', { class: 'muted' }, coordsIdleHint)]));
      return;
    }
    root.replaceChildren(
      ...(['x', 'y', 'z'] as const).map((axis, i) =>
        makeElement('span', { class: `coord coord-${axis}` }, makeElement('b', {}, axis.toUpperCase()), ' ', formatLengthValue(point[i], unit)),
      ),
      makeElement('span', { class: 'coord-unit' }, unit),
    );
  };
  show(null);
  return { root, show };
}
