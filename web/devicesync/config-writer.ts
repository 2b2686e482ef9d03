// Writes a configuration to the page's storage only when its text changed, and no more often
// than once per interval: storage writes are synchronous, and a peer that sends messages as fast
// as it can must not turn each of them into one. The last state is always written in the end.
export class ConfigWriter<T> {
  private lastText: string | null = null;
  private lastAt = Number.NEGATIVE_INFINITY;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private latest: { value: T } | null = null;

  constructor(
    private readonly save: (value: T) => boolean,
    private readonly intervalMs: number,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** The state already in storage (as it was read), so that storing it again writes nothing. */
  remember(value: T): void {
    this.lastText = JSON.stringify(value);
  }

  /** Stores `value`: at once when `immediate` or the interval has passed, else at its end. */
  write(value: T, immediate = false): void {
    this.latest = { value };
    if (!immediate && this.timer !== null) return; // the pending write takes the latest state
    const wait = immediate ? 0 : this.lastAt + this.intervalMs - this.now();
    if (wait <= 0) {
      this.flush();
      return;
    }
    this.timer = setTimeout(() => this.flush(), wait);
  }

  /** Writes the latest state now if it differs from what storage holds. */
  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const latest = this.latest;
    this.latest = null;
    if (!latest) return;
    const text = JSON.stringify(latest.value);
    if (text === this.lastText) return;
    if (this.save(latest.value)) {
      this.lastText = text;
      this.lastAt = this.now();
    }
  }
}
