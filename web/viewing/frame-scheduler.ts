// The views' one frame scheduler: whoever changed something visible asks for a frame, and any
// number of asks before it comes are drawn as one. The drawing itself never asks, so a view that
// nothing changes stays idle.

export class FrameScheduler {
  private booked = false;
  private stopped = false;

  constructor(private readonly draw: () => void) {}

  /** True while a frame is booked and not yet drawn. */
  get pending(): boolean {
    return this.booked;
  }

  /** Books one frame at the next animation frame (after 16 ms where there are none); nothing once stopped. */
  request(): void {
    if (this.booked || this.stopped) return;
    this.booked = true;
    const run = () => {
      this.booked = false;
      if (!this.stopped) this.draw();
    };
    if (typeof requestAnimationFrame !== 'undefined') requestAnimationFrame(run);
    else setTimeout(run, 16);
  }

  /** No frame is drawn from now on, not even one already booked. */
  stop(): void {
    this.stopped = true;
  }
}
