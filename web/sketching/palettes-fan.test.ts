// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Palette } from './palettes';
import { basePalette } from './palettes';
import { customPalette, maxCustomColumns } from './palettes-custom-grid';
import { fanLayout, labelTurn, paletteFan } from './palettes-fan';

const u = 26 / ((11 * Math.PI) / 180);

const imported: Palette = {
  id: 'imp-1',
  name: 'I',
  kind: 'imported',
  groups: [
    { id: 'A', label: 'A', colors: [{ code: 'A1', name: 'Hell', hex: '#eeeeee' }, { code: 'A2', hex: '#111111' }] },
    { id: 'B', label: 'B', colors: [{ code: 'B1', hex: '#ff0000' }] },
  ],
};

afterEach(() => vi.useRealTimers());

describe('palette fan layout', () => {
  it('base palette: three rings sharing the circle, 44 columns fitted round the wheel', () => {
    const { cells, adds, outer } = fanLayout(basePalette);
    const ring = cells.filter((c) => c.group.ring);
    expect(ring).toHaveLength(33);
    expect(ring[0]).toMatchObject({ r0: 118, r1: 138 });
    expect(ring[0].a0).toBeCloseTo(0.3, 9);
    expect(ring[0].a1).toBeCloseTo(360 / 11 - 0.3, 9);
    expect(ring[32]).toMatchObject({ r0: 162, r1: 182 });
    const columns = cells.filter((c) => !c.group.ring);
    const l = 360 / 44;
    // Columns start outside the rings (190) and are spread evenly, the first at -180°.
    expect(columns[0].r0).toBe(190);
    expect(columns[0].a0).toBeCloseTo(-180 + 0.35, 9);
    expect(columns[10].a0).toBeCloseTo(-180 + l + 0.35, 9);
    expect(columns[9].r1).toBeCloseTo(190 + 9 * 18 + 16.8, 9);
    expect(adds).toEqual([]);
    expect(outer).toBe(190 + 9 * 18 + 18);
  });

  it('orders each column of built-in and imported palettes darkest inside', () => {
    const { cells } = fanLayout(imported);
    expect(cells.map((c) => c.color.code)).toEqual(['A2', 'A1', 'B1']);
    const r00 = fanLayout(basePalette).cells.find((c) => c.color.code === 'R-00');
    expect(r00?.r0).toBe(190 + 9 * 18);
  });

  it('own colours: placed columns of 11° at least 26 px wide, add buttons for cells and columns', () => {
    const { cells, adds, outer } = fanLayout(customPalette([
      { pos: 0, cells: ['#111111', ''] },
      { pos: 2, cells: Array(12).fill('#ffffff') },
    ]));
    expect(cells[0].r0).toBeCloseTo(u, 9);
    expect(cells[0].a0).toBeCloseTo(-5.5 + 0.35, 9);
    expect(cells[2].a0).toBeCloseTo(16.5 + 0.35, 9);
    // Stored order, not luminance order.
    expect(cells[1].color.hex).toBe('');
    expect(adds.map((a) => [a.add, a.angle, a.radius])).toEqual([
      [{ kind: 'cell', pos: 0 }, 0, u + 36 + 8],
      [{ kind: 'column', side: -1 }, -11, u + 9],
      [{ kind: 'column', side: 1 }, 33, u + 9],
    ]);
    expect(outer).toBeCloseTo(u + 11 * 18 + 18, 9);
  });

  it('a grid of 32 columns offers no column buttons; nothing at all gives the start radius', () => {
    const full = customPalette(Array.from({ length: maxCustomColumns }, (_, i) => ({ pos: i - 16, cells: [''] })));
    expect(fanLayout(full).adds.filter((a) => a.add.kind === 'column')).toEqual([]);
    expect(fanLayout({ id: 'x', name: 'x', kind: 'imported', groups: [] }).outer).toBe(118);
    expect(fanLayout({ id: 'x', name: 'x', kind: 'builtin', groups: [basePalette.groups[0]] }).outer).toBe(118 + 22 + 6);
  });

  it.each([
    [0, 0],
    [90, 90],
    [91, 271],
    [269, 449],
    [270, 270],
    [-45, 315],
  ])('a label at %d° is turned by %d°', (angle, turn) => {
    expect(labelTurn(angle)).toBe(turn);
  });
});

