// What the workspace does with a gumball drag: it decides what is dragged, shows the live preview
// and the running values in the command line, rounds the values to the snap rules, commits the
// result as one undo step (a copy instead of a move when the copy modifier says so), and opens a
// small input box at a handle that was only tapped, so an exact distance or angle can be typed.
import { handlePenTap } from '../base/pen-input';
import type { PointerKind } from '../base/pen-input';
import type { SnapSettings } from '../snapping/snap-rules';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { CopyModifier } from '../drawtools/copy-modifier';
import { axisRotationMatrix, copyObjects, moveObjects, rotateObjects } from '../drawtools/edit-commands-transforms';
import { handleAxis, isRotationHandle, type GumballAxis, type GumballDragResult, type GumballHandle } from '../drawtools/gumball';
import { formatLengthValue, parseLength, type LengthUnit } from '../geometry/length';
import { xfTranslation, type Transform3D } from '../geometry/transform';
import type { Vec2, Vec3 } from '../geometry/vec';

/** What the drags need of the gumball overlay. */
export interface DragGumball {
  readonly active: boolean;
  readonly dragging: boolean;
  setCenter(point: Vec3 | null): void;
  hitTest(slot: number, p: Vec2): GumballHandle | null;
  startDrag(slot: number, handle: GumballHandle, p: Vec2, slop?: number): void;
  dragTo(p: Vec2, round?: (mm: number) => number): Vec3;
  rotation(round?: (degrees: number) => number): number;
  endDrag(): GumballDragResult | null;
  cancelDrag(): void;
  tip(slot: number, handle: GumballHandle): Vec2 | null;
}

export interface DragPointer {
  readonly slot: number;
  readonly screen: Vec2;
  readonly pointerType: PointerKind;
}

export interface GumballDragHost {
  readonly doc: DrawingDocument;
  readonly gumball: DragGumball;
  readonly copy: CopyModifier;
  readonly unit: LengthUnit;
  /** The element the typed-value box is put into (the views). */
  readonly overlayHost: HTMLElement;
  /** Where a view starts inside the overlay host (px). */
  viewOrigin(slot: number): Vec2;
  isCommandRunning(): boolean;
  showIdle(): void;
  setPrompt(text: string): void;
  flash(text: string): void;
  snap(): SnapSettings;
  gridSpacingMm(): number;
  /** The first entity, else body, under the pointer. */
  objectAt(slot: number, screen: Vec2): string | null;
  selectionCentre(): Vec3 | null;
  /** Originals moved by the matrix (null puts them back). */
  previewTransform(ids: readonly string[], m: Transform3D | null): void;
  /** Ghost copies moved by the matrix (null removes them). */
  previewCopy(ids: readonly string[], m: Transform3D | null): void;
  requestRender(): void;
  /** The copy button and active-tool chip of the touch interface. */
  copyStateChanged(): void;
  /** On the touch interface the box is kept clear of the edge controls. */
  readonly clampBox?: boolean;
}

const slopPx: Readonly<Record<PointerKind, number>> = { touch: 12, pen: 8, mouse: 4 };
/** A blur this soon after the box opened comes from the tap that opened it; the box keeps the focus. */
const blurGraceMs = 450;
const tinyAngle = 1e-12;

/** "+12,5" style: a plus before positive values. */
const signed = (text: string, v: number) => (v > 0 ? `+${text}` : text);

export function degreesText(radians: number): string {
  const deg = Math.round(((radians * 180) / Math.PI) * 10) / 10;
  const text = String(deg === 0 ? 0 : deg).replace('.', ',');
  return signed(text, deg);
}

export function movePrompt(delta: Vec3, unit: LengthUnit, copying: boolean): string {
  const word = copying ? 'Kopieren' : 'Verschieben';
  const items: string[] = [];
  (['X', 'Y', 'Z'] as const).forEach((axis, i) => {
    if (delta[i] !== 0) items.push(`${axis} ${signed(formatLengthValue(delta[i], unit), delta[i])}`);
  });
  return items.length === 0 ? word : `${word}: ${items.join('  ')} ${unit}`;
}

export function rotatePrompt(axis: GumballAxis, angle: number, copying: boolean): string {
  return `${copying ? 'Kopie drehen' : 'Drehen'} um ${axis.toUpperCase()}: ${degreesText(angle)}°`;
}

/** A move component rounded to the grid when snap and its grid kind are on. */
export function roundMove(snap: SnapSettings, spacingMm: number): (mm: number) => number {
  if (snap.enabled && snap.kinds.grid && spacingMm > 0) return (mm) => Math.round(mm / spacingMm) * spacingMm + 0;
  return (mm) => mm;
}

/** Degrees rounded to 5° with snap and grid on, else to whole degrees. */
export function roundAngle(snap: SnapSettings): (deg: number) => number {
  const step = snap.enabled && snap.kinds.grid ? 5 : 1;
  return (deg) => Math.round(deg / step) * step + 0;
}

