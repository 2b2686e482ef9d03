import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { DrawingFeed, feedFirstPortion } from './drawing-feed';

const layers: DrawingLayer[] = [{ id: 'l', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' }];
const records = (n: number, from = 0): Entity[] =>
  Array.from({ length: n }, (_, i) => ({ id: `e${from + i}`, layerId: 'l', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [i, 0], b: [i, 1] } }));

/** A target that remembers every list it was handed. */
function target() {
  const lists: (readonly Entity[])[] = [];
  return { lists, onChange: null as (() => void) | null, update: (entities: readonly Entity[]) => void lists.push(entities) };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('drawing feed', () => {
  it('hands many new records over in portions of drawing order, the last one the list itself', async () => {
    const t = target();
    const steps = vi.fn();
    const done = vi.fn();
    const told = vi.fn();
    t.onChange = told;
    const feed = new DrawingFeed(t, steps);
    const first = vi.fn();
    const all = records(5000);
    feed.show(all, layers, { first, done });
    // Not in the task that shows the drawing: the first portion, a small one, in a task of its own.
    expect(t.lists).toHaveLength(0);
    await vi.advanceTimersToNextTimerAsync();
    expect(t.lists).toHaveLength(1);
    expect(t.lists[0]).toEqual(all.slice(0, feedFirstPortion));
    expect(first).toHaveBeenCalledTimes(1);
    expect(done).not.toHaveBeenCalled();
    await vi.runAllTimersAsync();
    expect(t.lists.length).toBeGreaterThan(2);
    // Every portion is a prefix of the drawing that grows, and the feed ends with the list itself.
    t.lists.forEach((list, i) => {
      expect(list).toEqual(all.slice(0, list.length));
      if (i > 0) expect(list.length).toBeGreaterThan(t.lists[i - 1].length);
    });
    expect(t.lists.at(-1)).toBe(all);
    expect(done).toHaveBeenCalledTimes(1);
    expect(first).toHaveBeenCalledTimes(1);
    // A frame for the whole drawing at the end; in between at most one a second.
    expect(steps).toHaveBeenCalled();
    expect(steps.mock.calls.length).toBeLessThan(t.lists.length);
    // The target's own word on each change (a frame each) is held back the same way.
    expect(told.mock.calls.length).toBe(steps.mock.calls.length);
    expect(t.onChange).toBe(told);
  });

  it('hands a list that shares all but a few records over at once, and a new list stops a feed', async () => {
    const t = target();
    const feed = new DrawingFeed(t, () => undefined);
    const all = records(3000);
    feed.show(all, layers);
    await vi.runAllTimersAsync();
    const changed = [...all.slice(0, 10), ...records(50, 9000), ...all.slice(10)];
    feed.show(changed, layers);
    expect(t.lists.at(-1)).toBe(changed);
    expect(feed.busy).toBe(false);

    const other = records(3000, 20000);
    feed.show(other, layers);
    expect(feed.busy).toBe(true);
    const next = [...changed, ...records(5, 30000)];
    // A feed under way: what was handed so far counts as shown, the rest comes in portions.
    feed.show(next, layers);
    await vi.runAllTimersAsync();
    expect(t.lists.at(-1)).toBe(next);
    expect(feed.busy).toBe(false);
  });
});