describe('palette fan widget', () => {
  const click = (el: Element, x = 5, y = 6) => el.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: x, clientY: y }));

  it('draws cells with tooltips and readable labels, sized round the outer radius', () => {
    const fan = paletteFan(imported, { onPick: () => {} });
    expect(fan.svg.getAttribute('class')).toBe('pfan');
    expect(fan.svg.getAttribute('width')).toBe(String(Math.ceil(2 * fan.outer + 8)));
    const cells = [...fan.svg.querySelectorAll('.pfan-cell')];
    expect(cells.map((c) => c.querySelector('title')?.textContent)).toEqual(['A2 · #111111', 'A1 · Hell · #eeeeee', 'B1 · #ff0000']);
    const labels = [...fan.svg.querySelectorAll('.pfan-label')];
    expect(labels.map((t) => [t.textContent, t.getAttribute('fill')])).toEqual([
      ['A2', '#f4f4f4'],
      ['A1', '#1a1a1a'],
      ['B1', '#f4f4f4'],
    ]);
  });

  it('clicks pick filled cells, report empty ones and add buttons; the context menu holds', () => {
    const onPick = vi.fn();
    const onEmpty = vi.fn();
    const onHold = vi.fn();
    const onAdd = vi.fn();
    const fan = paletteFan(customPalette([{ pos: 0, cells: ['#123456', ''] }]), { onPick, onEmpty, onHold, onAdd });
    const [filled, empty] = [...fan.svg.querySelectorAll('.pfan-cell')];
    expect(empty.getAttribute('class')).toBe('pfan-cell empty');
    expect(empty.querySelector('title')?.textContent).toBe('Freies Feld – antippen: eigene Farbe festlegen');
    click(filled, 10, 20);
    expect(onPick).toHaveBeenCalledWith({ code: '1', hex: '#123456', ref: '0:0' }, { x: 10, y: 20 });
    click(empty);
    expect(onEmpty).toHaveBeenCalledWith({ code: '+', hex: '', ref: '0:1' }, { x: 5, y: 6 });
    const buttons = [...fan.svg.querySelectorAll('.pfan-add')];
    expect(buttons.map((b) => b.querySelector('title')?.textContent)).toEqual([
      'Feld nach außen anfügen',
      'Neue Spalte daneben anfügen',
      'Neue Spalte daneben anfügen',
    ]);
    click(buttons[2]);
    expect(onAdd).toHaveBeenCalledWith({ kind: 'column', side: 1 });
    expect(onPick).toHaveBeenCalledTimes(1);
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    filled.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    expect(onHold).toHaveBeenCalledTimes(1);
  });

  it('holding a cell with the pen for 600 ms holds it once and eats the closing click; moving away cancels', () => {
    vi.useFakeTimers();
    const onPick = vi.fn();
    const onHold = vi.fn();
    const fan = paletteFan(imported, { onPick, onHold });
    const cell = fan.svg.querySelector('.pfan-cell') as Element;
    const pointer = (type: string, x: number) => cell.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerType: 'pen', clientX: x, clientY: 0 }));
    pointer('pointerdown', 0);
    vi.advanceTimersByTime(599);
    expect(onHold).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onHold).toHaveBeenCalledTimes(1);
    cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    pointer('pointerup', 0);
    click(cell);
    expect(onHold).toHaveBeenCalledTimes(1);
    expect(onPick).not.toHaveBeenCalled();
    pointer('pointerdown', 0);
    pointer('pointermove', 9);
    vi.advanceTimersByTime(1000);
    expect(onHold).toHaveBeenCalledTimes(1);
    pointer('pointerup', 9);
    click(cell);
    expect(onPick).toHaveBeenCalledTimes(1);
  });

  it('mark outlines the colour and stars favourites; rotation keeps the plus signs upright', () => {
    const fan = paletteFan(customPalette([{ pos: 0, cells: ['#ffffff', '#123456', ''] }]), { onPick: () => {}, onAdd: () => {} });
    fan.mark('#FFFFFF', ['#123456', '#ffffff', '#000000']);
    const cells = [...fan.svg.querySelectorAll('.pfan-cell')];
    expect(cells.map((c) => c.classList.contains('pfan-sel'))).toEqual([true, false, false]);
    expect([...fan.svg.querySelectorAll('.pfan-star')].map((s) => s.getAttribute('fill'))).toEqual(['#1a1a1a', '#ffffff']);
    fan.mark('#123456', []);
    expect(fan.svg.querySelectorAll('.pfan-star')).toHaveLength(0);
    expect(cells.map((c) => c.classList.contains('pfan-sel'))).toEqual([false, true, false]);
    fan.setRotation(30);
    const size = Number(fan.svg.getAttribute('width'));
    expect(fan.svg.querySelector('.pfan-turn')?.getAttribute('transform')).toBe(`rotate(30 ${size / 2} ${size / 2})`);
    expect(fan.svg.querySelector('.pfan-plus')?.getAttribute('transform')).toMatch(/^rotate\(-30 /);
  });
});
