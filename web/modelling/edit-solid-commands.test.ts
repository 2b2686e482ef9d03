import { beforeEach, describe, expect, it } from 'vitest';
import type { ContourSegment } from '../geometry/contour';
import { planeToWorld } from '../geometry/plane';
import { commandMemory } from '../commands/command-memory';
import { solidCommands, solidEditCommands } from './solid-commands';
import { solidEditCommandDefinitions } from './edit-solid-commands';
import { contourCurves, faceAxes, frameMatrix } from './edit-solid-commands-steps';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

beforeEach(() => commandMemory.clear());

const driver = () => modellingDriver(solidEditCommandDefinitions);

/** The outline of the top face of a 40 × 30 box seen in its own frame, corner at (−20, −15). */
const rectangle = (x0: number, y0: number, w: number, h: number): ContourSegment[] => [
  { type: 'line', a: [x0, y0], b: [x0 + w, y0] },
  { type: 'line', a: [x0 + w, y0], b: [x0 + w, y0 + h] },
  { type: 'line', a: [x0 + w, y0 + h], b: [x0, y0 + h] },
  { type: 'line', a: [x0, y0 + h], b: [x0, y0] },
];

describe('registry', () => {
  it('defines every editing id of the 3D lists once, in the solid group', () => {
    const ids = solidEditCommandDefinitions.map((d) => d.id);
    expect(new Set(ids).size).toBe(17);
    for (const id of ids) expect(solidCommands).toContain(id);
    for (const id of ['union', 'difference', 'intersection', 'filletEdge', 'chamferEdge']) expect(solidEditCommands).not.toContain(id);
    for (const d of solidEditCommandDefinitions) expect([d.group, d.icon]).toEqual(['solid', d.id]);
  });
});

describe('Booleans', () => {
  it('union replaces all chosen bodies by one named as the first; one body is refused', async () => {
    const d = driver();
    const a = d.body('A', d.doc.addLayer('Teile').id);
    const b = d.body('B');
    d.select(a.id);
    await d.start('VER');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Bitte mindestens zwei Körper wählen.', kind: 'error' });
    expect(d.kernel.calls).toEqual([]);

    d.select(a.id, b.id);
    await d.start('Vereinigen');
    await d.finished();
    expect(d.kernel.call('boolean')?.args.slice(0, 1)).toEqual(['union']);
    expect(d.kernel.call('boolean')?.args[2]).toEqual([]);
    expect(d.doc.state.bodies.map((x) => [x.name, x.layerId])).toEqual([['A', a.layerId]]);
    expect(d.doc.undoLabel).toBe('Vereinigen');
  });

  it('difference takes a single selected body as the first set and removes the second unless kept', async () => {
    const d = driver();
    d.kernel.script.set('info', () => ({ faces: 6 }));
    for (const keep of [false, true]) {
      d.doc.clearDrawing();
      const a = d.body('Platte');
      const b = d.body('Stift');
      d.select(a.id);
      await d.start('Abziehen');
      expect(d.ui.lastPrompt?.prompt).toBe('Körper wählen, die abgezogen werden');
      if (keep) await d.option('keep');
      expect(d.ui.lastPrompt?.options).toEqual([{ key: 'keep', label: 'Zweite behalten', value: keep ? 'Ja' : 'Nein' }]);
      await d.pickBodies(b);
      await d.finished();
      expect(d.names()).toEqual(keep ? ['Stift', 'Platte'] : ['Platte']);
      expect(d.doc.undoLabel).toBe('Abziehen');
    }
  });

  it('an intersection of bodies that do not meet is refused and its empty result released', async () => {
    const d = driver();
    d.kernel.script.set('info', () => ({ faces: 0 }));
    const a = d.body('A');
    const b = d.body('B');
    const before = d.doc.state;
    await d.start('SM');
    await d.pickBodies(a);
    await d.pickBodies(b);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die Körper überschneiden sich nicht.', kind: 'error' });
    expect(d.kernel.released).toContain(d.kernel.call('info')?.args[0]);
    expect(d.doc.state.bodies).toBe(before.bodies);
  });
});

