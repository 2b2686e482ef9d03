// SVG path data and elliptical arcs as drawing curves, in the path's own user
// units (the reader maps them to millimetres afterwards).
import type { Arc2D, Curve2D, Ellipse2D, Line2D, PolyCurveSegment } from '../geometry/curve';
import { openNurbs } from '../geometry/nurbs';
import type { Vec2 } from '../geometry/vec';

const lineTolerance = 1e-12;
const closeTolerance = 1e-9;

/**
 * The endpoint-parametrised arc of SVG as a curve: nothing when end equals
 * start, a line when a radius is 0, radii grown when they cannot reach the
 * end. `rotation` is in degrees, as in the path data.
 */
export function svgArc(
  start: Vec2,
  rx: number,
  ry: number,
  rotation: number,
  largeArc: boolean,
  sweep: boolean,
  end: Vec2,
): Arc2D | Ellipse2D | Line2D | null {
  if (start[0] === end[0] && start[1] === end[1]) return null;
  let a = Math.abs(rx);
  let b = Math.abs(ry);
  if (a === 0 || b === 0) return { type: 'line', a: [start[0], start[1]], b: [end[0], end[1]] };
  const phi = (rotation * Math.PI) / 180;
  const cp = Math.cos(phi);
  const sp = Math.sin(phi);
  const hx = (start[0] - end[0]) / 2;
  const hy = (start[1] - end[1]) / 2;
  const x1 = cp * hx + sp * hy;
  const y1 = -sp * hx + cp * hy;
  const lambda = (x1 * x1) / (a * a) + (y1 * y1) / (b * b);
  if (lambda > 1) {
    const s = Math.sqrt(lambda);
    a *= s;
    b *= s;
  }
  const num = a * a * b * b - a * a * y1 * y1 - b * b * x1 * x1;
  const den = a * a * y1 * y1 + b * b * x1 * x1;
  const root = (largeArc !== sweep ? 1 : -1) * Math.sqrt(Math.max(0, num / den));
  const cx1 = (root * a * y1) / b;
  const cy1 = (-root * b * x1) / a;
  const center: Vec2 = [cp * cx1 - sp * cy1 + (start[0] + end[0]) / 2, sp * cx1 + cp * cy1 + (start[1] + end[1]) / 2];
  const theta = Math.atan2((y1 - cy1) / b, (x1 - cx1) / a);
  let delta = Math.atan2((-y1 - cy1) / b, (-x1 - cx1) / a) - theta;
  while (delta > Math.PI) delta -= 2 * Math.PI;
  while (delta <= -Math.PI) delta += 2 * Math.PI;
  // The centre already lies on the side the flags ask for; the sweep flag picks the sense.
  if (!sweep && delta > 0) delta -= 2 * Math.PI;
  if (sweep && delta < 0) delta += 2 * Math.PI;
  if (Math.abs(a - b) <= 1e-9 * Math.max(a, b)) {
    return { type: 'arc', center, radius: a, start: theta + phi, sweep: delta };
  }
  return { type: 'ellipse', center, rx: a, ry: b, rotation: phi, start: theta, sweep: delta };
}

/** Reads commands, numbers and single-digit arc flags from path data. */
class PathScanner {
  private i = 0;
  constructor(private readonly d: string) {}

  private skipSeparators(): void {
    while (this.i < this.d.length && /[\s,]/.test(this.d[this.i])) this.i++;
  }

  /** The next command letter, or null when a number (or the end) comes next. */
  command(): string | null {
    this.skipSeparators();
    const c = this.d[this.i];
    if (c !== undefined && /[MLHVCSQTAZmlhvcsqtaz]/.test(c)) {
      this.i++;
      return c;
    }
    return null;
  }

  atNumber(): boolean {
    this.skipSeparators();
    return /^[+-]?(?:\d|\.\d)/.test(this.d.slice(this.i, this.i + 3));
  }

  atEnd(): boolean {
    this.skipSeparators();
    return this.i >= this.d.length;
  }

  number(): number | null {
    this.skipSeparators();
    const m = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.exec(this.d.slice(this.i, this.i + 64));
    if (!m) return null;
    this.i += m[0].length;
    return Number(m[0]);
  }

  flag(): boolean | null {
    this.skipSeparators();
    const c = this.d[this.i];
    if (c !== '0' && c !== '1') return null;
    this.i++;
    return c === '1';
  }
}

const argCounts: Readonly<Record<string, number>> = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, T: 2, A: 7, Z: 0 };

