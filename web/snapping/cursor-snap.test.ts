import { describe, expect, it } from 'vitest';
import { item, scene, top } from '../geometry/testing/picking-fixtures';
import type { Vec3 } from '../geometry/vec';
import { snapCursor, type CursorSnapRequest } from './cursor-snap';
import { defaultSnapSettings, SnapChooser, type SnapSettings } from './snap-rules';

// One line from (0, 0) to (100, 0) in the top view at 1 px per mm; the grid every 10 mm.
const drawing = scene([item('a', { type: 'line', a: [0, 0], b: [100, 0] })]);
const request = (cursor: [number, number], extra: Partial<CursorSnapRequest> = {}): CursorSnapRequest => ({
  settings: defaultSnapSettings,
  alt: false,
  scene: drawing,
  project: top,
  cursor,
  free: [cursor[0], -cursor[1], 0],
  grid: { spacing: 10, plane: 'xy' },
  ...extra,
});
const allOff: SnapSettings = { ...defaultSnapSettings, enabled: false, kinds: { ...defaultSnapSettings.kinds, grid: false } };

describe('snapCursor', () => {
  const chooser = new SnapChooser();
  it.each<[string, CursorSnapRequest, Vec3, string | null, boolean]>([
    ['an end point within the radius', request([2, -1]), [0, 0, 0], 'end', true],
    ['the mid point', request([51, 2]), [50, 0, 0], 'mid', true],
    ['the grid when nothing is near', request([33, -28]), [30, 30, 0], 'grid', true],
    ['nothing at all while Alt is held', request([2, -1], { alt: true }), [2, 1, 0], null, false],
    ['end points although snapping is off', request([2, -1], { settings: allOff }), [0, 0, 0], 'end', false],
    ['only end points while snapping is off', request([51, 2], { settings: allOff }), [51, -2, 0], null, false],
    ['the owner’s extra points as end points', request([31, -20], { owner: { extraSnaps: () => [[30, 20, 0]] } }), [30, 20, 0], 'end', true],
    ['extra points without a drawing', request([31, -20], { scene: null, owner: { extraSnaps: () => [[30, 20, 0]] } }), [30, 20, 0], 'end', false],
  ])('snaps to %s', (_name, req, point, kind, wantsIntersections) => {
    const snapped = snapCursor(chooser, req);
    expect([snapped.point, snapped.kind, snapped.wantsIntersections, snapped.radius]).toEqual([point, kind, wantsIntersections, 5]);
  });

  it('asks the owner for the base point only with a drawing, and finds the perpendicular foot from it', () => {
    const asked: string[] = [];
    const settings: SnapSettings = { ...defaultSnapSettings, kinds: { ...defaultSnapSettings.kinds, perpendicular: true } };
    const owner = {
      basePoint: (): Vec3 => {
        asked.push('base');
        return [40, 30, 0];
      },
    };
    expect(snapCursor(chooser, request([41, 1], { settings, owner })).point).toEqual([40, 0, 0]);
    snapCursor(chooser, request([41, 1], { settings, owner, scene: null }));
    expect(asked).toEqual(['base']);
  });
});
