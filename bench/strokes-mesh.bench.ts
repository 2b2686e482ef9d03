// Cost of conditioning and meshing one free-hand stroke, in µs per point, for
// strokes of 500 to 8,000 points. The baseline, measured in the same run, is a
// hand-written loop that writes a plain quad strip (two triangles per segment,
// no caps, no widths) for the same points: the least any stroke mesh can cost.
// The frame budget is 16.7 ms; a 2,000-point stroke should take a small part of it.
import { test } from 'vitest';
import { smoothStroke, thinStroke } from '../web/strokes/conditioning';
import { strokeTriangles, strokeVertexStreams } from '../web/strokes/stroke-mesh';
import type { StrokePoint } from '../web/strokes/stroke-point';
import { bestTimePerCall } from './timing';

function rawStroke(count: number): StrokePoint[] {
  // 0.1 mm between raw pointer samples, a gentle curve with varying pressure
  return Array.from({ length: count }, (_, i) => {
    const s = i * 0.1;
    return [s, 15 * Math.sin(s / 20) + 0.05 * Math.sin(i * 1.3), 0.4 + 0.3 * Math.sin(i / 50)] as StrokePoint;
  });
}

let sink = 0;

function quadStrip(points: readonly StrokePoint[]): number[] {
  const out: number[] = [];
  for (let k = 0; k + 1 < points.length; k++) {
    const [x0, y0] = points[k];
    const [x1, y1] = points[k + 1];
    out.push(x0, y0 + 0.5, x0, y0 - 0.5, x1, y1 + 0.5, x0, y0 - 0.5, x1, y1 - 0.5, x1, y1 + 0.5);
  }
  return out;
}

const cases: { name: string; run: (raw: readonly StrokePoint[]) => number }[] = [
  {
    name: 'condition (thin + smooth 0.5)',
    run: (raw) => smoothStroke(thinStroke(raw, 0.05), 0.5).length,
  },
  {
    name: 'condition + mesh, ink (solid)',
    run: (raw) => strokeTriangles(smoothStroke(thinStroke(raw, 0.05), 0.5), { brush: 'ink', width: 1.2 }).length,
  },
  {
    name: 'condition + streams, pencil HB',
    run: (raw) => strokeVertexStreams(smoothStroke(thinStroke(raw, 0.05), 0.5), { brush: 'pencilHB', width: 0.45 }).uv.length,
  },
  {
    name: 'condition + mesh, oil (bristles)',
    run: (raw) => strokeTriangles(smoothStroke(thinStroke(raw, 0.05), 0.5), { brush: 'oil', width: 7 }).length,
  },
  {
    name: 'condition + mesh, chalk (grain dots)',
    run: (raw) => strokeTriangles(smoothStroke(thinStroke(raw, 0.05), 0.5), { brush: 'chalk', width: 3 }).length,
  },
];

test('stroke conditioning and meshing cost per point', () => {
  const sizes = [500, 1000, 2000, 4000, 8000];
  const rows: string[] = [];
  for (const size of sizes) {
    const raw = rawStroke(size);
    const base = bestTimePerCall(() => {
      sink += quadStrip(raw).length;
    });
    rows.push(`${String(size).padStart(5)} points  baseline quad strip: ${((base * 1000) / size).toFixed(3)} µs/point`);
    for (const c of cases) {
      const ms = bestTimePerCall(() => {
        sink += c.run(raw);
      });
      rows.push(
        `        ${c.name.padEnd(38)} ${((ms * 1000) / size).toFixed(3)} µs/point  ` +
          `${ms.toFixed(3)} ms  ${(ms / base).toFixed(1)}× baseline  ${((ms / 16.7) * 100).toFixed(1)} % of a frame`,
      );
    }
  }
  console.log(['', ...rows, `(sink ${sink > 0 ? 'ok' : '0'})`].join('\n'));
});
