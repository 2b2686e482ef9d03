import { beforeEach, describe, expect, it } from 'vitest';
import { curveStart } from '../geometry/curve';
import { planeToWorld, type Plane } from '../geometry/plane';
import { xfApply } from '../geometry/transform';
import { commandMemory } from '../commands/command-memory';
import { arrayCommands, gridOffsets, planeRotation, polarAngles } from './array-commands';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

beforeEach(() => commandMemory.clear());

const driver = () => modellingDriver(arrayCommands);
const starts = (d: ReturnType<typeof driver>) =>
  d.doc.state.entities.map((e) => planeToWorld(e.plane, curveStart(e.curve)).map((x) => Math.round(x * 1e6) / 1e6));

describe('array helpers', () => {
  it.each([
    [6, 360, [60, 120, 180, 240, 300]],
    [4, 90, [30, 60, 90]],
    [3, -360, [-120, -240]],
  ])('%i pieces over %i° turn by %j', (n, total, angles) => {
    expect(polarAngles(n, total)).toEqual(angles);
  });

  it('grid offsets run x fastest and leave out the first cell', () => {
    expect(gridOffsets([2, 2, 1], [5, 7, 0])).toEqual([
      [5, 0, 0],
      [0, 7, 0],
      [5, 7, 0],
    ]);
  });

  it('turns about the centre within a tilted plane', () => {
    const s = Math.SQRT1_2;
    const tilted: Plane = { kind: 'xy', offset: 0, xf: [1, 0, 0, 3, 0, s, -s, 0, 0, s, s, 0] };
    const m = planeRotation(tilted, 90, [10, 0]);
    const image = xfApply(m, planeToWorld(tilted, [20, 0]));
    const expected = planeToWorld(tilted, [10, 10]);
    image.forEach((x, i) => expect(x).toBeCloseTo(expected[i], 9));
  });
});

describe('linear array', () => {
  it('3 × 1 × 1 at 50 copies to +50 and +100 in X, selects all and undoes in one step', async () => {
    const d = driver();
    const e = d.draw({ type: 'line', a: [0, 0], b: [10, 0] });
    const b = d.body('Quader');
    d.select(e.id, b.id);
    await d.start('Reihe / Raster');
    await d.type('3', '50', '1', '1');
    await d.finished();
    expect(starts(d)).toEqual([
      [0, 0, 0],
      [50, 0, 0],
      [100, 0, 0],
    ]);
    expect(d.doc.state.bodies.map((x) => x.xf?.[3] ?? 0)).toEqual([0, 50, 100]);
    expect(d.doc.selection.size).toBe(6);
    expect(d.ui.lastFlash?.text).toBe('3 Stück angeordnet.');
    d.doc.undo();
    expect(d.doc.state.entities).toEqual([e]);
    expect(d.doc.state.bodies).toEqual([b]);
  });

  it('2 × 2 × 1 asks the spacing twice with the X spacing as default for Y', async () => {
    const d = driver();
    d.select(d.draw({ type: 'line', a: [0, 0], b: [1, 0] }).id);
    await d.start('RR');
    await d.type('2', '20', '2');
    expect(d.ui.lastPrompt?.prompt).toMatch(/^Abstand in Y \(Mitte zu Mitte\)/);
    expect(d.engine.pending?.type === 'number' && d.engine.pending.opts.default).toBe(20);
    await d.type('', '1');
    await d.finished();
    expect(starts(d)).toEqual([
      [0, 0, 0],
      [20, 0, 0],
      [0, 20, 0],
      [20, 20, 0],
    ]);
  });

  it.each([
    [['1', '1', '1'], 'Bitte mindestens zwei Stück angeben.'],
    [['11', '1', '10', '1', '10', '1'], 'Höchstens 1000 Stück.'],
  ])('%j is refused with "%s"', async (lines, text) => {
    const d = driver();
    const e = d.draw({ type: 'line', a: [0, 0], b: [1, 0] });
    d.select(e.id);
    await d.start('RR');
    await d.type(...lines);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text, kind: 'error' });
    expect(d.doc.state.entities).toEqual([e]);
  });

  it('every copy of a group gets a group of its own', async () => {
    const d = driver();
    const a = d.draw({ type: 'line', a: [0, 0], b: [1, 0] });
    const b = d.draw({ type: 'line', a: [0, 1], b: [1, 1] });
    d.doc.group([a.id, b.id]);
    d.select(a.id);
    await d.start('RR');
    await d.type('3', '10', '1', '1');
    await d.finished();
    const groups = d.doc.state.entities.map((e) => e.group);
    expect(new Set(groups).size).toBe(3);
    expect(groups[2]).toBe(groups[3]);
  });
});

describe('polar array', () => {
  it('4 pieces over 90° about a centre land at 30°, 60° and 90°', async () => {
    const d = driver();
    d.select(d.draw({ type: 'line', a: [10, 0], b: [20, 0] }).id);
    await d.start('Kreisförmig anordnen');
    await d.click([0, 0]);
    await d.type('4', '90');
    await d.finished();
    const angles = starts(d).map(([x, y]) => Math.round((Math.atan2(y, x) * 180) / Math.PI));
    expect(angles).toEqual([0, 30, 60, 90]);
    expect(d.ui.lastFlash?.text).toBe('4 Stück angeordnet.');
    expect(d.doc.undoLabel).toBe('Kreisförmig anordnen');
  });

  it.each(['0', '400'])('a total angle of %s° is refused', async (angle) => {
    const d = driver();
    const e = d.draw({ type: 'line', a: [10, 0], b: [20, 0] });
    d.select(e.id);
    await d.start('AK');
    await d.click([0, 0]);
    await d.type('6', angle);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Der Winkel muss zwischen 0 und 360° liegen.', kind: 'error' });
    expect(d.doc.state.entities).toEqual([e]);
  });
});
