// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { defaultSnapSettings, type SnapSettings } from '../snapping/snap-rules';
import { mmPerPx } from '../geometry/length';
import { createProject } from '../project/project-document';
import { gridSpacingChoices } from './grid-field';
import { buildSnapBar, nextSnapRadius } from './snap-bar';
import { statusBarPiece } from './status-bar';

function harness(initial: SnapSettings = defaultSnapSettings) {
  let snap = initial;
  const changes: SnapSettings[] = [];
  const bar = buildSnapBar(snap, (next) => {
    snap = next;
    changes.push(next);
    bar.update(next);
  });
  document.body.replaceChildren(bar.root);
  const chip = (selector: string) => bar.root.querySelector<HTMLButtonElement>(selector)!;
  return { bar, chip, changes, current: () => snap };
}

describe('snap bar', () => {
  beforeEach(() => localStorage.clear());

  it('switches snap off: every kind chip is disabled, the rule and radius chips still work', () => {
    const h = harness();
    h.chip('.snap-master').click();
    expect(h.current().enabled).toBe(false);
    expect(h.chip('.snap-master').textContent).toBe('Fang aus');
    expect(h.chip('.snap-master').getAttribute('aria-pressed')).toBe('false');
    const kinds = [...h.bar.root.querySelectorAll<HTMLButtonElement>('.snap-chip[data-kind]')];
    expect(kinds).toHaveLength(8);
    expect(kinds.every((k) => k.disabled)).toBe(true);
    expect(h.chip('.snap-always').disabled).toBe(false);
    h.chip('.snap-always').click();
    expect(h.current().endAlways).toBe(false);
    expect(h.chip('.snap-always').classList.contains('on')).toBe(false);
    h.chip('.snap-radius').click();
    expect(h.current().radius).toBe('mittel');
  });

  it('toggles one kind and names the grid chip differently', () => {
    const h = harness();
    const grid = h.chip('.snap-chip[data-kind="grid"]');
    expect(grid.title).toBe('Am Raster einrasten');
    expect(h.chip('.snap-chip[data-kind="mid"]').title).toBe('Fang: Mittelpunkt');
    grid.click();
    expect(h.current().kinds.grid).toBe(false);
    expect(h.current().kinds.end).toBe(true);
    expect(grid.classList.contains('on')).toBe(false);
  });

  it('cycles the radius Klein, Mittel, Groß and back; no stored radius shows Klein', () => {
    const h = harness({ ...defaultSnapSettings, radius: undefined });
    const radius = h.chip('.snap-radius');
    const seen = [radius.textContent];
    for (let i = 0; i < 3; i++) {
      radius.click();
      seen.push(radius.textContent);
    }
    expect(seen).toEqual(['Fangradius: Klein', 'Fangradius: Mittel', 'Fangradius: Groß', 'Fangradius: Klein']);
    expect(nextSnapRadius('unbekannt')).toBe('mittel');
  });
});

describe('grid spacing choices', () => {
  it.each([
    ['mm', 10, [0.1, 0.5, 1, 2, 5, 10, 20, 25, 50, 100]],
    ['mm', 7, [0.1, 0.5, 1, 2, 5, 7, 10, 20, 25, 50, 100]],
    ['cm', 250, [0.1, 0.5, 1, 2, 5, 10, 20, 25, 50, 100, 250]],
  ] as const)('%s with %s mm', (unit, current, expected) => {
    expect(gridSpacingChoices(unit, current)).toEqual(expected);
  });

  it('px projects offer pixel steps and do not repeat the current one after conversion', () => {
    const choices = gridSpacingChoices('px', 10 * mmPerPx);
    expect(choices).toHaveLength(8);
    expect(choices[0]).toBeCloseTo(mmPerPx, 12);
  });
});

describe('status bar', () => {
  beforeEach(() => localStorage.clear());

  function build(spacingMm: number) {
    const project = createProject({ name: 'Test', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
    project.data = { ...project.data, grid: { ...project.data.grid, spacingMm } };
    project.dirty = false;
    const statusSlot = document.createElement('div');
    let snap = defaultSnapSettings;
    let dirtyCalls = 0;
    const piece = statusBarPiece({
      project,
      frame: { statusSlot },
      markDirty: () => {
        project.dirty = true;
        dirtyCalls++;
      },
      snapSettings: () => snap,
      setSnapSettings: (next) => {
        snap = next;
        piece.onSnapChange(next);
      },
    });
    document.body.replaceChildren(statusSlot);
    return { project, statusSlot, piece, dirty: () => dirtyCalls, snap: () => snap };
  }

  it('shows an unlisted spacing in its sorted place and writes a chosen one to the project', () => {
    const h = build(7);
    const select = h.statusSlot.querySelector<HTMLSelectElement>('.grid-select')!;
    const texts = [...select.options].map((o) => o.textContent);
    expect(texts.slice(4, 7)).toEqual(['5 mm', '7 mm', '10 mm']);
    expect(select.options[select.selectedIndex].textContent).toBe('7 mm');
    select.focus();
    select.selectedIndex = texts.indexOf('25 mm');
    select.dispatchEvent(new Event('change'));
    expect(h.project.data.grid.spacingMm).toBe(25);
    expect(h.project.dirty).toBe(true);
    expect(document.activeElement).not.toBe(select);
    // The old 7 mm is no longer the project's spacing and leaves the list.
    expect([...select.options].map((o) => o.textContent)).not.toContain('7 mm');
  });

  it('a snap change made elsewhere (F9) redraws the bar', () => {
    const h = build(10);
    h.piece.onSnapChange({ ...h.snap(), enabled: false });
    expect(h.statusSlot.querySelector('.snap-master')!.textContent).toBe('Fang aus');
    h.statusSlot.querySelector<HTMLButtonElement>('.snap-master')!.click();
    expect(h.snap().enabled).toBe(true);
  });
});

describe('coordinate display', () => {
  it('shows the hint without a cursor and X, Y, Z in the display unit with one unit label', async () => {
    const { buildCoordinateDisplay, coordsIdleHint } = await import('./status-bar-coords');
    const coords = buildCoordinateDisplay('cm');
    expect(coords.root.getAttribute('aria-hidden')).toBe('true');
    expect(coords.root.querySelector('.muted')!.textContent).toBe(coordsIdleHint);
    coords.show([12.5, -3, 0]);
    expect([...coords.root.querySelectorAll('.coord')].map((c) => [c.className, c.textContent])).toEqual([
      ['coord coord-x', 'X 1,25'],
      ['coord coord-y', 'Y -0,3'],
      ['coord coord-z', 'Z 0'],
    ]);
    expect(coords.root.querySelectorAll('.coord-unit')).toHaveLength(1);
    coords.show(null);
    expect(coords.root.querySelector('.coord')).toBeNull();
  });
});
