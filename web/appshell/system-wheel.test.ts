// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSetting } from '../base/page-storage';
import { SystemWheel, systemChipSpots, type SystemWheelCategory, type SystemWheelQuick } from './system-wheel';
import { ToolWheel } from './tool-wheel';
import { categoryButtonRadius, categoryRing, closeChipSpot, insideBy, wheelCentre, wheelPointAt, wheelScale, type WheelFrame } from './wheel-layout';

let log: string[];
let snapOn: boolean;

function categories(): SystemWheelCategory[] {
  return [
    {
      id: 'file',
      label: 'Datei',
      icon: 'folder',
      items: () => [
        { label: 'Speichern', icon: 'save', onSelect: () => log.push('save') },
        { label: 'Start', icon: 'home', onSelect: () => log.push('home') },
      ],
    },
    {
      id: 'snap',
      label: 'Fang',
      icon: 'magnet',
      items: () => [
        { label: snapOn ? 'Fang an' : 'Fang aus', icon: 'magnet', on: snapOn, keepOpen: true, onSelect: () => (snapOn = !snapOn) },
        { label: 'Endpunkt', on: false, disabled: !snapOn, keepOpen: true, onSelect: () => log.push('end') },
      ],
    },
    { id: 'cam', label: 'Fräsen', icon: 'camPocket', items: () => [], disabled: () => true },
    { id: 'settings', label: 'Einstel\u00adlungen', icon: 'gear', action: () => log.push('settings') },
  ];
}

function quick(): SystemWheelQuick[] {
  return [
    { label: 'Zurück', value: '3', title: 'Rückgängig: Linie', onSelect: () => log.push('undo') },
    { label: 'Vor', value: '–', disabled: true, onSelect: () => log.push('redo') },
    { label: 'Fang', value: snapOn ? 'an' : 'aus', on: snapOn, onSelect: () => (snapOn = !snapOn) },
    { label: 'Raster', value: '10 mm', onSelect: () => log.push('grid') },
    { label: 'Speichern', value: 'jetzt', onSelect: () => log.push('save') },
  ];
}

let wheel: SystemWheel;

beforeEach(() => {
  localStorage.clear();
  (window as unknown as { happyDOM: { setViewport(v: { width: number; height: number }): void } }).happyDOM.setViewport({ width: 1200, height: 800 });
  log = [];
  snapOn = true;
  wheel = new SystemWheel({ categories, quick, onHome: () => log.push('onHome') });
});

afterEach(() => {
  wheel.close();
  document.body.replaceChildren();
});

const cat = (label: string) => [...document.querySelectorAll<HTMLButtonElement>('.wheel-cat')].find((b) => b.getAttribute('aria-label') === label)!;
const tool = (label: string) => [...document.querySelectorAll<HTMLButtonElement>('.wheel-tool')].find((b) => b.getAttribute('aria-label') === label)!;

describe('system wheel', () => {
  it('opens as "Menü"; a disabled category cannot be chosen, an action category closes and runs', () => {
    wheel.open(600, 400);
    expect(document.querySelector('.wheel')?.className).toContain('system-wheel');
    expect(document.querySelector('.wheel')?.getAttribute('aria-label')).toBe('Menü');
    expect(cat('Fräsen').disabled).toBe(true);
    cat('Einstel\u00adlungen').click();
    expect(log).toEqual(['settings']);
    expect(wheel.isOpen).toBe(false);
  });

  it('an item closes the wheel unless it keeps it open; toggles carry aria-pressed and a dot without icon', () => {
    wheel.open(600, 400);
    cat('Fang').click();
    expect(tool('Fang an').getAttribute('aria-pressed')).toBe('true');
    expect(tool('Endpunkt').textContent).toContain('○');
    tool('Fang an').click();
    expect(wheel.isOpen).toBe(true);
    expect(tool('Fang aus').getAttribute('aria-pressed')).toBe('false');
    expect(tool('Endpunkt').disabled).toBe(true);
    cat('Datei').click();
    tool('Speichern').click();
    expect(log).toEqual(['save']);
    expect(wheel.isOpen).toBe(false);
  });

  it('quick buttons: label, colon and value as name; disabled ones do nothing; a click redraws', () => {
    wheel.open(600, 400);
    const names = [...document.querySelectorAll('.wheel-quick')].map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual(['Zurück: 3', 'Vor: –', 'Fang: an', 'Raster: 10 mm', 'Speichern: jetzt']);
    expect((document.querySelectorAll('.wheel-quick')[1] as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelectorAll('.wheel-quick')[0].getAttribute('title')).toBe('Rückgängig: Linie');
    (document.querySelectorAll('.wheel-quick')[2] as HTMLElement).click();
    expect(document.querySelectorAll('.wheel-quick')[2].getAttribute('aria-label')).toBe('Fang: aus');
    expect(wheel.isOpen).toBe(true);
  });

  it('Escape closes the category, then the wheel; the open category is forgotten when it closes', () => {
    wheel.open(600, 400);
    cat('Datei').click();
    const keyEsc = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    keyEsc();
    expect([wheel.isOpen, wheel.active]).toEqual([true, null]);
    cat('Datei').click();
    wheel.close();
    wheel.open(600, 400);
    expect(wheel.active).toBeNull();
    keyEsc();
    expect(wheel.isOpen).toBe(false);
  });

  it('the upper half closes the category, the lower one goes home', () => {
    wheel.open(600, 400);
    cat('Datei').click();
    (document.querySelector('.wheel-half.top') as HTMLElement).click();
    expect(wheel.active).toBeNull();
    expect(document.querySelector('.wheel-half.top')?.classList.contains('on')).toBe(true);
    (document.querySelector('.wheel-half.bottom') as HTMLElement).click();
    expect(log).toEqual(['onHome']);
    expect(wheel.isOpen).toBe(false);
  });

  it('stores its rotation after a turn', () => {
    wheel.open(600, 400);
    const ring = document.querySelector('.wheel') as HTMLElement;
    const p = (type: string, x: number, y: number) =>
      cat('Datei').dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 3, button: 0 }));
    p('pointerdown', 600, 280);
    p('pointermove', 720, 400);
    p('pointerup', 720, 400);
    expect(ring.isConnected).toBe(true);
    expect(loadSetting('sysWheelRot', 0)).toBeCloseTo(90, 6);
    expect(new SystemWheel({ categories, quick, onHome: () => undefined }).rot).toBeCloseTo(90, 6);
  });

  it('opening one wheel closes the other', () => {
    const tools = new ToolWheel(new Map(), () => undefined);
    tools.open(100, 100);
    wheel.open(600, 400);
    expect(tools.isOpen).toBe(false);
    tools.open(100, 100);
    expect(wheel.isOpen).toBe(false);
    tools.close();
  });
});

