// The pointer gesture of the views as one state at a time. A press decides what the pointer
// does until it is released: navigate the view, hand a drag to whoever grabbed it, draw a
// selection window, erase, or move the view with fingers; the state's kind says which. The
// gesture knows nothing of cameras or the DOM: it reads the pointer records the views make and
// asks its host for the effects (a snapped cursor, a camera move, the selection rectangle).
import type { ScreenPoint } from './viewport-scene';
import type { PointerKind, ViewInteraction, ViewPointer } from './view-interaction';

export interface Modifiers {
  readonly shift: boolean;
  readonly ctrl: boolean;
  readonly alt: boolean;
}

/** One pointer event as the views read it: canvas pixels, the view slot under it, its modifiers. */
export interface GesturePointer {
  readonly id: number;
  /** The event's pointer type as the browser names it. */
  readonly type: string;
  readonly button: number;
  readonly buttons: number;
  readonly x: number;
  readonly y: number;
  /** The view slot under the point, or null over the gaps and outside. */
  readonly slot: number | null;
  readonly mods: Modifiers;
  readonly pressure: number;
  /** The moves the browser merged into this one, oldest first; only raw strokes ask for them. */
  samples?(): readonly GesturePointer[];
}

export type NavigationKind = 'orbit' | 'pan' | 'zoom';

interface Held {
  readonly slot: number;
  readonly pointerId: number;
  readonly start: ScreenPoint;
}

export interface TouchPoint {
  x: number;
  y: number;
  readonly start: ScreenPoint;
  readonly t0: number;
}

/** The fingers' centre and spread at the last move, to move the view by the difference. */
interface TouchCentre {
  readonly count: number;
  readonly cx: number;
  readonly cy: number;
  readonly dist: number;
}

export type GestureState =
  | { readonly kind: 'idle' }
  /** A left press that is a click until it moves past the slop and a window is wanted. */
  | ({ readonly kind: 'pressed'; readonly pointerType: PointerKind } & Held)
  | ({ readonly kind: 'window'; readonly pointerType: PointerKind } & Held)
  /** Someone took the press: a grabbed handle or a command's drag (snapped), or a stroke (raw). */
  | ({ readonly kind: 'capturing'; readonly raw: boolean; readonly pointerType: PointerKind } & Held)
  | ({
      readonly kind: 'navigating';
      readonly nav: NavigationKind;
      readonly button: number;
      readonly last: ScreenPoint;
      readonly moved: boolean;
    } & Held)
  | { readonly kind: 'erasing' }
  | {
      readonly kind: 'touch';
      readonly slot: number;
      readonly touches: ReadonlyMap<number, TouchPoint>;
      readonly prev: TouchCentre | null;
    };

/** How the fingers moved since the last move with as many fingers. */
export interface TouchMove {
  readonly count: number;
  readonly dx: number;
  readonly dy: number;
  readonly cx: number;
  readonly cy: number;
  /** Previous over current finger spread (a pinch), or null for one finger or no spread. */
  readonly pinch: number | null;
}

/** What the gesture needs of the views. */
export interface GestureHost {
  readonly interaction: ViewInteraction | undefined;
  setActive(slot: number): void;
  /** The snapped cursor at a canvas point (telling the owner when `notify`), or null off the views. */
  cursor(x: number, y: number, mods: Modifiers, notify: boolean): ViewPointer | null;
  /** The unsnapped point on the slot's plane. */
  rawPointer(slot: number, x: number, y: number, mods: Modifiers): ViewPointer | null;
  capture(pointerId: number): void;
  isOrtho(slot: number): boolean;
  navigationStarted(kind: NavigationKind): void;
  navigationEnded(kind: NavigationKind): void;
  navigate(kind: NavigationKind, slot: number, dx: number, dy: number): void;
  touchMoved(slot: number, move: TouchMove): void;
  showWindow(start: ScreenPoint, end: ScreenPoint): void;
  hideWindow(): void;
  selectWindow(slot: number, start: ScreenPoint, end: ScreenPoint, mods: Modifiers): void;
  /** A triple tap in a perspective view: the orbit centre moves to what lies there. */
  focusAt(slot: number, x: number, y: number): void;
  /** A move that no gesture holds. */
  hover(x: number, y: number, mods: Modifiers): void;
}

