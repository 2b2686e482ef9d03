// Escape for dialogs and menus: one key listener in the capture phase of the window, so it runs before
// any other key handling of the page. Only the most recently opened layer gets the key, and the key
// press never reaches the workspace's own key bindings.

type EscapeHandler = () => void;

const handlers: EscapeHandler[] = [];
let installed = false;

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || handlers.length === 0) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  handlers[handlers.length - 1]();
}

/** Makes `handler` the receiver of Escape until the returned function is called. */
export function listenForEscape(handler: EscapeHandler): () => void {
  if (!installed) {
    window.addEventListener('keydown', onKeyDown, true);
    installed = true;
  }
  handlers.push(handler);
  return () => {
    const i = handlers.lastIndexOf(handler);
    if (i >= 0) handlers.splice(i, 1);
  };
}
