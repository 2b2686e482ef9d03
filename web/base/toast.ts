// Short messages that come and go by themselves. Inside a workspace the stack is placed in the views'
// area where it covers none of the view titles, the command line or other floating controls.
import { findFreeTop, type ScreenRect } from './placement';

export type ToastKind = 'info' | 'error' | string;

export const maxToasts = 3;
const infoLifeMs = 2800;
const errorLifeMs = 6000;
const fadeMs = 250;
const topMarginPx = 10;

const hardObstacleSelector = '.vp-title, .m-active, .wheel-fab, .cmdline, .m-tabs, .m-drawer.open';
const objectInfoSelector = '.objinfo';

/** True while an animation-frame loop keeps the stack placed. */
let following = false;

function toastStack(): HTMLElement {
  let stack = document.querySelector<HTMLElement>('.toasts');
  if (!stack) {
    stack = document.createElement('div');
    stack.className = 'toasts';
    stack.setAttribute('role', 'status');
    stack.setAttribute('aria-live', 'polite');
    document.body.appendChild(stack);
  }
  return stack;
}

function shownToasts(stack: HTMLElement): HTMLElement[] {
  return Array.from(stack.children).filter((c): c is HTMLElement => c instanceof HTMLElement && c.classList.contains('toast'));
}

function visibleRects(selector: string): ScreenRect[] {
  const rects: ScreenRect[] = [];
  document.querySelectorAll(selector).forEach((el) => {
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) rects.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  });
  return rects;
}

/** Places the stack: bottom centre of the window without a workspace, else the first free place in the views. */
export function placeToasts(): void {
  const stack = document.querySelector<HTMLElement>('.toasts');
  if (!stack) return;
  const main = document.querySelector<HTMLElement>('.ws-main');
  if (!main) {
    stack.classList.remove('top');
    stack.style.left = '';
    stack.style.top = '';
    return;
  }
  stack.classList.add('top');
  const area = main.getBoundingClientRect();
  const centre = area.left + area.width / 2;
  stack.style.left = `${centre}px`;
  const search = (withObjectInfo: boolean): number | null => {
    const size = stack.getBoundingClientRect();
    const box = { left: centre - size.width / 2, right: centre + size.width / 2, height: size.height };
    const obstacles = visibleRects(hardObstacleSelector);
    if (withObjectInfo) obstacles.push(...visibleRects(objectInfoSelector));
    return findFreeTop(box, obstacles, area.top + topMarginPx, area.bottom);
  };
  let top = search(true);
  while (top === null && shownToasts(stack).length > 1) {
    shownToasts(stack)[0].remove();
    top = search(true);
  }
  if (top === null) {
    // Let the touch interface hide the object-info boxes so the message can be read.
    main.classList.add('notice-first');
    top = search(false);
  }
  stack.style.top = `${top ?? area.top + topMarginPx}px`;
}

function follow(): void {
  if (following) return;
  following = true;
  const frame = () => {
    const stack = document.querySelector<HTMLElement>('.toasts');
    if (stack && shownToasts(stack).length > 0) {
      placeToasts();
      requestAnimationFrame(frame);
      return;
    }
    following = false;
    document.querySelectorAll('.notice-first').forEach((el) => el.classList.remove('notice-first'));
  };
  requestAnimationFrame(frame);
}

/** Shows a message; one with the same key (or, without a key, the same text) replaces the shown one. */
export function toast(text: string, kind: ToastKind = 'info', key?: string): void {
  const stack = toastStack();
  for (const shown of shownToasts(stack)) {
    if ((key !== undefined && shown.dataset.key === key) || shown.textContent === text) shown.remove();
  }
  const el = document.createElement('div');
  el.className = `toast toast-${kind}`;
  el.textContent = text;
  if (key !== undefined) el.dataset.key = key;
  stack.appendChild(el);
  let shown = shownToasts(stack);
  while (shown.length > maxToasts) {
    shown[0].remove();
    shown = shownToasts(stack);
  }
  placeToasts();
  follow();
  setTimeout(
    () => {
      el.classList.add('closing');
      setTimeout(() => {
        el.remove();
        if (shownToasts(stack).length > 0) placeToasts();
      }, fadeMs);
    },
    kind === 'error' ? errorLifeMs : infoLifeMs,
  );
}
