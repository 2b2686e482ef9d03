// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import { type Transform3D, xfApply, xfIsMirroring } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { Body } from '../document/body';
import { makeHarness } from '../commands/testing/engine-harness';
import { DrawingDocument } from '../document/drawing-document';
import { axisRotationMatrix } from './edit-commands-transforms';
import { bodyOrientation, entityBox, selectionBox, unionBoxes, type Bounds3 } from './object-info-bounds';
import { documentSelectionBox } from './selection-box';
import { ObjectInfoBox } from './object-info';
import { moveSelectionToLayer, resizeObjects } from './object-info-transforms';

const top: Plane = { kind: 'xy', offset: 0 };
const cube = {
  positions: new Float32Array([0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10]),
  indices: new Uint32Array([0, 1, 2, 4, 5, 6]),
};

function bodyBox(b: Body): Bounds3 | null {
  const m = b.mesh;
  if (!m) return null;
  const pts: Vec3[] = [];
  for (let i = 0; i < m.positions.length; i += 3) pts.push(xfApply(b.xf, [m.positions[i], m.positions[i + 1], m.positions[i + 2]]));
  return unionBoxes(pts.map((p) => ({ min: p, max: p })));
}

function setup(keepFree?: () => { left: number; top: number; right: number; bottom: number } | null) {
  const h = makeHarness();
  const flashes: { text: string; kind?: string }[] = [];
  const selBox = () => selectionBox(h.doc.selectedEntities(), h.doc.selectedBodies().map(bodyBox));
  const info = new ObjectInfoBox({
    document: h.doc,
    engine: h.engine,
    unit: () => 'mm',
    selectionBox: selBox,
    blocked: () => false,
    flash: (text, kind) => flashes.push({ text, kind }),
    keepFree,
  });
  document.body.appendChild(info.root);
  const chip = (row: string, axis: string) => info.root.querySelector(`.objinfo-${row} .objinfo-${axis}`) as HTMLButtonElement;
  const type = (row: string, axis: string, text: string) => {
    chip(row, axis).click();
    const input = info.root.querySelector('.objinfo-input') as HTMLInputElement;
    input.value = text;
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  };
  return { ...h, info, flashes, chip, type, selBox };
}

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});

describe('boxes', () => {
  it.each([
    ['an arc from 80° to 100° reaches the circle top', { type: 'arc', center: [0, 0], radius: 10, start: (80 * Math.PI) / 180, sweep: (20 * Math.PI) / 180 }, top, [-1.736, 9.848, 0], [1.736, 10, 0]],
    ['a clockwise full arc is the circle box', { type: 'arc', center: [1, 1], radius: 2, start: 1, sweep: -2 * Math.PI }, top, [-1, -1, 0], [3, 3, 0]],
    ['a circle on the front plane', { type: 'circle', center: [0, 5], radius: 5 }, { kind: 'xz', offset: 3 }, [-5, 3, 0], [5, 3, 10]],
    ['a line on the side plane', { type: 'line', a: [4, 1], b: [-2, 3] }, { kind: 'yz', offset: -1 }, [-1, -2, 1], [-1, 4, 3]],
  ] as [string, Curve2D, Plane, Vec3, Vec3][])('%s', (_name, curve, plane, min, max) => {
    const b = entityBox({ id: 'e', layerId: 'l', plane, curve });
    b.min.forEach((v, i) => expect(v).toBeCloseTo(min[i], 3));
    b.max.forEach((v, i) => expect(v).toBeCloseTo(max[i], 3));
  });

  it('an empty selection has no box', () => expect(selectionBox([], [null])).toBeNull());
});

