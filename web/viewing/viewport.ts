// The drawing area of a workspace: one WebGL canvas split into up to four view slots, each with
// its own camera, display mode and grid. It draws one shared scene on demand and turns mouse, pen
// and touch input into navigation or into snapped cursor points for its owner.
import {
  Box3,
  BufferGeometry,
  Color,
  DirectionalLight,
  DoubleSide,
  Float32BufferAttribute,
  Group,
  HemisphereLight,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  Object3D,
  PerspectiveCamera,
  Plane,
  Ray,
  Scene,
  SRGBColorSpace,
  Vector3,
  WebGLRenderer,
  WebGLRenderTarget,
  type OrthographicCamera,
} from 'three';
import { pickingPrepared, preparePicking } from '../geometry/picking';
import { prepareSnapsNear } from '../snapping/snap-candidates';
import { runIdleSlices } from '../base/idle-slices';
import type { Vec3 } from '../geometry/vec';
import { snapCursor } from '../snapping/cursor-snap';
import { SnapChooser, type SnapKind, type SnapSettings } from '../snapping/snap-rules';
import { BodyMesh } from './body-mesh';
import { demoBodies } from './demo-bodies';
import { setHiddenEdgeScale, type DisplayMode } from './display-modes';
import { GridMesh } from './grid-mesh';
import { warmPrograms } from './program-warmup';
import { giveBackViewCanvas, takeViewCanvas } from './view-canvas';
import { ViewCamera } from './view-camera';
import { initialViewKinds, type ViewKind, type ViewPlaneKind } from './view-definitions';
import { slotAt, viewLayout, type SlotRect } from './view-layout';
import {
  pickEntitiesAt,
  pickEntitiesInRect,
  pickEntityAt,
  pickNearestDrawnPoint,
  type ScreenPoint,
  type ScreenProjector,
  type ScreenRect,
  type ViewportBodyScene,
  type ViewportDrawingScene,
} from './viewport-scene';

import { FrameScheduler } from './frame-scheduler';
import { useLineStates } from './line-batch';
import { SnapMarker } from './snap-marker';
import { ViewFrames } from './view-frames';
import { PointerGesture, type GesturePointer, type GestureHost, type Modifiers, type TouchMove } from './pointer-gesture';
import type { ViewInteraction, ViewPointer, WindowMode } from './view-interaction';

export type { ScreenPoint, ScreenProjector, ScreenRect, ViewportBodyScene, ViewportDrawingScene };
export type { LeftDownAnswer, PointerKind, ViewInteraction, ViewPointer, WindowMode } from './view-interaction';

export interface WorkAreaSize {
  readonly widthMm: number;
  readonly depthMm: number;
}

export interface ExtraWorkArea extends WorkAreaSize {
  readonly x: number;
  readonly y: number;
}

export interface CursorInfo {
  readonly point: Vec3;
  readonly snap: SnapKind | null;
  readonly view: number;
}

export interface ViewportOptions {
  drawing?: ViewportDrawingScene | null;
  bodies?: ViewportBodyScene | null;
  workArea: WorkAreaSize;
  gridSpacingMm: number;
  snap: SnapSettings;
  onCursor?: (info: CursorInfo | null) => void;
  onStateChange?: () => void;
  onTitleClick?: (slot: number, button: HTMLElement) => void;
  interaction?: ViewInteraction;
}

export interface ViewSlot {
  cam: ViewCamera;
  mode: DisplayMode;
  grid: GridMesh;
  layer: number;
}

const gapColor = '#2b2d33';
const paperClear = '#d7d8d4';
/**
 * The slice of picking's preparation a hover does when it finds picking not
 * prepared (see hoverAt): enough to finish a small drawing at once, short
 * enough that the move, which may run a step past it, stays under 4 ms.
 */
const hoverSliceMs = 2;

/** How far from the pointer (px) idle time works out the crossings to snap to: a few moves of a hand slowing down on a target. */
const snapReachPx = 12;
/**
 * How long the first resize may box the drawing for its fit before the rest goes to slices of
 * fitSliceMs in tasks of their own (the first frame waits for them). The resize runs in the
 * frame that first shows a new view, which under a software rasteriser already waits long for
 * the GPU thread.
 */
const fitNowMs = 6;
const fitSliceMs = 12;


function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

function hslLightness(color: string): number {
  const m = /^#?([0-9a-f]{6})$/i.exec(color.trim());
  if (!m) return 0;
  const n = parseInt(m[1], 16);
  const r = ((n >> 16) & 255) / 255;
  const g = ((n >> 8) & 255) / 255;
  const b = (n & 255) / 255;
  return (Math.max(r, g, b) + Math.min(r, g, b)) / 2;
}

function planeNormal(plane: ViewPlaneKind): Vector3 {
  return plane === 'xy' ? new Vector3(0, 0, 1) : plane === 'xz' ? new Vector3(0, 1, 0) : new Vector3(1, 0, 0);
}

/** Drawing buffer pixels per CSS pixel. */
function pixelRatio(): number {
  return Math.min(2, (typeof window !== 'undefined' && window.devicePixelRatio) || 1);
}

/** A renderer on the canvas, sized to w x h CSS pixels when they are known (else left at the canvas's size). */
function tryCreateRenderer(canvas: HTMLCanvasElement, w: number, h: number): WebGLRenderer | null {
  try {
    const r = new WebGLRenderer({ canvas, antialias: true, stencil: true, preserveDrawingBuffer: false });
    // Sized in one step: setPixelRatio would first size the buffer by the canvas's pixels.
    if (w > 0 && h > 0) r.setDrawingBufferSize(w, h, pixelRatio());
    else r.setPixelRatio(pixelRatio());
    r.autoClear = false;
    return r;
  } catch (err) {
    // Without WebGL (a plain browser with GPU access blocked) the page stays usable; nothing is drawn.
    console.warn('WebGL nicht verfügbar:', err instanceof Error ? err.message : String(err));
    return null;
  }
}

/**
 * The drawing's line batches share one shader program, which the renderer compiles when the
 * first batch is drawn; under a software rasteriser that holds the frame for 100-200 ms, and a
 * drawing imported into an empty project met it in the frame right after the import. A batch
 * line of no length is drawn with the viewport's first frame instead and then leaves the scene
 * (its material stays, and with it the program).
 */
function firstBatchLine(): LineSegments {
  const material = new LineBasicMaterial({ transparent: true, opacity: 0 });
  useLineStates(material, new Color(), new Color());
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute([0, 0, 0, 0, 0, 0], 3));
  geometry.setAttribute('aState', new Float32BufferAttribute([0, 0], 1));
  const line = new LineSegments(geometry, material);
  line.frustumCulled = false;
  line.onAfterRender = () =>
    queueMicrotask(() => {
      line.removeFromParent();
      geometry.dispose();
    });
  return line;
}

