// The full-window view of another device's live drawing: one view that follows the sender's
// camera (App-Control) or shows a view kind and display mode chosen here. One viewer at a time.
import { makeElement } from '../base/element';
import { listenForEscape } from '../base/escape-keys';
import { makeIcon } from '../base/icons';
import { loadSetting, saveSetting } from '../base/page-storage';
import { defaultSnapSettings } from '../snapping/snap-rules';
import type { Drawing } from '../document/drawing';
import { geometryWorker } from '../kernel/geometry-worker-client';
import { ShapeCache } from '../kernel/shape-cache';
import { BodyScene } from '../viewing/body-scene';
import { displayModes, isDisplayMode, type DisplayMode } from '../viewing/display-modes';
import { DrawingScene } from '../viewing/drawing-scene';
import type { ViewCamera } from '../viewing/view-camera';
import type { ViewKind } from '../viewing/view-definitions';
import { Viewport } from '../viewing/viewport';
import { platformLabel } from './device-address';
import { DrawingFeed } from './drawing-feed';
import { applyLiveCamera, liveViewKind } from './live-camera';
import type { LiveScene } from './live-change';
import type { LivePart, LiveStream } from './sync-service';
import type { LiveCamera } from './sync-records';

export interface OwnView {
  readonly mode: DisplayMode;
  readonly kind: ViewKind;
}

export const liveViewKinds: readonly { readonly kind: ViewKind; readonly label: string }[] = [
  { kind: 'perspective', label: 'Perspektive' },
  { kind: 'top', label: 'Oben' },
  { kind: 'front', label: 'Vorne' },
  { kind: 'right', label: 'Rechts' },
  { kind: 'left', label: 'Links' },
];

const liveAppControlSetting = 'liveAppControl';
const liveOwnViewSetting = 'liveOwnView';
const defaultOwnView: OwnView = { mode: 'rendered', kind: 'perspective' };
const waitingText = 'Warte auf die Zeichnung …';
const unreadableText = 'Zeichnung konnte nicht gelesen werden.';
const endedText = 'Live-Sync wurde am anderen Gerät beendet.';
const silentText = 'Vom anderen Gerät kommt nichts mehr – Live-Sync beendet.';

function loadOwnView(): OwnView {
  const raw = loadSetting<unknown>(liveOwnViewSetting, null);
  const stored = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  const kind = liveViewKinds.find((k) => k.kind === stored.kind)?.kind ?? defaultOwnView.kind;
  return { mode: isDisplayMode(stored.mode) ? stored.mode : defaultOwnView.mode, kind };
}

let sharedCache: ShapeCache | null = null;

/** One cache for every viewer of the page: the viewer comes and goes, the kernel's shapes may stay. */
function liveBodyCache(): ShapeCache {
  sharedCache ??= new ShapeCache(geometryWorker);
  return sharedCache;
}

export class LiveViewer {
  readonly onClose: () => void;
  readonly root: HTMLElement;
  readonly viewport: Viewport;
  readonly drawing = new DrawingScene();
  readonly bodies = new BodyScene();
  readonly bodyCache: ShapeCache;
  readonly title: HTMLElement;
  readonly state: HTMLElement;
  readonly hint: HTMLElement;
  readonly controls: HTMLElement;
  readonly appBtn: HTMLButtonElement;
  bg: string | null = null;
  drawingState: Drawing | null = null;
  appControl: boolean;
  own: OwnView;
  lastCam: LiveCamera | null = null;
  phoneCtrl: boolean | undefined = undefined;
  /** The last scene could not be read: the hint says so above the previous drawing. */
  private sceneFailed = false;
  private shownScene: LiveScene | null = null;
  private disposed = false;
  /** The first drawing's programs are yet to be readied. */
  private programsOwed = false;
  private fitPending = false;
  /** Hands a drawing of many new records to the drawing scene in portions. */
  private readonly feed = new DrawingFeed(this.drawing, () => this.viewport.requestRender());