/** One curve per subpath of the path data. Malformed data ends the reading at the fault. */
export function parseSvgPath(d: string): Curve2D[] {
  const out: Curve2D[] = [];
  const scan = new PathScanner(d);
  let cur: Vec2 = [0, 0];
  let subStart: Vec2 = [0, 0];
  let segments: PolyCurveSegment[] = [];
  let lastCubic: Vec2 | null = null;
  let lastQuad: Vec2 | null = null;
  let command: string | null = null;

  const flush = () => {
    const curve = subpathCurve(segments);
    if (curve) out.push(curve);
    segments = [];
  };
  const line = (to: Vec2) => {
    if (Math.hypot(to[0] - cur[0], to[1] - cur[1]) >= lineTolerance) {
      segments.push({ type: 'line', a: cur, b: to });
    }
    cur = to;
  };

  for (;;) {
    const letter = scan.command();
    // Path data must begin with a move; anything else has no start point.
    if (letter && command === null && letter !== 'M' && letter !== 'm') break;
    if (letter) command = letter;
    else if (command === null || command === 'Z' || command === 'z' || !scan.atNumber()) break;
    const upper: string = command.toUpperCase();
    const rel: boolean = command !== upper;
    if (upper === 'Z') {
      if (Math.hypot(subStart[0] - cur[0], subStart[1] - cur[1]) > closeTolerance) {
        segments.push({ type: 'line', a: cur, b: subStart });
      }
      cur = subStart;
      flush();
      lastCubic = lastQuad = null;
      continue;
    }
    const args: number[] = [];
    let ok = true;
    for (let k = 0; k < argCounts[upper]; k++) {
      const isFlag = upper === 'A' && (k === 3 || k === 4);
      const v = isFlag ? scan.flag() : scan.number();
      if (v === null) {
        ok = false;
        break;
      }
      args.push(typeof v === 'boolean' ? (v ? 1 : 0) : v);
    }
    if (!ok) break;
    const pt = (x: number, y: number): Vec2 => (rel ? [cur[0] + x, cur[1] + y] : [x, y]);
    let cubic: Vec2 | null = null;
    let quad: Vec2 | null = null;
    switch (upper) {
      case 'M':
        flush();
        cur = pt(args[0], args[1]);
        subStart = cur;
        // Further pairs after a move are lines.
        command = rel ? 'l' : 'L';
        break;
      case 'L':
        line(pt(args[0], args[1]));
        break;
      case 'H':
        line([rel ? cur[0] + args[0] : args[0], cur[1]]);
        break;
      case 'V':
        line([cur[0], rel ? cur[1] + args[0] : args[0]]);
        break;
      case 'C':
      case 'S': {
        const c1: Vec2 =
          upper === 'C' ? pt(args[0], args[1]) : lastCubic ? [2 * cur[0] - lastCubic[0], 2 * cur[1] - lastCubic[1]] : cur;
        const c2 = upper === 'C' ? pt(args[2], args[3]) : pt(args[0], args[1]);
        const end = upper === 'C' ? pt(args[4], args[5]) : pt(args[2], args[3]);
        segments.push(openNurbs([cur, c1, c2, end], 3));
        cur = end;
        cubic = c2;
        break;
      }
      case 'Q':
      case 'T': {
        const c: Vec2 =
          upper === 'Q' ? pt(args[0], args[1]) : lastQuad ? [2 * cur[0] - lastQuad[0], 2 * cur[1] - lastQuad[1]] : cur;
        const end = upper === 'Q' ? pt(args[2], args[3]) : pt(args[0], args[1]);
        segments.push(openNurbs([cur, c, end], 2));
        cur = end;
        quad = c;
        break;
      }
      case 'A': {
        const end = pt(args[5], args[6]);
        const arc = svgArc(cur, args[0], args[1], args[2], args[3] === 1, args[4] === 1, end);
        if (arc) segments.push(arc);
        cur = end;
        break;
      }
    }
    lastCubic = cubic;
    lastQuad = quad;
    if (scan.atEnd()) break;
  }
  flush();
  return out;
}

/** A single segment stays itself, lines alone become a polyline, anything else a polycurve. */
function subpathCurve(segments: readonly PolyCurveSegment[]): Curve2D | null {
  if (segments.length === 0) return null;
  if (segments.length === 1) return segments[0];
  if (segments.every((s) => s.type === 'line')) {
    const lines = segments as readonly Line2D[];
    const points: Vec2[] = [lines[0].a, ...lines.map((l) => l.b)];
    const first = points[0];
    const last = points[points.length - 1];
    const closed = Math.hypot(first[0] - last[0], first[1] - last[1]) <= closeTolerance;
    // The closing flag stands for the last side; the end point is not repeated.
    if (closed) points.pop();
    return { type: 'polyline', points, closed };
  }
  return { type: 'polycurve', segments: segments.slice() };
}
