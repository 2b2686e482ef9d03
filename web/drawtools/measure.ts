// What the details box measures on a curve, where it points, and how a typed
// measure changes the curve. Lengths in mm, angles in degrees.
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';

export type MeasureKind = 'length' | 'angle' | 'radius' | 'diameter';

export interface Measure {
  readonly kind: MeasureKind;
  /** mm, or degrees for angles. */
  readonly value: number;
}

export const measureLabels: Readonly<Record<MeasureKind, string>> = {
  length: 'Länge',
  angle: 'Winkel',
  radius: 'Radius',
  diameter: 'Durchmesser',
};

const deg = 180 / Math.PI;

/** Direction of a → b in degrees within [0, 360). */
export function directionDegrees(a: Vec2, b: Vec2): number {
  let d = Math.atan2(b[1] - a[1], b[0] - a[0]) * deg;
  if (d < 0) d += 360;
  if (Math.abs(d - 360) <= 1e-9 || d >= 360) d = 0;
  return d;
}

/** Degrees rounded to a tenth in German form, e.g. "37,3°". */
export function formatAngle(degrees: number): string {
  const text = Number(degrees.toFixed(1));
  return `${Object.is(text, -0) ? 0 : text}`.replace('.', ',') + '°';
}

/** An angle as typed: decimal comma allowed, a trailing "°" ignored; anything else gives null. */
export function parseAngleText(text: string): number | null {
  let t = text.trim().replace(',', '.');
  if (t.endsWith('°')) t = t.slice(0, -1).trim();
  if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

export function curveMeasures(curve: Curve2D): Measure[] {
  switch (curve.type) {
    case 'line':
      return [
        { kind: 'length', value: Math.hypot(curve.b[0] - curve.a[0], curve.b[1] - curve.a[1]) },
        { kind: 'angle', value: directionDegrees(curve.a, curve.b) },
      ];
    case 'circle':
      return [{ kind: 'diameter', value: 2 * curve.radius }];
    case 'arc':
      return [
        { kind: 'radius', value: curve.radius },
        { kind: 'angle', value: Math.abs(curve.sweep) * deg },
      ];
    default:
      return [];
  }
}

/** The plane point the box points at, or null for curves without measures. */
export function measureAnchor(curve: Curve2D): Vec2 | null {
  switch (curve.type) {
    case 'line':
      return [(curve.a[0] + curve.b[0]) / 2, (curve.a[1] + curve.b[1]) / 2];
    case 'circle': {
      const s = Math.SQRT1_2 * curve.radius;
      return [curve.center[0] + s, curve.center[1] + s];
    }
    case 'arc': {
      const t = curve.start + curve.sweep / 2;
      return [curve.center[0] + curve.radius * Math.cos(t), curve.center[1] + curve.radius * Math.sin(t)];
    }
    default:
      return null;
  }
}

/** The curve with the measure set to the value, or null when that is not possible. */
export function applyMeasure(curve: Curve2D, kind: MeasureKind, value: number): Curve2D | null {
  if (!Number.isFinite(value)) return null;
  switch (curve.type) {
    case 'line': {
      const dx = curve.b[0] - curve.a[0];
      const dy = curve.b[1] - curve.a[1];
      const length = Math.hypot(dx, dy);
      if (kind === 'length' && value > 0) {
        const dir = length < 1e-12 ? 0 : Math.atan2(dy, dx);
        return { type: 'line', a: curve.a, b: [curve.a[0] + value * Math.cos(dir), curve.a[1] + value * Math.sin(dir)] };
      }
      if (kind === 'angle') {
        const t = value / deg;
        return { type: 'line', a: curve.a, b: [curve.a[0] + length * Math.cos(t), curve.a[1] + length * Math.sin(t)] };
      }
      return null;
    }
    case 'circle':
      if (kind === 'diameter' && value > 0) return { ...curve, radius: value / 2 };
      if (kind === 'radius' && value > 0) return { ...curve, radius: value };
      return null;
    case 'arc':
      if (kind === 'radius' && value > 0) return { ...curve, radius: value };
      if (kind === 'angle' && value > 0 && value < 360) return { ...curve, sweep: ((curve.sweep < 0 ? -1 : 1) * value) / deg };
      return null;
    default:
      return null;
  }
}
