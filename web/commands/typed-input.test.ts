import { describe, expect, it } from 'vitest';
import type { LengthUnit } from '../geometry/length';
import { parseCommandInput, type TypedInput } from './typed-input';

const kopie = [{ key: 'copy', label: 'Kopie' }];

describe('parseCommandInput', () => {
  const cases: [string, LengthUnit, TypedInput, { unitless?: boolean; options?: typeof kopie }?][] = [
    ['5', 'cm', { kind: 'number', value: 50 }],
    ['5 mm', 'cm', { kind: 'number', value: 5 }],
    ['5 MM', 'cm', { kind: 'number', value: 5 }],
    ['5mm', 'cm', { kind: 'number', value: 5 }],
    ['10;20', 'mm', { kind: 'point', p: [10, 20] }],
    ['10,5;20', 'mm', { kind: 'point', p: [10.5, 20] }],
    ['10,20', 'mm', { kind: 'number', value: 10.2 }],
    ['10;20', 'cm', { kind: 'point', p: [100, 200] }],
    ['1 m; -2cm', 'mm', { kind: 'point', p: [1000, -20] }],
    ['@10;-5', 'mm', { kind: 'relative', d: [10, -5] }],
    ['@ 10 ; -5', 'mm', { kind: 'relative', d: [10, -5] }],
    ['50<30', 'mm', { kind: 'polar', distance: 50, angleDeg: 30 }],
    ['<45°', 'mm', { kind: 'polar', distance: null, angleDeg: 45 }],
    ['@50<30', 'mm', { kind: 'polar', distance: 50, angleDeg: 30 }],
    ['50 cm<30', 'mm', { kind: 'polar', distance: 500, angleDeg: 30 }],
    ['-50 < -12,5 °', 'mm', { kind: 'polar', distance: -50, angleDeg: -12.5 }],
    ['50<30 mm', 'mm', { kind: 'invalid', text: '50<30 mm' }],
    [',5', 'mm', { kind: 'number', value: 0.5 }],
    ['-0,25', 'mm', { kind: 'number', value: -0.25 }],
    ['12,', 'mm', { kind: 'invalid', text: '12,' }],
    ['1e3', 'mm', { kind: 'invalid', text: '1e3' }],
    ['+5', 'mm', { kind: 'invalid', text: '+5' }],
    ['1.000,5', 'mm', { kind: 'invalid', text: '1.000,5' }],
    ['', 'mm', { kind: 'empty' }],
    ['   ', 'mm', { kind: 'empty' }],
    ['  hallo ', 'mm', { kind: 'invalid', text: 'hallo' }],
    ['k', 'mm', { kind: 'option', key: 'copy' }, { options: kopie }],
    ['kop', 'mm', { kind: 'option', key: 'copy' }, { options: kopie }],
    ['KOPIE', 'mm', { kind: 'option', key: 'copy' }, { options: kopie }],
    ['x', 'mm', { kind: 'invalid', text: 'x' }, { options: kopie }],
    ['5', 'mm', { kind: 'number', value: 5 }, { options: kopie }],
    ['2,5', 'cm', { kind: 'number', value: 2.5 }, { unitless: true }],
    ['2,5 mm', 'mm', { kind: 'invalid', text: '2,5 mm' }, { unitless: true }],
    ['10;20', 'cm', { kind: 'point', p: [100, 200] }, { unitless: true }],
  ];
  it.each(cases)('%j with unit %s', (text, unit, expected, extra) => {
    expect(parseCommandInput(text, { unit, ...extra })).toEqual(expected);
  });

  it('prefers an option whose label equals the line over one it begins', () => {
    const options = [
      { key: 'a', label: 'Kreisbogen' },
      { key: 'b', label: 'Kreis' },
    ];
    expect(parseCommandInput('kreis', { unit: 'mm', options })).toEqual({ kind: 'option', key: 'b' });
    expect(parseCommandInput('kr', { unit: 'mm', options })).toEqual({ kind: 'option', key: 'a' });
    expect(parseCommandInput('über', { unit: 'mm', options: [{ key: 'u', label: 'Überlappen' }] })).toEqual({
      kind: 'option',
      key: 'u',
    });
  });
});
