// A menu anchored at a button. At most one is open in the whole page; a press outside closes it and
// does nothing else.
import { makeElement } from './element';
import { listenForEscape } from './escape-keys';
import { makeIcon } from './icons';

export interface MenuItem {
  readonly label: string;
  /** Present means a radio item in that state. */
  readonly checked?: boolean;
  readonly hint?: string;
  onSelect(): void;
}

export interface MenuSection {
  readonly title?: string;
  readonly content?: HTMLElement;
  readonly items: readonly MenuItem[];
}

const edgePx = 8;
const anchorGapPx = 6;

/** The close function of the one open menu, or null. */
let openMenuCloser: (() => void) | null = null;

export function isPopupMenuOpen(): boolean {
  return openMenuCloser !== null;
}

export function popupMenu(anchor: HTMLElement, sections: readonly MenuSection[]): () => void {
  openMenuCloser?.();

  const menu = makeElement('div', { class: 'menu', role: 'menu' });
  let focusItem: HTMLElement | null = null;
  let checkedItem: HTMLElement | null = null;
  for (const [index, section] of sections.entries()) {
    if (index > 0) menu.appendChild(makeElement('div', { class: 'menu-sep', role: 'separator' }));
    if (section.title) menu.appendChild(makeElement('div', { class: 'menu-title' }, section.title));
    if (section.content) menu.appendChild(section.content);
    for (const item of section.items) {
      const radio = item.checked !== undefined;
      const button = makeElement(
        'button',
        {
          type: 'button',
          class: item.checked ? 'menu-item checked' : 'menu-item',
          role: radio ? 'menuitemradio' : 'menuitem',
          'aria-checked': radio ? String(item.checked) : null,
          onClick: () => {
            close();
            item.onSelect();
          },
        },
        makeElement('span', { class: 'menu-check' }, item.checked ? makeIcon('check', 16) : null),
        makeElement('span', { class: 'menu-label' }, item.label),
        item.hint ? makeElement('span', { class: 'menu-hint' }, item.hint) : null,
      );
      menu.appendChild(button);
      focusItem ??= button;
      if (item.checked) checkedItem ??= button;
    }
  }

  menu.style.position = 'fixed';
  document.body.appendChild(menu);
  const a = anchor.getBoundingClientRect();
  const m = menu.getBoundingClientRect();
  const left = Math.max(edgePx, Math.min(a.left, window.innerWidth - m.width - edgePx));
  let top = a.bottom + anchorGapPx;
  if (top + m.height > window.innerHeight - edgePx) top = Math.max(edgePx, a.top - m.height - anchorGapPx);
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  anchor.setAttribute('aria-expanded', 'true');

  // A press outside closes the menu and is swallowed: neither the press nor the click that follows it
  // reaches what lies under the pointer.
  const swallowClick = (event: Event) => {
    event.preventDefault();
    event.stopPropagation();
  };
  const endSwallow = () => setTimeout(() => window.removeEventListener('click', swallowClick, true), 0);
  const onPointerDown = (event: PointerEvent) => {
    const target = event.target as Node | null;
    if (target && (menu.contains(target) || anchor.contains(target))) return;
    event.preventDefault();
    event.stopPropagation();
    window.addEventListener('click', swallowClick, true);
    window.addEventListener('pointerup', endSwallow, { capture: true, once: true });
    window.addEventListener('pointercancel', endSwallow, { capture: true, once: true });
    close();
  };
  // Listening from the next tick on keeps the press that opened the menu from closing it again.
  const listenTimer = setTimeout(() => window.addEventListener('pointerdown', onPointerDown, true), 0);
  const stopEscape = listenForEscape(() => close());

  function close(): void {
    if (openMenuCloser !== close) return;
    openMenuCloser = null;
    clearTimeout(listenTimer);
    window.removeEventListener('pointerdown', onPointerDown, true);
    stopEscape();
    menu.remove();
    anchor.setAttribute('aria-expanded', 'false');
  }
  openMenuCloser = close;

  (checkedItem ?? focusItem)?.scrollIntoView?.({ block: 'nearest' });
  return close;
}