export class Viewport {
  readonly opts: ViewportOptions;
  readonly root: HTMLDivElement;
  readonly slots: ViewSlot[];
  bgView = '#101114';
  bgLight = false;
  active = 1;
  maximized: number | null = null;
  readonly canvas: HTMLCanvasElement;
  readonly overlay: HTMLDivElement;
  /** The slots' frames with their title buttons. */
  private readonly viewFrames: ViewFrames;
  /** The snap marker, following the cursor worked out last. */
  private readonly snapMarker = new SnapMarker();
  readonly marker: HTMLDivElement = this.snapMarker.element;
  readonly markerLabel: HTMLSpanElement = this.snapMarker.label;
  /** Made in a task after the one that builds the views (see makeRenderer); null until then. */
  private made: WebGLRenderer | null = null;
  /** Resolves once the renderer is made (or found missing). */
  private readonly rendererMade: Promise<void>;
  readonly scene = new Scene();
  readonly headlight = new DirectionalLight('#ffffff', 2.2);
  /** The sample bodies, built the first time they are shown. */
  readonly demo = new Group();
  readonly workAreaOutline: LineSegments<BufferGeometry, LineBasicMaterial>;
  readonly paperSheet: Mesh<BufferGeometry, MeshBasicMaterial>;
  private ro: ResizeObserver | null = null;
  rects: (SlotRect | null)[] = [null, null, null, null];
  width = 0;
  height = 0;
  /** Frames are asked for by whoever changed something visible, and drawn one for all. */
  private readonly frameScheduler = new FrameScheduler(() => this.render());
  private pickPreparationBooked = false;
  /**
   * A hover position whose cursor was put off because picking in the drawing
   * was not prepared yet (see hoverAt): it is worked out once it is.
   */
  private cursorOwed = false;
  /** Where the pointer last asked for intersection snaps: idle time works out the crossings around it. */
  private snapsWanted: { slot: number; screen: ScreenPoint; radius: number } | null = null;
  private readonly snapChooser = new SnapChooser();
  private fitted = false;
  /** The drawing is being boxed for the first fit (see fitOnceBoxed): frames wait for it. */
  private boxing = false;
  private disposed = false;
  /** Shader programs being readied (see compileShaders): frames wait for them. */
  private compiling = 0;
  /** The last round of readying programs (see compileShaders). */
  private warming: Promise<void> = Promise.resolve();
  gridSpacing: number;
  snap: SnapSettings;
  /** What the pointer is doing: navigating, dragging for someone, a window, erasing, fingers, or nothing. */
  private readonly gesture: PointerGesture;
  readonly selRect: HTMLDivElement;
  private lastCursor: { x: number; y: number; mods: Modifiers } | null = null;
  extraAreas: readonly ExtraWorkArea[] = [];
  readonly afterRender: (() => void)[] = [];
  private altHeld = false;
  private hoveredOnce = false;
  // Where the canvas and the views' element lie in the page, measured where the layout is known
  // anyway (the resize observer, the pointer entering, a press), so that a pointer move never has
  // to ask the page for it: asked after the move wrote the status bar or the snap marker, that
  // would lay out the whole page inside every move.
  private canvasBox: DOMRect | null = null;
  private rootBox: DOMRect | null = null;
  private workArea: WorkAreaSize;
  private readonly removeListeners: (() => void)[] = [];

  constructor(opts: ViewportOptions) {
    this.opts = opts;
    this.gridSpacing = opts.gridSpacingMm;
    this.snap = opts.snap;
    this.workArea = opts.workArea;

    this.root = document.createElement('div');
    this.root.className = 'vp';
    this.canvas = takeViewCanvas();
    this.canvas.className = 'vp-canvas';
    // A canvas handed on shows the closed views' last picture until these views draw.
    this.canvas.style.visibility = 'hidden';
    this.overlay = document.createElement('div');
    this.overlay.className = 'vp-overlay';
    this.viewFrames = new ViewFrames(this.overlay, {
      setActive: (slot) => this.setActive(slot),
      toggleMaximize: (slot) => this.toggleMaximize(slot),
      openMenu: (slot, button) => this.opts.onTitleClick?.(slot, button),
    });
    this.selRect = document.createElement('div');
    this.selRect.className = 'sel-rect';
    this.selRect.style.display = 'none';
    this.root.append(this.canvas, this.overlay, this.marker, this.selRect);

    this.slots = initialViewKinds.map((kind, i) => ({
      cam: new ViewCamera(kind),
      mode: kind === 'perspective' ? 'shaded' : 'wireframe',
      grid: new GridMesh({ plane: new ViewCamera(kind).def.plane, spacingMm: this.gridSpacing }),
      layer: i + 1,
    }));

    this.rendererMade = this.makeRenderer();

    this.scene.add(new HemisphereLight('#ffffff', '#3a3d44', 1.6));
    this.scene.add(this.headlight, this.headlight.target);
    for (const s of this.slots) {
      s.grid.layers.set(s.layer);
      this.scene.add(s.grid);
    }
    const outlineMat = new LineBasicMaterial({ color: '#ffffff', transparent: true, opacity: 0.75 });
    this.workAreaOutline = new LineSegments(new BufferGeometry(), outlineMat);
    this.workAreaOutline.renderOrder = -5;
    this.workAreaOutline.frustumCulled = false;
    this.paperSheet = new Mesh(
      new BufferGeometry(),
      new MeshBasicMaterial({ color: '#ffffff', side: DoubleSide, depthWrite: false }),
    );
    this.paperSheet.renderOrder = -10;
    this.paperSheet.visible = false;
    this.paperSheet.frustumCulled = false;
    this.scene.add(this.workAreaOutline, this.paperSheet, firstBatchLine());

    this.demo.visible = false;
    this.scene.add(this.demo);

    if (opts.drawing) {
      this.scene.add(opts.drawing.group);
      opts.drawing.onChange = () => {
        this.requestRender();
        this.bookPickPreparation();
      };
      this.bookPickPreparation();
    }
    if (opts.bodies) {
      this.scene.add(opts.bodies.group);
      const bodies = opts.bodies;
      bodies.onChange = () => {
        this.requestRender();
        if (!bodies.pickingPrepared) this.bookPickPreparation();
      };
    }
    this.setWorkAreas(opts.workArea, []);
    this.gesture = new PointerGesture(this.gestureHost(), now);
    this.bindInput();
    if (typeof ResizeObserver !== 'undefined') {
      this.ro = new ResizeObserver(() => this.resize());
      this.ro.observe(this.root);
    }
  }

  // ---- state -------------------------------------------------------------------------------

  setActive(slot: number): void {
    if (slot === this.active) return;
    this.active = slot;
    this.updateFrames();
    this.opts.onStateChange?.();
  }

  toggleMaximize(slot: number = this.active): void {
    this.setMaximized(this.maximized === slot ? null : slot);
  }