it.each([
  [[{ angle: -90, radius: 114 }, { angle: -45, radius: 114 }], 114, { angle: -90 - 0.62 * 45, radius: 114 }],
  [[{ angle: 0, radius: 172 }, { angle: 20, radius: 172 }], 172, { angle: 10, radius: 99 }],
])('close chip of the system wheel for %o', (spots, ring, expected) => {
  const spot = systemChipSpots(spots, ring)[0];
  expect(spot.angle).toBeCloseTo(expected.angle, 9);
  expect(spot.radius).toBe(expected.radius);
});

const distance = (a: { angle: number; radius: number }, b: { angle: number; radius: number }) =>
  Math.sqrt(a.radius ** 2 + b.radius ** 2 - 2 * a.radius * b.radius * Math.cos(((a.angle - b.angle) * Math.PI) / 180));

describe.each([
  ['system', 8],
  ['tool', 10],
])('the close chip of the %s wheel', (kind, n) => {
  it.each([
    ['top right', 1440, 900, 1430, 10],
    ['top left', 1440, 900, 10, 10],
    ['bottom right', 1440, 900, 1430, 890],
    ['bottom left', 1440, 900, 10, 890],
    ['middle', 1440, 900, 720, 450],
    ['top left', 800, 560, 0, 0],
    ['bottom right', 800, 560, 800, 560],
    ['middle', 800, 560, 400, 280],
  ])('opened at the %s of a %i x %i window lies inside it and beside every category', (_corner, width, height, x, y) => {
    const screen = { width, height };
    const scale = wheelScale(screen, true);
    const frame: WheelFrame = { centre: wheelCentre({ x, y }, screen, scale), scale, rot: 0, screen };
    const ring = categoryRing(n, frame);
    const preferred =
      kind === 'system' ? systemChipSpots(ring.spots, ring.ringRadius) : [{ angle: (ring.spots[0].angle + ring.spots[1].angle) / 2, radius: 99 }];
    const spot = closeChipSpot(preferred, ring.spots, frame);
    expect(insideBy(wheelPointAt(frame, spot.angle, spot.radius), screen), JSON.stringify(spot)).toBeGreaterThan(22);
    for (const s of ring.spots) expect(distance(spot, s), JSON.stringify([spot, s])).toBeGreaterThan(categoryButtonRadius);
    // Where the wheel's own spot is free, it is kept.
    if (_corner === 'middle') expect(spot).toEqual(preferred[0]);
  });
});

it.each([
  ['top left', 0, 0],
  ['top right', 800, 0],
  ['bottom left', 0, 560],
  ['bottom right', 800, 560],
])('every item of a long category opened at the %s of an 800 x 560 window stays inside it', (_corner, x, y) => {
  (window as unknown as { happyDOM: { setViewport(v: { width: number; height: number }): void } }).happyDOM.setViewport({ width: 800, height: 560 });
  const many: SystemWheelCategory[] = ['Datei', 'Ansicht', 'Flächen', 'Fang', 'Raster', 'Fräsen', 'Sync', 'Mehr'].map((label, i) => ({
    id: `c${i}`,
    label,
    icon: 'grid',
    items: () => Array.from({ length: 12 }, (_, k) => ({ label: `${label} ${k}`, onSelect: () => undefined })),
  }));
  const w = new SystemWheel({ categories: () => many, quick, onHome: () => undefined });
  w.open(x, y);
  const ring = document.querySelector<HTMLElement>('.wheel')!;
  const layer = ring.querySelector<HTMLElement>('.wheel-turn')!;
  const scale = Number(/scale\(([\d.]+)\)/.exec(layer.style.transform)![1]);
  for (const c of many) {
    w.select(c.id);
    const outside = [...document.querySelectorAll<HTMLElement>('.wheel-tool')].filter((b) => {
      const px = parseFloat(ring.style.left) + scale * parseFloat(b.style.left);
      const py = parseFloat(ring.style.top) + scale * parseFloat(b.style.top);
      return Math.min(px, py, 800 - px, 560 - py) < 22;
    });
    expect(outside.map((b) => b.getAttribute('aria-label'))).toEqual([]);
  }
  w.close();
});
