// Nesting and ordering of the contours of one operation over many curves (a sign with
// letters that have counters), at 100, 1,000 and 10,000 curves: the grid-based forms
// against the all-pairs forms they replaced, measured in the same run. Prints the time of
// each and how it grows per tenfold size; the all-pairs forms grow with the square.
//   npx vitest run --config bench/machining-bench.config.ts bench/machining-contours.bench.ts
import { test } from 'vitest';
import type { ContourPath } from '../web/geometry/contour';
import type { Curve2D } from '../web/geometry/curve';
import { curveToContour, nestingDepths, orderContours } from '../web/machining/contours';
import { nestingDepthsAllPairs, orderContoursAllPairs } from '../web/machining/testing/contours-reference';
import { bestMs } from './timing';

/** n curves: letters 10 mm wide in rows of 100, each an outline with a round counter. */
function sign(n: number): ContourPath[] {
  const out: Curve2D[] = [];
  for (let i = 0; out.length < n; i++) {
    const x = (i % 100) * 12;
    const y = Math.floor(i / 100) * 16;
    out.push({ type: 'polyline', points: [[x, y], [x + 10, y], [x + 10, y + 14], [x, y + 14]], closed: true });
    if (out.length < n) out.push({ type: 'circle', center: [x + 5, y + 7], radius: 3 });
  }
  return out.map(curveToContour);
}

test('nesting and order of 100, 1,000 and 10,000 curves', () => {
  const sizes = [100, 1000, 10_000];
  for (const [name, fast, slow] of [
    ['nestingDepths', (p: ContourPath[]) => nestingDepths(p), (p: ContourPath[]) => nestingDepthsAllPairs(p)],
    ['orderContours', (p: ContourPath[]) => orderContours(p), (p: ContourPath[]) => orderContoursAllPairs(p)],
  ] as const) {
    let prevFast = 0;
    let prevSlow = 0;
    for (const n of sizes) {
      const paths = sign(n);
      const large = n >= 10_000;
      const f = bestMs(() => fast(paths), 3);
      // The all-pairs forms take close to a minute at the largest size: one call there.
      const s = bestMs(() => slow(paths), large ? 1 : 3, large ? 0 : 1);
      const grow = (now: number, prev: number) => (prev > 0 ? `×${(now / prev).toFixed(1)}` : '');
      // Each row as soon as it is measured: the largest all-pairs runs take a while.
      console.log(
        `${name.padEnd(14)} ${String(n).padStart(6)} curves: grid ${f.toFixed(1).padStart(8)} ms ${grow(f, prevFast).padStart(7)}` +
          ` | all pairs ${s.toFixed(1).padStart(9)} ms ${grow(s, prevSlow).padStart(7)} | speed-up ×${(s / f).toFixed(1)}`,
      );
      prevFast = f;
      prevSlow = s;
    }
  }
}, 900_000); // the all-pairs forms take about a minute at 10,000 curves on an idle machine, far longer on a busy one

