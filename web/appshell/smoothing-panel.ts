// The small panel under the command line while a free-hand stroke is being turned into a curve:
// the smoothing slider, the recognised shape to toggle, and the button that accepts.
import { makeElement } from '../base/element';
import type { SmoothingPanelOptions } from '../sketching/sketch-hooks';

export function smoothingPanel(options: SmoothingPanelOptions): HTMLElement {
  const slider = makeElement('input', {
    type: 'range',
    min: '0',
    max: '100',
    value: String(Math.round(options.value * 100)),
    'aria-label': 'Glättung',
  });
  slider.addEventListener('input', () => options.onInput(Number(slider.value) / 100));
  const shape = options.shape;
  return makeElement(
    'div',
    { class: 'smooth' },
    makeElement('label', {}, makeElement('span', { class: 'field-label' }, 'Glättung'), slider),
    shape
      ? makeElement(
          'button',
          { type: 'button', class: `btn btn-sm btn-secondary${shape.active ? ' on' : ''}`, onClick: () => shape.onToggle() },
          shape.label,
        )
      : null,
    options.count !== undefined && options.count > 1 ? makeElement('span', { class: 'muted' }, `${options.count} Striche`) : null,
    makeElement('button', { type: 'button', class: 'btn btn-sm btn-primary', onClick: () => options.onAccept() }, 'Übernehmen'),
  );
}
