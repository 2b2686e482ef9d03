// The colour swatch of the sketching panels: shows the current colour at the
// current pen's opacity and opens the colour picker for both.
import { makeElement } from '../base/element';
import { addRecentColor, type BrushState, getBrushState, onBrushStateChange, updateBrushState } from './brush-state';
import { releaseWhenDetached } from './brush-bar-connection';
import { openColorPicker } from './color-picker';

const penOpacity = (s: BrushState): number => s.opacity[s.brush] ?? 1;

/** A button "color-swatch" (plus `extraClass`) that follows the brush state while it is in the page. */
export function createColorSwatch(extraClass = ''): HTMLButtonElement {
  const button = makeElement('button', {
    type: 'button',
    class: extraClass ? `color-swatch ${extraClass}` : 'color-swatch',
    title: 'Farbe wählen',
    'aria-label': 'Farbe wählen',
  });
  const show = (s: BrushState) => {
    button.style.setProperty('--c', s.color);
    button.style.setProperty('--o', String(penOpacity(s)));
  };
  show(getBrushState());
  releaseWhenDetached(button, onBrushStateChange(show));
  button.addEventListener('click', () => {
    const s = getBrushState();
    openColorPicker(button, { color: s.color, opacity: penOpacity(s) }, s.recent, (picked, final) => {
      const now = getBrushState();
      updateBrushState({ color: picked.color, opacity: { ...now.opacity, [now.brush]: picked.opacity } });
      if (final) addRecentColor(picked.color);
    });
  });
  return button;
}
