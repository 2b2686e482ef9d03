import { describe, expect, it } from 'vitest';
import type { Entity } from './entity';
import type { DrawingLayer } from './layer';
import { Selection } from './selection';
import { xyPlane } from '../geometry/plane';

/** A small deterministic random source. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const layer = (id: string, extra: Partial<DrawingLayer> = {}): DrawingLayer => ({ id, name: id, color: '#ffffff', visible: true, locked: false, kind: 'cad', ...extra });

describe('a selection value', () => {
  // A JavaScript Set changed in place by the same additions and deletions is the reference: same ids, same order.
  it.each([
    ['a few ids at a time into a small selection', 1, 40, 3, 300],
    ['a few ids at a time into a large one, across several folds', 2, 3000, 4, 200],
    ['large changes at once', 3, 2000, 900, 40],
  ])('holds what a set changed in place holds, in its order: %s', (_name, seed, start, perStep, steps) => {
    const rnd = random(seed);
    const pool = Array.from({ length: start * 2 + 50 }, (_, i) => `id${i}`);
    const initial = pool.slice(0, start);
    const model = new Set(initial);
    let value = Selection.of(initial);
    const values: [Selection, string[]][] = [[value, [...model]]];
    for (let step = 0; step < steps; step++) {
      const add: string[] = [];
      const remove: string[] = [];
      for (let k = 0; k < perStep; k++) (rnd() < 0.5 ? add : remove).push(pool[Math.floor(rnd() * pool.length)]);
      // Ids leaving and coming back go to the end, as in a set.
      if (step % 7 === 0 && model.size > 0) {
        const back = [...model][Math.floor(rnd() * model.size)];
        remove.push(back);
        add.push(back);
      }
      const before = value;
      for (const id of remove) model.delete(id);
      for (const id of add) model.add(id);
      value = value.with(add, remove);
      expect([...value], `step ${step}`).toEqual([...model]);
      expect(value.size).toBe(model.size);
      for (const id of pool.slice(0, 60)) expect(value.has(id), id).toBe(model.has(id));
      // What changed since the value before: every id whose state differs is listed.
      const changed = value.changedSince(before);
      if (changed !== null) {
        const listed = new Set(changed);
        for (const id of pool) if (before.has(id) !== value.has(id)) expect(listed.has(id), `${id} listed`).toBe(true);
      } else expect(add.length + remove.length).toBeGreaterThan(0);
      values.push([value, [...model]]);
    }
    // Earlier values never change.
    for (const [v, ids] of values) expect([...v]).toEqual(ids);
  });

  it('tells what changed over a few steps, and nothing past a fresh one', () => {
    const a = Selection.of(['a', 'b']);
    const b = a.with(['c']);
    const c = b.with([], ['a']);
    expect(new Set(c.changedSince(a))).toEqual(new Set(['c', 'a']));
    expect(c.changedSince(c)).toEqual([]);
    expect(b.with(['c'])).toBe(b);
    const fresh = Selection.of(['x'], c);
    expect(new Set(fresh.changedSince(c))).toEqual(new Set(['b', 'c', 'x']));
    expect(new Set(fresh.changedSince(a))).toEqual(new Set(['a', 'b', 'c', 'x']));
    expect(fresh.changedSince(a, 1)).toBeNull();
    expect(Selection.of(Array.from({ length: 5000 }, (_, i) => `n${i}`), c).changedSince(c)).toBeNull();
    expect(c.changedSince(new Set(['b', 'c']))).toBeNull();
  });

  it('of everything selectable holds the records on shown, unlocked layers, a group where its first selectable member stands', () => {
    const layers = [layer('A'), layer('B', { locked: true }), layer('C', { visible: false }), layer('D')];
    const e = (id: string, layerId: string, group?: string): Entity => ({ id, layerId, plane: xyPlane, curve: { type: 'line', a: [0, 0], b: [1, 1] }, ...(group ? { group } : {}) });
    const entities = [e('1', 'A'), e('2', 'B', 'g'), e('3', 'D'), e('4', 'D', 'g'), e('5', 'C'), e('6', 'A', 'g'), e('7', 'A', 'h'), e('8', 'A')];
    const bodies = [{ id: 'b1', layerId: 'A', group: 'h' }, { id: 'b2', layerId: 'B' }, { id: 'b3', layerId: 'D', group: 'g' }] as never[];
    const all = Selection.everySelectable({ entities, bodies, layers });
    expect([...all]).toEqual(['1', '3', '4', '6', 'b3', '7', 'b1', '8']);
    expect(all.size).toBe(8);
    for (const id of ['1', '3', '4', '6', '7', '8', 'b1', 'b3']) expect(all.has(id), id).toBe(true);
    for (const id of ['2', '5', 'b2', 'x']) expect(all.has(id), id).toBe(false);
    expect(all.everySelectableOf?.entities).toBe(entities);
    const less = all.with([], ['3']);
    expect(less.everySelectableOf).toBeNull();
    expect([...less]).toEqual(['1', '4', '6', 'b3', '7', 'b1', '8']);
    expect(less.with(['3'])).not.toBe(less);
    expect([...less.with(['3'])]).toEqual(['1', '4', '6', 'b3', '7', 'b1', '8', '3']);
  });
});