  constructor(stream: LiveStream, onClose: () => void, bodyCache: ShapeCache = liveBodyCache()) {
    this.onClose = onClose;
    this.bodyCache = bodyCache;
    this.appControl = loadSetting(liveAppControlSetting, true) !== false;
    this.own = loadOwnView();
    const noop = () => undefined;
    this.viewport = new Viewport({
      drawing: this.drawing,
      bodies: this.bodies,
      workArea: { widthMm: 0, depthMm: 0 },
      gridSpacingMm: 10,
      snap: { ...defaultSnapSettings, enabled: false },
      onCursor: noop,
      onStateChange: noop,
      onTitleClick: noop,
    });
    this.viewport.setMaximized(0);
    this.bodyCache.onReady = () => this.syncBodies();

    this.title = makeElement('span', { class: 'live-title' });
    this.state = makeElement('span', { class: 'live-state' });
    this.appBtn = makeElement('button', { type: 'button', class: 'live-app btn btn-sm', onClick: () => this.setAppControl(!this.appControl) });
    this.controls = makeElement('div', { class: 'live-controls' });
    this.hint = makeElement('div', { class: 'live-hint' }, waitingText);
    const close = makeElement(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Live-Ansicht schließen (Esc)', onClick: () => this.onClose() },
      makeIcon('close', 16),
      'Schließen',
    );
    this.root = makeElement(
      'div',
      { class: 'live-viewer', role: 'dialog', 'aria-label': 'Live-Ansicht' },
      makeElement('div', { class: 'live-bar' }, makeIcon('live', 18), this.title, this.state, this.appBtn, this.controls, close),
      makeElement('div', { class: 'live-stage' }, this.viewport.root, this.hint),
    );

    this.renderControls();
    this.show(stream);
    if (!this.appControl) this.applyOwn(true);
  }

  show(stream: LiveStream, part: LivePart | 'all' = 'all'): void {
    const from = stream.from;
    this.title.textContent = `${platformLabel(from)} „${from.name}“${stream.name ? ` · ${stream.name}` : ''}`;
    this.state.textContent = stream.ended ? 'beendet' : 'live';
    this.state.classList.toggle('off', stream.ended);
    if (part === 'scene' || part === 'all') {
      this.sceneFailed = stream.unreadable === true;
      if (this.sceneFailed) this.hint.textContent = unreadableText;
      if (stream.scene) this.loadScene(stream.scene);
    }
    if ((part === 'view' || part === 'all') && stream.cam) this.applyView(stream.cam);
    if (part === 'end') this.hint.textContent = stream.silent ? silentText : endedText;
    this.hint.hidden = this.drawingState !== null && !stream.ended && !this.sceneFailed;
  }

  /** Shows a scene the stream holds; the drawing scene follows it by the records that changed. */
  loadScene(scene: LiveScene): void {
    if (scene === this.shownScene) return;
    const first = this.drawingState === null;
    const before = this.shownScene;
    this.shownScene = scene;
    this.drawingState = scene.drawing;
    // A view chosen here has no sender camera to place it; the first drawing is shown whole, once
    // all of it is in (also when a newer scene took over the feed).
    this.fitPending ||= first && !this.appControl;
    // The frames of the first drawing wait for the programs its first portion needs (also when a
    // newer scene takes the feed over before that portion went in); compiling what has programs
    // already costs little.
    this.programsOwed ||= first;
    this.feed.show(scene.drawing.entities, scene.drawing.layers, {
      first: () => {
        if (!this.programsOwed) return;
        this.programsOwed = false;
        this.readyPrograms();
      },
      done: () => {
        if (this.fitPending) this.viewport.zoomExtents(0);
        this.fitPending = false;
        this.viewport.requestRender();
      },
    });
    this.syncBodies();
    const data = scene.data;
    // A change that leaves the project's data alone keeps its record.
    if (before?.data !== data) {
      this.viewport.setWorkAreas(data.workArea, data.extraAreas ?? []);
      this.viewport.setGridSpacing(data.grid.spacingMm);
    }
    this.viewport.requestRender();
  }

  /**
   * Draws once the shader programs of what the scene holds now are ready, not in a task that waits
   * for the GPU thread to compile them.
   */
  readyPrograms(): void {
    void this.viewport.compileShaders().then(() => {
      if (this.disposed) return;
      // Sized already (by its resize observer): sizing it again would make the canvas anew.
      if (this.viewport.width > 0) this.viewport.requestRender();
      else this.viewport.resize();
    });
  }

  syncBodies(): void {
    const drawing = this.drawingState;
    if (!drawing) return;
    this.bodyCache.ensure(drawing.bodies);
    this.bodies.update(drawing.bodies, drawing.layers, (b) => this.bodyCache.display(b) ?? null);
    this.viewport.requestRender();
  }

  applyView(cam: LiveCamera): void {
    this.lastCam = cam;
    if (typeof cam.ctrl === 'boolean' && cam.ctrl !== this.phoneCtrl) {
      this.phoneCtrl = cam.ctrl;
      if (cam.ctrl !== this.appControl) {
        // Switching applies the camera (on) or the own view (off).
        this.setAppControl(cam.ctrl);
        return;
      }
    }
    if (!this.appControl) return;
    const vp = this.viewport;
    const slot = vp.slots[0];
    const shown = viewState(slot.cam, slot.mode, this.bg);
    const kind = liveViewKind(cam.kind);
    if (kind && slot.cam.def.kind !== kind) vp.setViewKind(0, kind);
    if (isDisplayMode(cam.mode) && slot.mode !== cam.mode) vp.setDisplayMode(0, cam.mode);
    if (typeof cam.bg === 'string' && cam.bg !== this.bg) {
      this.bg = cam.bg;
      vp.setBackground(cam.bg);
    }
    this.root.classList.toggle('light', vp.isLightView(0));
    applyLiveCamera(slot.cam, cam);
    // A still sender repeats its camera every second: a frame of a big drawing only when it moved.
    if (viewState(slot.cam, slot.mode, this.bg) !== shown) vp.requestRender();
  }

