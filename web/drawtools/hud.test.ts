// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Vec3 } from '../geometry/vec';
import { xyPlane } from '../geometry/plane';
import { commandMemory } from '../commands/command-memory';
import { makeHarness, pointerAt, settleMicrotasks } from '../commands/testing/engine-harness';
import { DimensionLabels, foldLabelDegrees } from './dimension-labels';
import { drawCommands } from './draw-commands';
import { DetailsHud, hudPlacement } from './hud';
import type { OverlayViewport } from './hud-view';
import { applyMeasure, directionDegrees, formatAngle, parseAngleText } from './measure';

/** A top view of 800 x 600 px, 1 px per mm, origin in the middle; `mirror` looks from behind. */
function stubViewport(mirror = false): OverlayViewport & { root: HTMLElement } {
  const root = document.createElement('div');
  document.body.appendChild(root);
  return {
    root,
    active: 0,
    maximized: 0,
    width: 800,
    height: 600,
    viewRect: () => ({ x: 0, y: 0, width: 800, height: 600 }),
    projector: () => (p: Vec3) => [400 + (mirror ? -p[0] : p[0]), 300 - p[1]],
    isLightView: () => false,
  };
}

beforeEach(() => {
  commandMemory.clear();
  localStorage.clear();
  document.body.replaceChildren();
});

const chips = (root: HTMLElement) => [...root.querySelectorAll('.hud-chip')].map((c) => c.textContent);

describe('measure helpers', () => {
  it.each([
    ['45°', 45],
    ['45,5', 45.5],
    [' -12.25 ', -12.25],
    ['abc', null],
    ['4a5', null],
    ['', null],
  ])('parseAngleText(%j) = %j', (text, value) => expect(parseAngleText(text)).toBe(value));

  it.each([
    [37.25, '37,3°'],
    [270, '270°'],
    [-0.04, '0°'],
    [359.96, '360°'],
  ])('formatAngle(%d) = %s', (deg, text) => expect(formatAngle(deg)).toBe(text));

  it('direction angles lie in [0, 360): straight down is 270°', () => {
    expect(directionDegrees([0, 0], [0, -5])).toBeCloseTo(270, 9);
    expect(directionDegrees([0, 0], [1, -1e-14])).toBe(0);
  });

  const arc = (sweep: number): Curve2D => ({ type: 'arc', center: [0, 0], radius: 5, start: 0, sweep });
  it.each([
    ['400° on an arc', arc(1), 'angle', 400, null],
    ['90° on a clockwise arc', arc(-1), 'angle', 90, { ...arc(-Math.PI / 2) }],
    ['length 0 on a line', { type: 'line', a: [0, 0], b: [3, 4] }, 'length', 0, null],
    ['length 10 on a line', { type: 'line', a: [0, 0], b: [3, 4] }, 'length', 10, { type: 'line', a: [0, 0], b: [6, 8] }],
    ['NaN', { type: 'circle', center: [0, 0], radius: 1 }, 'diameter', NaN, null],
    ['radius on a polyline', { type: 'polyline', points: [[0, 0], [1, 1]], closed: false }, 'radius', 2, null],
  ] as const)('applyMeasure: %s', (_name, curve, kind, value, expected) => {
    const got = applyMeasure(curve as Curve2D, kind, value);
    if (expected === null) expect(got).toBeNull();
    else {
      expect(got?.type).toBe(expected.type);
      if (got?.type === 'arc' && expected.type === 'arc') expect(got.sweep).toBeCloseTo(expected.sweep, 12);
      if (got?.type === 'line' && expected.type === 'line') {
        expect(got.b[0]).toBeCloseTo(expected.b[0], 12);
        expect(got.b[1]).toBeCloseTo(expected.b[1], 12);
      }
    }
  });
});