describe("the document's selection box, kept between changes", () => {
  it('is after every step the box of the selected entities and bodies worked out afresh', () => {
    const doc = new DrawingDocument();
    const other = doc.addLayer('Zweite');
    const base = doc.state.layers[0];
    doc.setCurrentLayer(base.id);
    const es = doc.addEntities(Array.from({ length: 9 }, (_, i) => ({ curve: { type: 'circle', center: [10 * i, i], radius: 1 + i } as Curve2D, plane: top, layerId: i % 3 ? base.id : other.id })));
    const [b] = doc.addBodies([{ kind: 'mesh', mesh: cube }]);
    // Afresh: each entity's box from a copy of its record (no box kept for it yet).
    const afresh = () => selectionBox(doc.selectedEntities().map((e) => ({ ...e })), doc.selectedBodies().map(bodyBox));
    const steps: [string, () => void][] = [
      ['everything selected', () => doc.selectAll()],
      ['the widest circle made smaller', () => doc.updateCurves(new Map([[es[8].id, { type: 'circle', center: [0, 0], radius: 1 }]]))],
      ['one taken out', () => doc.select([es[7].id], 'toggle')],
      ['the body moved', () => doc.transformBodies([b.id], [1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0], false)],
      ['two selected', () => doc.select([es[1].id, es[2].id])],
      ['one of them removed', () => doc.removeEntities([es[2].id])],
      ['the other layer locked with everything selected', () => (doc.selectAll(), doc.updateLayer(other.id, { locked: true }))],
      ['undone', () => doc.undo()],
      ['nothing selected', () => doc.clearSelection()],
    ];
    for (const [name, step] of steps) {
      step();
      expect(documentSelectionBox(doc, doc.selectedBodies().map(bodyBox)), name).toEqual(afresh());
    }
  });
});

