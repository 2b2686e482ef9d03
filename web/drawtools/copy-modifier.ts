// The copy modifier: turns a gumball drag into placing a copy while the
// source stays. Armed by a tap on its button, held while the button is down;
// a drag started while it is active (or pressed during the drag) copies.
export class CopyModifier {
  armed = false;
  held = false;
  used = false;
  latched = false;
  hadSelection = false;

  constructor(private readonly onChange: () => void = () => undefined) {}

  get active(): boolean {
    return this.armed || this.held;
  }

  get copying(): boolean {
    return this.latched;
  }

  setArmed(on: boolean): void {
    this.hadSelection = false;
    if (this.armed === on) return;
    this.armed = on;
    this.onChange();
  }

  /** The button went down; `draggingNow` when a gumball drag already runs. */
  press(draggingNow: boolean): void {
    this.held = true;
    this.used = draggingNow;
    if (draggingNow) this.latched = true;
    this.onChange();
  }

  /** The button went up; a tap that did not serve a drag toggles armed. */
  release(tap: boolean): void {
    this.held = false;
    if (tap && !this.used) {
      this.armed = !this.armed;
      this.hadSelection = true;
    }
    this.used = false;
    this.onChange();
  }

  startDrag(): void {
    this.latched = this.active;
    if (this.held) this.used = true;
  }

  /** Whether the drag that ends copied. */
  endDrag(): boolean {
    const copied = this.latched;
    this.latched = false;
    return copied;
  }

  /** Reports the selection size: an empty selection disarms once a selection has been seen. */
  selection(count: number): void {
    if (count > 0) this.hadSelection = true;
    else if (this.hadSelection && this.armed) {
      this.armed = false;
      this.onChange();
    }
  }
}
