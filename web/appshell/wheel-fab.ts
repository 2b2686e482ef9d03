// The floating round buttons over the views (tool wheel, system menu, undo, copy). Each can be
// dragged to another place; its centre is stored as fractions of the views' size, so it keeps its
// relative place when the window changes size and always stays fully inside the views. A button
// must stay reachable: the controls drawn above it (the touch command line, the tab strip, the
// active-tool chip, the view titles) and the other floating buttons would swallow its presses, so
// wherever it is placed it moves to the nearest spot clear of them.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { loadSetting, saveSetting } from '../base/page-storage';
import { chooseFreeSpot, rectsOverlap, type ScreenRect } from '../base/placement';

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
/** Space kept between a button and the controls it must not sit under. */
const clearancePx = 6;
/** The controls a floating button keeps clear of (besides the other floating buttons). */
const fabObstacles = '.cmdline, .m-tabs, .m-active, .vp-title, .wheel-fab';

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
 * Like `fabPlacement`, but when the button would overlap one of the obstacles (host coordinates) it
 * goes to the nearest place inside the host that clears them all by `gap`: the candidates are the
 * combinations of the wanted edge, the host's edges and each obstacle's sides on both axes, tried
 * nearest first. When nothing is free it takes the place that covers the least of them.
 */
export function settleFab(
  pos: FabPosition,
  host: { width: number; height: number },
  size: { width: number; height: number },
  obstacles: readonly ScreenRect[],
  gap = clearancePx,
): { left: number; top: number } {
  const wanted = fabPlacement(pos, host, size);
  const w = size.width || fallbackSizePx;
  const h = size.height || fallbackSizePx;
  const grown = obstacles
    .filter((o) => o.right > o.left && o.bottom > o.top)
    .map((o) => ({ left: o.left - gap, top: o.top - gap, right: o.right + gap, bottom: o.bottom + gap }));
  const box = { left: wanted.left, top: wanted.top, right: wanted.left + w, bottom: wanted.top + h };
  if (!grown.some((o) => rectsOverlap(box, o))) return wanted;
  const axis = (want: number, extent: number, hostExtent: number, sides: number[]) => {
    const max = Math.max(0, hostExtent - extent);
    const values = [want, 0, max, ...sides].map((v) => Math.min(max, Math.max(0, v)));
    return [...new Set(values)];
  };
  const lefts = axis(wanted.left, w, host.width, grown.flatMap((o) => [o.left - w, o.right]));
  const tops = axis(wanted.top, h, host.height, grown.flatMap((o) => [o.top - h, o.bottom]));
  const candidates = lefts.flatMap((left) => tops.map((top) => ({ left, top })));
  const dist = (c: { left: number; top: number }) => (c.left - wanted.left) ** 2 + (c.top - wanted.top) ** 2;
  candidates.sort((a, b) => dist(a) - dist(b));
  return chooseFreeSpot({ width: w, height: h }, candidates, grown, []) ?? wanted;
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

  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => place());
  const observed = new Set<Element>();

  /** The visible controls over the host, in the host's coordinates; each is watched so that a control growing over the button moves it. */
  const obstacles = (): ScreenRect[] => {
    const hostBox = host.getBoundingClientRect();
    const originX = hostBox.left + host.clientLeft;
    const originY = hostBox.top + host.clientTop;
    const scope = host.parentElement ?? host;
    const rects: ScreenRect[] = [];
    for (const el of scope.querySelectorAll(fabObstacles)) {
      if (el === button) continue;
      if (observer && !observed.has(el)) {
        observed.add(el);
        observer.observe(el);
      }
      const r = el.getBoundingClientRect();
      // An invisible control takes no presses.
      if (r.width <= 0 || r.height <= 0 || getComputedStyle(el).visibility === 'hidden') continue;
      const rect = { left: r.left - originX, top: r.top - originY, right: r.right - originX, bottom: r.bottom - originY };
      if (rect.right <= 0 || rect.bottom <= 0 || rect.left >= host.clientWidth || rect.top >= host.clientHeight) continue;
      rects.push(rect);
    }
    return rects;
  };

  /** Puts the button at its stored place; `clear` moves it off the controls (not while it follows a dragging pointer). Returns the place, or null without one. */
  const put = (clear: boolean): { left: number; top: number; width: number; height: number } | null => {
    const pos = readFabPosition(setting);
    const width = host.clientWidth;
    const height = host.clientHeight;
    if (!pos || width < minHostPx || height < minHostPx) return null;
    const size = { width: button.offsetWidth, height: button.offsetHeight };
    const { left, top } = clear ? settleFab(pos, { width, height }, size, obstacles()) : fabPlacement(pos, { width, height }, size);
    button.style.left = `${left}px`;
    button.style.top = `${top}px`;
    button.style.right = 'auto';
    button.style.bottom = 'auto';
    return { left, top, width, height };
  };
  const place = () => {
    put(true);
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
    put(false);
  });
  const end = (e: PointerEvent, cancelled: boolean) => {
    if (!press || e.pointerId !== press.id) return;
    const done = press;
    press = null;
    button.classList.remove('dragging');
    const tap = !done.dragging && !cancelled;
    if (done.dragging) {
      // The drop settles clear of the controls, and that place is what is kept.
      const at = put(true);
      if (at) {
        const w = button.offsetWidth || fallbackSizePx;
        const h = button.offsetHeight || fallbackSizePx;
        saveSetting(setting, { x: (at.left + w / 2) / at.width, y: (at.top + h / 2) / at.height });
      }
    }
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
