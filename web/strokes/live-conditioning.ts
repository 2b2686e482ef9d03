// Conditioning of a stroke while it is drawn. The pointer only ever adds
// samples to the end of the raw stroke, and thinning and moving averages only
// look a few points ahead, so each stage keeps what it built and redoes only
// the tail the new samples can reach. The result after every update is exactly
// conditionStroke of the whole raw stroke so far.

import { hypot2 } from '../geometry/vec';
import { conditionStroke, smoothingPasses, straightenStroke, type ConditioningSettings } from './conditioning';
import type { StrokePoint } from './stroke-point';

/** A stage's output and how many of its leading points are the same as after the last update. */
interface StageOutput {
  readonly points: readonly StrokePoint[];
  readonly stable: number;
}

/** thinStroke, continued sample by sample. */
class ThinStage {
  private seen = 0;
  private lastSeen: StrokePoint | null = null;
  /** The points thinning keeps, before the last one is moved to where the pen is. */
  private readonly kept: StrokePoint[] = [];
  private lastIndex = 0;
  private readonly out: StrokePoint[] = [];

  /** Whether raw continues the samples seen so far. */
  continues(raw: readonly StrokePoint[]): boolean {
    return raw.length >= this.seen && (this.seen === 0 || raw[this.seen - 1] === this.lastSeen);
  }

  update(raw: readonly StrokePoint[], minDistance: number, smooth: boolean): StageOutput {
    const n = raw.length;
    const kept = this.kept;
    const before = kept.length;
    if (n === 0) return { points: this.out, stable: 0 };
    if (this.seen === 0) {
      kept.push(raw[0]);
      this.lastIndex = 0;
      this.seen = 1;
    }
    for (let i = this.seen; i < n; i++) {
      const last = kept[kept.length - 1];
      if (hypot2(raw[i][0] - last[0], raw[i][1] - last[1]) >= minDistance) {
        kept.push(raw[i]);
        this.lastIndex = i;
      }
    }
    this.seen = n;
    this.lastSeen = raw[n - 1];
    const k = kept.length;
    // Only the last kept point may have stood in for the pen's position before.
    const keptStable = before >= 1 ? Math.max(1, before - 1) : 0;
    const smoothNow = smooth && k >= 3;
    const smoothBefore = smooth && before >= 3;
    const stable = smoothNow ? (smoothBefore ? Math.max(1, keptStable - 1) : Math.min(1, keptStable)) : keptStable;
    const end = k > 1 && this.lastIndex !== n - 1 ? raw[n - 1] : kept[k - 1];
    const at = (j: number): StrokePoint => (j === k - 1 ? end : kept[j]);
    const out = this.out;
    out.length = Math.min(out.length, stable);
    for (let i = out.length; i < k; i++) {
      if (!smoothNow || i === 0 || i === k - 1) {
        out.push(at(i));
        continue;
      }
      const a = at(i - 1);
      const b = at(i);
      const c = at(i + 1);
      out.push([(a[0] + 2 * b[0] + c[0]) / 4, (a[1] + 2 * b[1] + c[1]) / 4, (a[2] + 2 * b[2] + c[2]) / 4]);
    }
    return { points: out, stable };
  }
}

/** One movingAverage pass, continued: running sums grow with the input, only the tail's windows are averaged again. */
class AverageStage {
  private readonly sx: number[] = [0];
  private readonly sy: number[] = [0];
  private readonly sp: number[] = [0];
  private readonly out: StrokePoint[] = [];
  private smoothed = false;

  constructor(private readonly half: number) {}

  update(input: StageOutput): StageOutput {
    const q = input.points;
    const n = q.length;
    const half = this.half;
    const { sx, sy, sp } = this;
    const summed = Math.min(sx.length - 1, input.stable);
    sx.length = sy.length = sp.length = summed + 1;
    for (let i = summed; i < n; i++) {
      sx.push(sx[i] + q[i][0]);
      sy.push(sy[i] + q[i][1]);
      sp.push(sp[i] + q[i][2]);
    }
    if (half <= 0 || n < 3) {
      this.smoothed = false;
      return input;
    }
    const sQ = input.stable;
    let stable: number;
    let keep: number;
    if (this.smoothed) {
      // Inner point i averages the window i − k … i + k, k = min(half, i): it
      // stays while the window lies in the unchanged input.
      let i = sQ - 1;
      while (i >= 1 && i + Math.min(half, i) + 1 > sQ) i--;
      stable = keep = sQ >= 1 ? i + 1 : 0;
    } else {
      stable = Math.min(1, sQ);
      keep = 0;
    }
    this.smoothed = true;
    const out = this.out;
    out.length = Math.min(out.length, keep);
    for (let i = out.length; i < n; i++) {
      if (i === 0 || i === n - 1) {
        out.push(q[i]);
        continue;
      }
      const k = Math.min(half, i, n - 1 - i);
      const lo = i - k;
      const hi = i + k + 1;
      const count = hi - lo;
      out.push([(sx[hi] - sx[lo]) / count, (sy[hi] - sy[lo]) / count, (sp[hi] - sp[lo]) / count]);
    }
    return { points: out, stable };
  }
}

const sameSettings = (a: ConditioningSettings, b: ConditioningSettings): boolean =>
  a.minDistance === b.minDistance &&
  a.thinSmooth === b.thinSmooth &&
  !!a.straight === !!b.straight &&
  a.strength === b.strength &&
  a.strong === b.strong;

/** Conditions the growing raw list of the stroke being drawn (the same array, samples only added at its end). */
export class LiveConditioning {
  private raw: readonly StrokePoint[] | null = null;
  private settings: ConditioningSettings | null = null;
  private thin = new ThinStage();
  private passes: AverageStage[] = [];

  /**
   * conditionStroke(raw, settings), redoing only what the samples added since
   * the last call change. The list is the conditioning's own and changes with
   * the next call (a copy per pointer move would cost the stroke's length
   * each time): a caller that keeps it copies it.
   */
  update(raw: readonly StrokePoint[], settings: ConditioningSettings): readonly StrokePoint[] {
    if (raw !== this.raw || !this.settings || !sameSettings(settings, this.settings) || !this.thin.continues(raw)) {
      this.raw = raw;
      this.settings = settings;
      this.thin = new ThinStage();
      this.passes = settings.straight ? [] : smoothingPasses(settings.strength, settings.strong).map((h) => new AverageStage(h));
    }
    if (raw.length === 0) return conditionStroke(raw, settings);
    let stage = this.thin.update(raw, settings.minDistance, settings.thinSmooth);
    if (settings.straight) return straightenStroke(stage.points, settings.straight.spacing, settings.straight.snap);
    for (const pass of this.passes) stage = pass.update(stage);
    return stage.points;
  }
}