describe('object-info box', () => {
  it('a flat drawing has its Z size chip disabled as flat; nothing selected hides the box', () => {
    const s = setup();
    s.info.update();
    expect(s.info.root.hidden).toBe(true);
    const [e] = s.doc.addEntities([{ curve: { type: 'line', a: [10, 5], b: [30, 15] }, plane: top }]);
    s.doc.select([e.id]);
    s.info.update();
    expect(s.info.root.hidden).toBe(false);
    expect(s.chip('size', 'z').disabled).toBe(true);
    expect(s.chip('size', 'z').title).toBe('Z: flach – keine Ausdehnung');
    expect(s.chip('size', 'x').textContent).toBe('X 20');
    expect(s.info.root.querySelector('.objinfo-angles')).toBeNull();
  });

  it('typing 0 for X puts the left edge at 0 (reference corner) or the centre (reference middle)', () => {
    const s = setup();
    const [e] = s.doc.addEntities([{ curve: { type: 'line', a: [10, 5], b: [30, 15] }, plane: top }]);
    s.doc.select([e.id]);
    s.info.update();
    s.type('pos', 'x', '0');
    expect(s.doc.entity(e.id)?.curve).toEqual({ type: 'line', a: [0, 5], b: [20, 15] });
    expect(s.doc.undoLabel).toBe('Verschieben');
    (s.info.root.querySelector('.objinfo-ref') as HTMLButtonElement).click();
    expect(JSON.parse(localStorage.getItem('pramo.cad.settings')!).objectInfoRef).toBe('center');
    expect(s.info.root.querySelector('.objinfo-ref small')?.textContent).toBe('Mitte');
    s.type('pos', 'x', '0');
    expect(s.doc.entity(e.id)?.curve).toEqual({ type: 'line', a: [-10, 5], b: [10, 15] });
  });

  it('a new width scales only X for curves; with a body all three axes and the body message', () => {
    const s = setup();
    const [e] = s.doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [20, 10] }, plane: top }]);
    s.doc.select([e.id]);
    s.info.update();
    s.type('size', 'x', '40');
    expect(s.doc.entity(e.id)?.curve).toEqual({ type: 'line', a: [0, 0], b: [40, 10] });
    expect(s.doc.undoLabel).toBe('Größe ändern');
    const [b] = s.doc.addBodies([{ kind: 'mesh', mesh: cube }]);
    s.doc.select([b.id]);
    s.info.update();
    s.type('size', 'x', '20');
    expect(s.flashes.at(-1)?.text).toBe('Körper werden immer proportional skaliert (alle Richtungen gleich).');
    const box = s.selBox()!;
    expect(box.max).toEqual([20, 20, 20]);
    s.type('size', 'y', '0');
    expect(s.flashes.at(-1)).toEqual({ text: 'Größe muss größer als 0 sein.', kind: 'error' });
  });

  it('a body turned 30° about Z reads Z 30° and flat; 10° about X shows a tilt warning; 0° levels it', () => {
    const s = setup();
    const [b] = s.doc.addBodies([{ kind: 'mesh', mesh: cube }]);
    s.doc.transformBodies([b.id], axisRotationMatrix('z', Math.PI / 6, [5, 5, 5]), false);
    s.doc.select([b.id]);
    s.info.update();
    expect(s.chip('angles', 'z').textContent).toBe('Z 30°');
    expect(s.info.root.querySelector('.objinfo-tilt')?.textContent).toBe('⟂ flach');
    s.doc.transformBodies([b.id], axisRotationMatrix('x', Math.PI / 18, [5, 5, 5]), false);
    s.info.update();
    const tilt = s.info.root.querySelector('.objinfo-tilt')!;
    expect(tilt.textContent).toBe('⟂ 10°');
    expect(tilt.classList.contains('warn')).toBe(true);
    (s.info.root.querySelector('.objinfo-level') as HTMLButtonElement).click();
    expect(s.doc.undoLabel).toBe('Gerade ausrichten');
    expect(bodyOrientation(s.doc.body(b.id)!)).toEqual({ angles: [0, 0, 0], tilt: 0 });
    expect((s.info.root.querySelector('.objinfo-level') as HTMLButtonElement).disabled).toBe(true);
    s.type('angles', 'y', '15,5°');
    expect(s.doc.undoLabel).toBe('Winkel ändern');
    expect(bodyOrientation(s.doc.body(b.id)!).angles[1]).toBeCloseTo(15.5, 5);
  });

  it('a mirrored body shows the angles of its rotation, and "0°" and typed angles keep the mirror', () => {
    // [mirror, then a turn of 30° about this axis]
    const cases: [string, Transform3D, 'x' | 'y' | 'z'][] = [
      ['mirrored across x = 5', [-1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0], 'z'],
      ['mirrored across y = 5', [1, 0, 0, 0, 0, -1, 0, 10, 0, 0, 1, 0], 'z'],
      ['mirrored across z = 5, tipped about x', [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 10], 'x'],
    ];
    for (const [name, mirror, axis] of cases) {
      const s = setup();
      const [b] = s.doc.addBodies([{ kind: 'mesh', mesh: cube }]);
      s.doc.transformBodies([b.id], mirror, false);
      s.doc.transformBodies([b.id], axisRotationMatrix(axis, Math.PI / 6, [5, 5, 5]), false);
      s.doc.select([b.id]);
      s.info.update();
      const turned = bodyOrientation(s.doc.body(b.id)!);
      (s.info.root.querySelector('.objinfo-level') as HTMLButtonElement).click();
      const levelled = s.doc.body(b.id)!;
      expect(xfIsMirroring(levelled.xf), name).toBe(true);
      expect(bodyOrientation(levelled), name).toEqual({ angles: [0, 0, 0], tilt: 0 });
      s.info.update();
      s.type('angles', 'z', '45');
      const typed = s.doc.body(b.id)!;
      expect(xfIsMirroring(typed.xf), name).toBe(true);
      expect(bodyOrientation(typed).angles, name).toEqual([0, 0, 45]);
      // Undoing both steps gives back the turned body's angles.
      s.doc.undo();
      s.doc.undo();
      expect(bodyOrientation(s.doc.body(b.id)!), name).toEqual(turned);
      document.body.replaceChildren();
    }
    // The mirror across an upright plane turned 30° about Z reads Z 30° and flat.
    const s = setup();
    const [b] = s.doc.addBodies([{ kind: 'mesh', mesh: cube }]);
    s.doc.transformBodies([b.id], cases[0][1], false);
    s.doc.transformBodies([b.id], axisRotationMatrix('z', Math.PI / 6, [5, 5, 5]), false);
    expect(bodyOrientation(s.doc.body(b.id)!)).toEqual({ angles: [0, 0, 30], tilt: 0 });
  });

  it('losing the focus right after opening gives it back; later it commits', () => {
    vi.useFakeTimers();
    try {
      const s = setup();
      const [e] = s.doc.addEntities([{ curve: { type: 'line', a: [10, 5], b: [30, 15] }, plane: top }]);
      s.doc.select([e.id]);
      s.info.update();
      s.chip('pos', 'y').click();
      const input = s.info.root.querySelector('.objinfo-input') as HTMLInputElement;
      expect(input.getAttribute('aria-label')).toBe('Lage Y eingeben');
      expect(input.getAttribute('inputmode')).toBe('text');
      input.value = '-5';
      input.dispatchEvent(new Event('blur'));
      vi.advanceTimersByTime(1);
      expect(s.info.root.querySelector('.objinfo-input')).toBe(input);
      vi.advanceTimersByTime(500);
      input.dispatchEvent(new Event('blur'));
      expect(s.doc.entity(e.id)?.curve).toEqual({ type: 'line', a: [10, -5], b: [30, 5] });
      expect(s.info.root.querySelector('.objinfo-input')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('on the touch interface the box takes a free candidate spot away from the gumball square', () => {
    const s = setup(() => ({ left: 0, top: 380, right: 260, bottom: 600 }));
    const parent = document.createElement('div');
    Object.defineProperty(parent, 'clientWidth', { value: 800 });
    Object.defineProperty(parent, 'clientHeight', { value: 600 });
    Object.defineProperty(s.info.root, 'offsetWidth', { value: 200 });
    Object.defineProperty(s.info.root, 'offsetHeight', { value: 80 });
    parent.appendChild(s.info.root);
    document.body.appendChild(parent);
    const [e] = s.doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [1, 0] }, plane: top }]);
    s.doc.select([e.id]);
    s.info.update();
    expect([s.info.root.style.left, s.info.root.style.top]).toEqual(['524px', '462px']);
  });

  it('group and text buttons follow the selection', () => {
    const s = setup();
    const es = s.doc.addEntities([
      { curve: { type: 'line', a: [0, 0], b: [1, 0] }, plane: top },
      { curve: { type: 'line', a: [0, 1], b: [1, 1] }, plane: top, dim: 'aligned' },
    ]);
    s.doc.select(es.map((e) => e.id));
    s.info.update();
    const labels = () => [...s.info.root.querySelectorAll('.objinfo-layer-row .btn')].map((b) => b.textContent);
    expect(labels()).toEqual(['Gruppieren', 'Quarvel']);
    s.doc.select([es[1].id]);
    s.info.update();
    expect(labels()).toEqual([]);
  });
});

