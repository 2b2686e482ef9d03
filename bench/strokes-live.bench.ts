// A pointer move while drawing a long stroke: the new sample is conditioned
// into the stroke and the live mesh is brought up to date. Today's way
// (conditioning continued and only the changed pieces of the mesh rebuilt) is
// measured next to the earlier way kept in bench/before (the whole stroke
// conditioned and meshed again on every move), in the same run, at 1,000 to
// 8,000 conditioned points. Target: under 4 ms per move at 8,000 points with
// the oil brush (median and worst of the timed moves). Each series starts on a
// cleared heap; the collections that fell inside its moves are listed with it.
//   npx vitest run --config bench/strokes-bench.config.ts bench/strokes-live.bench.ts
import { expect, test } from 'vitest';
import type { BufferAttribute } from 'three';
import type { SketchStroke } from '../web/document/entity';
import { xyPlane } from '../web/geometry/plane';
import { brushDefs } from '../web/strokes/brushes';
import type { ConditioningSettings } from '../web/strokes/conditioning';
import { StoredPressures } from '../web/sketching/sketch-commands';
import { LiveConditioning } from '../web/strokes/live-conditioning';
import type { StrokePoint } from '../web/strokes/stroke-point';
import { DrawingScene } from '../web/viewing/drawing-scene';
import { smoothStroke, thinStroke } from './before/strokes/conditioning';
import { gcText, stats, timeEach, type Series } from './collections';
import { strokeGeometry } from './before/strokes/stroke-scene-mesh';

/** Raw samples half the thinning distance apart on a gentle curve, pressure swinging. */
function rawStroke(count: number, step: number): StrokePoint[] {
  return Array.from({ length: count }, (_, i) => {
    const s = i * step;
    return [s, 40 * Math.sin(s / 90) + 0.1 * Math.sin(i * 1.3), 0.45 + 0.3 * Math.sin(i / 60)] as StrokePoint;
  });
}

const style = (brush: string): SketchStroke => ({ brush, color: '#223344', opacity: 0.8, width: brushDefs[brush]?.width ?? 1, pressure: [] });

const settingsFor = (s: SketchStroke): ConditioningSettings => ({
  minDistance: Math.max(0.02, 0.1 * s.width),
  thinSmooth: true,
  straight: null,
  strength: 0.3,
  strong: false,
});

interface Times {
  median: number;
  worst: number;
  s: Series;
}

let sink = 0;

/** Draws the stroke up to `points` conditioned points, then times `moves` further moves both ways. */
async function measure(brush: string, points: number, moves: number, movesBefore: number): Promise<{ now: Times; before: Times; count: number }> {
  const s = style(brush);
  const settings = settingsFor(s);
  const step = settings.minDistance / 2;
  const all = rawStroke(2 * points + 2 * moves + 10, step);
  const raw: StrokePoint[] = [];
  const live = new LiveConditioning();
  // As the sketch command hands the stroke on: with its pressures as the stroke stores them.
  const stored = new StoredPressures();
  const scene = new DrawingScene();
  const move = () => {
    raw.push(all[raw.length]);
    scene.setLiveStroke({ points: stored.update(live.update(raw, settings)), style: s, plane: xyPlane });
  };
  while (raw.length < 2 * points) move();
  const now = await timeEach(moves, move);
  const count = live.update(raw, settings).length;
  // The earlier way on the same stroke: everything again on every move.
  let last: Float32Array | null = null;
  const before = await timeEach(
    movesBefore,
    () => {
      const conditioned = smoothStroke(thinStroke(raw, settings.minDistance, true), settings.strength, false);
      const geometry = strokeGeometry(new StoredPressures().update(conditioned), s, xyPlane);
      last = (geometry.getAttribute('position') as BufferAttribute).array as Float32Array;
      sink += last.length;
      geometry.dispose();
    },
    () => raw.push(all[raw.length]),
  );
  // Both ways draw the same stroke.
  scene.setLiveStroke({ points: stored.update(live.update(raw, settings)), style: s, plane: xyPlane });
  const mesh = scene.live;
  const drawn = last as Float32Array | null;
  if (drawn && mesh) {
    const got = (mesh.geometry.getAttribute('position') as BufferAttribute).array as Float32Array;
    expect(mesh.geometry.drawRange.count * 3).toBe(drawn.length);
    expect(drawn.every((v, i) => v === got[i])).toBe(true);
  }
  return { now: stats(now), before: stats(before), count };
}

test('pointer move while drawing a long stroke', async () => {
  const rows: string[] = [
    '',
    'pointer move while drawing (ms, median / worst)     now              before           ratio (median)   collections in the moves now',
  ];
  for (const brush of ['oil', 'chalk', 'pencilHB', 'ink', 'watercolor', 'spray']) {
    for (const points of [1000, 4000, 8000]) {
      const r = await measure(brush, points, 100, points >= 8000 ? 15 : 25);
      const f = (t: Times) => `${t.median.toFixed(3).padStart(7)} / ${t.worst.toFixed(3).padStart(7)}`;
      rows.push(
        `  ${brush.padEnd(10)} ${String(r.count).padStart(5)} points                  ${f(r.now)}  ${f(r.before)}  ${(r.before.median / r.now.median).toFixed(1).padStart(6)}× faster     ${gcText(r.now.s)}`,
      );
    }
  }
  console.log([...rows, `(sink ${sink > 0 ? 'ok' : '0'})`].join('\n'));
});
