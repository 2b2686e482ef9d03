import { beforeEach, describe, expect, it } from 'vitest';
import { commandMemory } from '../commands/command-memory';
import { groupCommands } from './group-commands';
import { modellingDriver } from './testing/edit-solid-commands-test-driver';

beforeEach(() => commandMemory.clear());

const line = (y: number) => ({ type: 'line' as const, a: [0, y] as [number, number], b: [10, y] as [number, number] });

describe('group and ungroup', () => {
  it('groups a selection of a curve and a body; one object alone is refused', async () => {
    const d = modellingDriver(groupCommands);
    const e = d.draw(line(0));
    const b = d.body('Quader');
    d.select(e.id);
    await d.start('GRP');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Bitte mindestens zwei Objekte wählen.', kind: 'error' });
    expect(d.doc.state.entities[0].group).toBeUndefined();

    d.select(e.id, b.id);
    await d.start('Gruppieren');
    await d.finished();
    const group = d.doc.state.entities[0].group;
    expect(group).toBeDefined();
    expect(d.doc.state.bodies[0].group).toBe(group);
    expect(d.ui.lastFlash?.text).toBe('Gruppiert – ein Antippen wählt jetzt die ganze Gruppe.');
  });

  it('reports how many groups a selection dissolved', async () => {
    const d = modellingDriver(groupCommands);
    const [a, b, c, e] = [0, 1, 2, 3].map((y) => d.draw(line(y)));
    d.doc.group([a.id, b.id]);
    d.doc.group([c.id, e.id]);
    d.select(b.id);
    await d.start('Gruppe auflösen');
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('Gruppe aufgelöst.');
    d.doc.group([a.id, b.id]);
    d.select(a.id, c.id);
    await d.start('UGRP');
    await d.finished();
    expect(d.ui.lastFlash?.text).toBe('2 Gruppen aufgelöst.');
    expect(d.doc.state.entities.every((x) => !x.group)).toBe(true);
    d.select(a.id);
    await d.start('UGRP');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Die Auswahl ist keine Gruppe.', kind: 'error' });
  });
});

describe('split body', () => {
  it('a body of two solids becomes a selected group of two; a single solid is refused', async () => {
    const d = modellingDriver(groupCommands);
    const one = d.body('Block');
    d.kernel.script.set('splitSolids', () => []);
    d.select(one.id);
    await d.start('ZER');
    await d.finished();
    expect(d.ui.lastFlash).toEqual({ text: 'Nichts zu zerlegen – der Körper ist ein zusammenhängendes Stück.', kind: 'error' });
    expect(d.doc.state.bodies).toEqual([one]);

    d.kernel.script.set('splitSolids', (_a, k) => [k.handle(), k.handle()]);
    d.select(one.id);
    await d.start('Körper zerlegen');
    await d.finished();
    const bodies = d.doc.state.bodies;
    expect(bodies.map((b) => b.name)).toEqual(['Block', 'Block']);
    expect(bodies[0].group).toBeDefined();
    expect(bodies[1].group).toBe(bodies[0].group);
    expect(d.doc.selectedBodies()).toHaveLength(2);
    expect(d.doc.undoLabel).toBe('Körper zerlegen');
    expect(d.ui.lastFlash?.text).toBe('Zerlegt – die Teile bilden eine Gruppe (mit „Gruppe auflösen“ einzeln).');
  });
});
