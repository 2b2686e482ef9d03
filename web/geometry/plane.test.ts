import { describe, expect, it } from 'vitest';
import { affineApply, affineDeterminant, affineMirror, affineMultiply, affineRotation, affineUniformScale } from './affine';
import type { Plane } from './plane';
import {
  normalBasis,
  planeBasis,
  planeFrame,
  planePointToPlane,
  planeToWorld,
  planeToWorldInto,
  samePlane,
  samePlaneCoordinates,
  transformPlane,
  worldToPlane,
  xfFromPlaneAffine,
} from './plane';
import type { Transform3D } from './transform';
import { xfApply, xfIsIdentity, xfMultiply, xfTranslation } from './transform';
import type { Vec2, Vec3 } from './vec';
import { normalizeAngle, vec3Cross, vec3Dot, vec3Length, vecNormalize } from './vec';

function rotationX(angle: number, t: Vec3 = [0, 0, 0]): Transform3D {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return [1, 0, 0, t[0], 0, c, -s, t[1], 0, s, c, t[2]];
}

function rotationZ(angle: number, t: Vec3 = [0, 0, 0]): Transform3D {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return [c, -s, 0, t[0], s, c, 0, t[1], 0, 0, 1, t[2]];
}

const tilted: Plane = { kind: 'xy', offset: 0, xf: xfMultiply(rotationZ(0.7, [3, -4, 12]), rotationX(0.4)) };

describe('plane mapping', () => {
  it.each<[string, Plane]>([
    ['xy', { kind: 'xy', offset: 2.5 }],
    ['xz', { kind: 'xz', offset: -7 }],
    ['yz', { kind: 'yz', offset: 11 }],
    ['tilted', tilted],
    ['tilted xz', { kind: 'xz', offset: 0, xf: rotationX(1.1, [1, 2, 3]) }],
  ])('places points written into a given array exactly where planeToWorld does (%s)', (_name, plane) => {
    const out: Vec3 = [NaN, NaN, NaN];
    for (const p of [[0, 0], [123.456, -78.9], [-1e4, 3e3], [0.1, 0.7]] as Vec2[]) {
      expect(planeToWorldInto(plane, p, out)).toEqual(planeToWorld(plane, p));
      expect(planeToWorldInto(plane, new Float64Array(p), out)).toEqual(planeToWorld(plane, p));
    }
  });

  it('places a point of the xz plane and reads it back', () => {
    const plane: Plane = { kind: 'xz', offset: 5 };
    expect(planeToWorld(plane, [2, 3])).toEqual([2, 5, 3]);
    expect(worldToPlane(plane, [2, 5, 3])).toEqual([2, 3]);
    expect(planeFrame(plane).n).toEqual([0, -1, 0]);
  });

  it.each<[string, Plane]>([
    ['xy', { kind: 'xy', offset: 2 }],
    ['xz', { kind: 'xz', offset: -7 }],
    ['yz', { kind: 'yz', offset: 11 }],
    ['tilted', tilted],
    ['tilted yz', { kind: 'yz', offset: 0, xf: rotationX(1.1, [1, 2, 3]) }],
  ])('round trip plane → world → plane on %s', (_name, plane) => {
    for (const p of [[0, 0], [123.456, -78.9], [-1e4, 3e3]] as Vec2[]) {
      const back = worldToPlane(plane, planeToWorld(plane, p));
      expect(Math.hypot(back[0] - p[0], back[1] - p[1])).toBeLessThan(1e-9);
    }
  });

  it('projects a point off the plane along the normal', () => {
    const f = planeFrame(tilted);
    const onPlane = planeToWorld(tilted, [5, 6]);
    const off: Vec3 = [onPlane[0] + 3 * f.n[0], onPlane[1] + 3 * f.n[1], onPlane[2] + 3 * f.n[2]];
    const back = worldToPlane(tilted, off);
    expect(back[0]).toBeCloseTo(5, 9);
    expect(back[1]).toBeCloseTo(6, 9);
  });

  it('gives the same basis written out for axis planes as through the frame', () => {
    for (const plane of [{ kind: 'xy', offset: 1 }, { kind: 'xz', offset: 2 }, { kind: 'yz', offset: 3 }] as Plane[]) {
      expect(planeBasis(plane)).toEqual(planeFrame(plane));
    }
  });

  it('completes a normal to a right-handed unit frame', () => {
    for (const n of [[0, 0, 1], [1, 0, 0], [0.6, 0, 0.8], [0, -1, 0]] as Vec3[]) {
      const { x, y } = normalBasis(n);
      expect(vec3Length(x)).toBeCloseTo(1, 12);
      expect(vec3Dot(x, n)).toBeCloseTo(0, 12);
      const c = vec3Cross(x, y);
      expect(c[0]).toBeCloseTo(n[0], 12);
      expect(c[1]).toBeCloseTo(n[1], 12);
      expect(c[2]).toBeCloseTo(n[2], 12);
    }
  });
});

