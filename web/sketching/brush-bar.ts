// The brush bar shown while sketching on the desktop: pen choice, width,
// opacity, stroke smoothing and the colour swatch, all reading and changing
// the one brush state.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { brushDefs, brushOrder } from '../strokes/brushes';
import { type BrushState, getBrushState, onBrushStateChange, updateBrushState } from './brush-state';
import { releaseWhenDetached } from './brush-bar-connection';
import { createColorSwatch } from './brush-bar-swatch';
import { formatWidth, sliderFromWidth, widthFromSlider } from './brush-bar-width';

export interface BrushBarOptions {
  /** false leaves out the pen choice. */
  readonly kinds?: boolean;
}

const penWidth = (s: BrushState): number => s.width[s.brush] ?? brushDefs[s.brush]?.width ?? 1;
const penOpacity = (s: BrushState): number => s.opacity[s.brush] ?? brushDefs[s.brush]?.opacity ?? 1;
const percent = (v: number): number => Math.round(v * 100);

function slider(min: number, max: number, attrs: Record<string, string> = {}): HTMLInputElement {
  return makeElement('input', { type: 'range', min: String(min), max: String(max), step: '1', ...attrs });
}

function row(label: string, control: HTMLInputElement, value: HTMLElement): HTMLElement {
  return makeElement(
    'div',
    { class: 'brush-row' },
    makeElement('span', { class: 'field-label' }, label),
    control,
    value,
  );
}

/**
 * The bar as a panel element. Its controls are built once and brought up to
 * date on every change of the brush state: replacing a slider while it is
 * dragged would end the drag after the first step.
 */
export function createBrushBar(options: BrushBarOptions = {}): HTMLElement {
  const penButtons = options.kinds === false
    ? []
    : brushOrder.map((id) => {
        const label = brushDefs[id]?.label ?? id;
        return {
          id,
          button: makeElement(
            'button',
            { type: 'button', class: 'brush-btn', role: 'radio', title: label, onClick: () => updateBrushState({ brush: id }) },
            makeIcon(id, 18),
            makeElement('span', { class: 'brush-btn-label' }, label),
          ),
        };
      });
  const kinds = penButtons.length
    ? makeElement('div', { class: 'brush-kinds', role: 'radiogroup', 'aria-label': 'Pinsel' }, ...penButtons.map((p) => p.button))
    : null;

  const width = slider(0, 100, { 'aria-label': 'Strichbreite' });
  const widthText = makeElement('span', { class: 'brush-value' });
  width.addEventListener('input', () => {
    const s = getBrushState();
    const mm = Math.round(widthFromSlider(Number(width.value)) * 100) / 100;
    updateBrushState({ width: { ...s.width, [s.brush]: mm } });
  });

  const opacity = slider(5, 100, { 'aria-label': 'Deckkraft' });
  const opacityText = makeElement('span', { class: 'brush-value' });
  opacity.addEventListener('input', () => {
    const s = getBrushState();
    updateBrushState({ opacity: { ...s.opacity, [s.brush]: Number(opacity.value) / 100 } });
  });

  const smoothing = slider(0, 100, { 'aria-label': 'Strichglättung', title: 'Strichglättung: ruhigere Linien bei zittriger Hand' });
  const smoothingText = makeElement('span', { class: 'brush-value' });
  smoothing.addEventListener('input', () => updateBrushState({ stabilizer: Number(smoothing.value) / 100 }));

  const bar = makeElement(
    'div',
    { class: 'tool-panel brush-bar' },
    kinds,
    row('Breite', width, widthText),
    row('Deckkraft', opacity, opacityText),
    row('Glättung', smoothing, smoothingText),
    createColorSwatch(),
  );

  const show = (s: BrushState) => {
    for (const { id, button } of penButtons) {
      const on = id === s.brush;
      button.setAttribute('aria-checked', String(on));
      button.classList.toggle('on', on);
    }
    const w = penWidth(s);
    width.value = String(Math.round(sliderFromWidth(w)));
    widthText.textContent = formatWidth(w);
    const o = percent(penOpacity(s));
    opacity.value = String(o);
    opacityText.textContent = `${o} %`;
    const st = percent(s.stabilizer);
    smoothing.value = String(st);
    smoothingText.textContent = `${st} %`;
  };
  show(getBrushState());
  releaseWhenDetached(bar, onBrushStateChange(show));
  return bar;
}