  setMaximized(slot: number | null): void {
    this.maximized = slot;
    if (slot !== null) this.active = slot;
    this.relayout();
    this.opts.onStateChange?.();
  }

  setViewKind(slot: number, kind: ViewKind): void {
    const s = this.slots[slot];
    if (!s) return;
    s.cam.setKind(kind);
    s.grid.setPlane(s.cam.def.plane);
    s.grid.setArea(this.mainArea());
    this.zoomExtents(slot);
    // The titles name the view kind, so the frames are built anew.
    this.updateFrames();
    this.requestRender();
    this.opts.onStateChange?.();
  }

  setDisplayMode(slot: number, mode: DisplayMode): void {
    const s = this.slots[slot];
    if (!s) return;
    s.mode = mode;
    this.updateFrames();
    this.requestRender();
    this.opts.onStateChange?.();
  }

  setGridSpacing(mm: number): void {
    this.gridSpacing = mm;
    for (const s of this.slots) s.grid.setSpacing(mm);
    this.refreshCursor();
    this.requestRender();
  }

  setSnap(settings: SnapSettings): void {
    this.snap = settings;
    this.refreshCursor();
  }

  setWorkArea(area: WorkAreaSize): void {
    this.setWorkAreas(area, this.extraAreas);
  }

  private mainArea(): WorkAreaSize | null {
    return this.workArea.widthMm > 0 && this.workArea.depthMm > 0 ? this.workArea : null;
  }

  setWorkAreas(main: WorkAreaSize, extras: readonly ExtraWorkArea[]): void {
    this.workArea = main;
    this.extraAreas = extras;
    const areas: ExtraWorkArea[] = [];
    if (main.widthMm > 0 && main.depthMm > 0) areas.push({ x: 0, y: 0, ...main });
    for (const a of extras) if (a.widthMm > 0 && a.depthMm > 0) areas.push(a);
    const lines: number[] = [];
    const tris: number[] = [];
    for (const a of areas) {
      const x0 = a.x;
      const y0 = a.y;
      const x1 = a.x + a.widthMm;
      const y1 = a.y + a.depthMm;
      lines.push(x0, y0, 0, x1, y0, 0, x1, y0, 0, x1, y1, 0, x1, y1, 0, x0, y1, 0, x0, y1, 0, x0, y0, 0);
      const z = -0.01;
      tris.push(x0, y0, z, x1, y0, z, x1, y1, z, x0, y0, z, x1, y1, z, x0, y1, z);
    }
    this.workAreaOutline.geometry.dispose();
    this.workAreaOutline.geometry = new BufferGeometry();
    this.workAreaOutline.geometry.setAttribute('position', new Float32BufferAttribute(lines, 3));
    this.workAreaOutline.visible = areas.length > 0;
    this.paperSheet.geometry.dispose();
    this.paperSheet.geometry = new BufferGeometry();
    this.paperSheet.geometry.setAttribute('position', new Float32BufferAttribute(tris, 3));
    for (const s of this.slots) s.grid.setArea(this.mainArea());
    this.requestRender();
  }

  get demoVisible(): boolean {
    return this.demo.visible;
  }

  setDemoVisible(flag: boolean): void {
    if (flag && this.demo.children.length === 0) {
      const built = demoBodies(Math.max(200, this.opts.workArea.widthMm), Math.max(200, this.opts.workArea.depthMm));
      this.demo.name = built.name;
      this.demo.add(...built.children);
    }
    this.demo.visible = flag;
    this.requestRender();
    this.opts.onStateChange?.();
  }

  /** Fits the content into one slot, or into all four. */
  zoomExtents(slot?: number): void {
    const box = this.contentBox();
    const fallback = viewLayout(800, 600, null);
    const targets = slot === undefined ? [0, 1, 2, 3] : [slot];
    for (const i of targets) {
      const s = this.slots[i];
      if (!s) continue;
      const r = this.width > 0 ? this.rects[i] : fallback[i];
      const aspect = r && r.height > 0 ? r.width / r.height : 1.5;
      s.cam.fit(box.clone(), aspect, 1.12);
    }
    this.requestRender();
  }

  addToScene(object: Object3D): void {
    this.scene.add(object);
    this.requestRender();
  }

  viewRect(slot: number): SlotRect | null {
    return this.rects[slot] ?? null;
  }

  /** World point -> pixels of the slot, or null outside the camera's depth range. */
  projector(slot: number): ScreenProjector {
    const r = this.rects[slot];
    const s = this.slots[slot];
    if (!r || !s) return () => null;
    const cam = s.cam.update(r.width / Math.max(1, r.height));
    const v = new Vector3();
    return (p: Vec3, out?: ScreenPoint) => {
      v.set(p[0], p[1], p[2]).project(cam);
      if (!Number.isFinite(v.x) || v.z < -1 || v.z > 1) return null;
      // Handed on as a callback (say to map), the projector may get other things as a second argument.
      const s: ScreenPoint = Array.isArray(out) ? out : [0, 0];
      s[0] = ((v.x + 1) / 2) * r.width;
      s[1] = ((1 - v.y) / 2) * r.height;
      return s;
    };
  }

  private slotPoint(slot: number, screen: ScreenPoint): ScreenPoint {
    const r = this.rects[slot];
    return r ? [screen[0] - r.x, screen[1] - r.y] : screen;
  }

  /** Entities near a canvas point, nearest first, then filled areas containing it. */
  pick(slot: number, screen: ScreenPoint, radius = 8): string[] {
    const drawing = this.opts.drawing;
    if (!drawing || !this.rects[slot]) return [];
    return pickEntitiesAt(drawing, this.projector(slot), this.slotPoint(slot, screen), radius);
  }

  /** The first of pick, or null. */
  private pickFirst(slot: number, screen: ScreenPoint, radius = 8): string | null {
    const drawing = this.opts.drawing;
    if (!drawing || !this.rects[slot]) return null;
    return pickEntityAt(drawing, this.projector(slot), this.slotPoint(slot, screen), radius);
  }

  rayAt(slot: number, screen: ScreenPoint): Ray | null {
    const r = this.rects[slot];
    const s = this.slots[slot];
    if (!r || !s || r.width < 1 || r.height < 1) return null;
    s.cam.update(r.width / r.height);
    const x = ((screen[0] - r.x) / r.width) * 2 - 1;
    const y = -(((screen[1] - r.y) / r.height) * 2 - 1);
    const { origin, direction } = s.cam.rayFromNdc(x, y);
    return new Ray(origin, direction);
  }

  pickBodies(slot: number, screen: ScreenPoint, radius = 8): string[] {
    const bodies = this.opts.bodies;
    const ray = this.rayAt(slot, screen);
    if (!bodies || !ray) return [];
    return bodies.pick(ray, this.projector(slot), this.slotPoint(slot, screen), radius);
  }

