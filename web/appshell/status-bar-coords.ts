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
  const hint = makeElement('span', { class: 'muted' }, coordsIdleHint);
  // Built once; a move only changes the numbers' text, and only where it changed, so that the
  // status bar never rebuilds its elements while the pointer moves.
  const values = (['x', 'y', 'z'] as const).map(() => document.createTextNode(''));
  const coords = [
    ...(['x', 'y', 'z'] as const).map((axis, i) => makeElement('span', { class: `coord coord-${axis}` }, makeElement('b', {}, axis.toUpperCase()), ' ', values[i])),
    makeElement('span', { class: 'coord-unit' }, unit),
  ];
  let showing: 'hint' | 'coords' | null = null;
  const show = (point: Vec3 | null) => {
    const hidden = touch && !point;
    if (root.hidden !== hidden) root.hidden = hidden;
    if (!point) {
      if (showing !== 'hint') root.replaceChildren(...(touch ? [] : [hint]));
      showing = 'hint';
      return;
    }
    if (showing !== 'coords') root.replaceChildren(...coords);
    showing = 'coords';
    for (let i = 0; i < 3; i++) {
      const text = formatLengthValue(point[i], unit);
      if (values[i].data !== text) values[i].data = text;
    }
  };
  show(null);
  return { root, show };
}
