import { beforeEach, describe, expect, it } from 'vitest';
import type { Plane } from '../geometry/plane';
import type { Vec2, Vec3 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { sketchTo3DCommand, strokePoints } from './sketch-to-3d';
import { circleStroke, square } from './testing/sketch-to-3d-fixtures';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

beforeEach(() => commandMemory.clear());

function driver() {
  const d = modellingDriver([sketchTo3DCommand]);
  return {
    ...d,
    sketch(...strokes: Vec2[][]) {
      const ids = strokes.map((points) => d.draw({ type: 'polyline', points, closed: false }).id);
      d.select(...ids);
    },
  };
}

describe('sketch to 3D', () => {
  it('a square with a circle inside asks the height (0 refused) and builds one plate with a hole', async () => {
    const d = driver();
    d.sketch(square(0, 0, 40), circleStroke([20, 20], 8));
    await d.start('Quarvel');
    expect(d.ui.lastPrompt?.prompt).toMatch(/^Erkannt: Rechteck 40 × 40 mm – Höhe der flachen Formen/);
    expect(d.engine.pending?.type === 'number' && d.engine.pending.opts.default).toBe(20);
    expect(d.view.preview).toHaveLength(2);
    await d.type('0');
    expect(d.ui.lastFlash).toEqual({ text: 'Die Höhe darf nicht 0 sein.', kind: 'error' });
    await d.type('5');
    await d.finished();
    const extrude = d.kernel.call('extrude');
    expect((extrude?.args[0] as unknown[]).length).toBe(2);
    expect(extrude?.args.slice(1)).toEqual([5, false]);
    expect(d.names()).toEqual(['Rechteck 40 × 40 mm']);
    expect(d.doc.undoLabel).toBe('Quarvel');
    expect(d.ui.lastFlash?.text).toBe('3D-Modell gebaut: Rechteck 40 × 40 mm');
  });

  it('a circle is a sphere resting on the sketch plane; "Flach" makes it a disc', async () => {
    const d = driver();
    d.sketch(circleStroke([0, 0], 10));
    await d.start('QRV');
    expect(d.ui.lastPrompt?.prompt).toBe('Erkannt: Kugel Ø 20 mm');
    expect(d.ui.lastPrompt?.options).toEqual([{ key: 'mode', label: 'Art', value: 'Automatisch' }]);
    await d.type('');
    await d.finished();
    const [center, radius] = d.kernel.call('sphere')!.args as [Vec3, number];
    expect(radius).toBeCloseTo(10, 1);
    expect(center[2]).toBeCloseTo(radius, 9);
    expect(d.names()).toEqual(['Kugel Ø 20 mm']);

    d.select(d.doc.state.entities[0].id);
    await d.start('QRV');
    await d.option('mode');
    expect(d.ui.lastPrompt?.prompt).toMatch(/^Erkannt: Scheibe Ø 20 mm – Höhe/);
    expect(d.engine.pending?.type === 'number' && d.engine.pending.opts.default).toBe(10);
    await d.type('3');
    await d.finished();
    expect(d.kernel.call('extrude')?.args.slice(1)).toEqual([3, false]);
    expect(commandMemory.get('quarvel.mode')).toBe('flat');
  });

  it('"Verschmolzen" unites touching parts into one body and releases them; "Gruppe" keeps a group', async () => {
    for (const merge of [true, false]) {
      commandMemory.clear();
      const d = driver();
      d.sketch(square(0, 0, 10), square(10, 0, 10));
      await d.start('QRV');
      expect(d.ui.lastPrompt?.options[1]).toEqual({ key: 'join', label: 'Teile', value: 'Gruppe' });
      if (merge) await d.option('join');
      await d.type('4');
      await d.finished();
      const bodies = d.doc.state.bodies;
      expect(bodies.map((b) => b.name)).toEqual(merge ? ['Quarvel-Modell'] : ['Quarvel-Modell', 'Quarvel-Modell']);
      if (merge) {
        expect(d.kernel.call('boolean')?.args[0]).toBe('union');
        expect(d.kernel.released).toEqual(['k1', 'k2']);
      } else {
        expect(bodies[0].group).toBeDefined();
        expect(bodies[1].group).toBe(bodies[0].group);
      }
    }
  });

  it('with nothing recognised it ends with the drawing tip; failed parts are reported', async () => {
    const d = driver();
    d.sketch([
      [0, 0],
      [30, 10],
    ]);
    await d.start('QRV');
    await d.finished();
    expect(d.ui.lastFlash?.kind).toBe('error');
    expect(d.ui.lastFlash?.text).toMatch(/^Keine Form erkannt\. Tipp:/);

    d.sketch(circleStroke([0, 0], 10), circleStroke([40, 0], 5));
    d.kernel.script.set('sphere', (args, k) => ((args[1] as number) < 7 ? new Error('Kugel nicht möglich.') : k.handle()));
    await d.start('QRV');
    await d.type('');
    await d.finished();
    expect(d.doc.state.bodies).toHaveLength(1);
    expect(d.ui.lastFlash).toEqual({ text: '3D-Modell gebaut: Kugel Ø 20 mm · Kugel Ø 10 mm · 1 Teil(e) gingen nicht', kind: 'error' });
  });

  it('in a perspective view a rectangle on the ground stands upright, extruded half its height each way', async () => {
    const d = driver();
    // Ground y runs up the screen; height z too, twice as fast; x to the right at 2 px per mm.
    const project = (p: Vec3): [number, number] => [400 + 2 * p[0], 300 - p[1] - 2 * p[2]];
    Object.assign(d.view, { viewFrame: () => ({ project, ortho: false, kind: 'persp' }) });
    d.sketch(square(0, 0, 40, 20));
    await d.start('QRV');
    expect(d.ui.lastPrompt?.prompt).toMatch(/^Erkannt: Rechteck 40 × 10 mm/);
    await d.type('6');
    await d.finished();
    const [profiles, h, both] = d.kernel.call('extrude')!.args as [{ plane: Plane }[], number, boolean];
    expect([h, both]).toEqual([3, true]);
    // The upright plane: x along the ground to the right, y straight up, at the sketch's lowest point.
    const { kind, xf } = profiles[0].plane;
    expect([kind, xf?.map((x) => x + 0)]).toEqual(['xz', [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]]);
  });
});

it('stroke points: a closed polyline repeats its first point, repeats are dropped', () => {
  expect(
    strokePoints({
      curve: {
        type: 'polyline',
        points: [
          [0, 0],
          [0, 0],
          [1, 0],
          [1, 1],
        ],
        closed: true,
      },
    }),
  ).toEqual([
    [0, 0],
    [1, 0],
    [1, 1],
    [0, 0],
  ]);
});