  pickEdge(slot: number, screen: ScreenPoint, filter?: (bodyId: string, edge: number) => boolean, radius = 10) {
    const bodies = this.opts.bodies;
    if (!bodies || !this.rects[slot]) return null;
    return bodies.pickEdge(this.projector(slot), this.slotPoint(slot, screen), radius, filter);
  }

  pickFace(slot: number, screen: ScreenPoint, filter?: (bodyId: string, face: number) => boolean) {
    const bodies = this.opts.bodies;
    const ray = this.rayAt(slot, screen);
    if (!bodies || !ray) return null;
    return bodies.pickFace(ray, filter);
  }

  toScreen(slot: number, point: Vec3): ScreenPoint | null {
    const r = this.rects[slot];
    const p = this.projector(slot)(point);
    return p && r ? [p[0] + r.x, p[1] + r.y] : null;
  }

  // ---- drawing -----------------------------------------------------------------------------

  requestRender(): void {
    this.frameScheduler.request();
  }

  /**
   * Prepares picking in the drawing (its index and the sampling of its
   * curves) in slices of idle time after it was loaded or changed, so that
   * neither the load nor the next pointer move waits for it, and then the
   * curve intersections around the pointer that the next moves will snap
   * to. A press that comes first works out what it needs itself, with the
   * same results; a hover leaves it to idle time (see hoverAt).
   */
  private bookPickPreparation(): void {
    const drawing = this.opts.drawing;
    const bodies = this.opts.bodies;
    if ((!drawing && !bodies) || this.pickPreparationBooked || this.disposed) return;
    this.pickPreparationBooked = true;
    // The drawing first, then the bodies' triangle hierarchies, each slice working on one of them.
    const slice = (budget: number): boolean => {
      // The drawing's box before its picking (snaps the pointer waits for come first): the zoom
      // to all after a step then costs what the step brought.
      if (drawing?.prepareBounds && !this.snapsWanted && !drawing.prepareBounds(budget)) return false;
      if (drawing && (this.snapsWanted || !pickingPrepared(drawing))) {
        const near = this.snapsWanted;
        const finished = near
          ? prepareSnapsNear(drawing, this.projector(near.slot), near.screen, near.radius, snapReachPx, budget)
          : preparePicking(drawing, budget);
        if (finished) this.snapsWanted = null;
        return finished && (!drawing.prepareBounds || drawing.prepareBounds(0)) && (!bodies || bodies.pickingPrepared);
      }
      return !bodies || bodies.preparePicking(budget);
    };
    const run = (idle?: IdleDeadline) => {
      this.pickPreparationBooked = false;
      if (this.disposed) return;
      // Slices of at most 3 ms: a slice may run one step past its budget, and a pointer move that comes meanwhile waits for it.
      const done = runIdleSlices(idle, 3, slice);
      if (drawing && this.cursorOwed && pickingPrepared(drawing)) this.refreshCursor();
      if (!done) this.bookPickPreparation();
    };
    if (typeof requestIdleCallback !== 'undefined') requestIdleCallback(run, { timeout: 500 });
    else setTimeout(run, 0);
  }

  dispose(): void {
    this.disposed = true;
    this.frameScheduler.stop();
    this.ro?.disconnect();
    for (const off of this.removeListeners) off();
    this.removeListeners.length = 0;
    this.viewFrames.dispose();
    const renderer = this.renderer;
    if (renderer) {
      // The context outlives the renderer (see view-canvas): it is left in the state a new
      // renderer expects, and with none of these views' programs, buffers and textures.
      renderer.resetState();
      for (const program of renderer.info.programs ?? []) program.destroy();
      renderer.dispose();
    }
    giveBackViewCanvas(this.canvas, () => renderer?.forceContextLoss());
    for (const s of this.slots) s.grid.dispose();
  }

  get renderer(): WebGLRenderer | null {
    return this.made;
  }

  /**
   * Makes the renderer and its WebGL context in a task of their own: a context takes 25-35 ms
   * to make, which would lengthen the task that builds a whole workspace. Frames asked for until
   * then draw nothing and are asked again once it is there. Made after the first resize, the
   * context is sized once, at the views' size.
   */
  private makeRenderer(): Promise<void> {
    return new Promise<void>((resolve) => {
      setTimeout(() => {
        if (!this.disposed) {
          this.made = tryCreateRenderer(this.canvas, this.width, this.height);
          this.requestRender();
        }
        resolve();
      }, 0);
    });
  }

  /** The views' element in page pixels, as last measured (at a resize, when the pointer came in). */
  pageRect(): DOMRect {
    this.rootBox ??= this.root.getBoundingClientRect();
    return this.rootBox;
  }

  private measureBoxes(): void {
    this.canvasBox = this.canvas.getBoundingClientRect();
    this.rootBox = this.root.getBoundingClientRect();
  }

  /**
   * Readies the shader programs of what the scene holds now in tasks of their own (see
   * warmPrograms), once the renderer is made, and resolves when they are ready (once the renderer
   * is found missing, without WebGL). Frames asked for meanwhile are not drawn: the first one
   * would wait for the GPU thread's compiling in one task.
   */
  compileShaders(): Promise<void> {
    if (this.disposed) return Promise.resolve();
    this.compiling += 1;
    const ready = () => {
      const r = this.renderer;
      if (!r || this.disposed) return Promise.resolve();
      const cam = this.slots[0].cam.update(1);
      return warmPrograms(r, () => r.compile(this.scene, cam));
    };
    // One round after the other: a round's lookups, made while the GPU thread still links what a
    // later round asked for, would wait for that link.
    const round = this.warming.then(() => this.rendererMade).then(ready).catch((error: unknown) => console.warn(error));
    this.warming = round;
    return round.finally(() => {
      this.compiling -= 1;
    });
  }

  resize(): void {
    this.measureBoxes();
    const w = Math.floor(this.root.clientWidth);
    const h = Math.floor(this.root.clientHeight);
    if (w < 1 || h < 1) return;
    this.width = w;
    this.height = h;
    if (this.made) this.made.setSize(w, h, false);
    else {
      // The drawing buffer's size before the renderer is made: a new context is then made at it.
      // A context handed on (see view-canvas) keeps its buffer where it has the size already
      // (setting it reallocates it) and else grows to it.
      const [bw, bh] = [Math.floor(w * pixelRatio()), Math.floor(h * pixelRatio())];
      if (this.canvas.width !== bw) this.canvas.width = bw;
      if (this.canvas.height !== bh) this.canvas.height = bh;
    }
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    this.rects = viewLayout(w, h, this.maximized);
    if (!this.fitted && !this.boxing) {
      // The first fit needs the drawing's box, which for a big drawing takes longer than a task
      // should: it is made in slices, and the first frame waits for it.
      const drawing = this.opts.drawing;
      if (drawing?.prepareBounds && !drawing.prepareBounds(fitNowMs)) this.fitOnceBoxed(drawing);
      else {
        this.fitted = true;
        this.zoomExtents();
      }
    }
    this.updateFrames();
    this.render();
  }

