import { describe, expect, it } from 'vitest';
import {
  applyEndAlways,
  defaultSnapSettings,
  gridSnapPoint,
  pickSnapPoint,
  roundToStep,
  SnapChooser,
  snapRadiusPx,
  type SnapCandidate,
  type SnapSettings,
} from './snap-rules';
import type { Vec3 } from '../geometry/vec';

const grid = { spacing: 10, plane: 'xy' as const };
const at = (kind: SnapCandidate['kind'], dx: number, point: Vec3 = [dx, 0, 0]): SnapCandidate => ({
  kind,
  point,
  screen: [100 + dx, 100],
});
const pick = (candidates: SnapCandidate[], snap: SnapSettings = defaultSnapSettings, radius?: number) =>
  pickSnapPoint([3, 4, 5], [100, 100], candidates, snap, grid, radius);

describe('pickSnapPoint', () => {
  it('returns the point itself when snapping is off', () => {
    expect(pick([at('end', 1)], { ...defaultSnapSettings, enabled: false })).toEqual({ point: [3, 4, 5], kind: null });
  });

  it.each([
    ['mid 4.0 px against end 4.3 px: the end point wins the tie', [at('mid', 4), at('end', 4.3)], 'end'],
    ['mid 3.0 px against end 4.0 px: the nearer mid point wins', [at('mid', 3), at('end', 4)], 'mid'],
    ['a switched-off kind is ignored', [at('near', 1), at('center', 4)], 'center'],
    ['a grid candidate is never taken as such', [at('grid', 0)], 'grid'],
  ] as const)('%s', (_what, candidates, kind) => {
    expect(pick([...candidates]).kind).toBe(kind);
  });

  it('captures within the radius of the key and not beyond', () => {
    const mittel: SnapSettings = { ...defaultSnapSettings, radius: 'mittel' };
    expect(pick([at('end', 9, [9, 9, 9])], mittel)).toEqual({ point: [9, 9, 9], kind: 'end' });
    expect(pick([at('end', 9.1)], mittel).kind).toBe('grid');
  });

  it('falls back to the grid in the view plane, or to the point itself without the grid kind', () => {
    expect(pick([])).toEqual({ point: [0, 0, 5], kind: 'grid' });
    expect(pickSnapPoint([13, 4, 26], [0, 0], [], defaultSnapSettings, { spacing: 10, plane: 'xz' }).point).toEqual([10, 4, 30]);
    expect(pickSnapPoint([13, 4, 26], [0, 0], [], defaultSnapSettings, { spacing: 0, plane: 'xy' }).point).toEqual([13, 4, 26]);
    const noGrid = { ...defaultSnapSettings, kinds: { ...defaultSnapSettings.kinds, grid: false } };
    expect(pick([], noGrid)).toEqual({ point: [3, 4, 5], kind: null });
  });

  it('with snapping off and end points always on, an end point still snaps but a mid point does not', () => {
    const off = applyEndAlways({ ...defaultSnapSettings, enabled: false, endAlways: true });
    expect(pick([at('end', 2)], off).kind).toBe('end');
    expect(pick([at('mid', 2)], off).kind).toBeNull();
  });
});

describe('SnapChooser', () => {
  it('keeps the values of the winner though the offerer uses its arrays again, and forgets them at the next start', () => {
    const chooser = new SnapChooser();
    const point: Vec3 = [1, 2, 3];
    const screen: [number, number] = [101, 100];
    chooser.start([100, 100], defaultSnapSettings, 5);
    chooser.offer('end', point, screen);
    point[0] = 9;
    screen[0] = 104;
    chooser.offer('mid', point, screen);
    expect(chooser.pick([3, 4, 5], grid)).toEqual({ point: [1, 2, 3], kind: 'end' });
    chooser.start([100, 100], defaultSnapSettings, 5);
    expect(chooser.pick([3, 4, 5], grid)).toEqual({ point: [0, 0, 5], kind: 'grid' });
  });
});

describe('applyEndAlways', () => {
  it('leaves the settings alone when the rule is off and switches end on when snapping is on', () => {
    const noEnd = { ...defaultSnapSettings, kinds: { ...defaultSnapSettings.kinds, end: false } };
    expect(applyEndAlways({ ...noEnd, endAlways: false })).toEqual({ ...noEnd, endAlways: false });
    expect(applyEndAlways(noEnd).kinds).toEqual(defaultSnapSettings.kinds);
  });
});

describe('snapRadiusPx', () => {
  it.each([
    [undefined, 5],
    ['klein', 5],
    ['mittel', 9],
    ['gross', 14],
    ['riesig', 5],
  ])('radius key %j gives %d px', (radius, px) => {
    expect(snapRadiusPx({ ...defaultSnapSettings, radius })).toBe(px);
  });
});

describe('grid rounding', () => {
  it.each([
    [0.30000000000000004, 0.1, 0.3],
    [-0.04, 0.1, 0],
    [7.5, 5, 10],
    [7.4, 0, 7.4],
    [7.4, -1, 7.4],
  ])('roundToStep(%d, %d) = %d', (value, step, expected) => {
    expect(Object.is(roundToStep(value, step), expected)).toBe(true);
  });

  it('rounds the two in-plane coordinates and keeps the third', () => {
    expect(gridSnapPoint([1.2, 2.6, 3.7], 1, 'yz')).toEqual([1.2, 3, 4]);
  });
});
