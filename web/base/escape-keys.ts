// Escape for dialogs and menus: one key listener in the capture phase of the window, so it runs before
// any other key handling of the page. Only the most recently opened layer gets the key, and the key
// press never reaches the workspace's own key bindings.

type EscapeHandler = () => void;
/** Answers true when it took the key. */
type KeyCatcher = (event: KeyboardEvent) => boolean;

const handlers: EscapeHandler[] = [];
const catchers: KeyCatcher[] = [];
let installed = false;

function onKeyDown(event: KeyboardEvent): void {
  // A small input layer over a dialog (the handwriting pad) takes its keys before the dialog does.
  for (let i = catchers.length - 1; i >= 0; i--) {
    if (catchers[i](event)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      return;
    }
  }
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

/** Puts `entry` on top of `stack` until the returned function takes it off again, wherever it is by then. */
function pushUntilRemoved<T>(stack: T[], entry: T): () => void {
  install();
  stack.push(entry);
  return () => {
    const i = stack.lastIndexOf(entry);
    if (i >= 0) stack.splice(i, 1);
  };
}

/** Makes `handler` the receiver of Escape until the returned function is called. */
export function listenForEscape(handler: EscapeHandler): () => void {
  return pushUntilRemoved(handlers, handler);
}

/** Offers every key press to `catcher` before any Escape layer and any other key handling of the
 * page, until the returned function is called. */
export function catchKeysFirst(catcher: KeyCatcher): () => void {
  return pushUntilRemoved(catchers, catcher);
}