  /** Boxes the drawing in slices of their own tasks, then fits every view to it and draws. */
  private fitOnceBoxed(drawing: ViewportDrawingScene): void {
    this.boxing = true;
    const slice = () => {
      if (this.disposed) return;
      if (drawing.prepareBounds && !drawing.prepareBounds(fitSliceMs)) {
        setTimeout(slice, 0);
        return;
      }
      this.boxing = false;
      this.fitted = true;
      this.zoomExtents();
      this.requestRender();
    };
    setTimeout(slice, 0);
  }

  private relayout(): void {
    if (this.width > 0) this.rects = viewLayout(this.width, this.height, this.maximized);
    this.updateFrames();
    this.requestRender();
  }

  prepareView(slot: number, camera: OrthographicCamera | PerspectiveCamera, heightPx: number, mode: DisplayMode): void {
    const s = this.slots[slot];
    const paper = mode === 'paper';
    const light = this.isLightView(slot);
    s.grid.prepare(camera.position, s.cam.def.ortho, s.cam.def.ortho ? s.cam.orthoHeight : s.cam.distance);
    this.headlight.position.copy(camera.position);
    this.headlight.target.position.copy(s.cam.target);
    this.headlight.target.updateMatrixWorld();
    setHiddenEdgeScale(s.cam.worldPerPixel(heightPx));
    for (const child of this.demo.children) if (child instanceof BodyMesh) child.applyMode(mode);
    this.opts.bodies?.applyMode(mode);
    s.grid.visible = !paper;
    this.paperSheet.visible = paper && this.workAreaOutline.visible;
    s.grid.setColor(light ? '#1b1c20' : '#ffffff');
    this.workAreaOutline.material.color.set(paper ? '#b9bab5' : light ? '#5d6067' : '#ffffff');
    this.opts.drawing?.setPaper(paper || light, false);
    this.opts.drawing?.prepareView?.(camera, heightPx);
  }

  setBackground(color: string): void {
    this.bgView = color;
    this.bgLight = hslLightness(color) > 0.5;
    this.updateFrames();
    this.requestRender();
  }

  isLightView(slot: number): boolean {
    return this.slots[slot]?.mode === 'paper' || this.bgLight;
  }

  render(): void {
    const r = this.renderer;
    if (this.disposed || this.compiling > 0 || this.boxing || this.width < 1 || this.height < 1) return;
    if (r) {
      r.setScissorTest(false);
      r.setClearColor(gapColor, 1);
      r.clear(true, true, true);
      r.setScissorTest(true);
    }
    this.opts.drawing?.beginFrame?.();
    for (let i = 0; i < 4; i++) {
      const rect = this.rects[i];
      if (!rect || rect.width < 2 || rect.height < 2) continue;
      const s = this.slots[i];
      if (r) {
        const yGl = this.height - rect.y - rect.height;
        r.setScissor(rect.x, yGl, rect.width, rect.height);
        r.setViewport(rect.x, yGl, rect.width, rect.height);
        r.setClearColor(s.mode === 'paper' ? paperClear : this.bgView, 1);
        r.clear(true, true, true);
      }
      const cam = s.cam.update(rect.width / rect.height);
      cam.layers.set(0);
      cam.layers.enable(s.layer);
      // Readied even without a renderer, so that what a frame does to the scenes is the same everywhere.
      this.prepareView(i, cam, rect.height, s.mode);
      r?.render(this.scene, cam);
    }
    r?.setScissorTest(false);
    if (r && this.canvas.style.visibility) this.canvas.style.visibility = '';
    this.updateMarker();
    for (const hook of this.afterRender) hook();
  }

  get frames(): HTMLDivElement[] {
    return this.viewFrames.frames;
  }

  get titles(): HTMLButtonElement[] {
    return this.viewFrames.titles;
  }

  updateFrames(): void {
    this.viewFrames.build(
      this.slots.map((s, i) => ({
        rect: this.rects[i] ?? null,
        label: s.cam.def.label,
        active: i === this.active && this.maximized === null,
        light: this.isLightView(i),
      })),
    );
  }

  // ---- content and thumbnail ---------------------------------------------------------------

  contentBox(): Box3 {
    const box = new Box3();
    if (this.workAreaOutline.visible) {
      this.workAreaOutline.geometry.computeBoundingBox();
      const b = this.workAreaOutline.geometry.boundingBox;
      if (b) box.union(b);
    }
    if (this.demo.visible) box.union(new Box3().setFromObject(this.demo));
    const bb = this.opts.bodies?.bounds;
    if (bb && !bb.isEmpty()) box.union(bb);
    const drawing = this.opts.drawing;
    const bounds = drawing?.contentBounds?.();
    if (bounds) box.union(new Box3(new Vector3(bounds[0], bounds[1], bounds[2]), new Vector3(bounds[3], bounds[4], bounds[5])));
    else if (drawing && !drawing.contentBounds) {
      const v = new Vector3();
      for (const item of drawing.drawn) {
        const pts = item.pts;
        for (let i = 0; i + 2 < pts.length; i += 3) box.expandByPoint(v.set(pts[i], pts[i + 1], pts[i + 2]));
      }
    }
    if (box.isEmpty()) box.set(new Vector3(-100, -100, 0), new Vector3(100, 100, 0));
    return box;
  }

  /** A shaded perspective picture of the content, or null for a viewport below 50 x 50 px. */
  captureThumbnail(width = 480, height = 300): HTMLCanvasElement | null {
    const r = this.renderer;
    if (!r || this.width < 50 || this.height < 50) return null;
    const w = Math.min(width, this.width);
    const h = Math.min(height, this.height);
    r.setScissorTest(true);
    r.setScissor(0, 0, w, h);
    r.setViewport(0, 0, w, h);
    this.drawThumbnail(r, w, h);
    r.setScissorTest(false);
    const ratio = r.getPixelRatio();
    const out = document.createElement('canvas');
    out.width = w;
    out.height = h;
    const ctx = out.getContext('2d');
    if (ctx) {
      // the lower-left corner of the drawing buffer, in device pixels
      ctx.drawImage(this.canvas, 0, (this.height - h) * ratio, w * ratio, h * ratio, 0, 0, w, h);
    }
    this.requestRender();
    return out;
  }

