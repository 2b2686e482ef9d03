// How recognised sketch parts become kernel shapes on a build plane, what is
// previewed of them, and where a sketch seen in perspective stands upright.
import type { Curve2D } from '../geometry/curve';
import { type Plane, planeBasis, planeToWorld } from '../geometry/plane';
import { tessellateCurve } from '../geometry/tessellate';
import { xfTranslation } from '../geometry/transform';
import { type Vec2, type Vec3, vec3Add, vec3Normalize, vec3Scale, vec3Sub, vec3Dot } from '../geometry/vec';
import { rectangleFromCorners } from '../geometry/shapes';
import type { ScreenProjector } from '../geometry/pick-index';
import type { CommandContext } from '../commands/command-context';
import type { ShapeId } from '../kernel/protocol';
import { solidsOf } from './solid-support';
import type { SketchPart } from './sketch-to-3d-recognition';

/** A sketch re-measured on the screen: millimetres right of and above its lowest point. */
export interface PerspectiveSketch {
  readonly strokes: Vec2[][];
  readonly origin: Vec3;
  readonly right: Vec3;
  readonly toward: Vec3;
  readonly pxPerMm: number;
}

/**
 * Measures strokes drawn on the ground as the viewer sees them: the ground
 * direction that looks horizontal on screen becomes "right", pixel heights
 * become millimetres at the scale of that direction. Null when the view
 * cannot show the ground there.
 */
export function perspectiveStrokes(worldStrokes: readonly (readonly Vec3[])[], project: ScreenProjector): PerspectiveSketch | null {
  const screen: Vec2[][] = [];
  let w: Vec3 | null = null;
  let s: Vec2 | null = null;
  for (const stroke of worldStrokes) {
    const pixels: Vec2[] = [];
    for (const p of stroke) {
      const q = project(p);
      if (!q) continue;
      pixels.push([q[0], q[1]]);
      if (!s || q[1] > s[1]) [w, s] = [p, [q[0], q[1]]];
    }
    if (pixels.length > 0) screen.push(pixels);
  }
  if (!w || !s) return null;
  const base: Vec3 = w;
  const at: Vec2 = s;
  const pc = project(vec3Add(base, [10, 0, 0]));
  const pl = project(vec3Add(base, [0, 10, 0]));
  if (!pc || !pl) return null;
  const c: Vec2 = [pc[0] - at[0], pc[1] - at[1]];
  const l: Vec2 = [pl[0] - at[0], pl[1] - at[1]];
  const len = Math.hypot(l[1], c[1]);
  if (len < 1e-12) return null;
  let u = l[1] / len;
  let d = -c[1] / len;
  let p: Vec2 = [(u * c[0] + d * l[0]) / 10, (u * c[1] + d * l[1]) / 10];
  if (p[0] < 0) [u, d, p] = [-u, -d, [-p[0], -p[1]]];
  const pxPerMm = Math.hypot(p[0], p[1]);
  if (!(pxPerMm > 1e-9)) return null;
  return {
    strokes: screen.map((pts) => pts.map(([x, y]): Vec2 => [(x - at[0]) / pxPerMm, (at[1] - y) / pxPerMm])),
    origin: base,
    right: [u, d, 0],
    toward: [d, -u, 0],
    pxPerMm,
  };
}

/** The upright plane through origin: x along right, y straight up, its normal towards the viewer. */
export function uprightPlane(origin: Vec3, right: Vec3, toward: Vec3): Plane {
  return {
    kind: 'xz',
    offset: 0,
    xf: [right[0], -toward[0], 0, origin[0], right[1], -toward[1], 0, origin[1], right[2], -toward[2], 1, origin[2]],
  };
}

function unitNormal(plane: Plane): Vec3 {
  return vec3Normalize(planeBasis(plane).n);
}

/** The plane moved by d along its unit normal; a tilted plane moves in its placement. */
export function offsetPlane(plane: Plane, d: number): Plane {
  const n = unitNormal(plane);
  if (plane.xf) {
    const t = vec3Scale(n, d);
    const xf = plane.xf.slice() as typeof plane.xf;
    xf[3] += t[0];
    xf[7] += t[1];
    xf[11] += t[2];
    return { ...plane, xf };
  }
  const step = vec3Sub(planeToWorld({ ...plane, offset: plane.offset + 1 }, [0, 0]), planeToWorld(plane, [0, 0]));
  return { ...plane, offset: plane.offset + Math.sign(vec3Dot(step, n)) * d };
}

const rotate = (v: Vec2, a: number): Vec2 => [v[0] * Math.cos(a) - v[1] * Math.sin(a), v[0] * Math.sin(a) + v[1] * Math.cos(a)];