describe('fillet and chamfer', () => {
  it('a second click deselects an edge; with none left, another body may be chosen', async () => {
    const d = driver();
    const a = d.body('A');
    const b = d.body('B');
    await d.start('Kanten verrunden');
    await d.edge(a, 3);
    expect(d.ui.lastPrompt?.prompt).toBe('Weitere Kanten anklicken (1 gewählt)');
    expect(d.ui.lastPrompt?.hint).toContain('Enter = weiter');
    await d.edge(b, 1);
    expect(d.ui.lastFlash).toEqual({ text: 'Dort ist keine Kante.', kind: 'error' });
    await d.edge(a, 3);
    expect(d.edgeMarks[d.edgeMarks.length - 1]).toEqual([]);
    await d.edge(b, 1);
    await d.edge(b, 4);
    expect(d.edgeMarks[d.edgeMarks.length - 1]).toEqual([{ bodyId: b.id, edge: 1 }, { bodyId: b.id, edge: 4 }]);
    await d.type('', '1,5');
    await d.finished();
    expect(d.kernel.call('fillet')?.args.slice(1)).toEqual([[1, 4], 1.5]);
    expect(d.names()).toEqual(['A', 'B']);
    expect(d.doc.state.bodies[1].id).not.toBe(b.id);
    expect(d.edgeMarks[d.edgeMarks.length - 1]).toEqual([]);
  });

  it('a kernel failure keeps the drawing and clears the highlights', async () => {
    const d = driver();
    const a = d.body('A');
    d.kernel.failures.set('chamfer', 'Fasen nicht möglich – Abstand zu groß?');
    await d.start('KF');
    await d.edge(a, 0);
    await d.type('', '');
    await d.finished();
    expect(d.kernel.call('chamfer')?.args.slice(1)).toEqual([[0], 2]);
    expect(d.ui.lastFlash).toEqual({ text: 'Fasen nicht möglich – Abstand zu groß?', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([a]);
    expect(d.edgeMarks[d.edgeMarks.length - 1]).toEqual([]);
  });
});

describe('splits', () => {
  it('a cutter that does not cut through is reported; one that halves a box is removed in the same step', async () => {
    const d = driver();
    const box = d.body('Quader');
    const cutter = d.body('Schneider');
    d.kernel.script.set('booleanSplit', () => [[]]);
    await d.start('Zerteilen');
    await d.pickBodies(box);
    await d.pickBodies(cutter);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Nichts zerteilt – der Schnitt geht nicht ganz durch.', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([box, cutter]);

    d.kernel.script.set('booleanSplit', (_args, k) => [[k.handle(), k.handle()]]);
    d.doc.clearSelection();
    await d.start('Zerteilen');
    await d.pickBodies(box);
    await d.option('keep');
    await d.pickBodies(cutter);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: '2 Teile – jedes lässt sich einzeln wählen.', kind: 'info' });
    expect(d.names()).toEqual(['Quader', 'Quader']);
    d.doc.undo();
    expect(d.doc.state.bodies).toEqual([box, cutter]);
  });

  it('cuts along a drawn line standing on the sketch plane; a line without length is refused', async () => {
    const d = driver();
    const box = d.body('Quader');
    d.kernel.script.set('splitPlane', (_args, k) => [[k.handle(), k.handle()]]);
    d.select(box.id);
    await d.start('DS');
    await d.click([0, 0]);
    await d.click([0, 0]);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die Schnittlinie hat keine Länge.', kind: 'error' });
    expect(d.kernel.calls).toEqual([]);

    d.select(box.id);
    await d.start('DS');
    await d.click([0, 0]);
    await d.click([10, 0]);
    await d.finished();
    expect(d.kernel.call('splitPlane')?.args.slice(1)).toEqual([[0, 0, 0], [0, -1, 0]]);
    expect(d.doc.undoLabel).toBe('Durchschneiden');
  });

  it('a section across a box becomes one closed four-sided polyline on the cutting plane', async () => {
    const d = driver();
    const box = d.body('Quader');
    d.kernel.script.set('section', () => rectangle(-5, 0, 30, 10));
    d.select(box.id);
    await d.start('Schnittkurve');
    await d.click([5, 5]);
    await d.click([5, 25]);
    await d.finished();
    const m = d.kernel.call('section')?.args[1];
    expect(m).toEqual(frameMatrix([5, 5, 0], [0, 1, 0], [0, 0, 1]));
    const [e] = d.doc.state.entities;
    expect(d.doc.state.entities).toHaveLength(1);
    expect(e.curve).toMatchObject({ type: 'polyline', closed: true });
    expect(e.curve.type === 'polyline' && e.curve.points.length).toBe(4);
    // The cutting plane is x = 5 and holds the section's (−5, 0) corner at y = 0, z = 0.
    const corners = e.curve.type === 'polyline' ? e.curve.points.map((p) => planeToWorld(e.plane, p)) : [];
    for (const c of corners) expect(c[0]).toBeCloseTo(5, 9);
    expect(corners.some((c) => Math.abs(c[1]) < 1e-9 && Math.abs(c[2]) < 1e-9)).toBe(true);
    expect(d.ui.lastFlash?.text).toBe('Eine Schnittkurve erzeugt.');
    expect(d.doc.undoLabel).toBe('Schnittkurve');

    d.kernel.script.set('section', () => []);
    d.select(box.id);
    await d.start('Schnittkurve');
    await d.click([50, 50]);
    await d.click([60, 50]);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die Schnittlinie trifft den Körper nicht.', kind: 'error' });
    expect(d.doc.state.entities).toHaveLength(1);
  });
});

