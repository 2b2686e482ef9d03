// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import type { EntityRequest } from '../document/entity';
import { defaultFillStyle, getFillStyle, loadFillStyle, setFillStyle } from '../drawtools/fill-style';
import { xyPlane } from '../geometry/plane';
import { getBrushState } from '../sketching/brush-state';
import { applyPaintChoice, noOutlineColor, openPaintPicker, pickerStart } from './paint-colors';

const square = (x: number): EntityRequest['curve'] => ({ type: 'polyline', points: [[x, 0], [x + 10, 0], [x + 10, 10], [x, 10]], closed: true });
const stroke = { brush: 'felt', color: '#000000', opacity: 1, width: 1, pressure: [0.5, 0.5] };

/** A closed area (painted half transparent before), an open line, a hole, a sketch stroke and a dimension, all selected. */
function drawing() {
  const doc = new DrawingDocument();
  const [area, line, hole, sketch, dim] = doc.addEntities([
    { curve: square(0), plane: xyPlane, paint: { fill: '#111111', fillOpacity: 0.3 } },
    { curve: { type: 'line', a: [0, 20], b: [10, 20] }, plane: xyPlane },
    { curve: square(2), plane: xyPlane, paint: { hole: true } },
    { curve: { type: 'line', a: [0, 30], b: [10, 30] }, plane: xyPlane, sketch: stroke },
    { curve: { type: 'line', a: [0, 40], b: [10, 40] }, plane: xyPlane, dim: 'linear' },
  ]);
  doc.select([area.id, line.id, hole.id, sketch.id, dim.id]);
  const undoDepth = doc.historySnapshot().undo.length;
  return { doc, area, line, hole, sketch, dim, undoDepth };
}

beforeEach(() => {
  localStorage.clear();
  loadFillStyle();
});
afterEach(() => document.body.replaceChildren());

describe('the picker starts from the fill style', () => {
  it.each([
    ['fill with its opacity', 'fill', { fill: '#336699', fillOpacity: 0.4, stroke: '' }, { color: '#336699', opacity: 0.4 }],
    ['outline in the layer colour', 'stroke', { ...defaultFillStyle, stroke: '' }, { color: noOutlineColor, opacity: 1 }],
    ['no outline', 'stroke', { ...defaultFillStyle, stroke: 'none' }, { color: noOutlineColor, opacity: 0 }],
    ['an own outline', 'stroke', { ...defaultFillStyle, stroke: '#aa0000' }, { color: '#aa0000', opacity: 1 }],
  ] as const)('%s', (_name, target, style, start) => {
    expect(pickerStart(target, style)).toEqual(start);
  });
});

describe('a final colour choice', () => {
  it('fills only the closed plain areas, in one step, and keeps the opacity below 1', () => {
    const d = drawing();
    expect(applyPaintChoice(d.doc, 'fill', { color: '#4fb0ff', opacity: 0.5 })).toBe('Füllfarbe für 1 Objekt');
    expect(d.doc.entity(d.area.id)).toMatchObject({ fill: '#4fb0ff', fillOpacity: 0.5 });
    for (const other of [d.line, d.hole, d.sketch, d.dim]) expect(d.doc.entity(other.id)?.fill).toBeUndefined();
    expect(getFillStyle()).toMatchObject({ fill: '#4fb0ff', fillOpacity: 0.5 });
    expect(d.doc.historySnapshot().undo.length).toBe(d.undoDepth + 1);
    expect(d.doc.undoLabel).toBe('Füllfarbe');
    d.doc.undo();
    expect(d.doc.entity(d.area.id)).toMatchObject({ fill: '#111111', fillOpacity: 0.3 });
  });

  it('takes an older fill opacity off at full opacity', () => {
    const d = drawing();
    applyPaintChoice(d.doc, 'fill', { color: '#e0584c', opacity: 1 });
    expect(d.doc.entity(d.area.id)?.fill).toBe('#e0584c');
    expect('fillOpacity' in d.doc.entity(d.area.id)!).toBe(false);
  });

  it.each([
    ['a colour', 0.8, '#e0584c', 'Konturfarbe für 3 Objekte'],
    ['"none" below 5 %', 0.04, 'none', 'Konturfarbe für 3 Objekte (keine Kontur)'],
  ])('outlines every plain target with %s', (_name, opacity, expected, message) => {
    const d = drawing();
    expect(applyPaintChoice(d.doc, 'stroke', { color: '#e0584c', opacity })).toBe(message);
    for (const painted of [d.area, d.line, d.hole]) expect(d.doc.entity(painted.id)?.stroke).toBe(expected);
    for (const other of [d.sketch, d.dim]) expect(d.doc.entity(other.id)?.stroke).toBeUndefined();
    expect(getFillStyle().stroke).toBe(expected);
    expect(d.doc.undoLabel).toBe('Konturfarbe');
    expect(d.doc.historySnapshot().undo.length).toBe(d.undoDepth + 1);
  });

  it.each([
    ['fill', 1, 'Füllfarbe für neue Flächen gewählt'],
    ['stroke', 1, 'Konturfarbe für neue Flächen gewählt'],
    ['stroke', 0, 'Neue Flächen ohne Kontur'],
  ] as const)('without a selection sets only the style for new areas (%s, %d)', (target, opacity, message) => {
    const doc = new DrawingDocument();
    doc.addEntities([{ curve: square(0), plane: xyPlane }]);
    doc.clearSelection();
    const before = doc.historySnapshot().undo.length;
    expect(applyPaintChoice(doc, target, { color: '#6ad08a', opacity })).toBe(message);
    expect(doc.historySnapshot().undo.length).toBe(before);
  });
});

describe('the picker of the paint commands', () => {
  it('acts only on the final choice, once, and records the colour as recent', () => {
    setFillStyle({ fill: '#f2a33a', fillOpacity: 1 });
    const d = drawing();
    openPaintPicker(d.doc, 'fill', { x: 300, y: 200 });
    const anchor = document.querySelector('.paint-anchor');
    expect(anchor).not.toBeNull();
    expect(document.querySelector('.color-picker')).not.toBeNull();
    // Opening reports the start colour as a live change: nothing is painted yet.
    expect(d.doc.historySnapshot().undo.length).toBe(d.undoDepth);
    const hex = document.querySelector<HTMLInputElement>('.color-picker .cp-hex')!;
    hex.value = '4fb0ff';
    hex.dispatchEvent(new Event('input'));
    expect(d.doc.historySnapshot().undo.length).toBe(d.undoDepth);
    hex.dispatchEvent(new Event('change'));
    expect(d.doc.entity(d.area.id)?.fill).toBe('#4fb0ff');
    expect(document.querySelector('.paint-anchor')).toBeNull();
    expect(getBrushState().recent[0]).toBe('#4fb0ff');
    expect(document.querySelector('.toast')?.textContent).toBe('Füllfarbe für 1 Objekt');
    // Closing reports the same colour again as final: still one step.
    document.querySelector<HTMLButtonElement>('.color-picker .cp-close')!.click();
    expect(document.querySelector('.color-picker')).toBeNull();
    expect(d.doc.historySnapshot().undo.length).toBe(d.undoDepth + 1);
  });
});
