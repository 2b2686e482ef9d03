// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { mmPerPx } from '../geometry/length';
import { builtInTemplates, deleteUserTemplate, isValidAreaSize, listAreaTemplates, saveUserTemplate } from './area-templates';

beforeEach(() => localStorage.clear());

describe('work-area templates', () => {
  it('lists the nine metric formats first, then the pixel formats with 300-dpi paper in whole pixels', () => {
    expect(builtInTemplates.slice(0, 9).every((t) => t.kind === 'metric')).toBe(true);
    const a4 = builtInTemplates.find((t) => t.id === 'px-a4-hoch')!;
    expect([a4.widthMm / mmPerPx, a4.depthMm / mmPerPx].map(Math.round)).toEqual([2480, 3508]);
    const card = builtInTemplates.find((t) => t.id === 'px-visitenkarte')!;
    expect([card.widthMm / mmPerPx, card.depthMm / mmPerPx].map(Math.round)).toEqual([1004, 650]);
  });

  it.each([
    [0.1, true],
    [100000, true],
    [0.05, false],
    [100001, false],
    [Number.NaN, false],
    ['600', false],
  ])('isValidAreaSize(%s) is %s', (value, valid) => {
    expect(isValidAreaSize(value)).toBe(valid);
  });

  it('keeps user templates after the built-in ones, names an empty one, drops invalid stored ones and deletes by id', () => {
    const mine = saveUserTemplate('  ', 800, 400, 'metric');
    expect(mine.name).toBe('Eigene Vorlage');
    expect(mine.id).toMatch(/^eigen-/);
    localStorage.setItem(
      'pramo.cad.templates',
      JSON.stringify([...JSON.parse(localStorage.getItem('pramo.cad.templates')!), { id: 'eigen-x', name: 'kaputt', widthMm: 0, depthMm: 10 }]),
    );
    const metric = listAreaTemplates('metric');
    expect(metric.at(-1)?.id).toBe(mine.id);
    expect(metric.some((t) => t.id === 'eigen-x')).toBe(false);
    expect(listAreaTemplates('pixel').some((t) => t.id === mine.id)).toBe(false);
    deleteUserTemplate(mine.id);
    expect(listAreaTemplates().some((t) => !t.builtIn)).toBe(false);
  });
});
