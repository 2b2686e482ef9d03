// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSetting, saveSetting } from '../base/page-storage';
import type { CommandDefinition, CommandGroup } from '../commands/command-types';
import { sliderFromWidth } from '../sketching/brush-bar-width';
import { getBrushState, updateBrushState } from '../sketching/brush-state';
import { addPenPreset, maxPenPresets } from '../sketching/pen-presets';
import { loadFavourites, toolWheelCategories } from './tool-wheel-categories';
import { ToolWheel } from './tool-wheel';

function def(id: string, group: CommandGroup = 'draw', short?: string): CommandDefinition {
  return { id, label: `L-${id}`, short, aliases: [], group, icon: 'line', run: async () => undefined };
}

function commandMap(except: readonly string[] = []): Map<string, CommandDefinition> {
  const ids = new Set<string>(['sketch', 'undo']);
  for (const c of toolWheelCategories) for (const id of c.items ?? []) if (id !== '|') ids.add(id);
  const map = new Map<string, CommandDefinition>();
  for (const id of ids) if (!except.includes(id)) map.set(id, def(id, id === 'undo' ? 'view' : 'draw'));
  return map;
}

function pointer(type: string, target: EventTarget, x: number, y: number, extra: Partial<PointerEventInit> = {}): void {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, button: 0, pointerType: 'mouse', ...extra }));
}