/** The typed angle: commas become points, "°" goes; null unless a finite number remains. */
export function parseTypedAngle(text: string): number | null {
  const clean = text.replace(/,/g, '.').replace(/°/g, '').trim();
  if (clean === '') return null;
  const n = Number(clean);
  return Number.isFinite(n) ? n : null;
}

export function rotationAbout(axis: GumballAxis, angle: number, centre: Vec3): Transform3D {
  return axisRotationMatrix(axis, angle, centre);
}

interface DragState {
  readonly handle: GumballHandle;
  readonly entities: readonly Entity[];
  readonly bodies: readonly Body[];
  readonly centre: Vec3 | null;
  last: DragPointer | null;
}

interface ValueBox {
  readonly root: HTMLElement;
  readonly input: HTMLInputElement;
}

export class GumballDrags {
  private drag: DragState | null = null;
  private box: ValueBox | null = null;

  constructor(private readonly host: GumballDragHost) {}

  get dragging(): boolean {
    return this.drag !== null;
  }

  get boxOpen(): boolean {
    return this.box !== null;
  }

  /** Hidden while a command runs or a value box is open; otherwise on the selection. */
  updateCentre(): void {
    if (this.drag) return;
    const { gumball } = this.host;
    gumball.setCenter(this.host.isCommandRunning() || this.box ? null : this.host.selectionCentre());
  }

  grab(pointer: DragPointer): boolean {
    const { gumball, copy, doc } = this.host;
    if (this.host.isCommandRunning() || !gumball.active) return false;
    let handle = gumball.hitTest(pointer.slot, pointer.screen);
    if (!handle && copy.active) {
      const id = this.host.objectAt(pointer.slot, pointer.screen);
      if (id !== null && doc.selection.has(id)) handle = 'xy';
    }
    if (!handle) return false;
    copy.startDrag();
    const ids = [...doc.selection];
    this.drag = {
      handle,
      entities: ids.map((id) => doc.entity(id)).filter((e): e is Entity => e !== undefined),
      bodies: ids.map((id) => doc.body(id)).filter((b): b is Body => b !== undefined),
      centre: this.host.selectionCentre(),
      last: null,
    };
    gumball.startDrag(pointer.slot, handle, pointer.screen, slopPx[pointer.pointerType] ?? slopPx.mouse);
    return true;
  }

  private ids(d: DragState): string[] {
    return [...d.entities.map((e) => e.id), ...d.bodies.map((b) => b.id)];
  }

  move(pointer: DragPointer): boolean {
    const d = this.drag;
    if (!d) return false;
    d.last = pointer;
    const { gumball, copy } = this.host;
    const copying = copy.copying;
    const snap = this.host.snap();
    const delta = gumball.dragTo(pointer.screen, roundMove(snap, this.host.gridSpacingMm()));
    const handle = d.handle;
    if (isRotationHandle(handle)) {
      const axis = handleAxis(handle) as GumballAxis;
      const angle = gumball.rotation(roundAngle(snap));
      this.preview(d, d.centre ? rotationAbout(axis, angle, d.centre) : null, copying);
      this.host.setPrompt(rotatePrompt(axis, angle, copying));
    } else {
      this.preview(d, xfTranslation(delta), copying);
      this.host.setPrompt(movePrompt(delta, this.host.unit, copying));
    }
    this.host.requestRender();
    return true;
  }

  private preview(d: DragState, m: Transform3D | null, copying: boolean): void {
    const ids = this.ids(d);
    if (copying) {
      this.host.previewTransform(ids, null);
      this.host.previewCopy(ids, m);
    } else {
      this.host.previewCopy(ids, null);
      this.host.previewTransform(ids, m);
    }
  }

  private clearPreview(d: DragState): void {
    const ids = this.ids(d);
    this.host.previewTransform(ids, null);
    this.host.previewCopy(ids, null);
  }

  /** The copy modifier changed: during a drag the preview follows at once. */
  copyChanged(): void {
    this.host.copyStateChanged();
    const last = this.drag?.last;
    if (last) this.move(last);
  }

  end(): boolean {
    const d = this.drag;
    if (!d) return false;
    const { gumball, copy } = this.host;
    const result = gumball.endDrag();
    this.clearPreview(d);
    const copying = copy.endDrag();
    this.drag = null;
    this.host.copyStateChanged();
    if (!result) {
      this.idle();
      return true;
    }
    if (isRotationHandle(result.handle)) {
      const axis = handleAxis(result.handle) as GumballAxis;
      if (result.moved && d.centre) {
        this.commitRotation(d, axis, result.angle, copying);
        this.idle();
      } else if (!result.moved) this.openBox(result.slot, result.handle, d, copying);
      else this.host.showIdle();
      return true;
    }
    if (result.moved) {
      this.commitMove(d, result.delta, copying);
      this.idle();
    } else if (result.handle === 'xy') this.host.showIdle();
    else this.openBox(result.slot, result.handle, d, copying);
    return true;
  }