describe('moving to a layer and resizing', () => {
  it('two curves on two layers go to Ebene 3 with the count and name in the toast', () => {
    const { doc } = makeHarness();
    const [a] = doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [1, 0] }, plane: top }]);
    const l2 = doc.addLayer();
    const [b] = doc.addEntities([{ curve: { type: 'line', a: [0, 1], b: [1, 1] }, plane: top }]);
    const l3 = doc.addLayer();
    expect(l3.name).toBe('Ebene 3');
    doc.select([a.id, b.id]);
    moveSelectionToLayer(doc, l3);
    expect([doc.entity(a.id)?.layerId, doc.entity(b.id)?.layerId]).toEqual([l3.id, l3.id]);
    expect(l2.id).not.toBe(l3.id);
    expect(document.querySelector('.toast')?.textContent).toContain('2 Objekte auf „Ebene 3“ gelegt');
    doc.clearSelection();
    moveSelectionToLayer(doc, l2);
    expect(document.body.textContent).toContain('Erst Objekte wählen.');
  });

  it('bodies refuse non-uniform factors; a curve on the front plane scales and moves its plane', () => {
    const { doc } = makeHarness();
    const [body] = doc.addBodies([{ kind: 'mesh', mesh: cube }]);
    expect(() => resizeObjects(doc, [], [body], [0, 0, 0], [2, 1, 1])).toThrow(
      'Körper lassen sich nur proportional (in alle Richtungen gleich) skalieren.',
    );
    const [e] = doc.addEntities([{ curve: { type: 'line', a: [2, 2], b: [4, 6] }, plane: { kind: 'xz', offset: 5 } }]);
    resizeObjects(doc, [e], [], [0, 1, 0], [2, 3, 0.5]);
    const moved = doc.entity(e.id)!;
    expect(moved.curve).toEqual({ type: 'line', a: [4, 1], b: [8, 3] });
    // The plane offset is world Y: 1 + (5 − 1)·3.
    expect(moved.plane).toEqual({ kind: 'xz', offset: 13 });
  });
});

describe('shortcut buttons', () => {
  it('follow whether the selection still holds a text after "Text in Kurven"', () => {
    const s = setup();
    const text = { value: 'A', font: 'sans', height: 5, align: 'left' as const };
    const ring = (x: number): Curve2D => ({ type: 'polyline', points: [[x, 0], [x + 2, 0], [x + 2, 5]], closed: true });
    const [a, b] = s.doc.addEntities([
      { curve: ring(0), plane: top, text, group: 'g' },
      { curve: ring(3), plane: top, group: 'g' },
    ]);
    s.doc.select([a.id, b.id]);
    s.info.update();
    expect(s.info.root.querySelector('.objinfo-text')).not.toBeNull();
    // What "Text in Kurven" does: the same entities, in the same group, without their text.
    s.doc.replaceEntities(new Map([[a.id, { ...a, text: undefined }]]), 'Text in Kurven');
    s.info.update();
    expect(s.info.root.querySelector('.objinfo-text')).toBeNull();
    expect(s.info.root.querySelector('.objinfo-group')?.textContent).toBe('Auflösen');
  });
});