export const clickSlopPx = 4;
const palmGuardMs = 700;
const tapMaxMs = 350;
const tapSlopPx = 10;
const tapChainMs = 450;
const tapChainPx = 40;

const idle: GestureState = { kind: 'idle' };
const noMods: Modifiers = { shift: false, ctrl: false, alt: false };

function kindOf(type: string): PointerKind {
  return type === 'pen' ? 'pen' : type === 'touch' ? 'touch' : 'mouse';
}

function isEraser(p: GesturePointer): boolean {
  return p.type === 'pen' && (p.button === 5 || (p.buttons & 32) !== 0);
}

export class PointerGesture {
  private current: GestureState = idle;
  /** The kind and pressure of the pointer that last pressed or drew; every pointer record carries them. */
  private reading: { readonly type: PointerKind; readonly pressure: number } = { type: 'mouse', pressure: 0.5 };
  /** When the pen was last near the screen: a finger then is the palm resting. */
  private penSeenAt = -Infinity;
  private taps: { count: number; t: number; x: number; y: number } | null = null;

  constructor(
    private readonly host: GestureHost,
    private readonly now: () => number,
  ) {}

  get state(): GestureState {
    return this.current;
  }

  get pointerType(): PointerKind {
    return this.reading.type;
  }

  get pressure(): number {
    return this.reading.pressure;
  }

  /** True while a press holds a drag that leaving the views must not end (navigation, a left press). */
  get holdsDrag(): boolean {
    const k = this.current.kind;
    return k === 'navigating' || k === 'pressed' || k === 'window' || k === 'capturing';
  }

  /** A finger is ignored while the pen erases or draws and for a while after it was near. */
  palmGuard(): boolean {
    const s = this.current;
    const penDrawing = s.kind === 'capturing' && s.pointerType === 'pen';
    return s.kind === 'erasing' || penDrawing || this.now() - this.penSeenAt < palmGuardMs;
  }

  private read(p: { type: string; pressure: number }): void {
    const type = kindOf(p.type);
    this.reading = { type, pressure: type === 'pen' && p.pressure > 0 ? p.pressure : 0.5 };
  }

  /** The state a new press replaces: a window's rectangle and a navigation's look are taken down. */
  private leave(): void {
    const s = this.current;
    if (s.kind === 'window') this.host.hideWindow();
    else if (s.kind === 'navigating') this.host.navigationEnded(s.nav);
    this.current = idle;
  }