describe('face edits', () => {
  it('hole: distances from the face corner place the drill point; two holes are "Bohrungen"', async () => {
    const d = driver();
    const box = d.body('Quader');
    d.kernel.script.set('faceFrame', () => ({ o: [20, 15, 10], n: [0, 0, 1] }));
    d.kernel.script.set('faceOutline', () => rectangle(-20, -15, 40, 30));
    await d.start('Bohrung');
    expect(d.ui.lastPrompt?.options).toEqual([
      { key: 'd', label: 'Durchmesser', value: '5 mm' },
      { key: 'depth', label: 'Tiefe', value: 'durch' },
      { key: 'sink', label: 'Senkung', value: 'keine' },
    ]);
    await d.face(box, 5, [12.4, 21.6, 10]);
    expect(d.ui.lastPrompt?.prompt).toMatch(/^Abstand vom Rand in X/);
    expect(d.engine.pending?.type === 'number' && d.engine.pending.opts.default).toBe(12);
    await d.type('10', '20');
    expect(d.ui.lastPrompt?.prompt).toBe('1 Bohrung – weitere antippen oder fertig');
    expect(d.view.preview).toHaveLength(1);
    await d.option('d');
    await d.type('8');
    await d.face(box, 5, [30, 5, 10]);
    await d.type('', '');
    expect(d.ui.lastPrompt?.prompt).toBe('2 Bohrungen – weitere antippen oder fertig');
    expect(d.view.preview.map((p) => p.curve)).toEqual([
      { type: 'circle', center: [0, 0], radius: 4 },
      { type: 'circle', center: [0, 0], radius: 4 },
    ]);
    await d.type('');
    await d.finished();
    expect(d.kernel.call('drill')?.args.slice(1)).toEqual([
      [
        { p: [10, 20, 10], dir: [-0, -0, -1] },
        { p: [30, 5, 10], dir: [-0, -0, -1] },
      ],
      8,
      0,
      0,
    ]);
    expect(d.doc.undoLabel).toBe('Bohrungen');
    expect(d.faceMarks[d.faceMarks.length - 1]).toEqual([]);
  });

  it('hole on a curved face drills at the tapped point against its normal', async () => {
    const d = driver();
    const cyl = d.body('Zylinder');
    d.kernel.script.set('faceFrame', () => null);
    await d.start('BOH');
    await d.face(cyl, 0, [10, 0, 5], [1, 0, 0]);
    await d.type('');
    await d.finished();
    expect(d.kernel.call('drill')?.args[1]).toEqual([{ p: [10, 0, 5], dir: [-1, -0, -0] }]);
    expect(d.doc.undoLabel).toBe('Bohrung');
  });

  it('shell and pull face pass the picked faces; a distance of 0 is refused', async () => {
    const d = driver();
    const box = d.body('Quader');
    await d.start('Aushöhlen');
    await d.face(box, 1);
    await d.face(box, 4);
    expect(d.ui.lastPrompt?.prompt).toBe('Weitere Flächen (2 gewählt)');
    await d.type('', '1');
    await d.finished();
    expect(d.kernel.call('shell')?.args.slice(1)).toEqual([[1, 4], 1]);
    expect(d.faceMarks[d.faceMarks.length - 1]).toEqual([]);

    const [hollow] = d.doc.state.bodies;
    const before = d.doc.state;
    await d.start('Fläche ziehen');
    await d.face(hollow, 2);
    await d.type('0');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Der Abstand darf nicht 0 sein.', kind: 'error' });
    expect(d.doc.state).toBe(before);
    expect(d.kernel.ops()).not.toContain('pullFace');
  });

  it('face border of a cylinder top gives one circle; a curved face is refused', async () => {
    const d = driver();
    const cyl = d.body('Zylinder');
    d.kernel.script.set('faceFrame', () => ({ o: [0, 0, 20], n: [0, 0, 1] }));
    d.kernel.script.set('faceOutline', () => [
      { type: 'arc', a: [5, 0], b: [-5, 0], c: [0, 0], cw: false },
      { type: 'arc', a: [-5, 0], b: [5, 0], c: [0, 0], cw: false },
    ]);
    await d.start('FR');
    await d.face(cyl, 1);
    await d.finished();
    expect(d.doc.state.entities.map((e) => [e.curve, e.plane])).toEqual([
      [{ type: 'circle', center: [0, 0], radius: 5 }, { kind: 'xy', offset: 20 }],
    ]);
    expect(d.ui.lastFlash?.text).toBe('Eine Kurve erzeugt.');

    d.kernel.script.set('faceFrame', () => null);
    await d.start('FR');
    await d.face(cyl, 0);
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Das geht nur mit ebenen Flächen.', kind: 'error' });
    expect(d.doc.state.entities).toHaveLength(1);
  });
});

