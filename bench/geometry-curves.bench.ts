// Evaluation and tessellation throughput per curve kind, in points per second.
// The baseline, measured in the same run, is a hand-written loop that computes
// points of a circle with cos and sin into fresh arrays: the least any
// evaluation of a curved kind can cost. Ratios below 1 are slower than it.
import { test } from 'vitest';
import type { Curve2D } from '../web/geometry/curve';
import { curveDomain, curvePointAt } from '../web/geometry/curve';
import { curveSegments } from '../web/geometry/pieces';
import { closedNurbs, interpolateNurbs } from '../web/geometry/nurbs';
import { tessellateCurve } from '../web/geometry/tessellate';
import type { Vec2 } from '../web/geometry/vec';
import { bestTimePerCall } from './timing';

const wave: Vec2[] = [];
for (let i = 0; i < 40; i++) wave.push([i * 10, 20 * Math.sin(i * 0.7)]);

const kinds: Record<string, Curve2D> = {
  line: { type: 'line', a: [0, 0], b: [100, 40] },
  polyline: { type: 'polyline', points: wave, closed: true },
  arc: { type: 'arc', center: [0, 0], radius: 50, start: 0.2, sweep: 4 },
  circle: { type: 'circle', center: [0, 0], radius: 100 },
  ellipse: { type: 'ellipse', center: [0, 0], rx: 120, ry: 40, rotation: 0.3, start: 0, sweep: 2 * Math.PI },
  'nurbs (cubic, 40 points)': interpolateNurbs(wave, 3),
  'nurbs (closed cubic)': closedNurbs(wave.slice(0, 12), 3),
  polycurve: {
    type: 'polycurve',
    segments: [
      { type: 'line', a: [0, 0], b: [100, 0] },
      { type: 'arc', center: [100, 50], radius: 50, start: -Math.PI / 2, sweep: Math.PI },
      ...curveSegments({ type: 'polyline', points: [[100, 100], [0, 100], [0, 0]], closed: false }),
    ],
  },
};

/** Points per second of fn, which produces `points` points per call (best of a few timed rounds). */
function throughput(points: number, fn: () => void): number {
  return (points / bestTimePerCall(fn)) * 1000;
}

let sink = 0;

test('curve evaluation and tessellation throughput', () => {
  const n = 10_000;
  const baseline = throughput(n, () => {
    for (let i = 0; i < n; i++) {
      const th = (2 * Math.PI * i) / n;
      const p: Vec2 = [100 * Math.cos(th), 100 * Math.sin(th)];
      sink += p[0];
    }
  });
  const rows: string[] = [];
  const fmt = (x: number) => (x / 1e6).toFixed(2).padStart(8);
  rows.push(`baseline (cos/sin loop): ${fmt(baseline)} M points/s`);
  rows.push(`${'kind'.padEnd(26)} ${'eval M/s'.padStart(9)} ${'ratio'.padStart(6)}  ${'tess M/s'.padStart(9)} ${'ratio'.padStart(6)}  points@0.02mm`);
  for (const [name, c] of Object.entries(kinds)) {
    const [t0, t1] = curveDomain(c);
    const evalRate = throughput(n, () => {
      for (let i = 0; i < n; i++) sink += curvePointAt(c, t0 + ((t1 - t0) * i) / n)[0];
    });
    const count = tessellateCurve(c, 0.02).pts.length;
    const tessRate = throughput(count, () => {
      sink += tessellateCurve(c, 0.02).pts.length;
    });
    rows.push(
      `${name.padEnd(26)} ${fmt(evalRate)}  ${(evalRate / baseline).toFixed(2).padStart(6)}  ${fmt(tessRate)}  ${(tessRate / baseline)
        .toFixed(2)
        .padStart(6)}  ${count}`,
    );
  }
  console.log(rows.join('\n'));
  if (sink === 0.123) console.log('');
});