  press(p: GesturePointer): void {
    const slot = p.slot;
    if (slot === null) return;
    const s = this.current;
    // A drag someone took, and the eraser, keep the screen until their own pointer lets go; only
    // the pen takes over from a finger, as it does from fingers that navigate.
    const penOverFinger = p.type === 'pen' && s.kind === 'capturing' && s.pointerType === 'touch';
    if ((s.kind === 'capturing' && s.pointerId !== p.id && !penOverFinger) || (s.kind === 'erasing' && p.type !== 'pen')) return;
    if (p.type === 'pen') {
      this.penSeenAt = this.now();
      if (s.kind === 'touch') this.current = idle;
    } else if (p.type === 'touch' && this.palmGuard()) {
      return;
    }
    const host = this.host;
    host.setActive(slot);
    const ia = host.interaction;

    if (isEraser(p)) {
      if (ia?.onErase) {
        this.leave();
        host.capture(p.id);
        this.current = { kind: 'erasing' };
        ia.onErase(slot, [p.x, p.y]);
      }
      return;
    }

    const isTouch = p.type === 'touch';
    const fingers = this.current.kind === 'touch';
    const leftLike = (!isTouch && p.button === 0) || (isTouch && !fingers);
    if (ia && leftLike && ia.grabHandle) {
      this.read(p);
      const cursor = host.cursor(p.x, p.y, p.mods, false);
      if (cursor && ia.grabHandle(cursor)) {
        this.leave();
        host.capture(p.id);
        this.current = { kind: 'capturing', raw: false, slot, pointerId: p.id, start: [p.x, p.y], pointerType: this.reading.type };
        return;
      }
    }

    if (isTouch) {
      host.capture(p.id);
      const finger: TouchPoint = { x: p.x, y: p.y, start: [p.x, p.y], t0: this.now() };
      const now = this.current;
      if (now.kind === 'touch') {
        this.current = { ...now, touches: new Map(now.touches).set(p.id, finger), prev: null };
      } else {
        this.leave();
        this.current = { kind: 'touch', slot, touches: new Map([[p.id, finger]]), prev: null };
      }
      return;
    }

    let button = p.button;
    if (button === 0 && !ia) button = 2;
    if (button === 0 && ia) {
      this.read(p);
      const cursor = host.cursor(p.x, p.y, p.mods, true);
      if (!cursor) return;
      const answer = ia.onLeftDown?.(cursor) ?? false;
      this.leave();
      const held = { slot, pointerId: p.id, start: [p.x, p.y] as ScreenPoint, pointerType: this.reading.type };
      if (answer === false) {
        this.current = { kind: 'pressed', ...held };
      } else {
        host.capture(p.id);
        this.current = { kind: 'capturing', raw: answer === 'raw', ...held };
      }
      return;
    }
    if (button === 2 || button === 1) {
      const persp = !host.isOrtho(slot);
      const nav: NavigationKind = button === 1 ? 'pan' : p.mods.ctrl ? 'zoom' : persp && !p.mods.shift ? 'orbit' : 'pan';
      this.leave();
      host.capture(p.id);
      this.current = { kind: 'navigating', nav, slot, pointerId: p.id, button, last: [p.x, p.y], start: [p.x, p.y], moved: false };
      host.navigationStarted(nav);
    }
  }

  move(p: GesturePointer): void {
    if (p.type === 'pen') this.penSeenAt = this.now();
    const host = this.host;
    const ia = host.interaction;
    const s = this.current;
    if (s.kind === 'erasing') {
      if (p.buttons !== 0 && p.slot !== null) ia?.onErase?.(p.slot, [p.x, p.y]);
      return;
    }
    if (s.kind === 'touch') {
      const finger = s.touches.get(p.id);
      if (finger) {
        finger.x = p.x;
        finger.y = p.y;
        this.touchMove(s);
        return;
      }
    }
    if ((s.kind === 'pressed' || s.kind === 'window' || s.kind === 'capturing') && s.pointerId === p.id) {
      if (s.kind === 'pressed') {
        if (Math.hypot(p.x - s.start[0], p.y - s.start[1]) > clickSlopPx && ia?.wantsWindow?.()) {
          this.current = { ...s, kind: 'window' };
          host.showWindow(s.start, [p.x, p.y]);
        }
        return;
      }
      if (s.kind === 'window') {
        host.showWindow(s.start, [p.x, p.y]);
        return;
      }
      if (s.raw) {
        const merged = p.samples?.() ?? [];
        for (const sample of merged.length ? merged : [p]) {
          this.read(sample);
          const raw = host.rawPointer(s.slot, sample.x, sample.y, sample.mods);
          if (raw) ia?.onDrag?.(raw);
        }
        return;
      }
      this.read(p);
      const cursor = host.cursor(p.x, p.y, p.mods, true);
      if (cursor) ia?.onDrag?.(cursor);
      return;
    }
    if (s.kind === 'navigating' && s.pointerId === p.id) {
      const dx = p.x - s.last[0];
      const dy = p.y - s.last[1];
      const moved = s.moved || Math.hypot(p.x - s.start[0], p.y - s.start[1]) > clickSlopPx;
      this.current = { ...s, last: [p.x, p.y], moved };
      host.navigate(s.nav, s.slot, dx, dy);
      return;
    }
    host.hover(p.x, p.y, p.mods);
  }

