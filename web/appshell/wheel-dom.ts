// The parts both wheels are drawn with: the one open wheel of the page, the backdrop, slots turned
// with the wheel but kept upright, the hub's sector drawing, and the turning of a wheel by dragging.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { wheelGeometry, wrapDegrees, type WheelPoint, type WheelScreen } from './wheel-layout';

/** At most one wheel is open in the page; opening one closes the other. */
let openWheel: { close(): void } | null = null;

export function claimOpenWheel(wheel: { close(): void }): void {
  if (openWheel && openWheel !== wheel) openWheel.close();
  openWheel = wheel;
}

export function releaseOpenWheel(wheel: { close(): void }): void {
  if (openWheel === wheel) openWheel = null;
}

export function currentScreen(): WheelScreen {
  return { width: window.innerWidth, height: window.innerHeight };
}

/** A hub sector as the Part's table gives it: degrees clockwise from the top. */
export interface HubSector {
  readonly id: string;
  readonly label: string;
  readonly from: number;
  readonly to: number;
}

export const hubSectors: readonly HubSector[] = [
  { id: 'width', label: 'Breite', from: 288, to: 358 },
  { id: 'opacity', label: 'Deckkraft', from: 2, to: 72 },
  { id: 'stabilizer', label: 'Glättung', from: 76, to: 142 },
  { id: 'straight', label: 'Gerade', from: 146, to: 214 },
  { id: 'brush', label: 'Pinsel', from: 218, to: 284 },
];

/** The middle direction of a sector as a screen angle (0 = right, clockwise). */
export function sectorMiddle(s: HubSector): number {
  const to = s.to < s.from ? s.to + 360 : s.to;
  return (s.from + to) / 2 - 90;
}

const svgNs = 'http://www.w3.org/2000/svg';

