import { beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import type { CommandContext } from '../commands/command-context';
import { makeHarness, pointerAt } from '../commands/testing/engine-harness';
import { GeometryWorkerClient } from '../kernel/geometry-worker-client';
import { ShapeCache } from '../kernel/shape-cache';
import { SolidsService } from '../kernel/solids-service';
import { runBox } from './primitive-commands';
import { ScriptedKernel } from './testing/edit-solid-commands-test-driver';
import { solidCommands, solidCreationCommands, solidEditCommands } from './solid-commands';

const tick = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Drives a 3D command like a person: selection, clicks, typed lines, options. */
function driver() {
  const h = makeHarness('mm');
  const kernel = new ScriptedKernel();
  const geo = new GeometryWorkerClient(() => kernel);
  h.engine.solids = new SolidsService(geo, new ShapeCache(geo), () => undefined);
  h.engine.register(solidCreationCommands);
  let done: Promise<void> = Promise.resolve();
  const d = {
    ...h,
    kernel,
    draw(curve: Curve2D, plane: Plane = { kind: 'xy', offset: 0 }) {
      return h.doc.addEntities([{ curve, plane }])[0];
    },
    select(...ids: string[]) {
      h.doc.select(ids, 'replace');
    },
    async start(name: string) {
      done = h.engine.run(name);
      await tick();
    },
    async startWith(run: (ctx: CommandContext) => Promise<void>) {
      h.engine.register([{ id: 'probe', label: 'Probe', aliases: [], group: 'solid', icon: 'probe', run }]);
      await d.start('probe');
    },
    async click(p: Vec2) {
      h.engine.onClick(pointerAt(p));
      await tick();
    },
    async type(line: string) {
      h.engine.submit(line);
      await tick();
    },
    async option(key: string) {
      h.engine.selectOption(key);
      await tick();
    },
    async finished() {
      await done;
      await tick();
    },
    lastFlash: () => h.ui.lastFlash,
  };
  return d;
}

const circle = (r: number, center: Vec2 = [0, 0]): Curve2D => ({ type: 'circle', center, radius: r });
const line: Curve2D = { type: 'line', a: [0, 0], b: [10, 0] };

beforeEach(() => commandMemory.clear());

describe('registry lists', () => {
  it('lists the 3D tab in order, with the edit list at its end', () => {
    expect(solidCommands.slice(0, 16)).toEqual([
      'quarvel', 'extrude', 'revolve', 'loft', 'sweep', 'box', 'cylinder', 'sphere',
      'union', 'difference', 'intersection', 'filletEdge', 'chamferEdge', 'planarSrf', 'edgeSrf', 'networkSrf',
    ]);
    expect(solidCommands.slice(16)).toEqual(solidEditCommands);
    expect(solidEditCommands).toHaveLength(20);
    for (const def of solidCreationCommands) {
      expect(solidCommands).toContain(def.id);
      expect(def.icon).toBe(def.id);
      expect(def.group).toBe('solid');
    }
  });
});

describe('extrude', () => {
  it('a circle and a line give one body with the open-curve message, undone in one step', async () => {
    const d = driver();
    const c = d.draw(circle(5));
    const l = d.draw(line);
    d.select(c.id, l.id);
    await d.start('Extrudieren');
    await d.type('20');
    await d.finished();
    expect(d.kernel.calls[0]).toEqual({
      op: 'extrude',
      args: [[{ curve: c.curve, plane: c.plane }, { curve: l.curve, plane: l.plane }], 20, false],
    });
    expect(d.doc.state.bodies.map((b) => [b.name, b.kind])).toEqual([['Extrusion', 'solid']]);
    expect(d.lastFlash()?.text).toBe('Erstellt (offene Kurven ergeben Flächen).');
    expect(d.doc.undoLabel).toBe('Extrudieren');
    d.doc.undo();
    expect(d.doc.state.bodies).toEqual([]);
    expect(d.doc.state.entities).toHaveLength(2);
  });

  it('closed curves make solids, "Beidseitig" extrudes both ways and is remembered', async () => {
    const d = driver();
    const c = d.draw(circle(5));
    d.select(c.id);
    await d.start('EX');
    await d.option('both');
    expect(d.ui.lastPrompt?.options).toEqual([{ key: 'both', label: 'Beidseitig', value: 'Ja' }]);
    await d.type('10');
    await d.finished();
    expect(d.kernel.calls[0].args.slice(1)).toEqual([10, true]);
    expect(d.lastFlash()?.text).toBe('Volumenkörper erstellt.');

    d.select(c.id);
    await d.start('EX');
    await d.type('');
    await d.finished();
    expect(d.kernel.calls[1].args.slice(1)).toEqual([10, true]);
  });

  it('a height of zero and a kernel failure leave the drawing as it was', async () => {
    const d = driver();
    const c = d.draw(circle(5));
    d.select(c.id);
    await d.start('EX');
    await d.type('0');
    await d.finished();
    expect(d.lastFlash()).toEqual({ text: 'Die Höhe darf nicht 0 sein.', kind: 'error' });
    expect(d.kernel.calls).toEqual([]);

    d.kernel.failures.set('extrude', 'Keine Kurven gewählt.');
    d.select(c.id);
    await d.start('EX');
    await d.type('5');
    await d.finished();
    expect(d.lastFlash()).toEqual({ text: 'Keine Kurven gewählt.', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([]);
    expect(d.doc.undoLabel).not.toBe('Extrudieren');
  });
});

describe('revolve', () => {
  it('refuses a bad angle or an axis without length and revolves about the 3D axis otherwise', async () => {
    const cases: [string[], string | null][] = [
      [['0;0', '0;10', '0'], 'Der Winkel muss zwischen 0 und 360° liegen.'],
      [['0;0', '0;10', '400'], 'Der Winkel muss zwischen 0 und 360° liegen.'],
      [['3;3', '3;3'], 'Die Drehachse hat keine Länge.'],
      [['0;0', '0;10', ''], null],
    ];
    for (const [lines, refusal] of cases) {
      commandMemory.clear();
      const d = driver();
      const c = d.draw(circle(2, [5, 5]));
      d.select(c.id);
      await d.start('Rotieren');
      for (const text of lines) await d.type(text);
      await d.finished();
      if (refusal) {
        expect(d.lastFlash()).toEqual({ text: refusal, kind: 'error' });
        expect(d.kernel.calls).toEqual([]);
        expect(d.doc.state.bodies).toEqual([]);
      } else {
        expect(d.kernel.calls[0].op).toBe('revolve');
        expect(d.kernel.calls[0].args.slice(1)).toEqual([[0, 0, 0], [0, 10, 0], 360]);
        expect(d.doc.state.bodies[0].name).toBe('Rotationskörper');
      }
    }
  });
});

describe('loft, sweep, surfaces', () => {
  it('lofts parallel cross-sections from the lowest offset up, and needs two of them', async () => {
    const d = driver();
    const at = (offset: number) => d.draw(circle(5 + offset / 10), { kind: 'xy', offset });
    const ids = [at(30), at(0), at(10)].map((e) => e.id);
    d.select(...ids);
    await d.start('Loft');
    expect(d.ui.lastPrompt?.options).toEqual([
      { key: 'solid', label: 'Volumen', value: 'Ja' },
      { key: 'ruled', label: 'Gerade', value: 'Nein' },
    ]);
    await d.option('ruled');
    await d.type('');
    await d.finished();
    const [profiles, solidFlag, ruled] = d.kernel.calls[0].args as [{ plane: Plane }[], boolean, boolean];
    expect(profiles.map((p) => p.plane.offset)).toEqual([0, 10, 30]);
    expect([solidFlag, ruled]).toEqual([true, true]);
    expect(d.doc.state.bodies[0].name).toBe('Loft');

    d.select(ids[0]);
    await d.start('Loft');
    await d.finished();
    expect(d.lastFlash()).toEqual({ text: 'Bitte mindestens zwei Kurven wählen.', kind: 'error' });
  });

  it('keeps the selection order for cross-sections on different plane kinds', async () => {
    const d = driver();
    const a = d.draw(circle(5), { kind: 'xz', offset: 0 });
    const b = d.draw(circle(5), { kind: 'xy', offset: -5 });
    d.select(a.id, b.id);
    await d.start('Loft');
    await d.type('');
    await d.finished();
    expect((d.kernel.calls[0].args[0] as { plane: Plane }[]).map((p) => p.plane.kind)).toEqual(['xz', 'xy']);
  });

  it('sweeps profiles along a picked path, the path not among the profiles', async () => {
    const d = driver();
    const path = d.draw(line);
    const profile = d.draw(circle(1), { kind: 'yz', offset: 0 });
    d.view.entitiesUnderCursor = [path];
    await d.start('Sweep');
    await d.click([5, 0]);
    expect(d.doc.selection.size).toBe(0);
    d.select(profile.id, path.id);
    await d.type('');
    expect(d.ui.lastPrompt?.prompt).toBe('Einstellungen prüfen');
    await d.type('');
    await d.finished();
    expect(d.kernel.calls[0].op).toBe('sweep');
    expect(d.kernel.calls[0].args).toEqual([[{ curve: profile.curve, plane: profile.plane }], { curve: path.curve, plane: path.plane }, true]);
    expect(d.doc.state.bodies[0].name).toBe('Sweep');
  });

  it('builds planar, edge and network surfaces with their body names', async () => {
    const d = driver();
    const c = d.draw(circle(5));
    const open = d.draw(line);
    const guide = d.draw({ type: 'line', a: [0, -2], b: [0, 2] });
    d.select(c.id);
    await d.start('EF');
    await d.finished();
    d.select(c.id);
    await d.start('RF');
    await d.finished();
    d.select(c.id);
    await d.start('NF');
    d.select(guide.id, c.id);
    await d.type('');
    await d.finished();
    expect(d.kernel.calls.map((x) => [x.op, (x.args[0] as unknown[]).length, x.args[1]])).toEqual([
      ['planarSurface', 1, undefined],
      ['filling', 1, []],
      ['filling', 1, [{ curve: guide.curve, plane: guide.plane }]],
    ]);
    expect(d.doc.state.bodies.map((b) => b.name)).toEqual(['Fläche', 'Freiformfläche', 'Netzfläche']);
    expect(open.id).toBeTruthy();
  });
});

describe('pipe and tapered extrusion', () => {
  it('makes one pipe per curve, all in one undo step', async () => {
    const d = driver();
    const ids = [0, 1, 2].map((i) => d.draw({ type: 'line', a: [0, i * 10], b: [50, i * 10] }).id);
    d.select(...ids);
    await d.start('Rohr an Kurve');
    await d.type('4');
    await d.type('1');
    await d.finished();
    expect(d.kernel.calls.map((c) => [c.op, c.args[1], c.args[2]])).toEqual([
      ['pipe', 4, 3],
      ['pipe', 4, 3],
      ['pipe', 4, 3],
    ]);
    expect(d.doc.state.bodies.map((b) => b.name)).toEqual(['Rohr', 'Rohr', 'Rohr']);
    expect(d.doc.undoLabel).toBe('Rohr');
    d.doc.undo();
    expect(d.doc.state.bodies).toEqual([]);
  });

  it('refuses a wall as thick as the radius, and releases what was made when a later pipe fails', async () => {
    const d = driver();
    const ids = [0, 1].map((i) => d.draw({ type: 'line', a: [0, i * 10], b: [50, i * 10] }).id);
    d.select(...ids);
    await d.start('RK');
    await d.type('4');
    await d.type('4');
    await d.finished();
    expect(d.lastFlash()).toEqual({ text: 'Die Wand ist dicker als der Radius – 0 eingeben für voll.', kind: 'error' });
    expect(d.kernel.calls).toEqual([]);

    d.kernel.failCall = { n: 2, text: 'Rohr nicht möglich – Radius zu groß für die Biegung der Kurve?' };
    d.select(...ids);
    await d.start('RK');
    await d.type('4');
    await d.type('0');
    await d.finished();
    expect(d.lastFlash()).toEqual({ text: 'Rohr nicht möglich – Radius zu groß für die Biegung der Kurve?', kind: 'error' });
    expect(d.kernel.released).toEqual(['k1']);
    expect(d.doc.state.bodies).toEqual([]);
  });

  it('uses a plain extrusion at 0°, a tapered one otherwise, and stops at 85°', async () => {
    const cases: [string, string | null][] = [
      ['0', 'extrude'],
      ['5', 'extrudeTaper'],
      ['-84.9', 'extrudeTaper'],
      ['85', null],
      ['-90', null],
    ];
    for (const [angle, op] of cases) {
      const d = driver();
      const c = d.draw(circle(5));
      d.select(c.id);
      await d.start('EXS');
      await d.type('12');
      await d.type(angle);
      await d.finished();
      if (op) {
        expect(d.kernel.ops()).toEqual([op]);
        expect(d.kernel.calls[0].args.slice(1)).toEqual(op === 'extrude' ? [12, false] : [12, Number(angle)]);
        expect(d.doc.state.bodies[0].name).toBe('Extrusion');
      } else {
        expect(d.lastFlash()).toEqual({ text: 'Die Schräge muss unter 85° liegen.', kind: 'error' });
        expect(d.kernel.calls).toEqual([]);
      }
    }
  });
});

describe('primitives', () => {
  it('places each primitive on the sketch plane with the remembered defaults', async () => {
    const cases: [string, string[], string, unknown[], string][] = [
      ['Quader', ['0;0', '10;5', '7'], 'box', [[0, 0, 0], [10, 5, 7]], 'Quader'],
      ['Zylinder', ['1;2', '3', '-4'], 'cylinder', [[1, 2, 0], [0, 0, -4], 3], 'Zylinder'],
      ['Kugel', ['1;1', ''], 'sphere', [[1, 1, 0], 10], 'Kugel'],
      ['Kegel', ['0;0', '', '', ''], 'cone', [[0, 0, 0], [0, 0, 20], 10, 0], 'Kegel'],
      ['Rohr', ['0;0', '10', '2', '5'], 'tube', [[0, 0, 0], [0, 0, 5], 10, 8], 'Rohr'],
      ['Torus', ['0;0', '', ''], 'torus', [[0, 0, 0], [0, 0, 1], 20, 5], 'Torus'],
    ];
    for (const [name, lines, op, args, bodyName] of cases) {
      const d = driver();
      await d.start(name);
      for (const text of lines) await d.type(text);
      await d.finished();
      // Compared as it crosses to the kernel: JSON, where −0 is 0.
      expect(JSON.parse(JSON.stringify(d.kernel.calls))).toEqual([{ op, args }]);
      expect(d.doc.state.bodies.map((b) => b.name)).toEqual([bodyName]);
      expect(d.doc.undoLabel).toBe(name);
    }
  });

  it('builds a pyramid over a regular polygon with its apex above the centre', async () => {
    const d = driver();
    await d.start('Pyramide');
    await d.type('4');
    await d.type('0;0');
    await d.type('10;0');
    await d.type('15');
    await d.finished();
    const [base, apex] = d.kernel.calls[0].args as [number[][], number[]];
    expect(base).toHaveLength(4);
    expect(base[0]).toEqual([10, 0, 0]);
    expect(base[1][0]).toBeCloseTo(0, 9);
    expect(base[1][1]).toBeCloseTo(10, 9);
    expect(apex).toEqual([0, 0, 15]);
  });

  it('a pyramid has at most 1000 sides; a larger count is refused and asked again', async () => {
    const d = driver();
    await d.start('Pyramide');
    await d.type('1001');
    expect(d.lastFlash()).toEqual({ text: 'Höchstens 1000 Seiten.', kind: 'error' });
    expect(d.ui.lastPrompt?.prompt).toContain('Anzahl Seiten');
    await d.type('7');
    await d.type('0;0');
    await d.type('10;0');
    await d.type('15');
    await d.finished();
    expect((d.kernel.calls[0].args as [number[][], number[]])[0]).toHaveLength(7);
  });

  it('refuses bases without size, walls thicker than the radius and zero heights', async () => {
    const cases: [string, string[], string][] = [
      ['Quader', ['0;0', '10;0'], 'Die Grundfläche hat keine Größe.'],
      ['Quader', ['0;0', '10;5', '0'], 'Die Höhe darf nicht 0 sein.'],
      ['Zylinder', ['0;0', '3', '0'], 'Die Höhe darf nicht 0 sein.'],
      ['Rohr', ['0;0', '5', '5'], 'Die Wand ist dicker als der Radius.'],
      ['Kegel', ['0;0', '5', '0', '0'], 'Die Höhe darf nicht 0 sein.'],
      ['Pyramide', ['5', '1;1', '1;1'], 'Die Grundfläche hat keine Größe.'],
    ];
    for (const [name, lines, text] of cases) {
      const d = driver();
      await d.start(name);
      for (const l of lines) await d.type(l);
      await d.finished();
      expect(d.lastFlash()).toEqual({ text, kind: 'error' });
      expect(d.kernel.calls).toEqual([]);
      expect(d.doc.state.bodies).toEqual([]);
    }
  });

  it('raises a box drawn on a tilted plane along that plane, not across the world diagonal', async () => {
    const s = Math.SQRT1_2;
    // The xy plane turned 45° about the x axis.
    const tilted: Plane = { kind: 'xy', offset: 0, xf: [1, 0, 0, 0, 0, s, -s, 0, 0, s, s, 0] };
    const d = driver();
    await d.startWith((ctx) => {
      ctx.plane = tilted;
      return runBox(ctx);
    });
    await d.type('0;0');
    await d.type('10;4');
    await d.type('6');
    await d.finished();
    expect(d.kernel.calls).toEqual([
      {
        op: 'extrude',
        args: [[{ curve: { type: 'polyline', points: [[0, 0], [10, 0], [10, 4], [0, 4]], closed: true }, plane: tilted }], 6, false],
      },
    ]);
    expect(d.doc.state.bodies[0].name).toBe('Quader');
  });
});