  /**
   * The picture of `captureThumbnail`, drawn into a target of its own and read back once the GPU
   * has drawn it. Copying from the views' canvas makes the page wait for the GPU, and the views
   * must then be drawn again over the picture, which for a big drawing holds the page as long
   * as drawing every view; the target leaves the canvas alone. Where reading back fails, the
   * picture is taken the waiting way.
   */
  async captureThumbnailAsync(width = 480, height = 300): Promise<HTMLCanvasElement | null> {
    // The picture shows the whole drawing: items a large step left to idle time are waited for.
    const drawing = this.opts.drawing;
    if (drawing?.whenBuilt) await drawing.whenBuilt();
    const r = this.renderer;
    if (!r || this.disposed || this.width < 50 || this.height < 50) return null;
    const w = Math.min(width, this.width);
    const h = Math.min(height, this.height);
    const ratio = r.getPixelRatio();
    const pw = Math.round(w * ratio);
    const ph = Math.round(h * ratio);
    const target = new WebGLRenderTarget(pw, ph, { samples: 4, stencilBuffer: true, colorSpace: SRGBColorSpace });
    // Drawn as onto the canvas: a target that stands for a display gets the canvas's output
    // colours from the shaders (the same programs), and plain 8-bit storage blends the encoded
    // colours as the canvas does; an sRGB store would blend in linear light, lines lighter.
    target.texture.internalFormat = 'RGBA8';
    Object.assign(target, { isXRRenderTarget: true });
    const pixels = new Uint8Array(pw * ph * 4);
    try {
      r.setRenderTarget(target);
      try {
        this.drawThumbnail(r, w, h);
      } finally {
        r.setRenderTarget(null);
      }
      await r.readRenderTargetPixelsAsync(target, 0, 0, pw, ph, pixels);
    } catch (error) {
      console.warn('Vorschau ohne Warten nicht möglich:', error);
      return this.captureThumbnail(width, height);
    } finally {
      target.dispose();
    }
    // The rows come bottom up.
    const image = new ImageData(pw, ph);
    const row = pw * 4;
    for (let y = 0; y < ph; y++) image.data.set(pixels.subarray((ph - 1 - y) * row, (ph - y) * row), y * row);
    const full = document.createElement('canvas');
    full.width = pw;
    full.height = ph;
    full.getContext('2d')?.putImageData(image, 0, 0);
    if (pw === w && ph === h) return full;
    const out = document.createElement('canvas');
    out.width = w;
    out.height = h;
    out.getContext('2d')?.drawImage(full, 0, 0, pw, ph, 0, 0, w, h);
    return out;
  }

  /**
   * Clears and draws the thumbnail's view (w x h px) where the renderer draws now: the sample
   * bodies hidden, a fresh perspective camera fitted to the content, shaded, with the slot's grid
   * on the xy plane for the moment; everything changed is put back.
   */
  private drawThumbnail(r: WebGLRenderer, w: number, h: number): void {
    const slotIndex = this.slots.findIndex((s) => !s.cam.def.ortho);
    const slot = this.slots[slotIndex >= 0 ? slotIndex : 1];
    const demoWas = this.demo.visible;
    this.demo.visible = false;
    const gridPlane = slot.grid.plane;
    slot.grid.setPlane('xy');
    slot.grid.setArea(this.mainArea());
    const cam = new ViewCamera('perspective');
    cam.fit(this.contentBox(), w / h, 1);
    const pc = cam.update(w / h);
    pc.layers.set(0);
    pc.layers.enable(slot.layer);
    const savedMode = slot.mode;
    const index = this.slots.indexOf(slot);
    slot.mode = 'shaded';
    r.setClearColor(this.bgView, 1);
    r.clear(true, true, true);
    const keep = slot.cam;
    slot.cam = cam;
    try {
      this.prepareView(index, pc, h, 'shaded');
      r.render(this.scene, pc);
    } finally {
      slot.cam = keep;
      slot.mode = savedMode;
      slot.grid.setPlane(gridPlane);
      slot.grid.setArea(this.mainArea());
      this.demo.visible = demoWas;
    }
  }

  // ---- cursor ------------------------------------------------------------------------------

  /** The modifiers of a pointer or wheel event. The event knows whether Alt is down, so it also
   * corrects a held Alt whose release the window never saw. */
  private modifiersOf(e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): Modifiers {
    this.altHeld = e.altKey;
    return { shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey, alt: e.altKey };
  }

  /** Forgets held keys: after the window lost the focus or the page was hidden no keyup comes. */
  private releaseHeldKeys(): void {
    if (!this.altHeld) return;
    this.altHeld = false;
    const last = this.lastCursor;
    if (last) {
      last.mods = { ...last.mods, alt: false };
      this.hoverAt(last.x, last.y, last.mods);
    }
  }

  private planeHit(slot: number, x: number, y: number): Vector3 | null {
    const ray = this.rayAt(slot, [x, y]);
    if (!ray) return null;
    const kind = this.slots[slot].cam.def.plane;
    const offset = this.opts.interaction?.planeOffset?.(kind) ?? 0;
    const plane = new Plane(planeNormal(kind), -offset);
    return ray.intersectPlane(plane, new Vector3());
  }

  private pointerRecord(slot: number, x: number, y: number, mods: Modifiers, point: Vec3, free: Vec3, snap: SnapKind | null): ViewPointer {
    return {
      point,
      plane: this.slots[slot].cam.def.plane,
      slot,
      screen: [x, y],
      shift: mods.shift,
      ctrl: mods.ctrl,
      snap,
      free,
      pressure: this.gesture.pressure,
      pointerType: this.gesture.pointerType,
    };
  }

  computeCursor(x: number, y: number, mods: Modifiers, notify = true): ViewPointer | null {
    this.cursorOwed = false;
    const slot = slotAt(this.rects, x, y);
    if (slot === null) {
      this.clearCursor();
      return null;
    }
    const hit = this.planeHit(slot, x, y);
    if (!hit) {
      this.clearCursor();
      return null;
    }
    const free: Vec3 = [hit.x, hit.y, hit.z];
    const ia = this.opts.interaction;
    const local = this.slotPoint(slot, [x, y]);
    const plane = this.slots[slot].cam.def.plane;
    const picked = snapCursor(this.snapChooser, {
      settings: this.snap,
      alt: mods.alt,
      scene: this.opts.drawing,
      project: this.projector(slot),
      cursor: local,
      free,
      owner: ia,
      grid: { spacing: this.gridSpacing, plane },
    });
    if (picked.wantsIntersections) {
      this.snapsWanted = { slot, screen: local, radius: picked.radius };
      this.bookPickPreparation();
    }
    const point = ia?.constrain ? ia.constrain(picked.point, plane, mods.shift) : picked.point;
    const info: CursorInfo = { point, snap: picked.kind, view: slot };
    this.snapMarker.follow({ slot, point, snap: picked.kind });
    this.updateMarker();
    const pointer = this.pointerRecord(slot, x, y, mods, point, free, picked.kind);
    if (notify) {
      this.opts.onCursor?.(info);
      this.updateHover(slot, [x, y]);
      ia?.onPointer?.(pointer);
    }
    return pointer;
  }

