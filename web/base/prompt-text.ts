// Asks for one line of text in a small dialog, e.g. a new name for a layer.
import { makeElement } from './element';
import { textField } from './form-fields';
import { openModal } from './modal';

/** The trimmed text, or null when the dialog is cancelled or the text is empty. */
export function promptText(title: string, label: string, value: string): Promise<string | null> {
  return new Promise((resolve) => {
    let text = value;
    let settled = false;
    const settle = (result: string | null) => {
      if (settled) return;
      settled = true;
      resolve(result);
    };
    const modal = openModal(title, { onClose: () => settle(null) });
    const accept = () => {
      const trimmed = text.trim();
      settle(trimmed === '' ? null : trimmed);
      modal.close();
    };
    const field = textField(label, value, (t) => {
      text = t;
    });
    const input = field.querySelector('input');
    input?.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        accept();
      }
    });
    modal.body.appendChild(field);
    modal.foot.append(
      makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => modal.close() }, 'Abbrechen'),
      makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: accept }, 'OK'),
    );
    // Typing is the only thing to do here, so the field gets the focus with its text selected.
    input?.focus();
    input?.select();
  });
}
