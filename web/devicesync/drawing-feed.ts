// Brings the live view's drawing scene to a drawing that brings many new records (the first whole
// scene of a big drawing) in portions, each in a task of its own, so that the page keeps answering:
// the drawing scene builds every free-hand stroke the moment it is handed over, and ten thousand
// of them take seconds. A drawing that shares all but a few records with the one shown (a change)
// is handed over at once. While portions go in, a frame is drawn only every few seconds: a frame of
// a big drawing under a software renderer takes longer than many portions.
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';

export interface FeedTarget {
  update(entities: readonly Entity[], layers: readonly DrawingLayer[]): void;
  /** Told of each change of the target (the view books a frame); held while a portion is handed. */
  onChange: (() => void) | null;
}

/** Time one portion may take, in ms. */
export const feedBudgetMs = 40;
/**
 * A frame for what is there at most this often while a feed runs: a frame of a big drawing can
 * take longer than many portions.
 */
export const feedFrameMs = 2000;
/** New records handed over at once without portions. */
export const feedFirstPortion = 100;

const clock = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());

export class DrawingFeed {
  private readonly target: FeedTarget;
  private readonly onStep: () => void;
  /** The list last handed to the target. */
  private shown: readonly Entity[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** `onStep` runs after a portion now and then (a frame for what is there), and after the last. */
  constructor(target: FeedTarget, onStep: () => void) {
    this.target = target;
    this.onStep = onStep;
  }

  /** A feed is under way. */
  get busy(): boolean {
    return this.timer !== null;
  }

  /**
   * Hands the list to the target, at once or in portions of its new records in drawing order; the
   * last portion hands over `entities` itself. `done` runs when the target has the whole list.
   */
  show(entities: readonly Entity[], layers: readonly DrawingLayer[], done?: () => void): void {
    this.cancel();
    const had = new Set(this.shown);
    const rank = new Int32Array(entities.length).fill(-1);
    let fresh = 0;
    entities.forEach((e, i) => {
      if (!had.has(e)) rank[i] = fresh++;
    });
    if (fresh <= feedFirstPortion) {
      this.hand(entities, layers);
      done?.();
      return;
    }
    let upTo = 0;
    let portion = feedFirstPortion;
    let steppedAt = clock();
    const step = () => {
      this.timer = null;
      const before = upTo;
      upTo = Math.min(fresh, upTo + portion);
      const started = clock();
      const list = upTo >= fresh ? entities : entities.filter((_, i) => rank[i] < upTo);
      // Without a frame for each portion: frames come as `onStep` books them.
      const told = this.target.onChange;
      this.target.onChange = null;
      try {
        this.hand(list, layers);
      } finally {
        this.target.onChange = told;
      }
      // The next portion as large as the budget allows at this portion's pace, at most twice as
      // large, and small enough against what is shown that the target takes it as a change.
      const perRecord = Math.max(1e-3, (clock() - started) / Math.max(1, upTo - before));
      portion = Math.max(1, Math.min(portion * 2, Math.floor(feedBudgetMs / perRecord), 64 + (list.length >> 3)));
      if (upTo < fresh) {
        if (clock() - steppedAt >= feedFrameMs) {
          steppedAt = clock();
          told?.();
          this.onStep();
        }
        this.timer = setTimeout(step, 0);
      } else {
        told?.();
        this.onStep();
        done?.();
      }
    };
    step();
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private hand(entities: readonly Entity[], layers: readonly DrawingLayer[]): void {
    this.shown = entities;
    this.target.update(entities, layers);
  }
}