describe('surfaces', () => {
  it('explode of a single face is refused and its copy released; a box becomes faces', async () => {
    const d = driver();
    const face = d.body('Fläche');
    d.kernel.script.set('explodeFaces', (_a, k) => [k.handle()]);
    d.select(face.id);
    await d.start('IF');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Das ist schon eine einzelne Fläche.', kind: 'error' });
    expect(d.kernel.released).toEqual(['k2']);
    expect(d.doc.state.bodies).toEqual([face]);

    const box = d.body('Quader');
    d.kernel.script.set('explodeFaces', (_a, k) => Array.from({ length: 6 }, () => k.handle()));
    d.select(box.id);
    await d.start('IF');
    await d.finished();
    expect(d.names()).toEqual(['Fläche', ...Array(6).fill('Fläche')]);
    expect(d.ui.lastFlash?.text).toBe('Zerlegt – „Flächen verbinden“ macht daraus wieder ein Volumen.');
  });

  it('thicken refuses 0 without remembering it, flips "Beidseitig", and replaces each body', async () => {
    const d = driver();
    const a = d.body('A');
    const b = d.body('B');
    d.select(a.id, b.id);
    await d.start('FD');
    await d.type('0');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die Dicke darf nicht 0 sein.', kind: 'error' });

    d.select(a.id, b.id);
    await d.start('FD');
    expect(d.engine.pending?.type === 'number' && d.engine.pending.opts.default).toBe(2);
    await d.option('both');
    await d.type('3');
    await d.finished();
    expect(d.kernel.calls.filter((c) => c.op === 'thicken').map((c) => c.args.slice(1))).toEqual([
      [3, true],
      [3, true],
    ]);
    expect(d.names()).toEqual(['A', 'B']);
    expect(d.doc.undoLabel).toBe('Fläche aufdicken');
  });

  it('thicken releases the first result when the second body fails', async () => {
    const d = driver();
    const a = d.body('A');
    const b = d.body('B');
    let n = 0;
    d.kernel.script.set('thicken', (_a, k) => (++n === 2 ? new Error('Aufdicken nicht möglich – Wölbung zu eng?') : k.handle()));
    d.select(a.id, b.id);
    await d.start('FD');
    await d.type('2');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Aufdicken nicht möglich – Wölbung zu eng?', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([a, b]);
    const first = d.kernel.calls.filter((c) => c.op === 'thicken');
    expect(first).toHaveLength(2);
    expect(d.kernel.released).toHaveLength(1);
  });

  it('join names a closed result "Volumen"; cap reports whether it closed', async () => {
    const d = driver();
    const a = d.body('A');
    const b = d.body('B');
    d.kernel.script.set('joinFaces', (_a, k) => ({ id: k.handle(), closed: true }));
    d.select(a.id, b.id);
    await d.start('FV');
    await d.finished();
    expect(d.names()).toEqual(['Volumen']);
    expect(d.ui.lastFlash?.text).toBe('Verbunden – die Hülle ist dicht, es ist jetzt ein Volumen.');

    d.kernel.script.set('cap', (_a, k) => ({ id: k.handle(), closed: false, caps: 1 }));
    d.select(d.doc.state.bodies[0].id);
    await d.start('Deckel');
    await d.finished();
    expect(d.names()).toEqual(['Volumen']);
    expect(d.ui.lastFlash?.text).toBe('Teilweise geschlossen – gewölbte Ränder bleiben offen.');
    expect(d.doc.undoLabel).toBe('Öffnungen schließen');
  });

  it('extract copies faces beside the body, which stays', async () => {
    const d = driver();
    const box = d.body('Quader');
    d.kernel.script.set('extractFaces', (_a, k) => [k.handle(), k.handle()]);
    await d.start('FK');
    await d.face(box, 0);
    await d.face(box, 2);
    await d.type('');
    await d.finished();
    expect(d.kernel.call('extractFaces')?.args[1]).toEqual([0, 2]);
    expect(d.names()).toEqual(['Quader', 'Fläche', 'Fläche']);
    expect(d.doc.selectedBodies().map((b) => b.name)).toEqual(['Fläche', 'Fläche']);
  });
});

describe('contour helpers', () => {
  it.each([
    [[0, 0, 1], ['X', 'Y']],
    [[-1, 0, 0], ['Y', 'Z']],
    [[0, 1, 0], ['X', 'Z']],
    [[0, Math.SQRT1_2, Math.SQRT1_2], ['Richtung 1', 'Richtung 2']],
  ] as const)('faceAxes of %j are named %j', (n, names) => {
    expect(faceAxes([...n]).names).toEqual(names);
  });

  it('an open chain of a line and a clockwise arc stays one curve with a negative sweep', () => {
    const curves = contourCurves([
      { type: 'line', a: [0, 0], b: [10, 0] },
      { type: 'arc', a: [10, 0], b: [20, 0], c: [15, 0], cw: true },
    ]);
    expect(curves).toHaveLength(1);
    const c = curves[0];
    expect(c.type).toBe('polycurve');
    const arc = c.type === 'polycurve' ? c.segments[1] : null;
    expect(arc).toMatchObject({ type: 'arc', center: [15, 0], radius: 5 });
    expect(arc?.type === 'arc' && arc.sweep).toBeCloseTo(-Math.PI, 9);
  });
});