const key = (k: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
const labels = (sel: string) => [...document.querySelectorAll(sel)].map((b) => b.getAttribute('aria-label'));

let wheel: ToolWheel;
let ran: string[];
let active: string | null;

beforeEach(() => {
  localStorage.clear();
  (window as unknown as { happyDOM: { setViewport(v: { width: number; height: number }): void } }).happyDOM.setViewport({ width: 1440, height: 900 });
  ran = [];
  active = null;
  wheel = new ToolWheel(commandMap(), (id) => ran.push(id), () => active);
});

afterEach(() => {
  wheel.close();
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe('opening and categories', () => {
  it('shows the ten categories, first "Zuletzt Skizze", and unfolds the draw category as 13 tools', () => {
    wheel.open(720, 450);
    expect(document.querySelector('.wheel')?.getAttribute('aria-label')).toBe('Werkzeugrad');
    expect(labels('.wheel-cat')).toEqual(toolWheelCategories.map((c) => c.label));
    wheel.select('draw');
    expect(document.querySelectorAll('.wheel-tool')).toHaveLength(13);
    expect(loadSetting('wheelCategory', null)).toBe('draw');
    expect(document.querySelector('.wheel-cat.on')?.getAttribute('aria-expanded')).toBe('true');
    // The open category survives closing and opening.
    wheel.close();
    const again = new ToolWheel(commandMap(), () => undefined);
    again.open(720, 450);
    expect(again.active).toBe('draw');
    expect(document.querySelectorAll('.wheel-tool')).toHaveLength(13);
    again.close();
  });

  it('a click on a tool closes the wheel and runs the command; a press on the backdrop closes', () => {
    wheel.open(720, 450);
    wheel.select('draw');
    (document.querySelector('.wheel-tool') as HTMLElement).click();
    expect(ran).toEqual(['line']);
    expect(wheel.isOpen).toBe(false);
    wheel.open(720, 450);
    pointer('pointerdown', document.querySelector('.wheel-backdrop')!, 5, 5);
    expect(wheel.isOpen).toBe(false);
  });

  it('Escape leaves colour mode, then closes the category, then the wheel; Tab closes at once', () => {
    wheel.open(720, 450);
    wheel.select('draw');
    wheel.setMode('colors');
    key('Escape');
    expect([wheel.isOpen, wheel.mode, wheel.active]).toEqual([true, 'tools', 'draw']);
    key('Escape');
    expect([wheel.isOpen, wheel.active]).toEqual([true, null]);
    key('Escape');
    expect(wheel.isOpen).toBe(false);
    wheel.open(720, 450);
    wheel.select('solid');
    key('Tab');
    expect(wheel.isOpen).toBe(false);
  });

  it('opens in tool mode even after closing in colour mode', () => {
    wheel.open(720, 450);
    wheel.setMode('colors');
    wheel.close();
    wheel.open(720, 450);
    expect(wheel.mode).toBe('tools');
  });
});

describe('turning', () => {
  it('9 px does not turn; 11 px turns, swallows the click within 400 ms and is used when the wheel opens again', () => {
    // The swallow window is measured on the page clock; a stopped clock keeps a busy machine
    // from stretching the gap between release and click past it.
    let now = 1000;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    wheel.open(720, 450);
    const ring = document.querySelector('.wheel') as HTMLElement;
    const cat = document.querySelectorAll('.wheel-cat')[3] as HTMLElement;
    pointer('pointerdown', cat, 900, 450);
    pointer('pointermove', cat, 900, 459);
    pointer('pointerup', cat, 900, 459);
    expect(wheel.rotTools).toBe(0);
    cat.click();
    expect(wheel.active).toBe('draw');
    wheel.select(null);

    const cat2 = document.querySelectorAll('.wheel-cat')[3] as HTMLElement;
    pointer('pointerdown', cat2, 900, 450);
    pointer('pointermove', cat2, 900, 461);
    expect(ring.classList.contains('rotating')).toBe(true);
    pointer('pointerup', cat2, 900, 461);
    const turned = (Math.atan2(11, 180) * 180) / Math.PI;
    expect(wheel.rotTools).toBeCloseTo(turned, 6);
    expect(loadSetting('wheelRotTools', 0)).toBeCloseTo(turned, 6);
    (document.querySelectorAll('.wheel-cat')[3] as HTMLElement).click();
    expect(wheel.active).toBe(null);
    expect(new ToolWheel(commandMap(), () => undefined).rotTools).toBeCloseTo(turned, 6);
    // A click later than 400 ms after a turn is an ordinary click again.
    const cat3 = document.querySelectorAll('.wheel-cat')[3] as HTMLElement;
    pointer('pointerdown', cat3, 900, 461);
    pointer('pointermove', cat3, 900, 450);
    pointer('pointerup', cat3, 900, 450);
    now += 401;
    (document.querySelectorAll('.wheel-cat')[3] as HTMLElement).click();
    expect(wheel.active).toBe('draw');
    wheel.select(null);
    wheel.close();
  });
});

describe('hub', () => {
  it('dragging the width sector 100 px right raises the slider by 45; opacity never drops below 5 %', () => {
    updateBrushState({ brush: 'ink' });
    wheel.open(720, 450);
    const before = sliderFromWidth(getBrushState().width.ink);
    const width = document.querySelector('[data-sector="width"]')!;
    pointer('pointerdown', width, 700, 400);
    pointer('pointermove', width, 800, 400);
    pointer('pointerup', width, 800, 400);
    expect(sliderFromWidth(getBrushState().width.ink)).toBeCloseTo(before + 45, 0);
    expect(Math.round(getBrushState().width.ink * 100)).toBeCloseTo(getBrushState().width.ink * 100, 9);
    const opacity = document.querySelector('[data-sector="opacity"]')!;
    pointer('pointerdown', opacity, 700, 400);
    pointer('pointermove', opacity, 300, 800);
    pointer('pointerup', opacity, 300, 800);
    expect(getBrushState().opacity.ink).toBe(0.05);
    // The hub shows the new value at once.
    expect(document.querySelector('.wheel-hub')?.textContent).toContain('5 %');
  });

  it('the mouse wheel steps a value by 3, down = less', () => {
    updateBrushState({ stabilizer: 0.5 });
    wheel.open(720, 450);
    document.querySelector('[data-sector="stabilizer"]')!.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));
    expect(getBrushState().stabilizer).toBeCloseTo(0.47, 9);
  });

  it('the brush sector runs sketch when idle, and opens the brush list while sketch runs', () => {
    wheel.open(720, 450);
    document.querySelector('[data-sector="brush"]')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(ran).toEqual(['sketch']);
    expect(wheel.isOpen).toBe(false);
    active = 'sketch';
    wheel.open(720, 450);
    document.querySelector('[data-sector="brush"]')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(ran).toEqual(['sketch']);
    expect(wheel.active).toBe('sketch');
    expect(labels('.wheel-tool')[0]).toBe('Bleistift ›');
  });

  it('the straight sector toggles straight strokes', () => {
    updateBrushState({ straight: false });
    wheel.open(720, 450);
    document.querySelector('[data-sector="straight"]')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(getBrushState().straight).toBe(true);
    expect(document.querySelector('[data-sector="straight"]')?.getAttribute('class')).toBe('on');
  });
});

describe('items', () => {
  it('the pencil entry opens the six grades headed by "Zurück"; a brush item makes it current and runs sketch', () => {
    wheel.open(720, 450);
    wheel.select('sketch');
    expect(labels('.wheel-tool')).toHaveLength(1 + 15);
    (document.querySelector('.wheel-tool') as HTMLElement).click();
    expect(labels('.wheel-tool')).toEqual(['Zurück', 'Bleistift', 'Bleistift β 2H', 'Bleistift β HB', 'Bleistift β 2B', 'Bleistift β 4B', 'Bleistift β 6B']);
    (document.querySelectorAll('.wheel-tool')[3] as HTMLElement).click();
    expect(getBrushState().brush).toBe('pencilHB');
    expect(ran).toEqual(['sketch']);
  });

  it('recent tools that exist, the first highlighted', () => {
    saveSetting('recentTools', ['circle', 'gone', 'line']);
    wheel.open(720, 450);
    wheel.select('recent');
    expect(labels('.wheel-tool')).toEqual(['L-circle', 'L-line']);
    expect(document.querySelectorAll('.wheel-tool.on')).toHaveLength(1);
  });

  it('"Meine Werkzeuge": own pens, "Stift merken" while fewer than 16, then eight slots; a lost command shows "leer"', () => {
    saveSetting('wheel', ['line', 'removedCommand']);
    expect(loadFavourites()).toEqual(['line', 'removedCommand', 'curve', 'freehand', 'rectangle', 'circle', 'polygon', 'sketch']);
    addPenPreset('Mein Stift');
    wheel.open(720, 450);
    wheel.select('fav');
    expect(labels('.wheel-tool')).toEqual(['Mein Stift', 'Stift merken', 'L-line', 'leer', 'L-curve', 'L-freehand', 'L-rectangle', 'L-circle', 'L-polygon', 'L-sketch']);
    expect(wheel.mineRows).toEqual([2, 8]);
    (document.querySelectorAll('.wheel-tool')[1] as HTMLElement).click();
    expect(labels('.wheel-tool')).toHaveLength(11);
    for (let i = 2; i < maxPenPresets; i++) addPenPreset(`S${i}`);
    wheel.render(false);
    expect(labels('.wheel-tool')).not.toContain('Stift merken');
    expect(wheel.mineRows).toEqual([6, 6, 4, 8]);
  });

  it('a right click on a favourite opens "Favorit <n> belegen" without view commands; choosing stores it', () => {
    wheel.open(720, 450);
    wheel.select('fav');
    const slots = document.querySelectorAll('.wheel-tool');
    const third = slots[slots.length - 6] as HTMLElement;
    third.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    const menu = document.querySelector('.menu')!;
    expect(menu.textContent).toContain('Favorit 3 belegen');
    const items = [...menu.querySelectorAll('.menu-item')] as HTMLElement[];
    expect(items.some((i) => i.textContent === 'L-undo')).toBe(false);
    items.find((i) => i.textContent?.includes('L-star'))!.click();
    expect(loadFavourites()[2]).toBe('star');
  });

  it('drops commands that are not registered and cuts the rows evenly', () => {
    const w = new ToolWheel(commandMap(['star']), () => undefined);
    w.open(720, 450);
    w.select('draw');
    expect(labels('.wheel-tool')).toHaveLength(12);
    expect(labels('.wheel-tool')).not.toContain('L-star');
    w.close();
  });
});

it('a long press of 550 ms with a finger opens the assignment menu', () => {
  vi.useFakeTimers();
  try {
    wheel.open(720, 450);
    wheel.select('fav');
    const slots = document.querySelectorAll('.wheel-tool');
    const last = slots[slots.length - 1] as HTMLElement;
    pointer('pointerdown', last, 10, 10, { pointerType: 'touch' });
    vi.advanceTimersByTime(549);
    expect(document.querySelector('.menu')).toBeNull();
    vi.advanceTimersByTime(2);
    expect(document.querySelector('.menu')?.textContent).toContain('Favorit 8 belegen');
  } finally {
    vi.useRealTimers();
  }
});
