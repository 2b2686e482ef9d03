import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../geometry/vec';
import { selectionOnScreen, type ShownView } from './selection-on-screen';

/** A top view at 2 px per mm with its origin at the view's top left, y downwards. */
const top = (x: number, y: number, width: number, height: number): ShownView => ({
  rect: { x, y, width, height },
  project: (p: Vec3) => [2 * p[0], 2 * p[1]],
});

describe('selectionOnScreen', () => {
  it('gives the box of the corners in every view, moved to its place and cut to the view', () => {
    const box = { min: [10, 10, 0] as Vec3, max: [40, 30, 5] as Vec3 };
    expect(selectionOnScreen(box, [top(0, 0, 400, 300), top(400, 0, 50, 300)])).toEqual([
      { left: 20, top: 20, right: 80, bottom: 60 },
      { left: 420, top: 20, right: 450, bottom: 60 },
    ]);
  });

  it('leaves out views in which nothing projects or the box lies outside', () => {
    const box = { min: [10, 10, 0] as Vec3, max: [40, 30, 5] as Vec3 };
    const behind: ShownView = { rect: { x: 0, y: 0, width: 100, height: 100 }, project: () => null };
    expect(selectionOnScreen(box, [behind, top(0, 0, 10, 10)])).toEqual([]);
  });
});