  setAppControl(on: boolean): void {
    this.appControl = on;
    saveSetting(liveAppControlSetting, on);
    this.renderControls();
    if (on && this.lastCam) this.applyView(this.lastCam);
    if (!on) this.applyOwn(false);
  }

  applyOwn(force: boolean): void {
    const vp = this.viewport;
    if (force || vp.slots[0].cam.def.kind !== this.own.kind) vp.setViewKind(0, this.own.kind);
    vp.setDisplayMode(0, this.own.mode);
    this.root.classList.toggle('light', vp.isLightView(0));
    vp.requestRender();
  }

  setOwn(partial: Partial<OwnView>): void {
    const kindChanged = partial.kind !== undefined && partial.kind !== this.own.kind;
    this.own = { ...this.own, ...partial };
    saveSetting(liveOwnViewSetting, this.own);
    this.renderControls();
    this.applyOwn(kindChanged);
  }

  renderControls(): void {
    const on = this.appControl;
    this.appBtn.replaceChildren(makeIcon(on ? 'phone' : 'gear', 16), on ? 'App-Control an' : 'App-Control aus');
    this.appBtn.classList.toggle('on', on);
    this.appBtn.title = on
      ? 'Ansicht folgt dem Handy – antippen, um hier selbst zu bestimmen'
      : 'Ansicht hier selbst bestimmen – antippen, um wieder dem Handy zu folgen';
    this.appBtn.setAttribute('aria-pressed', String(on));
    this.controls.hidden = on;
    if (on) {
      this.controls.replaceChildren();
      return;
    }
    const views = makeElement(
      'div',
      { class: 'live-views', role: 'group', 'aria-label': 'Ansicht' },
      ...liveViewKinds.map((k) =>
        makeElement(
          'button',
          {
            type: 'button',
            class: k.kind === this.own.kind ? 'live-view-btn on' : 'live-view-btn',
            'aria-pressed': String(k.kind === this.own.kind),
            onClick: () => this.setOwn({ kind: k.kind }),
          },
          k.label,
        ),
      ),
    );
    const select = makeElement(
      'select',
      { class: 'live-select', title: 'Darstellung', 'aria-label': 'Darstellung' },
      ...displayModes.map((m) => makeElement('option', { value: m.mode, selected: m.mode === this.own.mode }, m.label)),
    );
    select.value = this.own.mode;
    select.addEventListener('change', () => {
      if (isDisplayMode(select.value)) this.setOwn({ mode: select.value });
    });
    const fit = makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        title: 'Alles zeigen',
        onClick: () => {
          this.viewport.zoomExtents(0);
          this.viewport.requestRender();
        },
      },
      makeIcon('zoomAll', 16),
    );
    this.controls.replaceChildren(views, select, fit);
  }

  dispose(): void {
    this.disposed = true;
    this.feed.cancel();
    if (this.bodyCache.onReady) this.bodyCache.onReady = null;
    this.viewport.dispose();
    this.drawing.dispose();
    this.root.remove();
  }
}

/** What view 0 shows of the camera, as a text to compare. */
function viewState(cam: ViewCamera, mode: string, bg: string | null): string {
  const t = cam.target;
  return JSON.stringify([cam.def.kind, mode, bg, t.x, t.y, t.z, cam.azimuth, cam.elevation, cam.distance, cam.orthoHeight]);
}

let viewer: LiveViewer | null = null;
let stopEscape: (() => void) | null = null;

export function openLiveView(stream: LiveStream): void {
  if (viewer) {
    viewer.show(stream);
    return;
  }
  const opened = new LiveViewer(stream, closeLiveView);
  viewer = opened;
  document.body.appendChild(opened.root);
  // No frame until the programs are ready: the first one, when the view is laid out, would wait for
  // them in one task. A drawing being fed in readies what its first portion needs once more.
  opened.readyPrograms();
  // Through the kit's Escape stack: a dialog opened above the viewer gets the key first.
  stopEscape = listenForEscape(() => closeLiveView());
}

export function updateLiveView(stream: LiveStream, part: LivePart): void {
  viewer?.show(stream, part);
}

export function closeLiveView(): void {
  stopEscape?.();
  stopEscape = null;
  const open = viewer;
  viewer = null;
  open?.dispose();
}

export function isLiveViewOpen(): boolean {
  return viewer !== null;
}