  private updateHover(slot: number, screen: ScreenPoint): void {
    const ia = this.opts.interaction;
    const drawing = this.opts.drawing;
    const bodies = this.opts.bodies;
    if (!drawing || !ia) return;
    const entity = ia.wantsHover?.() ? this.pickFirst(slot, screen) : null;
    drawing.setHover(entity);
    if (bodies) {
      const body = !entity && ia.wantsBodyHover?.() ? this.pickBodies(slot, screen)[0] ?? null : null;
      bodies.setHover(body);
      const edgeFilter = ia.wantsEdgeHover?.() ?? null;
      bodies.setHoverEdge(edgeFilter ? this.pickEdge(slot, screen, edgeFilter) : null);
      const faceFilter = ia.wantsFaceHover?.() ?? null;
      bodies.setHoverFace(faceFilter ? this.pickFace(slot, screen, faceFilter) : null);
    }
  }

  rawPointer(slot: number, x: number, y: number, mods: Modifiers): ViewPointer | null {
    const hit = this.planeHit(slot, x, y);
    if (!hit) return null;
    const p: Vec3 = [hit.x, hit.y, hit.z];
    return this.pointerRecord(slot, x, y, mods, p, p, null);
  }

  clearCursor(): void {
    this.cursorOwed = false;
    this.snapMarker.follow(null);
    this.opts.onCursor?.(null);
    this.opts.drawing?.setHover(null);
    if (this.opts.bodies) {
      this.opts.bodies.setHover(null);
      this.opts.bodies.setHoverEdge(null);
      this.opts.bodies.setHoverFace(null);
    }
    this.opts.interaction?.onPointer?.(null);
  }

  /**
   * The pointer left the views: there is no cursor, and none to recompute until it hovers again.
   * Keeping its last position made a command started from the command line take the cursor of
   * the view the pointer had left (a typed rectangle went the wrong way, the snap marker came
   * back at the old spot).
   */
  private leaveViews(): void {
    this.lastCursor = null;
    this.clearCursor();
  }

  refreshCursor(): void {
    const c = this.lastCursor;
    if (c) this.hoverAt(c.x, c.y, { ...c.mods, alt: c.mods.alt || this.altHeld });
  }

  /**
   * The cursor where the pointer hovers. Right after a large drawing came in
   * or much of it changed, picking first walks its items and builds its index,
   * which takes far longer than a pointer move may (hundreds of ms at 100,000
   * entities). Then the hover does one slice of that work and leaves the rest
   * to idle time, and the cursor of the last hover position is worked out as
   * soon as picking is prepared, with the same result. A press works out its
   * point at once, whatever it costs.
   */
  private hoverAt(x: number, y: number, mods: Modifiers): void {
    const drawing = this.opts.drawing;
    if (drawing && !pickingPrepared(drawing)) {
      preparePicking(drawing, hoverSliceMs);
      if (!pickingPrepared(drawing)) {
        this.cursorOwed = true;
        this.bookPickPreparation();
        return;
      }
    }
    this.computeCursor(x, y, mods, true);
  }

  updateMarker(): void {
    this.snapMarker.place((slot, point) => this.toScreen(slot, point));
  }

  // ---- input -------------------------------------------------------------------------------

  private canvasPoint(e: { clientX: number; clientY: number }): ScreenPoint {
    this.canvasBox ??= this.canvas.getBoundingClientRect();
    const r = this.canvasBox;
    return [e.clientX - r.left, e.clientY - r.top];
  }

  private listen<K extends keyof HTMLElementEventMap>(
    target: HTMLElement,
    type: K,
    fn: (e: HTMLElementEventMap[K]) => void,
    opts?: AddEventListenerOptions,
  ): void {
    target.addEventListener(type, fn as EventListener, opts);
    this.removeListeners.push(() => target.removeEventListener(type, fn as EventListener, opts));
  }

  bindInput(): void {
    const c = this.canvas;
    this.listen(c, 'contextmenu', (e) => e.preventDefault());
    this.listen(c, 'pointerdown', (e) => {
      // The page may have moved the views without resizing them (a panel, a bar above).
      this.measureBoxes();
      this.onPress(e);
    });
    this.listen(c, 'pointerenter', () => this.measureBoxes());
    this.listen(c, 'pointermove', (e) => this.onMove(e));
    this.listen(c, 'pointerup', (e) => this.onRelease(e, false));
    this.listen(c, 'pointercancel', (e) => this.onRelease(e, true));
    this.listen(c, 'pointerleave', (e) => {
      if (e.pointerType !== 'touch' && !this.gesture.holdsDrag) this.leaveViews();
    });
    this.listen(c, 'wheel', (e) => this.onWheel(e), { passive: false });
    if (typeof window !== 'undefined') {
      const onKey = (e: KeyboardEvent) => {
        if (e.key !== 'Alt' || !this.hoveredOnce) return;
        e.preventDefault();
        const held = e.type === 'keydown';
        if (held === this.altHeld) return;
        this.altHeld = held;
        const last = this.lastCursor;
        if (last) {
          last.mods = { ...last.mods, alt: held };
          this.hoverAt(last.x, last.y, last.mods);
        }
      };
      const onBlur = () => this.releaseHeldKeys();
      const onVisibility = () => {
        if (document.visibilityState === 'hidden') this.releaseHeldKeys();
      };
      window.addEventListener('keydown', onKey);
      window.addEventListener('keyup', onKey);
      window.addEventListener('blur', onBlur);
      document.addEventListener('visibilitychange', onVisibility);
      this.removeListeners.push(() => {
        window.removeEventListener('keydown', onKey);
        window.removeEventListener('keyup', onKey);
        window.removeEventListener('blur', onBlur);
        document.removeEventListener('visibilitychange', onVisibility);
      });
    }
  }

  /** A pointer event as the gesture reads it; `merged` also reads the moves merged into it. */
  private gesturePointer(e: PointerEvent, mods: Modifiers, merged = false): GesturePointer {
    const [x, y] = this.canvasPoint(e);
    const p: GesturePointer = {
      id: e.pointerId,
      type: e.pointerType,
      button: e.button,
      buttons: e.buttons,
      x,
      y,
      slot: slotAt(this.rects, x, y),
      mods,
      pressure: e.pressure,
    };
    if (!merged) return p;
    return {
      ...p,
      samples: () => {
        const events = typeof e.getCoalescedEvents === 'function' ? e.getCoalescedEvents() : [];
        return events.map((ev) => this.gesturePointer(ev, this.modifiersOf(ev)));
      },
    };
  }

  private onPress(e: PointerEvent): void {
    const [x, y] = this.canvasPoint(e);
    if (slotAt(this.rects, x, y) === null) return;
    this.gesture.press(this.gesturePointer(e, this.modifiersOf(e)));
  }

  private onMove(e: PointerEvent): void {
    this.gesture.move(this.gesturePointer(e, this.modifiersOf(e), true));
  }

