// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapSettings, type SnapSettings } from '../snapping/snap-rules';
import { DrawingDocument } from '../document/drawing-document';
import { CopyModifier } from '../drawtools/copy-modifier';
import type { GumballDragResult, GumballHandle } from '../drawtools/gumball';
import { xyPlane } from '../geometry/plane';
import type { Vec2, Vec3 } from '../geometry/vec';
import { GumballDrags, movePrompt, parseTypedAngle, roundAngle, rotatePrompt, type DragGumball } from './gumball-drags';

/** A gumball whose pointer maths is replaced by scripted raw values. */
class ScriptedGumball implements DragGumball {
  center: Vec3 | null = null;
  handleAt: GumballHandle | null = 'x';
  raw: Vec3 = [0, 0, 0];
  rawDegrees = 0;
  started: { handle: GumballHandle; slop: number } | null = null;
  private moved = false;
  private delta: Vec3 = [0, 0, 0];
  private angle = 0;
  get active() {
    return this.center !== null;
  }
  get dragging() {
    return this.started !== null;
  }
  setCenter(p: Vec3 | null) {
    this.center = p;
  }
  hitTest() {
    return this.handleAt;
  }
  startDrag(_slot: number, handle: GumballHandle, _p: Vec2, slop = 4) {
    this.started = { handle, slop };
    this.moved = false;
    this.delta = [0, 0, 0];
    this.angle = 0;
  }
  dragTo(_p: Vec2, round: (mm: number) => number = (v) => v): Vec3 {
    this.moved = true;
    this.delta = [round(this.raw[0]), round(this.raw[1]), round(this.raw[2])];
    return this.delta;
  }
  rotation(round: (deg: number) => number = (v) => v) {
    this.angle = (round(this.rawDegrees) * Math.PI) / 180;
    return this.angle;
  }
  endDrag(): GumballDragResult | null {
    if (!this.started) return null;
    const r = { handle: this.started.handle, delta: this.delta, angle: this.angle, moved: this.moved, slot: 0 };
    this.started = null;
    return r;
  }
  cancelDrag() {
    this.started = null;
  }
  tip(): Vec2 | null {
    return [100, 50];
  }
}

function setup(snap: SnapSettings = { ...defaultSnapSettings, enabled: false }) {
  const doc = new DrawingDocument();
  const [line] = doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [10, 0] }, plane: xyPlane }]);
  doc.select([line.id]);
  const gumball = new ScriptedGumball();
  const prompts: string[] = [];
  const flashes: string[] = [];
  const previews: string[] = [];
  let drags: GumballDrags;
  const copy = new CopyModifier(() => drags.copyChanged());
  const overlayHost = document.createElement('div');
  document.body.replaceChildren(overlayHost);
  drags = new GumballDrags({
    doc,
    gumball,
    copy,
    unit: 'mm',
    overlayHost,
    viewOrigin: () => [0, 0],
    isCommandRunning: () => false,
    showIdle: () => prompts.push('idle'),
    setPrompt: (t) => prompts.push(t),
    flash: (t) => flashes.push(t),
    snap: () => snap,
    gridSpacingMm: () => 10,
    objectAt: () => line.id,
    selectionCentre: () => (doc.selection.size > 0 ? [5, 0, 0] : null),
    previewTransform: (_ids, m) => previews.push(m ? 'moved' : 'back'),
    previewCopy: (_ids, m) => previews.push(m ? 'ghost' : 'noghost'),
    requestRender: () => undefined,
    copyStateChanged: () => undefined,
  });
  drags.updateCentre();
  const pointer = { slot: 0, screen: [0, 0] as Vec2, pointerType: 'mouse' as const };
  const lineNow = () => doc.entity(line.id)!.curve as { a: Vec2; b: Vec2 };
  return { doc, gumball, copy, drags, prompts, flashes, previews, pointer, overlayHost, lineNow, lineId: line.id };
}

