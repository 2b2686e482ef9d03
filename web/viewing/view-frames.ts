// The frames of the view slots over the canvas: an outline per view shown (the active one marked,
// a light one over a light background) with its title button. A click on a title makes the view
// active and opens its menu once no second click came within 300 ms; two clicks maximise the view
// (or bring the four back) instead.
import type { SlotRect } from './view-layout';

/** How one slot's frame looks; no rect: the slot is not shown. */
export interface ViewFrameLook {
  readonly rect: SlotRect | null;
  readonly label: string;
  readonly active: boolean;
  readonly light: boolean;
}

export interface ViewFramesHost {
  setActive(slot: number): void;
  toggleMaximize(slot: number): void;
  openMenu(slot: number, button: HTMLButtonElement): void;
}

const titleDoubleClickMs = 300;

export class ViewFrames {
  frames: HTMLDivElement[] = [];
  titles: HTMLButtonElement[] = [];
  private titleTimer: ReturnType<typeof setTimeout> | null = null;
  private titleClickSlot: number | null = null;

  constructor(
    private readonly overlay: HTMLDivElement,
    private readonly host: ViewFramesHost,
  ) {}

  /** Builds the frames anew for the slots' looks. */
  build(looks: readonly ViewFrameLook[]): void {
    this.overlay.replaceChildren();
    this.frames = [];
    this.titles = [];
    looks.forEach((look, i) => {
      const rect = look.rect;
      if (!rect) return;
      const frame = document.createElement('div');
      frame.className = 'vp-frame';
      if (look.active) frame.classList.add('active');
      if (look.light) frame.classList.add('light-bg');
      Object.assign(frame.style, {
        left: `${rect.x}px`,
        top: `${rect.y}px`,
        width: `${rect.width}px`,
        height: `${rect.height}px`,
      });
      const label = look.label;
      const title = document.createElement('button');
      title.type = 'button';
      title.className = 'vp-title';
      title.textContent = `${label} ▾`;
      title.setAttribute('aria-label', `${label} – Ansichtsmenü`);
      title.title = 'Klick: Menü · Doppelklick: Vollbild';
      title.addEventListener('pointerdown', (e) => e.stopPropagation());
      title.addEventListener('click', (e) => {
        e.stopPropagation();
        this.onTitle(i, title);
      });
      frame.appendChild(title);
      this.overlay.appendChild(frame);
      this.frames[i] = frame;
      this.titles[i] = title;
    });
  }

  dispose(): void {
    if (this.titleTimer) clearTimeout(this.titleTimer);
  }

  private onTitle(slot: number, button: HTMLButtonElement): void {
    if (this.titleTimer && this.titleClickSlot === slot) {
      clearTimeout(this.titleTimer);
      this.titleTimer = null;
      this.titleClickSlot = null;
      this.host.toggleMaximize(slot);
      return;
    }
    if (this.titleTimer) clearTimeout(this.titleTimer);
    this.host.setActive(slot);
    this.titleClickSlot = slot;
    this.titleTimer = setTimeout(() => {
      this.titleTimer = null;
      this.titleClickSlot = null;
      // the frames may have been rebuilt meanwhile; hand over the current button of the slot
      this.host.openMenu(slot, this.titles[slot] ?? button);
    }, titleDoubleClickMs);
  }
}
