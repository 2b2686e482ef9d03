// The transform attribute of SVG: a list of functions composed left to right,
// so that the rightmost one acts first.
import type { Affine2D } from '../geometry/affine';
import { affineIdentity, affineMultiply, affineRotation, affineTranslation } from '../geometry/affine';

const numberPattern = /[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/g;

/** The map of a transform list; unknown functions and malformed matrices count as identity. */
export function parseSvgTransform(text: string): Affine2D {
  let m: Affine2D = affineIdentity;
  const functions = /([a-zA-Z]+)\s*\(([^)]*)\)/g;
  for (let f = functions.exec(text); f; f = functions.exec(text)) {
    const args = (f[2].match(numberPattern) ?? []).map(Number);
    m = affineMultiply(m, transformFunction(f[1], args));
  }
  return m;
}

const rad = (deg: number) => (deg * Math.PI) / 180;

function transformFunction(name: string, a: readonly number[]): Affine2D {
  switch (name) {
    case 'matrix':
      return a.length === 6 ? [a[0], a[1], a[2], a[3], a[4], a[5]] : affineIdentity;
    case 'translate':
      return a.length >= 1 ? affineTranslation([a[0], a[1] ?? 0]) : affineIdentity;
    case 'scale': {
      if (a.length < 1) return affineIdentity;
      const sy = a[1] ?? a[0];
      return [a[0], 0, 0, sy, 0, 0];
    }
    case 'rotate':
      if (a.length < 1) return affineIdentity;
      return affineRotation(rad(a[0]), a.length >= 3 ? [a[1], a[2]] : [0, 0]);
    case 'skewX':
      return a.length >= 1 ? [1, 0, Math.tan(rad(a[0])), 1, 0, 0] : affineIdentity;
    case 'skewY':
      return a.length >= 1 ? [1, Math.tan(rad(a[0])), 0, 1, 0, 0] : affineIdentity;
    default:
      return affineIdentity;
  }
}
