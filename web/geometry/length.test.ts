import { describe, expect, it } from 'vitest';
import type { LengthUnit } from './length';
import { formatLength, formatLengthValue, mmToPixels, mmPerPx, parseLength } from './length';

describe('formatLength', () => {
  it.each<[number, LengthUnit, number | undefined, string]>([
    [1234.5678, 'mm', undefined, '1234,57 mm'],
    [1000, 'm', undefined, '1 m'],
    [10, 'px', undefined, '37,8 px'],
    [12, 'cm', 0, '1 cm'],
    [-0.001, 'mm', undefined, '0 mm'],
    [0.125, 'mm', undefined, '0,13 mm'],
    [-0.125, 'mm', undefined, '-0,13 mm'],
    [1.005, 'mm', undefined, '1 mm'],
    [12.5, 'mm', undefined, '12,5 mm'],
    [250, 'm', undefined, '0,25 m'],
    [2, 'mm', undefined, '2 mm'],
    [1e22, 'mm', undefined, '10000000000000000000000 mm'],
    [1e-7, 'mm', 10, '0,0000001 mm'],
  ])('%s in %s (%s digits) reads %s', (mm, unit, decimals, text) => {
    expect(formatLength(mm, unit, decimals)).toBe(text);
  });

  it('never writes a minus sign for a value that rounds to zero', () => {
    expect(formatLengthValue(-0.001, 'mm')).toBe('0');
    expect(formatLengthValue(-0, 'cm')).toBe('0');
  });
});

describe('parseLength', () => {
  it.each<[string, LengthUnit, number]>([
    ['12,5', 'cm', 125],
    [' -,5 CM ', 'mm', -5],
    ['3m', 'mm', 3000],
    ['10 px', 'mm', 10 * mmPerPx],
    ['7', 'px', 7 * mmPerPx],
    ['-.5', 'mm', -0.5],
    ['0.25 M', 'mm', 250],
    ['42mm', 'cm', 42],
  ])('%j with default %s gives %s mm', (text, unit, mm) => {
    expect(parseLength(text, unit)).toBeCloseTo(mm, 12);
  });

  it.each(['5,', '1.000,5', '+5', '1e3', '- 5', '2 in', '5 mm x', '', '   ', ',', '-', '5 m m', '9'.repeat(400)])(
    '%j is not a length',
    (text) => {
      expect(parseLength(text, 'mm')).toBeNull();
    },
  );
});

describe('mmToPixels', () => {
  it('rounds to whole pixels with halves upwards', () => {
    expect(mmToPixels(210, 300)).toBe(2480);
    expect(mmToPixels(297, 300)).toBe(3508);
    expect(mmToPixels(25.4 * 2.5, 1)).toBe(3);
  });
});
