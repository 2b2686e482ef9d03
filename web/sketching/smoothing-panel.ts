// The panel of the fitting commands (free-hand curve, sketch to curve): how
// exactly the curve follows the stroke, the recognised shape to use instead,
// and the button that accepts the result.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import type { SmoothingPanelOptions } from './sketch-hooks';

export function smoothingPanel(options: SmoothingPanelOptions): HTMLElement {
  const start = Math.round(options.value * 100);
  const slider = makeElement('input', { type: 'range', min: '0', max: '100', step: '1', value: String(start), 'aria-label': 'Glättung' });
  const text = makeElement('span', { class: 'smooth-value' }, `${start} %`);
  slider.addEventListener('input', () => {
    const n = Number(slider.value);
    text.textContent = `${n} %`;
    options.onInput(n / 100);
  });

  const shape = options.shape;
  const shapeButton = shape
    ? makeElement(
        'button',
        {
          type: 'button',
          class: shape.active ? 'shape-btn smooth-shape on' : 'shape-btn smooth-shape',
          title: 'Erkannte Form statt Freihandkurve verwenden',
          'aria-pressed': String(shape.active),
          onClick: () => shape.onToggle(),
        },
        shape.active ? `✓ ${shape.label}` : `${shape.label} erkannt – übernehmen?`,
      )
    : null;

  return makeElement(
    'div',
    { class: 'tool-panel smooth-panel' },
    makeElement(
      'div',
      { class: 'smooth-row' },
      makeElement('span', { class: 'field-label' }, 'Glättung'),
      makeElement('span', { class: 'smooth-end' }, 'exakt'),
      slider,
      makeElement('span', { class: 'smooth-end' }, 'rund'),
      text,
    ),
    shapeButton,
    options.count !== undefined && options.count > 1 ? makeElement('span', { class: 'smooth-count' }, `${options.count} Striche`) : null,
    makeElement(
      'button',
      { type: 'button', class: 'btn btn-sm btn-primary smooth-accept', onClick: () => options.onAccept() },
      makeIcon('check', 16),
      'Übernehmen',
    ),
  );
}
