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

function install(): void {
  if (installed || typeof window === 'undefined') return;
  window.addEventListener('keydown', onKeyDown, true);
  installed = true;
}

// Installed as soon as the kit loads, so that it precedes the key listeners the screens add later.
install();

/** Makes `handler` the receiver of Escape until the returned function is called. */
export function listenForEscape(handler: EscapeHandler): () => void {
  install();
  handlers.push(handler);
  return () => {
    const i = handlers.lastIndexOf(handler);
    if (i >= 0) handlers.splice(i, 1);
  };
}
