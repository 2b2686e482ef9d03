// Curves of the kinds real drawings hold, for tests and benchmarks: imported
// SVG paths (lines and cubic Béziers in one polycurve) and converted sketch
// strokes (one cubic B-spline through many control points). Seeded, so every
// run sees the same drawing.
import type { Curve2D, Nurbs2D, PolyCurveSegment } from '../curve';
import type { Vec2 } from '../vec';

/** A seeded generator of numbers in [0, 1). */
export function seededRandom(seed: number): () => number {
  let s = seed % 2147483647 || 1;
  return () => (s = (s * 16807) % 2147483647) / 2147483647;
}

function cubic(p0: Vec2, p1: Vec2, p2: Vec2, p3: Vec2): Nurbs2D {
  return { type: 'nurbs', degree: 3, points: [p0, p1, p2, p3], knots: [0, 0, 0, 0, 1, 1, 1, 1] };
}

/**
 * An SVG-style outline of `segments` pieces around (x, y), about `size` mm
 * across with a wobbly edge, as imported shapes are: every third piece a
 * line, the rest cubic Béziers bulging a little off their chords.
 */
export function svgPath(rnd: () => number, x: number, y: number, size: number, segments = 60): Curve2D {
  const out: PolyCurveSegment[] = [];
  const corner = (i: number): Vec2 => {
    const a = (2 * Math.PI * i) / segments;
    const r = (size / 2) * (1 + (rnd() - 0.5) * 0.3);
    return [x + r * Math.cos(a), y + r * Math.sin(a)];
  };
  const first = corner(0);
  let p = first;
  for (let i = 1; i <= segments; i++) {
    const q = i === segments ? first : corner(i);
    if (i % 3 === 0) out.push({ type: 'line', a: p, b: q });
    else {
      const d: Vec2 = [q[0] - p[0], q[1] - p[1]];
      const n: Vec2 = [-d[1], d[0]];
      const b1 = (rnd() - 0.5) * 0.4;
      const b2 = (rnd() - 0.5) * 0.4;
      const c1: Vec2 = [p[0] + d[0] / 3 + n[0] * b1, p[1] + d[1] / 3 + n[1] * b1];
      const c2: Vec2 = [p[0] + (2 * d[0]) / 3 + n[0] * b2, p[1] + (2 * d[1]) / 3 + n[1] * b2];
      out.push(cubic(p, c1, c2, q));
    }
    p = q;
  }
  return { type: 'polycurve', segments: out };
}

/** An outline like svgPath whose edge passes near (x, y): its centre lies half its size away in a random direction. */
export function svgPathThrough(rnd: () => number, x: number, y: number, size: number, segments = 60): Curve2D {
  const a = rnd() * 2 * Math.PI;
  return svgPath(rnd, x + (size / 2) * Math.cos(a), y + (size / 2) * Math.sin(a), size, segments);
}

/** A converted sketch stroke: a clamped cubic B-spline of `count` control points along a wavy path of `length` mm. */
export function sketchCurve(rnd: () => number, x: number, y: number, length: number, angle: number, count = 45): Nurbs2D {
  const points: Vec2[] = [];
  const dir: Vec2 = [Math.cos(angle), Math.sin(angle)];
  const side: Vec2 = [-dir[1], dir[0]];
  const wave = rnd() * 6;
  for (let i = 0; i < count; i++) {
    const u = (i / (count - 1) - 0.5) * length;
    const off = Math.sin(i * 0.35 + wave) * length * 0.06 + (rnd() - 0.5) * length * 0.01;
    points.push([x + dir[0] * u + side[0] * off, y + dir[1] * u + side[1] * off]);
  }
  const inner = count - 3;
  const knots = [0, 0, 0, 0];
  for (let i = 1; i < inner; i++) knots.push(i / inner);
  knots.push(1, 1, 1, 1);
  return { type: 'nurbs', degree: 3, points, knots };
}