/** What is previewed of a part: its outlines, the front of a box, the side view of a cylinder. */
export function partOutlines(part: SketchPart): Curve2D[] {
  switch (part.kind) {
    case 'extrude':
      return [...part.outlines];
    case 'box':
      return [rectangleFromCorners(part.corner, [part.corner[0] + part.w, part.corner[1] + part.h])];
    case 'cylinder': {
      const side: Vec2 = [-part.dir[1] * part.radius, part.dir[0] * part.radius];
      const a = part.base;
      const b: Vec2 = [a[0] + part.dir[0] * part.length, a[1] + part.dir[1] * part.length];
      const points: Vec2[] = [
        [a[0] + side[0], a[1] + side[1]],
        [b[0] + side[0], b[1] + side[1]],
        [b[0] - side[0], b[1] - side[1]],
        [a[0] - side[0], a[1] - side[1]],
      ];
      return [{ type: 'polyline', points, closed: true }];
    }
    case 'sphere':
      return [{ type: 'circle', center: part.center, radius: part.radius }];
    case 'spheroid': {
      const e = part.ellipse;
      return [{ type: 'ellipse', center: e.center, rx: e.rx, ry: e.ry, rotation: e.rotation, start: 0, sweep: 2 * Math.PI }];
    }
    case 'dome':
      return [{ type: 'polyline', points: [...part.outline], closed: true }];
  }
}

/** The lowest plane y of a part, where it would touch the ground. */
export function partBottom(part: SketchPart): number {
  switch (part.kind) {
    case 'cylinder': {
      const endY = part.base[1] + part.dir[1] * part.length;
      return Math.min(part.base[1], endY) - part.radius * Math.abs(part.dir[0]);
    }
    case 'sphere':
      return part.center[1] - part.radius;
    case 'box':
      return part.corner[1];
    default:
      return partOutlines(part).reduce((low, c) => tessellateCurve(c, 0.5).pts.reduce((m, p) => Math.min(m, p[1]), low), Infinity);
  }
}

/**
 * The kernel shape of a part on the build plane. In perspective mode the part
 * is centred on the plane (it stands upright facing the viewer); otherwise it
 * rests on the plane.
 */
export async function buildPart(ctx: CommandContext, plane: Plane, part: SketchPart, height: number, perspective: boolean): Promise<ShapeId> {
  const geo = solidsOf(ctx).geo;
  const n = unitNormal(plane);
  const S = (p: Vec2, t: number): Vec3 => vec3Add(planeToWorld(plane, p), vec3Scale(n, t));
  const lift = perspective ? 0 : 1;
  const profiles = (curves: readonly Curve2D[], on: Plane = plane) => curves.map((curve) => ({ curve, plane: on }));
  switch (part.kind) {
    case 'extrude':
      return perspective
        ? geo.call<ShapeId>('extrude', profiles(part.outlines), height / 2, true)
        : geo.call<ShapeId>('extrude', profiles(part.outlines), height, false);
    case 'box': {
      if (plane.xf) {
        // The kernel's box follows the world axes; on a tilted plane the drawn front face raised
        // along the normal is the box that was drawn.
        const front = profiles(partOutlines(part));
        return perspective
          ? geo.call<ShapeId>('extrude', front, part.depth / 2, true)
          : geo.call<ShapeId>('extrude', front, part.depth, false);
      }
      const far: Vec2 = [part.corner[0] + part.w, part.corner[1] + part.h];
      return geo.call<ShapeId>('box', S(part.corner, perspective ? -part.depth / 2 : 0), S(far, perspective ? part.depth / 2 : part.depth));
    }
    case 'cylinder': {
      const a = S(part.base, part.radius * lift);
      const b = S([part.base[0] + part.dir[0] * part.length, part.base[1] + part.dir[1] * part.length], part.radius * lift);
      return geo.call<ShapeId>('cylinder', a, vec3Sub(b, a), part.radius);
    }
    case 'sphere':
      return geo.call<ShapeId>('sphere', S(part.center, part.radius * lift), part.radius);
    case 'spheroid': {
      const e = part.ellipse;
      const R = Math.max(e.rx, e.ry);
      const q = Math.min(e.rx, e.ry);
      const rotation = e.ry > e.rx ? e.rotation + Math.PI / 2 : e.rotation;
      const dir: Vec2 = rotate([1, 0], rotation);
      const tip: Vec2 = [e.center[0] + dir[0] * R, e.center[1] + dir[1] * R];
      const tail: Vec2 = [e.center[0] - dir[0] * R, e.center[1] - dir[1] * R];
      const profile: Curve2D = {
        type: 'polycurve',
        segments: [
          { type: 'ellipse', center: e.center, rx: R, ry: q, rotation, start: 0, sweep: Math.PI },
          { type: 'line', a: tail, b: tip },
        ],
      };
      const id = await geo.call<ShapeId>('revolve', profiles([profile]), S(tip, 0), S(tail, 0), 360);
      if (perspective) return id;
      try {
        return await geo.call<ShapeId>('transform', id, xfTranslation(vec3Scale(n, q)));
      } finally {
        geo.call('release', [id]).catch(() => undefined);
      }
    }
    case 'dome': {
      let gx = 0;
      let gy = 0;
      for (const p of part.outline) {
        gx += p[0];
        gy += p[1];
      }
      gx /= part.outline.length;
      gy /= part.outline.length;
      const sections = Array.from({ length: 8 }, (_, i) => {
        const a = ((-90 + (i + 0.5) * 22.5) * Math.PI) / 180;
        const k = Math.cos(a);
        const points = part.outline.map((p): Vec2 => [gx + (p[0] - gx) * k, gy + (p[1] - gy) * k]);
        return { curve: { type: 'polyline', points, closed: true } as Curve2D, plane: offsetPlane(plane, part.depth * (lift + Math.sin(a))) };
      });
      return geo.call<ShapeId>('loft', sections, true, false);
    }
  }
}