  private onRelease(e: PointerEvent, cancelled: boolean): void {
    this.gesture.release(this.gesturePointer(e, this.modifiersOf(e)), cancelled);
  }

  /** The views as the gesture sees them: the cursor, the cameras, the selection rectangle. */
  private gestureHost(): GestureHost {
    return {
      interaction: this.opts.interaction,
      setActive: (slot) => this.setActive(slot),
      cursor: (x, y, mods, notify) => this.computeCursor(x, y, mods, notify),
      rawPointer: (slot, x, y, mods) => this.rawPointer(slot, x, y, mods),
      capture: (pointerId) => {
        try {
          this.canvas.setPointerCapture(pointerId);
        } catch {
          // capture can fail for synthetic or already-ended pointers; the gesture still works
        }
      },
      isOrtho: (slot) => this.slots[slot].cam.def.ortho,
      navigationStarted: (kind) => this.root.classList.add(`dragging-${kind}`),
      navigationEnded: (kind) => this.root.classList.remove(`dragging-${kind}`),
      navigate: (kind, slot, dx, dy) => {
        const s = this.slots[slot];
        const rect = this.rects[slot];
        if (kind === 'orbit') s.cam.orbit(dx, dy);
        else if (kind === 'pan') s.cam.pan(dx, dy, rect?.height ?? this.height);
        else s.cam.zoomAt(Math.exp(0.01 * dy), 0, 0);
        this.requestRender();
      },
      touchMoved: (slot, move) => this.touchMoved(slot, move),
      showWindow: (start, end) => this.showSelRect(start, end),
      hideWindow: () => this.hideSelRect(),
      selectWindow: (slot, start, end, mods) => this.finishWindow(slot, start, end, mods),
      focusAt: (slot, x, y) => this.focusAt(slot, x, y),
      hover: (x, y, mods) => {
        this.hoveredOnce = true;
        this.lastCursor = { x, y, mods };
        this.hoverAt(x, y, mods);
      },
    };
  }

  private finishWindow(slot: number, start: ScreenPoint, end: ScreenPoint, mods: Modifiers): void {
    const rect = this.rects[slot];
    if (!rect) return;
    const windowMode = end[0] >= start[0];
    const a = this.slotPoint(slot, start);
    const b = this.slotPoint(slot, end);
    const r: ScreenRect = {
      x0: Math.min(a[0], b[0]),
      x1: Math.max(a[0], b[0]),
      y0: Math.min(a[1], b[1]),
      y1: Math.max(a[1], b[1]),
    };
    const project = this.projector(slot);
    // Joined without spreading into a call: a window over a huge drawing exceeds the argument limit.
    const ids = [
      ...(this.opts.drawing ? pickEntitiesInRect(this.opts.drawing, project, r, windowMode) : []),
      ...(this.opts.bodies ? this.opts.bodies.inRect(project, r, windowMode) : []),
    ];
    const mode: WindowMode = mods.shift ? 'add' : mods.ctrl ? 'remove' : 'replace';
    this.opts.interaction?.onWindow?.(ids, mode);
  }

  private onWheel(e: WheelEvent): void {
    e.preventDefault();
    const [x, y] = this.canvasPoint(e);
    const slot = slotAt(this.rects, x, y);
    if (slot === null) return;
    const rect = this.rects[slot]!;
    const unit = e.deltaMode === 1 ? 33 : e.deltaMode === 2 ? rect.height : 1;
    const factor = Math.exp(0.0015 * e.deltaY * unit);
    const s = this.slots[slot];
    s.cam.update(rect.width / rect.height);
    s.cam.zoomAt(factor, ((x - rect.x) / rect.width) * 2 - 1, -(((y - rect.y) / rect.height) * 2 - 1));
    this.requestRender();
    this.lastCursor = { x, y, mods: this.modifiersOf(e) };
    this.hoverAt(x, y, this.lastCursor.mods);
  }

  showSelRect(start: ScreenPoint, end: ScreenPoint): void {
    const s = this.selRect;
    s.style.display = '';
    s.style.left = `${Math.min(start[0], end[0])}px`;
    s.style.top = `${Math.min(start[1], end[1])}px`;
    s.style.width = `${Math.abs(end[0] - start[0])}px`;
    s.style.height = `${Math.abs(end[1] - start[1])}px`;
    s.classList.toggle('crossing', end[0] < start[0]);
  }

  hideSelRect(): void {
    this.selRect.style.display = 'none';
    this.selRect.classList.remove('crossing');
  }

  // ---- touch -------------------------------------------------------------------------------

  /** One finger orbits a perspective view and pans a flat one; two pan and pinch-zoom about their centre. */
  private touchMoved(slot: number, move: TouchMove): void {
    const s = this.slots[slot];
    const rect = this.rects[slot];
    if (!rect) return;
    if (move.count === 1) {
      if (s.cam.def.ortho) s.cam.pan(move.dx, move.dy, rect.height);
      else s.cam.orbit(move.dx, move.dy);
    } else {
      s.cam.pan(move.dx, move.dy, rect.height);
      if (move.pinch !== null) {
        s.cam.update(rect.width / rect.height);
        s.cam.zoomAt(move.pinch, ((move.cx - rect.x) / rect.width) * 2 - 1, -(((move.cy - rect.y) / rect.height) * 2 - 1));
      }
    }
    this.requestRender();
  }

  /** Moves the orbit centre to what lies under the point while the eye stays where it is. */
  focusAt(slot: number, x: number, y: number): void {
    const s = this.slots[slot];
    const ray = this.rayAt(slot, [x, y]);
    if (!ray) return;
    let target: Vector3 | null = null;
    const d = this.opts.bodies?.hitDistance(ray) ?? null;
    if (d !== null) target = ray.at(d, new Vector3());
    if (!target && this.opts.drawing) {
      const p = pickNearestDrawnPoint(this.opts.drawing, this.projector(slot), this.slotPoint(slot, [x, y]), 14);
      if (p) target = new Vector3(p[0], p[1], p[2]);
    }
    if (!target) target = this.planeHit(slot, x, y);
    if (!target) return;
    const eye = s.cam.target.clone().addScaledVector(s.cam.eyeDirection(), s.cam.distance);
    const offset = eye.clone().sub(target);
    const dist = offset.length();
    if (dist < 1e-9) return;
    s.cam.target.copy(target);
    s.cam.distance = dist;
    s.cam.azimuth = Math.atan2(offset.y, offset.x);
    s.cam.elevation = Math.asin(Math.max(-1, Math.min(1, offset.z / dist)));
    this.flashFocus(x, y);
    this.requestRender();
  }

  flashFocus(x: number, y: number): void {
    const ring = document.createElement('div');
    ring.className = 'vp-focus';
    ring.style.left = `${x}px`;
    ring.style.top = `${y}px`;
    this.root.appendChild(ring);
    setTimeout(() => ring.remove(), 700);
  }
}
