import { beforeEach, describe, expect, it } from 'vitest';
import type { Curve2D, Line2D } from '../geometry/curve';
import { xfApply, xfTranslation } from '../geometry/transform';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import type { Entity } from '../document/entity';
import { editCommands } from './edit-commands';
import { commandDriver, front, line, top } from './testing/edit-commands-test-driver';
import { axisRotationMatrix, copyObjects, rotateObjects, transformEntity } from './edit-commands-transforms';

beforeEach(() => commandMemory.clear());

const driver = () => commandDriver(editCommands);

function expectLine(c: Curve2D | undefined, a: Vec2, b: Vec2): void {
  expect(c?.type).toBe('line');
  const l = c as Line2D;
  for (const [got, want] of [
    [l.a, a],
    [l.b, b],
  ]) {
    expect(got[0]).toBeCloseTo(want[0], 9);
    expect(got[1]).toBeCloseTo(want[1], 9);
  }
}

describe('the command table', () => {
  it('lists the fourteen edit commands in order with their names', () => {
    expect(editCommands.map((c) => c.id)).toEqual([
      'move', 'copy', 'rotate', 'mirror', 'scale', 'trim', 'extend', 'fillet', 'chamfer',
      'filletCorners', 'chamferCorners', 'join', 'explode', 'delete',
    ]);
    expect(editCommands.every((c) => c.group === 'edit')).toBe(true);
    expect(editCommands.find((c) => c.id === 'filletCorners')).toMatchObject({ label: 'EckenVerrunden', short: 'Ecken rund' });
    expect(editCommands.find((c) => c.id === 'delete')).toMatchObject({ icon: 'trash', aliases: ['Delete', 'Entf'] });
    const d = driver();
    expect(d.engine.conflicts).toEqual([]);
  });
});

describe('move and copy', () => {
  it('moves curves of every plane by the 3D vector and bodies in a second step', async () => {
    const d = driver();
    const [a, b] = d.add(line([0, 0], [10, 0]), line([0, 0], [0, 5], front));
    const [body] = d.doc.addBodies([{ kind: 'solid', brep: 'x' }]);
    d.doc.select([a.id, b.id, body.id]);
    d.start('VS');
    await d.click([1, 1]);
    await d.type('@5;2');
    await d.finished();
    expectLine(d.doc.entity(a.id)?.curve, [5, 2], [15, 2]);
    // The front view's 2D coordinates are x and z: a move along world y leaves them.
    expectLine(d.doc.entity(b.id)?.curve, [5, 0], [5, 5]);
    expect(d.doc.entity(b.id)?.plane).toEqual({ kind: 'xz', offset: 2 });
    expect(xfApply(d.doc.body(body.id)?.xf, [0, 0, 0])).toEqual([5, 2, 0]);
    expect(d.steps().slice(-2)).toEqual(['Verschieben', 'Verschieben']);
    expect([...d.doc.selection].sort()).toEqual([a.id, b.id, body.id].sort());
  });

  it('copy places one copy per point, keeps paint, text and groups (in a new group), ends with Enter', async () => {
    const d = driver();
    const square: Curve2D = { type: 'polyline', points: [[0, 0], [4, 0], [4, 4], [0, 4]], closed: true };
    const text = { value: 'A', font: 'Sans', height: 4, align: 'left' as const };
    const originals = d.add(
      { curve: square, plane: top, paint: { fill: '#ff0000' }, group: 'g1', text },
      { curve: { type: 'line', a: [0, 0], b: [4, 4] }, plane: top, group: 'g1' },
    );
    d.doc.select([originals[0].id]);
    d.start('copy');
    await d.click([0, 0]);
    await d.click([10, 0]);
    await d.click([20, 0]);
    await d.type('');
    await d.finished();
    const copies = d.doc.state.entities.slice(2);
    expect(copies).toHaveLength(4);
    expect(copies[0]).toMatchObject({ fill: '#ff0000', text, layerId: originals[0].layerId });
    expect(copies[0].group).toBeDefined();
    expect(copies[0].group).not.toBe('g1');
    expect(copies[1].group).toBe(copies[0].group);
    expect(copies[2].group).not.toBe(copies[0].group);
    expect((copies[2].curve as { points: Vec2[] }).points[0]).toEqual([20, 0]);
    expect(d.steps()).toEqual(['Zeichnen', 'Kopieren', 'Kopieren']);
  });

  it('copy ended before any point counts as cancelled and adds nothing', async () => {
    const d = driver();
    const [a] = d.add(line([0, 0], [1, 0]));
    d.doc.select([a.id]);
    d.start('copy');
    await d.click([0, 0]);
    await d.type('');
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(1);
    expect(d.steps()).toEqual(['Zeichnen']);
    expect(d.errors()).toEqual([]);
  });
});