export function svgElement(tag: string, attrs: Record<string, string | number>): SVGElement {
  const el = document.createElementNS(svgNs, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

/** Ring-segment path of a sector in the hub's 168 box. */
export function sectorPath(s: HubSector): string {
  const c = wheelGeometry.hubSize / 2;
  const r0 = wheelGeometry.hubInner;
  const r1 = wheelGeometry.hubOuter;
  const to = s.to < s.from ? s.to + 360 : s.to;
  const pt = (r: number, deg: number) => {
    const a = ((deg - 90) * Math.PI) / 180;
    return `${(c + r * Math.cos(a)).toFixed(2)} ${(c + r * Math.sin(a)).toFixed(2)}`;
  };
  const large = to - s.from > 180 ? 1 : 0;
  return `M ${pt(r1, s.from)} A ${r1} ${r1} 0 ${large} 1 ${pt(r1, to)} L ${pt(r0, to)} A ${r0} ${r0} 0 ${large} 0 ${pt(r0, s.from)} Z`;
}

/** Point of a screen angle at a radius around the wheel's origin. */
export function polar(angle: number, radius: number): WheelPoint {
  const a = (angle * Math.PI) / 180;
  return { x: radius * Math.cos(a), y: radius * Math.sin(a) };
}

/** Puts a slot at a wheel angle and radius inside the turning layer, turned back so it stays upright. */
export function placeSlot(el: HTMLElement, angle: number, radius: number, rot: number, delayMs: number): void {
  const p = polar(angle, radius);
  el.style.left = `${p.x.toFixed(2)}px`;
  el.style.top = `${p.y.toFixed(2)}px`;
  el.style.transform = `translate(-50%, -50%) rotate(${-rot}deg)`;
  el.style.animationDelay = `${delayMs}ms`;
}

const vowels = 'aeiouäöüyAEIOUÄÖÜY';
const isVowel = (c: string) => vowels.includes(c);

/** Soft hyphens at the syllable breaks of the longer words: a break goes before the last consonant
 * of a run between two vowels, or before "sch", "ch", "ck", "ph" and "th" as one sound. The browser
 * breaks there only where a word is wider than the slot it stands in. */
export function softHyphenated(text: string): string {
  return text
    .split(' ')
    .map((word) => {
      if (word.length < 7 || word.includes('\u00ad')) return word;
      const breaks: number[] = [];
      let i = 0;
      while (i < word.length) {
        if (isVowel(word[i]) || !/\p{L}/u.test(word[i])) {
          i++;
          continue;
        }
        let end = i;
        while (end < word.length && !isVowel(word[end]) && /\p{L}/u.test(word[end])) end++;
        if (i > 0 && isVowel(word[i - 1]) && end < word.length && isVowel(word[end])) {
          const run = word.slice(i, end).toLowerCase();
          const unit = ['sch', 'ch', 'ck', 'ph', 'th'].find((u) => run.endsWith(u));
          const at = unit ? end - unit.length : end - 1;
          if (at >= 2 && word.length - at >= 3) breaks.push(at);
        }
        i = end;
      }
      let out = word;
      for (const at of breaks.reverse()) out = `${out.slice(0, at)}\u00ad${out.slice(at)}`;
      return out;
    })
    .join(' ');
}

/** A round slot button with icon (a plus sign when there is none), label and optional colour dot. */
export function slotButton(cls: string, icon: string | Node | null, label: string, title: string): HTMLButtonElement {
  const content = typeof icon === 'string' ? makeIcon(icon, 22) : icon ?? makeIcon('plus', 22);
  return makeElement('button', { type: 'button', class: cls, title, 'aria-label': label }, content, makeElement('span', { class: 'wheel-label' }, softHyphenated(label)));
}

export const turnThresholdPx = 10;
export const clickSwallowMs = 400;

export interface TurnHandlers {
  /** The rotation at the press. */
  start(): number;
  /** Live rotation while dragging. */
  move(rot: number): void;
  /** The final rotation at the release. */
  end(rot: number): void;
  /** The wheel's centre in page coordinates. */
  centre(): WheelPoint;
  /** True when a press on this element must not start a turn. */
  excluded(target: Element): boolean;
}

/** Turning by dragging: starts once the pointer moved 10 px; a click right after a turn is swallowed.
 * Returns the function that removes the listeners. */
export function bindTurning(el: HTMLElement, h: TurnHandlers): () => void {
  let press: { id: number; x: number; y: number; rot: number; last: number; turning: boolean } | null = null;
  let swallowUntil = 0;
  const angleOf = (x: number, y: number) => {
    const c = h.centre();
    return (Math.atan2(y - c.y, x - c.x) * 180) / Math.PI;
  };
  const down = (e: PointerEvent) => {
    if (e.button !== 0 || !(e.target instanceof Element) || h.excluded(e.target)) return;
    press = { id: e.pointerId, x: e.clientX, y: e.clientY, rot: h.start(), last: angleOf(e.clientX, e.clientY), turning: false };
  };
  const move = (e: PointerEvent) => {
    if (!press || e.pointerId !== press.id) return;
    if (!press.turning) {
      if (Math.hypot(e.clientX - press.x, e.clientY - press.y) < turnThresholdPx) return;
      press.turning = true;
      el.classList.add('rotating');
      try {
        el.setPointerCapture(e.pointerId);
      } catch {
        // A synthetic pointer cannot be captured; turning still follows the moves.
      }
    }
    const a = angleOf(e.clientX, e.clientY);
    press.rot += wrapDegrees(a - press.last);
    press.last = a;
    h.move(press.rot);
  };
  const up = (e: PointerEvent) => {
    if (!press || e.pointerId !== press.id) return;
    const done = press;
    press = null;
    if (!done.turning) return;
    el.classList.remove('rotating');
    swallowUntil = performance.now() + clickSwallowMs;
    h.end(done.rot);
  };
  const click = (e: MouseEvent) => {
    if (performance.now() < swallowUntil) {
      swallowUntil = 0;
      e.preventDefault();
      e.stopPropagation();
    }
  };
  el.addEventListener('pointerdown', down);
  el.addEventListener('pointermove', move);
  el.addEventListener('pointerup', up);
  el.addEventListener('pointercancel', up);
  el.addEventListener('click', click, true);
  return () => {
    el.removeEventListener('pointerdown', down);
    el.removeEventListener('pointermove', move);
    el.removeEventListener('pointerup', up);
    el.removeEventListener('pointercancel', up);
    el.removeEventListener('click', click, true);
  };
}

export const longPressMs = 550;

/** Right click, or a press of 550 ms with pen or finger, calls `hold`; the click after a hold is swallowed. */
export function bindHold(el: HTMLElement, hold: () => void): void {
  let timer: number | null = null;
  let held = false;
  let start: { x: number; y: number } | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  el.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    e.stopPropagation();
    cancel();
    hold();
  });
  el.addEventListener('pointerdown', (e) => {
    held = false;
    if (e.pointerType !== 'pen' && e.pointerType !== 'touch') return;
    start = { x: e.clientX, y: e.clientY };
    cancel();
    timer = window.setTimeout(() => {
      timer = null;
      held = true;
      hold();
    }, longPressMs);
  });
  el.addEventListener('pointermove', (e) => {
    if (start && timer !== null && Math.hypot(e.clientX - start.x, e.clientY - start.y) > turnThresholdPx) cancel();
  });
  el.addEventListener('pointerup', cancel);
  el.addEventListener('pointercancel', cancel);
  el.addEventListener(
    'click',
    (e) => {
      if (!held) return;
      held = false;
      e.preventDefault();
      e.stopImmediatePropagation();
    },
    true,
  );
}

/** The backdrop: a press on the backdrop itself closes; its context menu is suppressed. */
export function makeBackdrop(onClose: () => void): HTMLElement {
  const backdrop = makeElement('div', { class: 'wheel-backdrop' });
  backdrop.addEventListener('pointerdown', (e) => {
    if (e.target === backdrop) {
      e.preventDefault();
      onClose();
    }
  });
  backdrop.addEventListener('contextmenu', (e) => e.preventDefault());
  return backdrop;
}
