// Joining curves end to end into chains, and exploding chains into segments.
import type { Curve2D, Line2D, PolyCurveSegment } from './curve';
import { curveEnd, curveStart, isCurveClosed } from './curve';
import { curveSegments, reverseCurve } from './pieces';
import { simplifyCurve } from './simplify';
import type { Vec2 } from './vec';
import { joinTolerance, vecDist } from './vec';

function reversedSegments(c: Curve2D): PolyCurveSegment[] {
  return curveSegments(reverseCurve(c));
}

/**
 * Chains open curves whose ends meet within tol (reversing them where
 * needed); closed curves pass through unchanged and come first.
 */
export function joinCurves(curves: Curve2D[], tol: number = joinTolerance): Curve2D[] {
  const result: Curve2D[] = curves.filter((c) => isCurveClosed(c));
  const remaining = curves.filter((c) => !isCurveClosed(c));
  while (remaining.length > 0) {
    let chain = curveSegments(remaining.shift() as Curve2D);
    for (;;) {
      const start = curveStart(chain[0]);
      const end = curveEnd(chain[chain.length - 1]);
      if (chain.length > 1 && vecDist(start, end) <= tol) break;
      const near = (p: Vec2, q: Vec2) => vecDist(p, q) <= tol;
      let matched = false;
      for (let i = 0; i < remaining.length; i++) {
        const c = remaining[i];
        const cs = curveStart(c);
        const ce = curveEnd(c);
        if (near(cs, end)) chain = [...chain, ...curveSegments(c)];
        else if (near(ce, end)) chain = [...chain, ...reversedSegments(c)];
        else if (near(ce, start)) chain = [...curveSegments(c), ...chain];
        else if (near(cs, start)) chain = [...reversedSegments(c), ...chain];
        else continue;
        remaining.splice(i, 1);
        matched = true;
        break;
      }
      if (!matched) break;
    }
    const tidy = snapJoints(chain);
    result.push(tidy.length === 1 ? tidy[0] : simplifyCurve({ type: 'polycurve', segments: tidy }));
  }
  return result;
}

/** Line joints made exact: a line after a line starts where the first ends; a closing line gap within 0.01 mm is closed. */
function snapJoints(chain: PolyCurveSegment[]): PolyCurveSegment[] {
  const out = chain.slice();
  for (let i = 1; i < out.length; i++) {
    const prev = out[i - 1];
    const cur = out[i];
    if (prev.type === 'line' && cur.type === 'line') out[i] = { type: 'line', a: [prev.b[0], prev.b[1]], b: cur.b };
  }
  const first = out[0];
  const last = out[out.length - 1];
  if (out.length > 1 && first.type === 'line' && last.type === 'line' && vecDist(last.b, first.a) <= joinTolerance) {
    out[out.length - 1] = { type: 'line', a: last.a, b: [first.a[0], first.a[1]] } as Line2D;
  }
  return out;
}

/** A polyline or polycurve as its segments; any other curve as itself. */
export function explodeCurve(curve: Curve2D): Curve2D[] {
  if (curve.type === 'polyline' || curve.type === 'polycurve') return curveSegments(curve);
  return [curve];
}