describe('samePlane', () => {
  it('compares axis planes by kind and offset', () => {
    expect(samePlane({ kind: 'xy', offset: 0 }, { kind: 'xy', offset: 1e-7 })).toBe(true);
    expect(samePlane({ kind: 'xy', offset: 0 }, { kind: 'xy', offset: 1e-5 })).toBe(false);
    expect(samePlane({ kind: 'xy', offset: 0 }, { kind: 'xz', offset: 0 })).toBe(false);
  });

  it('keeps an axis plane apart from a tilted plane lying on it', () => {
    expect(samePlane({ kind: 'xy', offset: 0 }, { kind: 'xy', offset: 0, xf: rotationZ(0.3) })).toBe(false);
  });

  // Tilted planes that coincide as point sets but whose 2D frames differ:
  // samePlane says yes, the coordinates of one are not those of the other.
  const turned: Plane = { ...tilted, xf: xfMultiply(tilted.xf!, rotationZ(0.5)) };
  const shifted: Plane = { ...tilted, xf: xfMultiply(tilted.xf!, xfTranslation([10, 0, 0])) };
  const flipped: Plane = { ...tilted, xf: xfMultiply(tilted.xf!, rotationX(Math.PI)) };

  it.each<[string, Plane]>([
    ['turned in the plane', turned],
    ['shifted in the plane', shifted],
    ['with a flipped normal', flipped],
  ])('a tilted plane %s is the same plane but not the same coordinates', (_name, other) => {
    expect(samePlane(tilted, other)).toBe(true);
    expect(samePlaneCoordinates(tilted, other)).toBe(false);
    const p: Vec2 = [7, 3];
    const mapped = planePointToPlane(tilted, other, p);
    const w1 = planeToWorld(tilted, p);
    const w2 = planeToWorld(other, mapped);
    expect(Math.hypot(w1[0] - w2[0], w1[1] - w2[1], w1[2] - w2[2])).toBeLessThan(1e-9);
  });

  it('accepts equal frames as the same coordinates', () => {
    expect(samePlaneCoordinates(tilted, { ...tilted, xf: [...tilted.xf!] as Transform3D })).toBe(true);
    expect(samePlaneCoordinates({ kind: 'xz', offset: 1 }, { kind: 'xz', offset: 1 })).toBe(true);
  });
});

describe('transformPlane', () => {
  it('turns the xy plane a quarter about x into the xz plane with a clean map', () => {
    const r = transformPlane({ kind: 'xy', offset: 0 }, rotationX(Math.PI / 2))!;
    expect(r.plane).toEqual({ kind: 'xz', offset: 0 });
    for (const v of r.m.slice(0, 4)) expect([0, 1, -1]).toContain(v);
    // The mapped entity lands where the 3D transform puts it.
    const p: Vec2 = [3, 4];
    const expected = xfApply(rotationX(Math.PI / 2), planeToWorld({ kind: 'xy', offset: 0 }, p));
    const got = planeToWorld(r.plane, affineApply(r.m, p));
    expect(got[0]).toBeCloseTo(expected[0], 12);
    expect(got[1]).toBeCloseTo(expected[1], 12);
    expect(got[2]).toBeCloseTo(expected[2], 12);
  });

  it('turns the xy plane 30° about x into a tilted xy plane with a rigid xf', () => {
    const m = rotationX(Math.PI / 6, [1, 2, 3]);
    const r = transformPlane({ kind: 'xy', offset: 0 }, m)!;
    expect(r.plane.kind).toBe('xy');
    expect(r.plane.offset).toBe(0);
    const xf = r.plane.xf!;
    const f = planeFrame(r.plane);
    expect(vec3Length(f.u)).toBeCloseTo(1, 12);
    expect(vec3Length(f.v)).toBeCloseTo(1, 12);
    expect(vec3Dot(f.u, f.v)).toBeCloseTo(0, 12);
    expect(xf[3]).toBe(1);
    for (const p of [[0, 0], [5, -2], [-3, 8]] as Vec2[]) {
      const expected = xfApply(m, planeToWorld({ kind: 'xy', offset: 0 }, p));
      const got = planeToWorld(r.plane, affineApply(r.m, p));
      expect(Math.hypot(got[0] - expected[0], got[1] - expected[1], got[2] - expected[2])).toBeLessThan(1e-9);
    }
  });

  it('refuses a transform that flattens the plane onto a line', () => {
    expect(transformPlane({ kind: 'xy', offset: 0 }, [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0])).toBeNull();
  });

  it('builds the 3D transform of an in-plane map that scales the normal distance', () => {
    const plane: Plane = { kind: 'xz', offset: 2 };
    const m = affineRotation(0.3, [1, 1]);
    const xf = xfFromPlaneAffine(plane, m, 2);
    const r: Vec3 = [4, 5, -1];
    const q = affineApply(m, [4, -1]);
    const got = xfApply(xf, r);
    expect(got[0]).toBeCloseTo(q[0], 12);
    expect(got[1]).toBeCloseTo(2 + (5 - 2) * 2, 12);
    expect(got[2]).toBeCloseTo(q[1], 12);
  });
});

describe('vectors, affine maps and transforms', () => {
  it('handles the small cases', () => {
    expect(vecNormalize([1e-16, 0])).toEqual([0, 0]);
    expect(normalizeAngle(-Math.PI / 2)).toBeCloseTo((3 * Math.PI) / 2, 15);
    expect(normalizeAngle(-1e-18)).toBeLessThan(2 * Math.PI);
    expect(xfIsIdentity(undefined)).toBe(true);
    expect(xfMultiply(xfTranslation([1, 2, 3]), xfTranslation([4, 5, 6]))).toEqual(xfTranslation([5, 7, 9]));
  });

  it('tells similarities, mirrors and shears apart', () => {
    const mirror = affineMirror([1, 2], [1, 1]);
    expect(affineUniformScale(mirror)).toBeCloseTo(1, 15);
    expect(affineDeterminant(mirror)).toBeCloseTo(-1, 15);
    expect(affineUniformScale([1, 0, 0.5, 1, 0, 0])).toBeNull();
    expect(affineUniformScale(affineMultiply(affineRotation(0.4), [3, 0, 0, 3, 1, 1]))).toBeCloseTo(3, 12);
    const p = affineApply(mirror, [1, 2]);
    expect(p[0]).toBeCloseTo(1, 15);
    expect(p[1]).toBeCloseTo(2, 15);
  });
});
