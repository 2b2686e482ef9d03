import { describe, expect, it } from 'vitest';
import { digitTemplates, type InkStroke, recognizeDigit, recognizeNumber, resample, templateInk } from './handwriting';

/** Writes template strokes at a size (px) and position, as a person would on the pad. */
function write(strokes: readonly InkStroke[], x: number, size = 60, y = 20): InkStroke[] {
  return templateInk(strokes).map((s) => s.map(([u, v]) => [x + u * size, y + v * size] as const));
}
const template = (char: string, variant = 0) => digitTemplates.filter((t) => t.char === char)[variant].strokes;
const dot = (x: number, y: number): InkStroke[] => [[[x, y], [x + 2, y + 1], [x + 3, y + 3]]];
const dash = (x: number, y: number): InkStroke[] => [[[x, y], [x + 30, y + 1]]];

describe('recognizeDigit', () => {
  it.each(digitTemplates.map((t, i) => [t.char, i] as const))('reads template %s (#%i) as its digit', (char, i) => {
    expect(recognizeDigit(write(digitTemplates[i].strokes, 100, 47))).toBe(char);
  });

  it('resamples to 32 points; no ink gives copies of the first point', () => {
    expect(resample([[[1, 2]]])).toEqual(Array.from({ length: 32 }, () => [1, 2]));
    const r = resample([[[0, 0], [31, 0]]]);
    expect(r).toHaveLength(32);
    expect(r[5][0]).toBeCloseTo(5, 9);
    expect(r[31]).toEqual([31, 0]);
  });
});

describe('recognizeNumber', () => {
  it('reads "-12,5" written with a dash, template digits and a low dot', () => {
    const ink = [
      ...dash(0, 50),
      ...write(template('1', 1), 40),
      ...write(template('2'), 100),
      ...dot(168, 76),
      ...write(template('5', 1), 180),
    ];
    expect(recognizeNumber(ink)).toBe('-12,5');
  });

  it('adds no second comma and reads a dash after a digit as a digit', () => {
    const ink = [...write(template('1'), 0), ...dot(40, 76), ...dot(50, 76), ...write(template('5'), 60)];
    expect(recognizeNumber(ink)).toBe('1,5');
    expect(recognizeNumber([...write(template('7'), 0), ...dash(70, 50)])).not.toContain('-');
  });

  it('a narrow vertical stroke is 1 without the templates; overlapping strokes are one character', () => {
    expect(recognizeNumber([[[10, 0], [12, 80]]])).toBe('1');
    expect(recognizeNumber(write(template('4'), 0))).toBe('4');
    expect(recognizeNumber(write(template('4', 1), 0, 80))).toBe('4');
  });

  it('gives the empty text for no ink', () => {
    expect(recognizeNumber([])).toBe('');
    expect(recognizeNumber([[], []])).toBe('');
  });

  it('reads every digit in a row', () => {
    const chars = '0123456789';
    const ink = [...chars].flatMap((c, i) => write(template(c), i * 70));
    expect(recognizeNumber(ink)).toBe(chars);
  });
});
