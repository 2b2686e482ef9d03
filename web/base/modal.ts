// The frame of every larger dialog: a head with title and close button, a body and a footer that the
// caller fills.
import { makeElement } from './element';
import { listenForEscape } from './escape-keys';
import { makeIcon } from './icons';

export interface Modal {
  readonly root: HTMLElement;
  readonly body: HTMLElement;
  readonly foot: HTMLElement;
  /** Removes the frame and then calls `onClose`; later calls do nothing. */
  close(): void;
}

export interface ModalOptions {
  readonly wide?: boolean;
  /** Called once after the frame is gone, whoever closed it (Escape, the close button, the caller). */
  readonly onClose?: () => void;
}

export function openModal(title: string, options: ModalOptions = {}): Modal {
  let closed = false;
  const body = makeElement('div', { class: 'modal-body' });
  const foot = makeElement('div', { class: 'modal-foot' });
  const closeButton = makeElement(
    'button',
    { type: 'button', class: 'icon-btn', 'aria-label': 'Schließen', title: 'Schließen (Esc)', onClick: () => close() },
    makeIcon('close', 18),
  );
  const root = makeElement(
    'div',
    { class: options.wide ? 'dialog modal modal-wide' : 'dialog modal', role: 'dialog', 'aria-modal': 'true' },
    makeElement('div', { class: 'modal-head' }, makeElement('h2', {}, title), closeButton),
    body,
    foot,
  );
  const overlay = makeElement('div', { class: 'overlay' }, root);
  overlay.addEventListener('pointerdown', (event) => {
    if (event.target === overlay) close();
  });
  const stopEscape = listenForEscape(() => close());

  function close(): void {
    if (closed) return;
    closed = true;
    stopEscape();
    overlay.remove();
    options.onClose?.();
  }

  document.body.appendChild(overlay);
  return { root, body, foot, close };
}
