// Drawn items, scenes and views for the picking tests: items as the drawing
// scene hands them over (the polyline at 0.02 mm, snap points on the plane).
import type { Curve2D } from '../curve';
import type { PickItem, PickScene, ScreenProjector } from '../picking';
import type { SnapSwitches } from '../../snapping/snap-candidates';
import type { Plane } from '../plane';
import { planeToWorld } from '../plane';
import { curveSnapPoints } from '../../snapping/snap-points';
import { tessellateCurve } from '../tessellate';
import type { Vec3 } from '../vec';

export interface Item extends PickItem {
  entity: { id: string; plane: Plane; curve: Curve2D; sketch?: unknown };
}

export function item(id: string, curve: Curve2D, opts: { plane?: Plane; locked?: boolean; fill?: { visible: boolean; renderOrder?: number }; sketch?: boolean } = {}): Item {
  const plane = opts.plane ?? { kind: 'xy', offset: 0 };
  const pts: number[] = [];
  for (const p of tessellateCurve(curve, 0.02).pts) pts.push(...planeToWorld(plane, p));
  return {
    entity: { id, plane, curve, ...(opts.sketch ? { sketch: {} } : {}) },
    pts,
    layer: { locked: !!opts.locked },
    fill: opts.fill ?? null,
  };
}

export function scene(items: Item[]): PickScene<Item> {
  return {
    drawn: items,
    snapsOf(it) {
      if (it.entity.sketch) return [];
      const s = curveSnapPoints(it.entity.curve);
      const out: { kind: 'end' | 'mid' | 'center' | 'quadrant'; p: Vec3 }[] = [];
      for (const kind of ['end', 'mid', 'center', 'quadrant'] as const) {
        for (const p of s[kind]) out.push({ kind, p: planeToWorld(it.entity.plane, p) });
      }
      return out;
    },
  };
}

/** Top view: 1 px per mm, y down on the screen. */
export const top: ScreenProjector = (p) => [p[0], -p[1]];

export const allOn: SnapSwitches = {
  enabled: true,
  kinds: { end: true, mid: true, center: true, quadrant: true, near: true, intersection: true, perpendicular: true },
};

/** A perspective view looking down on the top plane from 150 mm. */
export const persp: ScreenProjector = (p) => {
  const depth = 150 - p[2];
  return depth <= 1 ? null : [400 + (p[0] * 300) / depth, 300 - (p[1] * 300) / depth];
};

