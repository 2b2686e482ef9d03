// Brings the live view's drawing scene to a drawing that brings many new records (the first whole
// scene of a big drawing) in portions, each in a task of its own, so that the page keeps answering:
// the drawing scene builds every free-hand stroke the moment it is handed over, and ten thousand
// of them take seconds. The first portion is small and goes in a task after the one that shows the
// drawing (opening the live view is work enough for one task). A drawing that shares all but a few
// records with the one shown (a change) is handed over at once. While portions go in, a frame is drawn only every few seconds: a frame of
// a big drawing under a software renderer takes longer than many portions.
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { tailAdditionMax } from '../viewing/drawing-scene';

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
export const feedAtOnce = 100;
/** New records in the first portion: the drawing scene's code is not warmed up by then. */
export const feedFirstPortion = 16;

/** What a feed tells of its progress. */
export interface FeedHooks {
  /** The target has the first portion (or the whole list, when it went over at once). */
  readonly first?: () => void;
  /** The target has the whole list. */
  readonly done?: () => void;
}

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
   * last portion hands over `entities` itself.
   */
  show(entities: readonly Entity[], layers: readonly DrawingLayer[], hooks: FeedHooks = {}): void {
    this.cancel();
    const had = new Set(this.shown);
    const rank = new Int32Array(entities.length).fill(-1);
    let fresh = 0;
    entities.forEach((e, i) => {
      if (!had.has(e)) rank[i] = fresh++;
    });
    if (fresh <= feedAtOnce) {
      this.hand(entities, layers);
      hooks.first?.();
      hooks.done?.();
      return;
    }
    let upTo = 0;
    let portion = feedFirstPortion;
    let steppedAt = clock();
    const step = () => {
      const isFirst = upTo === 0;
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
      // large, and no more than the drawing scene adds at the end of its drawing order one by
      // one: a larger addition orders all areas anew, a cost that grows with what is shown.
      const perRecord = Math.max(1e-3, (clock() - started) / Math.max(1, upTo - before));
      portion = Math.max(1, Math.min(portion * 2, Math.floor(feedBudgetMs / perRecord), tailAdditionMax));
      if (isFirst) hooks.first?.();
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
        hooks.done?.();
      }
    };
    this.timer = setTimeout(step, 0);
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