  cancel(): void {
    const d = this.drag;
    if (!d) return;
    this.host.gumball.cancelDrag();
    this.clearPreview(d);
    this.host.copy.endDrag();
    this.drag = null;
    this.host.copyStateChanged();
    this.idle();
  }

  private idle(): void {
    this.host.showIdle();
    this.updateCentre();
  }

  private commitRotation(d: DragState, axis: GumballAxis, angle: number, copying: boolean): void {
    const centre = d.centre;
    if (!centre) return;
    if (copying) {
      if (Math.abs(angle) > tinyAngle) this.finishCopy(copyObjects(this.host.doc, d.entities, d.bodies, rotationAbout(axis, angle, centre), 'Kopieren') + d.bodies.length);
      return;
    }
    rotateObjects(this.host.doc, d.entities, d.bodies, axis, angle, centre);
  }

  private commitMove(d: DragState, delta: Vec3, copying: boolean): void {
    if (copying) {
      if (delta.some((v) => v !== 0)) this.finishCopy(copyObjects(this.host.doc, d.entities, d.bodies, xfTranslation(delta), 'Kopieren') + d.bodies.length);
      return;
    }
    moveObjects(this.host.doc, d.entities, d.bodies, delta);
  }

  private finishCopy(n: number): void {
    this.host.copy.setArmed(false);
    if (n > 0) this.host.flash(`Kopie abgelegt${n > 1 ? ` (${n} Objekte)` : ''} – Original bleibt`);
  }

  private openBox(slot: number, handle: GumballHandle, d: DragState, copying: boolean): void {
    const tip = this.host.gumball.tip(slot, handle);
    if (!tip) {
      this.host.showIdle();
      return;
    }
    this.closeBox();
    const axis = handleAxis(handle) as GumballAxis;
    const A = axis.toUpperCase();
    const rotation = isRotationHandle(handle);
    const unit = this.host.unit;
    const input = document.createElement('input');
    input.type = 'text';
    input.className = 'gumball-input';
    input.inputMode = 'decimal';
    input.autocomplete = 'off';
    input.placeholder = rotation ? `Winkel um ${A} in °` : `${A} in ${unit}`;
    input.setAttribute('aria-label', rotation ? `Drehen um ${A} (Grad)` : `Verschieben in ${A} (${unit})`);
    const root = document.createElement('div');
    root.className = 'gumball-input-box';
    root.append(input);
    const origin = this.host.viewOrigin(slot);
    root.style.position = 'absolute';
    this.host.overlayHost.append(root);
    let left = origin[0] + tip[0] + 10;
    let top = origin[1] + tip[1] - 18;
    if (this.host.clampBox) {
      const w = root.offsetWidth;
      const h = root.offsetHeight;
      const W = this.host.overlayHost.clientWidth;
      const H = this.host.overlayHost.clientHeight;
      left = Math.max(42, Math.min(W - w - 76, left));
      top = Math.max(48, Math.min(H - h - 66, top));
    }
    root.style.left = `${left}px`;
    root.style.top = `${top}px`;
    const box: ValueBox = { root, input };
    this.box = box;
    const openedAt = performance.now();

    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Escape') {
        event.preventDefault();
        this.closeBox();
      } else if (event.key === 'Enter') {
        event.preventDefault();
        if (rotation) {
          const deg = parseTypedAngle(input.value);
          if (deg === null) {
            input.classList.add('invalid');
            return;
          }
          this.closeBox();
          this.commitRotation(d, axis, (deg * Math.PI) / 180, copying);
        } else {
          const mm = parseLength(input.value.replace(/,/g, '.'), unit);
          if (mm === null) {
            input.classList.add('invalid');
            return;
          }
          this.closeBox();
          const delta: Vec3 = [0, 0, 0];
          delta[axis === 'x' ? 0 : axis === 'y' ? 1 : 2] = mm;
          this.commitMove(d, delta, copying);
        }
        this.host.showIdle();
        this.updateCentre();
      }
    });
    input.addEventListener('keyup', (event) => event.stopPropagation());
    input.addEventListener('keypress', (event) => event.stopPropagation());
    input.addEventListener('input', () => input.classList.remove('invalid'));
    input.addEventListener('blur', () => {
      const early = performance.now() - openedAt < blurGraceMs;
      setTimeout(() => {
        if (this.box !== box) return;
        if (early) input.focus();
        else this.closeBox();
      }, 0);
    });
    this.updateCentre();
    handlePenTap(input, rotation ? '°' : unit);
  }

  closeBox(): void {
    const box = this.box;
    if (!box) return;
    this.box = null;
    box.root.remove();
    this.updateCentre();
    this.host.requestRender();
  }
}
