// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { loadSetting } from '../base/page-storage';
import { floatingButton, settleFab } from './wheel-fab';

function pointer(type: string, target: EventTarget, x: number, y: number): void {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, button: 0, isPrimary: true }));
}

function boxAt(el: HTMLElement, r: { left: number; top: number; right: number; bottom: number }): void {
  el.getBoundingClientRect = () => ({ ...r, width: r.right - r.left, height: r.bottom - r.top, x: r.left, y: r.top, toJSON: () => ({}) }) as DOMRect;
}

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});

describe('floating buttons stay clear of the controls above them', () => {
  // An 800 x 600 view with the touch command line at the bottom centre and the system button in the top right corner.
  const commandLine = { left: 200, top: 540, right: 600, bottom: 590 };
  const sysButton = { left: 744, top: 12, right: 788, bottom: 56 };
  it.each([
    ['onto the command line: just above it', { x: 0.5, y: 565 / 600 }, [commandLine, sysButton], { left: 378, top: 490 }],
    ['half onto its right end: beside it', { x: 590 / 800, y: 580 / 600 }, [commandLine, sysButton], { left: 606, top: 556 }],
    ['onto the other button: below it', { x: 766 / 800, y: 34 / 600 }, [commandLine, sysButton], { left: 744, top: 62 }],
    ['off the window: clamped inside', { x: -0.2, y: 1.3 }, [commandLine, sysButton], { left: 0, top: 556 }],
    ['into the free bottom right corner: stays', { x: 1, y: 1 }, [commandLine, sysButton], { left: 756, top: 556 }],
    ['into the bottom left corner under a tab strip: beside the strip', { x: 0, y: 1 }, [commandLine, { left: 0, top: 300, right: 40, bottom: 600 }], { left: 46, top: 556 }],
    ['where nothing is free: stays where dropped', { x: 0.5, y: 0.5 }, [{ left: 0, top: 0, right: 800, bottom: 600 }], { left: 378, top: 278 }],
  ])('a button dropped %s', (_case, pos, obstacles, expected) => {
    expect(settleFab(pos, { width: 800, height: 600 }, { width: 44, height: 44 }, obstacles)).toEqual(expected);
  });

  it('a button dropped onto the command line keeps the settled place and moves off when the line grows over it', () => {
    const main = document.createElement('div');
    const host = document.createElement('div');
    const cmd = document.createElement('div');
    cmd.className = 'cmdline';
    main.append(host, cmd);
    document.body.appendChild(main);
    Object.defineProperty(host, 'clientWidth', { value: 800, configurable: true });
    Object.defineProperty(host, 'clientHeight', { value: 600, configurable: true });
    boxAt(host, { left: 0, top: 0, right: 800, bottom: 600 });
    boxAt(cmd, commandLine);
    const fab = floatingButton(host, 'wheelFab', 'tools-fab', 'wheel', 'Werkzeugrad', () => {});
    pointer('pointerdown', fab.button, 780, 580);
    pointer('pointermove', fab.button, 400, 565);
    pointer('pointerup', fab.button, 400, 565);
    // 50 px without a layout: the top is 540 - 6 - 50.
    expect([fab.button.style.left, fab.button.style.top]).toEqual(['375px', '484px']);
    expect(loadSetting('wheelFab', null)).toEqual({ x: 0.5, y: 509 / 600 });
    // A taller command line (a tool panel opened) pushes it further up.
    boxAt(cmd, { ...commandLine, top: 400 });
    fab.place();
    expect(fab.button.style.top).toBe('344px');
  });
});