describe('rotate, mirror and scale', () => {
  it('rotates the top-view curves and reports the one front-view curve as skipped', async () => {
    const d = driver();
    const [a, b] = d.add(line([1, 0], [2, 0]), line([0, 0], [0, 5], front));
    d.doc.select([a.id, b.id]);
    d.start('rotate');
    await d.click([0, 0]);
    await d.type('90');
    await d.finished();
    expectLine(d.doc.entity(a.id)?.curve, [0, 1], [0, 2]);
    expect(d.doc.entity(b.id)).toEqual(b);
    expect(d.doc.undoLabel).toBe('Drehen');
    expect(d.ui.lastFlash).toEqual({
      kind: 'error',
      text: '1 Objekt liegt in einer anderen Ebene und wurde nicht verändert. Befehl in der passenden Ansicht ausführen.',
    });
  });

  it('rotates by two reference points; a first point on the centre is ignored; copy keeps the original', async () => {
    const d = driver();
    const [a] = d.add(line([1, 0], [2, 0]));
    d.doc.select([a.id]);
    d.start('rotate');
    await d.click([0, 0]);
    await d.option('copy');
    expect(d.ui.lastPrompt?.options).toEqual([{ key: 'copy', label: 'Kopie', value: 'Ja' }]);
    await d.click([0, 0]);
    expect(d.ui.lastPrompt?.prompt).toBe('Winkel in Grad eintippen oder ersten Referenzpunkt klicken');
    await d.click([0, 3]);
    d.move([-2, 0]);
    expect(d.view.preview).toHaveLength(1);
    await d.click([-2, 0]);
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(2);
    expectLine(d.doc.state.entities[1].curve, [0, 1], [0, 2]);
    expect(commandMemory.get('rotate.copy')).toBe(true);
  });

  it('mirror keeps the originals by default; toggling "Kopie" replaces them, also in later runs', async () => {
    const d = driver();
    const [a] = d.add(line([1, 1], [2, 1]));
    d.doc.select([a.id]);
    d.start('mirror');
    await d.click([0, 0]);
    await d.click([10, 0]);
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(2);
    expectLine(d.doc.state.entities[1].curve, [1, -1], [2, -1]);
    d.start('mirror');
    await d.click([0, 0]);
    await d.option('copy');
    await d.click([0, 10]);
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(2);
    d.start('mirror');
    await d.click([0, 0]);
    expect(d.ui.lastPrompt?.options[0].value).toBe('Nein');
    await d.click([0, 10]);
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(2);
    expect(d.steps()).toEqual(['Zeichnen', 'Spiegeln', 'Spiegeln', 'Spiegeln']);
  });

  it('a mirror axis without length is refused and changes nothing', async () => {
    const d = driver();
    const [a] = d.add(line([1, 1], [2, 1]));
    d.doc.select([a.id]);
    d.start('mirror');
    await d.click([3, 3]);
    await d.click([3, 3]);
    await d.finished();
    expect(d.errors()).toEqual(['Spiegelachse hat keine Länge.']);
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('scaling by 2 doubles a stroke width and the plane offset distance from the context plane', async () => {
    const d = driver();
    const sketch = { brush: 'pen', color: '#000000', opacity: 1, width: 1.5, pressure: [0.5, 0.5] };
    const [s] = d.add({ curve: { type: 'line', a: [1, 0], b: [2, 0] }, plane: { kind: 'xy', offset: 10 }, sketch });
    d.doc.select([s.id]);
    d.start('SK');
    await d.click([0, 0]);
    await d.type('2');
    await d.finished();
    const e = d.doc.entity(s.id)!;
    expectLine(e.curve, [2, 0], [4, 0]);
    expect(e.sketch?.width).toBe(3);
    expect(e.plane).toEqual({ kind: 'xy', offset: 20 });
    expect(d.doc.undoLabel).toBe('Skalieren');
  });

  it('scales by the ratio of two reference distances; a factor of 0 is refused', async () => {
    const d = driver();
    const [a] = d.add(line([1, 0], [2, 0]));
    d.doc.select([a.id]);
    d.start('scale');
    await d.click([0, 0]);
    await d.click([2, 0]);
    await d.click([0, 1]);
    await d.finished();
    expectLine(d.doc.entity(a.id)?.curve, [0.5, 0], [1, 0]);
    d.start('scale');
    await d.click([0, 0]);
    await d.type('0');
    await d.finished();
    expect(d.errors()).toEqual(['Der Faktor muss größer als 0 sein.']);
    expect(d.steps()).toEqual(['Zeichnen', 'Skalieren']);
  });
});

describe('trim and extend', () => {
  it('Enter takes every visible curve as a cutter; a trimmed cutter keeps cutting with its pieces', async () => {
    const d = driver();
    const [h, v] = d.add(line([-10, 0], [10, 0]), line([0, -10], [0, 10]));
    d.start('TR');
    await d.type('');
    await d.pick(v, [0, -5]);
    expectLine(d.doc.state.entities[1].curve, [0, 0], [0, 10]);
    const piece = d.doc.state.entities[1];
    expect(piece.layerId).toBe(v.layerId);
    await d.pick(h, [-5, 0]);
    expectLine(d.doc.state.entities[1].curve, [0, 0], [10, 0]);
    await d.pick(piece, [0, 5]);
    expect(d.errors()).toEqual(['Hier gibt es keinen Schnittpunkt zum Trimmen.']);
    await d.type('');
    await d.finished();
    expect(d.steps()).toEqual(['Zeichnen', 'Trimmen', 'Trimmen']);
  });

  it('only cutters of the picked curve\'s plane count', async () => {
    const d = driver();
    const [h] = d.add(line([-10, 0], [10, 0]), line([0, -10], [0, 10], { kind: 'xy', offset: 3 }));
    d.start('trim');
    await d.type('');
    await d.pick(h, [5, 0]);
    expect(d.errors()).toEqual(['Hier gibt es keinen Schnittpunkt zum Trimmen.']);
    await d.escape();
    await d.finished();
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('extends the end nearer the pick to the boundary, refuses a direction without one', async () => {
    const d = driver();
    const [l, wall] = d.add(line([0, 0], [5, 0]), line([10, -5], [10, 5]));
    d.doc.select([wall.id]);
    d.start('extend');
    await d.pick(l, [1, 0]);
    expect(d.errors()).toEqual(['Keine Begrenzung in dieser Richtung gefunden.']);
    await d.pick(l, [4, 0]);
    await d.type('');
    await d.finished();
    expectLine(d.doc.entity(l.id)?.curve, [0, 0], [10, 0]);
    expect(d.steps()).toEqual(['Zeichnen', 'Verlängern']);
  });
});

describe('fillet and chamfer', () => {
  const corner = (d: ReturnType<typeof driver>): Entity[] => d.add(line([0, 0], [10, 0]), line([10, 0], [10, 10]));

  it('a fillet trims both lines and adds the arc as one step', async () => {
    const d = driver();
    const [a, b] = corner(d);
    d.start('fillet');
    await d.option('radius');
    await d.type('2');
    expect(d.ui.lastPrompt?.options).toEqual([{ key: 'radius', label: 'Radius', value: '2 mm' }]);
    await d.pick(a, [5, 0]);
    expect([...d.doc.selection]).toEqual([a.id]);
    await d.pick(b, [10, 5]);
    await d.finished();
    expectLine(d.doc.entity(a.id)?.curve, [0, 0], [8, 0]);
    expectLine(d.doc.entity(b.id)?.curve, [10, 2], [10, 10]);
    const arc = d.doc.state.entities[2];
    expect(arc.curve).toMatchObject({ type: 'arc', radius: 2 });
    expect(d.steps()).toEqual(['Zeichnen', 'Verrunden']);
    expect(d.doc.selection.size).toBe(0);
  });

  it('radius 0 closes the corner without a bridge', async () => {
    const d = driver();
    const [a, b] = d.add(line([0, 0], [8, 0]), line([10, 2], [10, 10]));
    commandMemory.set('fillet.radius', 0);
    d.start('F');
    await d.pick(a, [5, 0]);
    await d.pick(b, [10, 5]);
    await d.finished();
    expectLine(d.doc.entity(a.id)?.curve, [0, 0], [10, 0]);
    expectLine(d.doc.entity(b.id)?.curve, [10, 0], [10, 10]);
    expect(d.doc.state.entities).toHaveLength(2);
  });

  it('refuses a polyline, the same curve twice and curves of two planes, and asks again', async () => {
    const d = driver();
    const [a, poly, other, b] = d.add(
      line([0, 0], [10, 0]),
      { curve: { type: 'polyline', points: [[0, 5], [5, 5], [5, 9]], closed: false }, plane: top },
      line([10, 0], [10, 10], { kind: 'xy', offset: 1 }),
      line([10, 0], [10, 10]),
    );
    d.start('fillet');
    await d.pick(poly, [1, 5]);
    await d.pick(a, [5, 0]);
    await d.pick(poly, [1, 5]);
    await d.pick(a, [6, 0]);
    await d.pick(other, [10, 5]);
    expect(d.errors()).toEqual([
      'Bei Polylinien bitte „EckenVerrunden“ bzw. „EckenFasen“ nutzen oder vorher auflösen.',
      'Bei Polylinien bitte „EckenVerrunden“ bzw. „EckenFasen“ nutzen oder vorher auflösen.',
      'Bitte eine andere Kurve wählen.',
      'Die Kurven liegen in verschiedenen Ebenen.',
    ]);
    expect(d.steps()).toEqual(['Zeichnen']);
    await d.pick(b, [10, 5]);
    await d.finished();
    expect(d.doc.undoLabel).toBe('Verrunden');
  });

  it('a fillet that cannot be made shows the geometry message and changes nothing', async () => {
    const d = driver();
    const [a, b] = d.add(line([0, 0], [10, 0]), line([0, 5], [10, 5]));
    d.start('fillet');
    await d.pick(a, [5, 0]);
    await d.pick(b, [5, 5]);
    await d.finished();
    expect(d.errors()).toHaveLength(1);
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('a chamfer uses the two remembered distances', async () => {
    const d = driver();
    const [a, b] = corner(d);
    d.start('chamfer');
    await d.option('d1');
    expect(d.ui.lastPrompt?.prompt).toBe('Abstand auf der ersten Kurve <5 mm>');
    await d.type('2');
    await d.option('d2');
    await d.type('3');
    await d.pick(a, [5, 0]);
    await d.pick(b, [10, 5]);
    await d.finished();
    expectLine(d.doc.entity(a.id)?.curve, [0, 0], [8, 0]);
    expectLine(d.doc.entity(b.id)?.curve, [10, 3], [10, 10]);
    expectLine(d.doc.state.entities[2].curve, [8, 0], [10, 3]);
    expect(d.doc.undoLabel).toBe('Fasen');
    expect([commandMemory.get('chamfer.d1'), commandMemory.get('chamfer.d2')]).toEqual([2, 3]);
  });

  it('rounds every corner of chosen polylines; one that cannot take the radius stays', async () => {
    const d = driver();
    const rect = (w: number): Curve2D => ({ type: 'polyline', points: [[0, 0], [w, 0], [w, w], [0, w]], closed: true });
    const [big, small] = d.add({ curve: rect(10), plane: top }, { curve: rect(2), plane: top });
    d.doc.select([big.id, small.id]);
    d.start('EV');
    await d.type('2');
    await d.finished();
    expect(d.doc.entity(big.id)?.curve.type).not.toBe('polyline');
    expect(d.doc.entity(small.id)).toEqual(small);
    expect(d.errors()).toEqual(['Der Radius ist für mindestens eine Ecke zu groß.']);
    expect(d.doc.undoLabel).toBe('Ecken verrunden');
    expect(commandMemory.get('filletCorners.r')).toBe(2);
  });
});

describe('join, explode and delete', () => {
  it('joins two lines meeting within the join tolerance into one polyline', async () => {
    const d = driver();
    const chosen = d.add(line([0, 0], [10, 0]), line([10, 0.005], [10, 10]));
    d.doc.select(chosen.map((e) => e.id));
    d.start('J');
    await d.finished();
    expect(d.curves()).toHaveLength(1);
    expect(d.curves()[0].type).toBe('polyline');
    expect(d.ui.lastFlash).toEqual({ text: '2 Kurven zu 1 verbunden.', kind: 'info' });
    expect(d.doc.undoLabel).toBe('Verbinden');
  });

  it('joins nothing across parallel planes of one kind', async () => {
    const d = driver();
    const chosen = d.add(line([0, 0], [10, 0]), line([10, 0], [10, 10], { kind: 'xy', offset: 4 }));
    d.doc.select(chosen.map((e) => e.id));
    d.start('join');
    await d.finished();
    expect(d.errors()).toEqual(['Nichts zu verbinden – die Enden berühren sich nicht.']);
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('explodes a rectangle into four lines; a circle alone is refused', async () => {
    const d = driver();
    const [rect, circle] = d.add(
      { curve: { type: 'polyline', points: [[0, 0], [4, 0], [4, 4], [0, 4]], closed: true }, plane: front },
      { curve: { type: 'circle', center: [0, 0], radius: 1 }, plane: top },
    );
    d.doc.select([circle.id]);
    d.start('X');
    await d.finished();
    expect(d.errors()).toEqual(['Nichts aufzulösen (nur Polylinien und Polykurven).']);
    d.doc.select([rect.id]);
    d.start('explode');
    await d.finished();
    const lines = d.doc.state.entities.filter((e) => e.curve.type === 'line');
    expect(lines).toHaveLength(4);
    expect(lines.every((e) => e.plane === front)).toBe(true);
    expect(d.steps()).toEqual(['Zeichnen', 'Auflösen']);
  });

  it('deletes curves and bodies in one step', async () => {
    const d = driver();
    const [a] = d.add(line([0, 0], [1, 0]), line([0, 0], [0, 1]));
    const [body] = d.doc.addBodies([{ kind: 'solid', brep: 'x' }]);
    d.doc.select([a.id, body.id]);
    d.start('Entf');
    await d.finished();
    expect(d.doc.state.entities).toHaveLength(1);
    expect(d.doc.state.bodies).toHaveLength(0);
    expect(d.doc.undoLabel).toBe('Löschen');
  });
});

describe('object transforms', () => {
  it('keeps the curve itself when the plane absorbs the whole move', () => {
    const [e] = commandDriver([]).add(line([0, 0], [1, 0]));
    const moved = transformEntity(e, xfTranslation([0, 0, 7]));
    expect(moved?.curve).toBe(e.curve);
    expect(moved?.plane).toEqual({ kind: 'xy', offset: 7 });
  });

  it('a rotation about world x turns a top-view line into the front view', () => {
    const d = commandDriver([]);
    const [e] = d.add(line([0, 0], [0, 5]));
    const m = axisRotationMatrix('x', Math.PI / 2, [0, 0, 0]);
    expect(xfApply(m, [0, 1, 0]).map((x) => Math.round(x * 1e12) / 1e12)).toEqual([0, 0, 1]);
    expect(rotateObjects(d.doc, [e], [], 'x', Math.PI / 2, [0, 0, 0])).toBe(0);
    expect(d.doc.entity(e.id)?.plane.kind).toBe('xz');
    expect(rotateObjects(d.doc, [e], [], 'x', 1e-13, [0, 0, 0])).toBe(0);
    expect(d.steps()).toEqual(['Zeichnen', 'Drehen']);
  });

  it('copies entities and bodies of one group into one new group', () => {
    const d = commandDriver([]);
    const [e] = d.add({ ...line([0, 0], [1, 0]), group: 'g' });
    const [body] = d.doc.addBodies([{ kind: 'solid', brep: 'x', group: 'g' }]);
    expect(copyObjects(d.doc, [e], [body], xfTranslation([1, 0, 0]))).toBe(1);
    const copy = d.doc.state.entities[1];
    expect(copy.group).not.toBe('g');
    expect(d.doc.state.bodies[1].group).toBe(copy.group);
    expect(d.doc.undoLabel).toBe('Kopieren');
    expect(d.doc.selection.has(copy.id)).toBe(true);
  });
});
