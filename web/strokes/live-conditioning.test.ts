import { describe, expect, it } from 'vitest';
import { conditionStroke, type ConditioningSettings } from './conditioning';
import { LiveConditioning } from './live-conditioning';
import type { StrokePoint } from './stroke-point';

function rawStroke(count: number, step: number, pressure: (i: number) => number): StrokePoint[] {
  return Array.from({ length: count }, (_, i) => {
    const s = i * step;
    return [s + 0.02 * Math.sin(i * 2.3), 5 * Math.sin(s / 6) + 0.03 * Math.cos(i * 1.9), pressure(i)] as StrokePoint;
  });
}

/** The pointer resting now and then: repeated samples and jitter below the thinning distance. */
function withPauses(raw: readonly StrokePoint[]): StrokePoint[] {
  return raw.flatMap((p, i) => (i % 29 === 4 ? [p, ...Array.from({ length: 9 }, (_, k) => [p[0] + (k % 3) * 1e-3, p[1], p[2]] as StrokePoint)] : [p]));
}

const strokes: [string, StrokePoint[]][] = [
  ['dense samples', rawStroke(300, 0.04, (i) => 0.5 + 0.4 * Math.sin(i / 11))],
  ['sparse samples', rawStroke(150, 0.9, () => 0.5)],
  ['pauses', withPauses(rawStroke(300, 0.1, (i) => (i % 40) / 40))],
  ['a tap', [[1, 2, 0.7]]],
  ['two samples', [[1, 2, 0.7], [1.01, 2, 0.2]]],
  ['a flick', rawStroke(6, 0.3, () => 0.9)],
];

const base: ConditioningSettings = { minDistance: 0.05, thinSmooth: true, straight: null, strength: 0.5, strong: false };
const settings: [string, ConditioningSettings][] = [
  ['default smoothing', base],
  ['no smoothing', { ...base, strength: 0 }],
  ['full smoothing, wide thinning', { ...base, strength: 1, minDistance: 0.7 }],
  ['fine brush, stabiliser off', { ...base, strength: 0, strong: true, thinSmooth: false, minDistance: 0.02 }],
  ['fine brush, one pass', { ...base, strength: 0.4, strong: true }],
  ['fine brush, two passes', { ...base, strength: 0.6, strong: true }],
  ['fine brush, three passes', { ...base, strength: 0.9, strong: true }],
  ['straight', { ...base, straight: { spacing: 0.25 } }],
  ['straight and snapped', { ...base, straight: { spacing: 0.5, snap: (a, b) => [b[0], a[1]] } }],
];

describe('LiveConditioning', () => {
  it('gives exactly conditionStroke of the samples so far after every batch', () => {
    for (const [name, s] of settings) {
      for (const [strokeName, raw] of strokes) {
        for (const batch of [1, 4, 33]) {
          const live = new LiveConditioning();
          const growing: StrokePoint[] = [];
          for (let at = 0; at < raw.length; ) {
            const end = Math.min(raw.length, at + batch);
            while (at < end) growing.push(raw[at++]);
            expect(live.update(growing, s), `${name}, ${strokeName}, ${growing.length} of ${batch}`).toEqual(conditionStroke(growing, s));
          }
        }
      }
    }
  });

  it('starts over for another stroke or other settings', () => {
    const live = new LiveConditioning();
    const a = rawStroke(80, 0.1, () => 0.5);
    const b = rawStroke(60, 0.1, () => 0.3).map((p) => [p[0] + 3, p[1], p[2]] as StrokePoint);
    expect(live.update(a, base)).toEqual(conditionStroke(a, base));
    expect(live.update(b, base)).toEqual(conditionStroke(b, base));
    const strong = { ...base, strength: 0.9, strong: true };
    expect(live.update(b, strong)).toEqual(conditionStroke(b, strong));
    expect(live.update([], strong)).toEqual([]);
  });
});
