// A modal question with a fixed set of answers, e.g. "Speichern", "Verwerfen", "Abbrechen".
import { makeElement } from './element';
import { listenForEscape } from './escape-keys';

export type ButtonKind = 'primary' | 'secondary' | 'danger';

export interface ChoiceButton<V> {
  readonly value: V;
  readonly label: string;
  readonly kind?: ButtonKind;
}

export interface ChoiceDialogOptions<V> {
  readonly title: string;
  readonly text: string;
  readonly buttons: readonly ChoiceButton<V>[];
  /** The answer for Escape and for a press on the dimmed area outside the dialog. */
  readonly cancelValue: V;
}

const closeFadeMs = 160;

export function choiceDialog<V>(options: ChoiceDialogOptions<V>): Promise<V> {
  return new Promise<V>((resolve) => {
    let done = false;
    const buttons = options.buttons.map((b) =>
      makeElement('button', { type: 'button', class: `btn btn-${b.kind ?? 'secondary'}`, onClick: () => finish(b.value) }, b.label),
    );
    const dialog = makeElement(
      'div',
      { class: 'dialog', role: 'alertdialog', 'aria-modal': 'true' },
      makeElement('h2', {}, options.title),
      makeElement('p', { class: 'dialog-text' }, options.text),
      makeElement('div', { class: 'dialog-buttons' }, ...buttons),
    );
    const overlay = makeElement('div', { class: 'overlay' }, dialog);
    overlay.addEventListener('pointerdown', (event) => {
      if (event.target === overlay) finish(options.cancelValue);
    });
    const stopEscape = listenForEscape(() => finish(options.cancelValue));

    function finish(value: V): void {
      if (done) return;
      done = true;
      stopEscape();
      overlay.classList.add('closing');
      setTimeout(() => overlay.remove(), closeFadeMs);
      resolve(value);
    }

    document.body.appendChild(overlay);
    const primary = options.buttons.findIndex((b) => b.kind === 'primary');
    if (primary >= 0) buttons[primary].focus();
  });
}