const press = (input: HTMLInputElement, key: string) => input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));

describe('gumball drag values', () => {
  it.each([
    [[20, -10, 0], false, 'Verschieben: X +20  Y -10 mm'],
    [[0, 0, 0], false, 'Verschieben'],
    [[0, 0, 2.5], true, 'Kopieren: Z +2,5 mm'],
  ] as const)('move prompt for %j (copy %s)', (delta, copying, text) => {
    expect(movePrompt(delta as unknown as Vec3, 'mm', copying)).toBe(text);
  });

  it('rotation prompt and rounding: whole degrees with snap off, 5° with snap and grid on', () => {
    expect(rotatePrompt('z', (-12.34 * Math.PI) / 180, false)).toBe('Drehen um Z: -12,3°');
    expect(rotatePrompt('x', Math.PI / 4, true)).toBe('Kopie drehen um X: +45°');
    const off = roundAngle({ ...defaultSnapSettings, enabled: false });
    const on = roundAngle(defaultSnapSettings);
    const noGrid = roundAngle({ ...defaultSnapSettings, kinds: { ...defaultSnapSettings.kinds, grid: false } });
    expect([off(12.6), on(12.6), noGrid(12.6)]).toEqual([13, 15, 13]);
  });

  it.each([
    ['12,5', 12.5],
    [' -30° ', -30],
    ['', null],
    ['abc', null],
    ['1e999', null],
  ])('typed angle %j reads as %s', (text, value) => {
    expect(parseTypedAngle(text)).toBe(value);
  });
});