describe('details box', () => {
  function setup() {
    const h = makeHarness();
    h.engine.register(drawCommands);
    const view = stubViewport();
    const hud = new DetailsHud(view, h.engine, h.doc, () => h.engine.unit);
    return { ...h, vp: view, hud };
  }

  it('while drawing a line it shows the live length and angle; straight down reads 270°', async () => {
    const s = setup();
    const done = s.engine.run('line');
    await settleMicrotasks();
    s.engine.onClick(pointerAt([0, 0]));
    await settleMicrotasks();
    s.engine.onCursor(pointerAt([0, -50]));
    s.hud.update();
    expect(s.hud.root.hidden).toBe(false);
    expect(s.hud.root.classList.contains('live')).toBe(true);
    expect(chips(s.hud.root)).toEqual(['50', '270°']);
    expect(s.hud.root.querySelector('.hud-dot')?.getAttribute('cy')).toBe('325');
    s.engine.cancel();
    await done;
    s.hud.update();
    expect(s.hud.root.hidden).toBe(true);
  });

  it('one selected circle shows its diameter; typing 30 makes the radius 15 in one undo step', () => {
    const s = setup();
    const [c] = s.doc.addEntities([{ curve: { type: 'circle', center: [0, 0], radius: 10 }, plane: xyPlane }]);
    s.doc.select([c.id]);
    s.hud.update();
    expect(chips(s.hud.root)).toEqual(['Ø 20 mm']);
    const chip = s.hud.root.querySelector('button.hud-chip') as HTMLButtonElement;
    expect(chip.title).toBe('Durchmesser – antippen zum Ändern');
    chip.click();
    const input = s.hud.root.querySelector('.hud-input') as HTMLInputElement;
    expect(input.getAttribute('aria-label')).toBe('Durchmesser eingeben');
    expect(input.value).toBe('20');
    s.hud.update();
    expect(s.hud.root.querySelector('.hud-input')).toBe(input);
    input.value = '30';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    input.dispatchEvent(new Event('blur'));
    expect(s.doc.entity(c.id)?.curve).toMatchObject({ radius: 15 });
    expect(s.doc.undoLabel).toBe('Durchmesser ändern');
    expect(s.doc.undoLabels).toHaveLength(2);
    expect(chips(s.hud.root)).toEqual(['Ø 30 mm']);
  });

  it('letters typed into an angle chip and Escape leave the line unchanged', () => {
    const s = setup();
    const [l] = s.doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [10, 0] }, plane: xyPlane }]);
    s.doc.select([l.id]);
    s.hud.update();
    expect(chips(s.hud.root)).toEqual(['10 mm', '∠ 0°']);
    for (const [text, key] of [['abc', 'Enter'], ['90', 'Escape']]) {
      (s.hud.root.querySelectorAll('button.hud-chip')[1] as HTMLButtonElement).click();
      const input = s.hud.root.querySelector('.hud-input') as HTMLInputElement;
      input.value = text;
      input.dispatchEvent(new KeyboardEvent('keydown', { key }));
    }
    expect(s.doc.undoLabel).toBe('Zeichnen');
  });

  it('a selection of one curve plus one body shows no box; switching off stores the setting', () => {
    const s = setup();
    const [l] = s.doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [10, 0] }, plane: xyPlane }]);
    const [b] = s.doc.addBodies([{ kind: 'mesh', mesh: { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) } }]);
    s.doc.select([l.id, b.id]);
    s.hud.update();
    expect(s.hud.root.hidden).toBe(true);
    s.doc.select([l.id]);
    s.hud.update();
    expect(s.hud.root.hidden).toBe(false);
    s.hud.setEnabled(false);
    expect(s.hud.root.hidden).toBe(true);
    expect(JSON.parse(localStorage.getItem('pramo.cad.settings')!).details).toBe(false);
  });

  it('avoids the gumball: the diagonal least in line with its handles wins', () => {
    // Handles point right and up: the box goes left-down with the larger offset.
    const place = hudPlacement(400, 300, 120, 30, 800, 600, [[1, 0], [0, -1]]);
    expect(place).toEqual({ right: false, up: false, offset: [56, 64] });
    expect(hudPlacement(790, 10, 120, 30, 800, 600, null)).toEqual({ right: false, up: false, offset: [22, 30] });
  });
});

describe('dimension labels', () => {
  it('are turned readable in a view where the dimension runs right to left, and pooled', () => {
    const h = makeHarness();
    const vp = stubViewport(true);
    const labels = new DimensionLabels(vp, h.doc, () => 'mm');
    const [d] = h.doc.addEntities([
      { curve: { type: 'polyline', points: [[0, 0], [100, 0], [50, 10]], closed: false }, plane: xyPlane, dim: 'aligned' },
    ]);
    labels.update();
    const label = labels.root.querySelector('.dim-label') as HTMLElement;
    expect(label.textContent).toBe('100 mm');
    const angle = Number(/rotate\((-?[\d.e-]+)deg\)/.exec(label.style.transform)?.[1]);
    expect(Math.abs(angle)).toBeLessThan(1e-9);
    h.doc.select([d.id]);
    labels.update();
    expect(labels.root.querySelectorAll('.dim-label')).toHaveLength(1);
    expect(label.classList.contains('selected')).toBe(true);
    h.doc.removeEntities([d.id]);
    labels.update();
    expect(label.hidden).toBe(true);
  });

  it('are left out of a view that sees the dimension edge-on', () => {
    const h = makeHarness();
    // A front view: world x to the right, z up; the top plane is seen as the line z = 0.
    const vp = { ...stubViewport(), projector: () => (p: Vec3) => [400 + p[0], 300 - p[2]] as [number, number] };
    const labels = new DimensionLabels(vp, h.doc, () => 'mm');
    h.doc.addEntities([
      { curve: { type: 'polyline', points: [[0, 0], [50, 0], [25, 10]], closed: false }, plane: xyPlane, dim: 'aligned' },
      { curve: { type: 'polyline', points: [[0, 0], [30, 0]], closed: false }, plane: xyPlane, dim: 'radius' },
      { curve: { type: 'polyline', points: [[0, 0], [15, 0]], closed: false }, plane: xyPlane, dim: 'diameter' },
      { curve: { type: 'polyline', points: [[0, 0], [40, 0], [20, 10]], closed: false }, plane: { kind: 'xz', offset: 0 }, dim: 'aligned' },
    ]);
    labels.update();
    const shown = [...labels.root.querySelectorAll<HTMLElement>('.dim-label')].filter((l) => !l.hidden).map((l) => l.textContent);
    expect(shown).toEqual(['40 mm']);
  });

  it.each([
    [180, 0],
    [90, 90],
    [-90, 90],
    [135, -45],
    [-135, 45],
  ])('screen angle %d° folds to %d°', (a, b) => expect(foldLabelDegrees(a)).toBe(b));
});
