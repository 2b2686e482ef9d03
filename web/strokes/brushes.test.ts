import { describe, expect, it } from 'vitest';
import { brushDefs, brushOrder, isLayeredBrush, pencilGrades, strokeBrushDef } from './brushes';

describe('brush table', () => {
  it('offers 21 brushes in bar order, each defined, the first six being the pencils', () => {
    expect(brushOrder).toHaveLength(21);
    for (const id of brushOrder) expect(brushDefs[id]).toBeDefined();
    expect(Object.keys(brushDefs).sort()).toEqual([...brushOrder].sort());
    expect(pencilGrades).toEqual(brushOrder.slice(0, 6));
  });

  it('labels graded pencils with the Greek beta between blanks', () => {
    const labels = ['pencil2H', 'pencilHB', 'pencil2B', 'pencil4B', 'pencil6B'].map((id) => brushDefs[id]?.label);
    expect(labels).toEqual(['2H', 'HB', '2B', '4B', '6B'].map((g) => 'Bleistift \u03b2 ' + g));
    for (const id of ['pencil2H', 'pencil6B']) {
      expect(brushDefs[id]).toMatchObject({ pressure: 0.2, taper: true, texture: 'pencil' });
    }
  });

  it.each([
    ['graphite', { label: 'Bleistift', width: 0.5, opacity: 0.72, pressure: 0.75, taper: true }],
    ['fineliner2', { width: 0.15, fineSmoothing: true, pressure: 0 }],
    ['calligraphy', { width: 3, nib: Math.PI / 4, taper: false }],
    ['chalk', { texture: 'grain', grain: 0.13, width: 3 }],
    ['charcoal', { texture: 'grain', grain: 0.2, taper: true }],
    ['spray', { label: 'Sprühdose', width: 10, opacity: 0.45, texture: 'spray' }],
    ['pencil4B', { width: 0.75, opacity: 0.85, grade: { cover: 0.88, base: 0.24, soft: 0.28, tooth: 0.17, streak: 0.2 } }],
  ])('%s carries its values', (id, values) => {
    expect(brushDefs[id]).toMatchObject(values);
  });

  it('finds nothing for unknown ids, even names of object members, and paints them as felt', () => {
    for (const id of ['nope', 'constructor', 'toString', '__proto__']) {
      expect(brushDefs[id]).toBeUndefined();
      expect(strokeBrushDef(id)).toBe(brushDefs.felt);
    }
  });

  it('counts exactly the textured non-dash non-pencil brushes as layered', () => {
    const layered = brushOrder.filter(isLayeredBrush);
    expect(layered).toEqual(['marker', 'oil', 'watercolor', 'chalk', 'charcoal', 'airbrush', 'spray']);
    expect(isLayeredBrush('unknown')).toBe(false);
  });
});
