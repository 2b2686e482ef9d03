// The floating round buttons over the views (tool wheel, system menu, undo, copy). Each can be
// dragged to another place; its centre is stored as fractions of the views' size, so it keeps its
// relative place when the window changes size and always stays fully inside the views.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { loadSetting, saveSetting } from '../base/page-storage';

export interface FabPosition {
  /** 0 … 1 of the views' width, at the button's centre. */
  readonly x: number;
  readonly y: number;
}

export interface FabHoldHooks {
  down(): void;
  up(tap: boolean): void;
  /** True while the button must not move. */
  fixed(): boolean;
}

export interface FloatingButton {
  readonly button: HTMLButtonElement;
  /** Puts the button at its stored place (does nothing without one). */
  place(): void;
  dispose(): void;
}

const dragStartPx = 8;
const minHostPx = 60;
const fallbackSizePx = 50;

export function readFabPosition(setting: string): FabPosition | null {
  const v = loadSetting<unknown>(setting, null);
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
  const { x, y } = v as Record<string, unknown>;
  if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  return { x: Math.min(1, Math.max(0, x)), y: Math.min(1, Math.max(0, y)) };
}

/** The button's left/top inside a host of that size: the stored centre, clamped so the whole button stays inside. */
export function fabPlacement(pos: FabPosition, host: { width: number; height: number }, size: { width: number; height: number }): { left: number; top: number } {
  const w = size.width || fallbackSizePx;
  const h = size.height || fallbackSizePx;
  const left = Math.min(host.width - w, Math.max(0, pos.x * host.width - w / 2));
  const top = Math.min(host.height - h, Math.max(0, pos.y * host.height - h / 2));
  return { left, top };
}

/**
 * Builds a floating button inside `host`. `activate` gets the button's centre (page coordinates) and
 * the tap point, or null for a keyboard activation.
 */
export function floatingButton(
  host: HTMLElement,
  setting: string,
  cls: string,
  content: string | Node,
  title: string,
  activate: (centerX: number, centerY: number, tap: { x: number; y: number } | null) => void,
  hold?: FabHoldHooks,
  iconSize = 26,
): FloatingButton {
  const inner = typeof content === 'string' ? makeIcon(content, iconSize) : content;
  const button = makeElement('button', { type: 'button', class: `wheel-fab ${cls}`, title, 'aria-label': title }, inner);
  host.appendChild(button);

  const place = () => {
    const pos = readFabPosition(setting);
    const width = host.clientWidth;
    const height = host.clientHeight;
    if (!pos || width < minHostPx || height < minHostPx) return;
    const { left, top } = fabPlacement(pos, { width, height }, { width: button.offsetWidth, height: button.offsetHeight });
    button.style.left = `${left}px`;
    button.style.top = `${top}px`;
    button.style.right = 'auto';
    button.style.bottom = 'auto';
  };

  const centre = () => {
    const r = button.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  };

  let press: { id: number; x: number; y: number; dragging: boolean } | null = null;
  // A pointer tap activates on its release; the click that follows must not activate again.
  let pointerTap = false;

  button.addEventListener('pointerdown', (e) => {
    if (!e.isPrimary || e.button !== 0) return;
    press = { id: e.pointerId, x: e.clientX, y: e.clientY, dragging: false };
    try {
      button.setPointerCapture(e.pointerId);
    } catch {
      // Synthetic pointers cannot be captured.
    }
    hold?.down();
  });
  button.addEventListener('pointermove', (e) => {
    if (!press || e.pointerId !== press.id) return;
    if (!press.dragging) {
      if (Math.hypot(e.clientX - press.x, e.clientY - press.y) < dragStartPx || hold?.fixed()) return;
      press.dragging = true;
      button.classList.add('dragging');
    }
    const r = host.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    const x = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    const y = Math.min(1, Math.max(0, (e.clientY - r.top) / r.height));
    saveSetting(setting, { x, y });
    place();
  });
  const end = (e: PointerEvent, cancelled: boolean) => {
    if (!press || e.pointerId !== press.id) return;
    const done = press;
    press = null;
    button.classList.remove('dragging');
    const tap = !done.dragging && !cancelled;
    hold?.up(tap);
    if (tap) {
      pointerTap = true;
      setTimeout(() => (pointerTap = false), 0);
      const c = centre();
      activate(c.x, c.y, { x: e.clientX, y: e.clientY });
    } else if (done.dragging) {
      pointerTap = true;
      setTimeout(() => (pointerTap = false), 0);
    }
  };
  button.addEventListener('pointerup', (e) => end(e, false));
  button.addEventListener('pointercancel', (e) => end(e, true));
  button.addEventListener('click', (e) => {
    if (pointerTap || e.detail > 0) {
      pointerTap = false;
      return;
    }
    const c = centre();
    activate(c.x, c.y, null);
  });

  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => place());
  observer?.observe(host);
  observer?.observe(button);
  place();

  return {
    button,
    place,
    dispose() {
      observer?.disconnect();
      button.remove();
    },
  };
}
