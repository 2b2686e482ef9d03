// 3D affine transforms: twelve numbers, a row-major 3x4 matrix
// [r00 r01 r02 tx, r10 r11 r12 ty, r20 r21 r22 tz] with an implicit last row
// [0 0 0 1]. An absent transform means the identity. Used as the placement
// `xf` of bodies and tilted planes.
import type { Vec3 } from './vec';

export type Transform3D = [
  number, number, number, number,
  number, number, number, number,
  number, number, number, number,
];

export const xfIdentity: Transform3D = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0];

export function xfApply(m: Transform3D | undefined, p: Vec3): Vec3 {
  if (!m) return [p[0], p[1], p[2]];
  const [x, y, z] = p;
  return [
    m[0] * x + m[1] * y + m[2] * z + m[3],
    m[4] * x + m[5] * y + m[6] * z + m[7],
    m[8] * x + m[9] * y + m[10] * z + m[11],
  ];
}

/** The linear part only, for direction vectors. */
export function xfApplyVector(m: Transform3D | undefined, v: Vec3): Vec3 {
  if (!m) return [v[0], v[1], v[2]];
  const [x, y, z] = v;
  return [m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z, m[8] * x + m[9] * y + m[10] * z];
}

/** Inverse of a rigid transform: transpose(R)·(p − t). */
export function xfApplyInverse(m: Transform3D | undefined, p: Vec3): Vec3 {
  if (!m) return [p[0], p[1], p[2]];
  const x = p[0] - m[3];
  const y = p[1] - m[7];
  const z = p[2] - m[11];
  return [
    m[0] * x + m[4] * y + m[8] * z,
    m[1] * x + m[5] * y + m[9] * z,
    m[2] * x + m[6] * y + m[10] * z,
  ];
}

export function xfTranslation(t: Vec3): Transform3D {
  return [1, 0, 0, t[0], 0, 1, 0, t[1], 0, 0, 1, t[2]];
}

/** a·b: b is applied first, then a. */
export function xfMultiply(a: Transform3D, b: Transform3D): Transform3D {
  const r = new Array<number>(12) as Transform3D;
  for (let row = 0; row < 3; row++) {
    for (let col = 0; col < 4; col++) {
      let sum = 0;
      for (let k = 0; k < 3; k++) sum += a[row * 4 + k] * b[k * 4 + col];
      if (col === 3) sum += a[row * 4 + 3];
      r[row * 4 + col] = sum;
    }
  }
  return r;
}

/** True when m is absent or every entry lies within 1e-12 of the identity. */
export function xfIsIdentity(m: Transform3D | undefined): boolean {
  if (!m) return true;
  for (let i = 0; i < 12; i++) if (Math.abs(m[i] - xfIdentity[i]) > 1e-12) return false;
  return true;
}

export function xfDeterminant(m: Transform3D): number {
  return (
    m[0] * (m[5] * m[10] - m[6] * m[9]) -
    m[1] * (m[4] * m[10] - m[6] * m[8]) +
    m[2] * (m[4] * m[9] - m[5] * m[8])
  );
}

/** True when the 3x3 part turns the handedness over. */
export function xfIsMirroring(m: Transform3D | undefined): boolean {
  return m ? xfDeterminant(m) < 0 : false;
}

/** A new array of x, y, z triples with every point transformed. */
export function xfTransformPositions(m: Transform3D | undefined, positions: Float32Array): Float32Array {
  const out = new Float32Array(positions.length);
  if (!m) {
    out.set(positions);
    return out;
  }
  for (let i = 0; i + 2 < positions.length; i += 3) {
    const x = positions[i];
    const y = positions[i + 1];
    const z = positions[i + 2];
    out[i] = m[0] * x + m[1] * y + m[2] * z + m[3];
    out[i + 1] = m[4] * x + m[5] * y + m[6] * z + m[7];
    out[i + 2] = m[8] * x + m[9] * y + m[10] * z + m[11];
  }
  return out;
}