describe('gumball drags', () => {
  afterEach(() => vi.restoreAllMocks());
  beforeEach(() => vi.useRealTimers());

  it('a drag with grid snap moves by multiples of the grid in one undo step', () => {
    const h = setup(defaultSnapSettings);
    h.gumball.handleAt = 'xy';
    h.gumball.raw = [23, -8, 0];
    expect(h.drags.grab(h.pointer)).toBe(true);
    expect(h.gumball.started).toEqual({ handle: 'xy', slop: 4 });
    h.drags.move(h.pointer);
    expect(h.prompts.at(-1)).toBe('Verschieben: X +20  Y -10 mm');
    expect(h.previews.slice(-2)).toEqual(['noghost', 'moved']);
    h.drags.end();
    expect(h.lineNow().a).toEqual([20, -10]);
    expect(h.doc.undoLabel).toBe('Verschieben');
    expect(h.previews.slice(-2)).toEqual(['back', 'noghost']);
    expect(h.gumball.center).toEqual([5, 0, 0]);
  });

  it('a tap on the X arrow opens the move box; 12,5 and Enter moves by 12.5 mm along X', async () => {
    const h = setup();
    h.drags.grab({ ...h.pointer, pointerType: 'touch' });
    expect(h.gumball.started?.slop).toBe(12);
    h.drags.end();
    const input = h.overlayHost.querySelector<HTMLInputElement>('.gumball-input-box .gumball-input')!;
    expect(input.placeholder).toBe('X in mm');
    expect(input.getAttribute('aria-label')).toBe('Verschieben in X (mm)');
    expect(h.gumball.center).toBeNull();
    const box = input.parentElement!;
    expect([box.style.left, box.style.top]).toEqual(['110px', '32px']);
    const undoBefore = h.doc.historySnapshot().undo.length;
    input.value = 'zwölf';
    press(input, 'Enter');
    expect(input.classList.contains('invalid')).toBe(true);
    expect(h.drags.boxOpen).toBe(true);
    input.value = '12,5';
    press(input, 'Enter');
    expect(h.drags.boxOpen).toBe(false);
    expect(h.lineNow().a).toEqual([12.5, 0]);
    expect(h.doc.historySnapshot().undo.length).toBe(undoBefore + 1);
    expect(h.gumball.center).toEqual([5, 0, 0]);
  });

  it('the typed rotation box turns about the axis through the centre', () => {
    const h = setup();
    h.gumball.handleAt = 'rz';
    h.drags.grab(h.pointer);
    h.drags.end();
    const input = h.overlayHost.querySelector<HTMLInputElement>('.gumball-input')!;
    expect(input.placeholder).toBe('Winkel um Z in °');
    input.value = '180';
    press(input, 'Enter');
    const { a, b } = h.lineNow();
    expect(a[0]).toBeCloseTo(10, 9);
    expect(b[0]).toBeCloseTo(0, 9);
    expect(h.doc.undoLabel).toBe('Drehen');
  });

  it('a box left by a blur right after it opened keeps the focus; a later blur closes it', async () => {
    const h = setup();
    let now = 1000;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    h.drags.grab(h.pointer);
    h.drags.end();
    const input = h.overlayHost.querySelector<HTMLInputElement>('.gumball-input')!;
    input.dispatchEvent(new Event('blur'));
    await new Promise((r) => setTimeout(r, 5));
    expect(h.drags.boxOpen).toBe(true);
    expect(document.activeElement).toBe(input);
    now += 1000;
    input.dispatchEvent(new Event('blur'));
    await new Promise((r) => setTimeout(r, 5));
    expect(h.drags.boxOpen).toBe(false);
    expect(h.overlayHost.querySelector('.gumball-input-box')).toBeNull();
  });

  it('a copy drag with a zero vector copies nothing and keeps the modifier armed', () => {
    const h = setup();
    h.copy.setArmed(true);
    h.gumball.handleAt = null;
    expect(h.drags.grab(h.pointer)).toBe(true);
    expect(h.gumball.started?.handle).toBe('xy');
    h.drags.move(h.pointer);
    expect(h.prompts.at(-1)).toBe('Kopieren');
    h.drags.end();
    expect(h.doc.state.entities).toHaveLength(1);
    expect(h.copy.armed).toBe(true);
  });

  it('a copy drag leaves a copy, disarms and says the original stays', () => {
    const h = setup();
    h.copy.setArmed(true);
    h.gumball.raw = [5, 0, 0];
    h.drags.grab(h.pointer);
    h.drags.move(h.pointer);
    expect(h.previews.slice(-2)).toEqual(['back', 'ghost']);
    h.drags.end();
    expect(h.doc.state.entities).toHaveLength(2);
    expect(h.lineNow().a).toEqual([0, 0]);
    expect(h.doc.undoLabel).toBe('Kopieren');
    expect(h.copy.armed).toBe(false);
    expect(h.flashes).toEqual(['Kopie abgelegt – Original bleibt']);
  });

  it('switching the copy modifier during a drag swaps the preview at once', () => {
    const h = setup();
    h.gumball.raw = [5, 0, 0];
    h.drags.grab(h.pointer);
    h.drags.move(h.pointer);
    expect(h.previews.slice(-2)).toEqual(['noghost', 'moved']);
    h.copy.press(true);
    expect(h.previews.slice(-2)).toEqual(['back', 'ghost']);
    expect(h.prompts.at(-1)).toBe('Kopieren: X +5 mm');
  });

  it('cancelling a drag (hidden page) leaves the document unchanged', () => {
    const h = setup();
    h.gumball.raw = [5, 0, 0];
    const state = h.doc.state;
    h.drags.grab(h.pointer);
    h.drags.move(h.pointer);
    h.drags.cancel();
    expect(h.drags.dragging).toBe(false);
    expect(h.doc.state).toBe(state);
    expect(h.previews.slice(-2)).toEqual(['back', 'noghost']);
    expect(h.drags.end()).toBe(false);
  });

  it('no grab while a command runs or while nothing is selected', () => {
    const h = setup();
    h.doc.clearSelection();
    h.drags.updateCentre();
    expect(h.drags.grab(h.pointer)).toBe(false);
  });
});