  release(p: GesturePointer, cancelled: boolean): void {
    const host = this.host;
    const ia = host.interaction;
    const s = this.current;
    if (s.kind === 'erasing') {
      this.current = idle;
      ia?.onEraseEnd?.();
      return;
    }
    if (s.kind === 'touch' && s.touches.has(p.id)) {
      this.touchEnd(s, p, cancelled);
      return;
    }
    if ((s.kind === 'pressed' || s.kind === 'window' || s.kind === 'capturing') && s.pointerId === p.id) {
      this.current = idle;
      if (p.type === 'pen') this.penSeenAt = this.now();
      const inside = p.slot !== null;
      if (s.kind === 'window') {
        host.hideWindow();
        if (!cancelled) host.selectWindow(s.slot, s.start, [p.x, p.y], p.mods);
      } else if (s.kind === 'capturing' && s.raw) {
        const raw = host.rawPointer(s.slot, p.x, p.y, p.mods);
        if (raw) ia?.onDragEnd?.(raw);
        else ia?.onDragCancel?.();
      } else if (s.kind === 'capturing') {
        const cursor = !cancelled && inside ? host.cursor(p.x, p.y, p.mods, true) : null;
        if (cursor) ia?.onDragEnd?.(cursor);
        else ia?.onDragCancel?.();
      } else if (!cancelled && inside) {
        const cursor = host.cursor(p.x, p.y, p.mods, true);
        if (cursor) ia?.onLeftClick?.(cursor);
      }
      return;
    }
    if (s.kind === 'navigating' && s.pointerId === p.id) {
      this.current = idle;
      host.navigationEnded(s.nav);
      if (!s.moved && !cancelled) {
        if (s.button === 2) ia?.onRightClick?.();
        else if (s.button === 1) ia?.onMiddleClick?.(s.slot, [p.x, p.y]);
      }
    }
  }

  private touchMove(s: Extract<GestureState, { kind: 'touch' }>): void {
    const pts = [...s.touches.values()];
    const cx = pts.reduce((a, p) => a + p.x, 0) / pts.length;
    const cy = pts.reduce((a, p) => a + p.y, 0) / pts.length;
    const dist = pts.length >= 2 ? Math.hypot(pts[0].x - pts[1].x, pts[0].y - pts[1].y) : 0;
    const prev = s.prev;
    this.current = { ...s, prev: { count: pts.length, cx, cy, dist } };
    if (!prev || prev.count !== pts.length) return;
    const pinch = pts.length >= 2 && dist > 0 && prev.dist > 0 ? prev.dist / dist : null;
    this.host.touchMoved(s.slot, { count: pts.length, dx: cx - prev.cx, dy: cy - prev.cy, cx, cy, pinch });
  }

  private touchEnd(s: Extract<GestureState, { kind: 'touch' }>, p: GesturePointer, cancelled: boolean): void {
    const finger = s.touches.get(p.id);
    const wasLone = s.touches.size === 1;
    const touches = new Map(s.touches);
    touches.delete(p.id);
    this.current = touches.size === 0 ? idle : { ...s, touches, prev: null };
    if (!finger || cancelled || !wasLone) return;
    if (Math.hypot(p.x - finger.start[0], p.y - finger.start[1]) > tapSlopPx || this.now() - finger.t0 >= tapMaxMs) return;
    this.tap(s.slot, p.x, p.y);
  }

  /** A tap is a left click; the third of a quick chain in a perspective view moves the orbit centre. */
  private tap(slot: number, x: number, y: number): void {
    const t = this.now();
    const prev = this.taps;
    const chained = prev && t - prev.t < tapChainMs && Math.hypot(x - prev.x, y - prev.y) < tapChainPx;
    this.taps = { count: chained ? prev.count + 1 : 1, t, x, y };
    if (this.taps.count === 3 && !this.host.isOrtho(slot)) {
      this.taps = null;
      this.host.focusAt(slot, x, y);
      return;
    }
    this.read({ type: 'touch', pressure: 0.5 });
    const cursor = this.host.cursor(x, y, noMods, true);
    if (cursor) this.host.interaction?.onLeftClick?.(cursor);
  }
}
