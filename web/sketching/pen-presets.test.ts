// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { saveSetting, settingsPrefix } from '../base/page-storage';
import { brushDefs } from '../strokes/brushes';
import { defaultBrushState, getBrushState, updateBrushState } from './brush-state';
import { formatWidth, sliderFromWidth, widthFromSlider } from './brush-bar-width';
import {
  addPenPreset,
  applyPenPreset,
  deletePenPreset,
  loadPenPresets,
  maxPenPresets,
  type PenPreset,
  updatePenPreset,
} from './pen-presets';

const valid = { id: 'a', name: 'Skizze', brush: 'ink', color: '#AbCdEf', width: 1.2, opacity: 0.8, stabilizer: 0.5, straight: true };
const stored = (): unknown => JSON.parse(localStorage.getItem(`${settingsPrefix}toolPresets`) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  updateBrushState(defaultBrushState());
});

describe('reading stored presets', () => {
  it.each([
    ['width 0', { width: 0 }],
    ['width above 100', { width: 100.5 }],
    ['a pen outside the pen list', { brush: 'crayon' }],
    ['an inherited name as pen', { brush: 'constructor' }],
    ['a short colour', { color: '#abc' }],
    ['opacity 0', { opacity: 0 }],
    ['opacity as text', { opacity: '1' }],
    ['no id', { id: undefined }],
    ['a name that is no text', { name: 3 }],
  ])('drops an entry with %s', (_label, patch) => {
    saveSetting('toolPresets', [valid, { ...valid, id: 'b', ...patch }]);
    expect(loadPenPresets().map((p) => p.id)).toEqual(['a']);
  });

  it.each([
    [{ stabilizer: undefined }, 0.3],
    [{ stabilizer: 'stark' }, 0.3],
    [{ stabilizer: 1.7 }, 1],
    [{ stabilizer: -2 }, 0],
  ])('stabilizer %o reads as %d', (patch, expected) => {
    saveSetting('toolPresets', [{ ...valid, ...patch }]);
    expect(loadPenPresets()[0].stabilizer).toBe(expected);
  });

  it('keeps straight only when exactly true, cuts names to 60 and names empty ones after the pen', () => {
    saveSetting('toolPresets', [
      { ...valid, straight: 'true' },
      { ...valid, id: 'b', name: '  ' },
      { ...valid, id: 'c', name: 'x'.repeat(80) },
    ]);
    const [a, b, c] = loadPenPresets();
    expect(a.straight).toBe(false);
    expect(b.name).toBe('Tusche');
    expect(c.name).toHaveLength(60);
  });

  it('offers the first 16 of 20 valid presets; stored garbage gives none', () => {
    saveSetting('toolPresets', Array.from({ length: 20 }, (_, i) => ({ ...valid, id: `p${i}` })));
    const list = loadPenPresets();
    expect(list).toHaveLength(maxPenPresets);
    expect(list[15].id).toBe('p15');
    saveSetting('toolPresets', { a: valid });
    expect(loadPenPresets()).toEqual([]);
  });
});

describe('changing presets', () => {
  it('saves the current pen under a default name made of label and German width', () => {
    updateBrushState({ brush: 'fineliner', color: '#112233', stabilizer: 0.6, straight: true });
    const p = addPenPreset();
    expect(p).toMatchObject({ name: 'Fineliner 0,35 mm', brush: 'fineliner', color: '#112233', width: 0.35, opacity: 1, stabilizer: 0.6, straight: true });
    expect(p?.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(addPenPreset('  Meine Linie ')?.name).toBe('Meine Linie');
    expect(loadPenPresets().map((x) => x.name)).toEqual(['Fineliner 0,35 mm', 'Meine Linie']);
  });

  it('refuses a 17th preset and leaves the list as it was', () => {
    for (let i = 0; i < maxPenPresets; i++) expect(addPenPreset(`P${i}`)).not.toBeNull();
    const before = stored();
    expect(addPenPreset('zu viel')).toBeNull();
    expect(stored()).toEqual(before);
  });

  it('renames, overwrites with the current pen and deletes by id', () => {
    const a = addPenPreset('A') as PenPreset;
    const b = addPenPreset('B') as PenPreset;
    updatePenPreset(a.id, { name: 'Umrisse' });
    updateBrushState({ brush: 'marker', color: '#00ff00' });
    updatePenPreset(b.id, { ...getBrushStateValues() });
    const [ra, rb] = loadPenPresets();
    expect(ra).toMatchObject({ id: a.id, name: 'Umrisse', brush: 'graphite' });
    expect(rb).toMatchObject({ id: b.id, name: 'B', brush: 'marker', color: '#00ff00', width: brushDefs.marker?.width });
    deletePenPreset(a.id);
    expect(loadPenPresets().map((p) => p.id)).toEqual([b.id]);
  });

  it('applying an ink preset changes only the ink pen among the per-pen values', () => {
    const before = getBrushState();
    applyPenPreset({ ...valid, brush: 'ink', width: 2.5, opacity: 0.4 } as PenPreset);
    const s = getBrushState();
    expect(s).toMatchObject({ brush: 'ink', color: '#AbCdEf', stabilizer: 0.5, straight: true });
    expect(s.width.ink).toBe(2.5);
    expect(s.opacity.ink).toBe(0.4);
    expect({ ...s.width, ink: 0 }).toEqual({ ...before.width, ink: 0 });
    expect({ ...s.opacity, ink: 0 }).toEqual({ ...before.opacity, ink: 0 });
  });
});

function getBrushStateValues() {
  const s = getBrushState();
  return { brush: s.brush, color: s.color, width: s.width[s.brush], opacity: s.opacity[s.brush] };
}

describe('width scale', () => {
  it.each([
    [0, 0.1],
    [50, 1.73],
    [100, 30],
  ])('slider %d gives %d mm', (s, mm) => {
    expect(Math.round(widthFromSlider(s) * 100) / 100).toBe(mm);
    expect(sliderFromWidth(widthFromSlider(s))).toBeCloseTo(s, 9);
  });

  it.each([
    [0.35, '0,35 mm'],
    [0.125, '0,13 mm'],
    [1.73, '1,7 mm'],
    [30, '30 mm'],
    [12.04, '12 mm'],
  ])('%d mm reads %s', (mm, text) => {
    expect(formatWidth(mm)).toBe(text);
  });
});
