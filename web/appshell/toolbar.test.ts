// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { CommandDefinition } from '../commands/command-types';
import { toolbarTabsFor } from './command-registry';
import { Toolbar } from './toolbar';

const def = (id: string, label: string, aliases: string[] = [], short?: string): CommandDefinition => ({
  id,
  label,
  short,
  aliases,
  group: 'draw',
  icon: 'line',
  run: async () => undefined,
});
const commands = new Map(
  [
    def('line', 'Linie', ['L', 'Line']),
    def('circle', 'Kreis', [], 'K.'),
    def('offset', 'Versatz', ['VS']),
    def('move', 'Verschieben', ['V']),
    def('dimLinear', 'Bemaßung', ['BM']),
    def('camDrill', 'Bohren', ['CB']),
  ].map((d) => [d.id, d] as const),
);
const buttons = (bar: Toolbar) => [...bar.list.querySelectorAll<HTMLButtonElement>('button.tool')];

describe('Toolbar', () => {
  it('has five tabs with CAM and four without, "Zeichnen" first', () => {
    for (const [withCam, count] of [[true, 5], [false, 4]] as const) {
      const bar = new Toolbar(commands, () => undefined, toolbarTabsFor(withCam));
      expect(bar.tabs).toHaveLength(count);
      expect(bar.root.getAttribute('aria-label')).toBe('Werkzeuge');
      expect(bar.currentTab).toBe('draw');
      expect(bar.tabs[0].classList.contains('on')).toBe(true);
      expect(bar.tabs[0].getAttribute('aria-selected')).toBe('true');
    }
  });

  it('shows only registered commands of the tab, with tooltip, name, icon and short text', () => {
    const onRun = vi.fn();
    const bar = new Toolbar(commands, onRun, toolbarTabsFor(true));
    const [line, circle] = buttons(bar);
    expect(buttons(bar).map((b) => b.dataset.command)).toEqual(['line', 'circle']);
    expect([line.title, circle.title]).toEqual(['Linie (L)', 'Kreis']);
    expect(line.getAttribute('aria-label')).toBe('Linie');
    expect(line.querySelector('svg')?.getAttribute('width')).toBe('22');
    expect([line.textContent, circle.textContent]).toEqual(['Linie', 'K.']);
    circle.click();
    expect(onRun).toHaveBeenCalledWith('circle');
  });

  it('a tab press renders the tab and then tells the owner', () => {
    const bar = new Toolbar(commands, () => undefined, toolbarTabsFor(true));
    const seen: string[] = [];
    bar.onTab = (tab) => seen.push(`${tab}:${buttons(bar).map((b) => b.dataset.command).join(',')}`);
    bar.tabs[4].click();
    expect(seen).toEqual(['cam:camDrill']);
    expect(bar.tabs[0].classList.contains('on')).toBe(false);
  });

  it('follows the running command to its tab; untabbed commands and null only clear the mark', () => {
    const bar = new Toolbar(commands, () => undefined, toolbarTabsFor(true));
    bar.setActive('offset');
    expect(bar.currentTab).toBe('edit');
    const active = buttons(bar).filter((b) => b.classList.contains('on'));
    expect(active.map((b) => [b.dataset.command, b.getAttribute('aria-pressed')])).toEqual([['offset', 'true']]);
    bar.setActive(null);
    expect(bar.currentTab).toBe('edit');
    expect(bar.list.querySelector('.tool.on')).toBeNull();
    bar.setActive('dimLinear');
    expect(bar.currentTab).toBe('edit');
    expect(bar.list.querySelector('.tool.on')).toBeNull();
  });
});
