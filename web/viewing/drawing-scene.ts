// The document's 2D entities as three.js objects in their sketch planes: curves
// as lines, dimensions as their drawings, strokes as meshes, filled closed
// curves as areas with holes (lines, fills and strokes batched into few objects),
// and the perspective guides of sketch layers. Also
// the transient drawings of the tools (preview, live stroke, ghosts, grips) and
// the hover and selection looks. Picking and snapping read `drawn` and `snapsOf`.

import {
  Box3,
  BufferGeometry,
  DynamicDrawUsage,
  Frustum,
  Float32BufferAttribute,
  Group,
  Line,
  LineBasicMaterial,
  LineSegments,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  Points,
  PointsMaterial,
  ShapeUtils,
  Vector2,
  Vector3,
  type BufferAttribute,
  type Camera,
  type Material,
} from 'three';
import type { EntityListChange } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { isSelectableLayer, type DrawingLayer } from '../document/layer';
import { Selection } from '../document/selection';
import type { Curve2D } from '../geometry/curve';
import { curveStart, isCurveClosed } from '../geometry/curve';
import { pointInPolygon } from '../geometry/polygon';
import { PickChangeLog, type PickSceneChange } from '../geometry/pick-changes';
import { planePointToPlane, planeToWorld, planeToWorldInto, samePlane, samePlaneCoordinates, type Plane } from '../geometry/plane';
import { curveSnapPoints } from '../snapping/snap-points';
import { tessellateCurve } from '../geometry/tessellate';
import { runIdleSlices } from '../base/idle-slices';
import type { Transform3D } from '../geometry/transform';
import type { Vec2, Vec3 } from '../geometry/vec';
import { perspectiveGuideLines, type GuideLineKind, type PerspectiveGuide } from '../strokes/perspective';
import type { StrokePoint } from '../strokes/stroke-point';
import { dimensionGeometry } from './dimension-geometry';
import { LineBatch, LineState, useLineStates, type LineRange } from './line-batch';
import { listChanges, type ListChanges } from './list-changes';
import { hoverTint, paperColor, type ColorUse } from './scene-colors';
import { strokeGeometry, strokePointsOf, type StrokeSceneStyle } from './stroke-scene-mesh';
import { strokeBrushDef } from '../strokes/brushes';
import { drawWithStrokeStencil } from './stroke-stencil';
import { LiveStrokeMesh, type LiveStroke } from './live-stroke-mesh';
import { AreaDrawing, placeBy, type AreaPart } from './area-drawing';
import { type Box6, emptyBox6, widenByCurve } from '../geometry/enclosing-box';
import { detailLevelFor, drawnAlike, drawnInOneRun, drawnPoints, drawnRuns, drawnRunsWhereSeen, type SeenAt, spanFrom, levelTolerance, narrowStrokeWidth, uncappedPieces, viewPixelSize } from './zoom-tessellation';
import { narrowStrokeCoverage, plainStrokeGeometry, plainStyle, simplifiesWhenNarrow, strokeGeometryWithin, thinsForScale } from './narrow-strokes';
import type { AreaBatch } from './area-batch';
import { ItemBoxIndex } from './item-box-index';

export type { LiveStroke } from './live-stroke-mesh';

export const selectedLineColor = '#ffd84d';
export const previewLineColor = '#7cc4ff';
export const gripColor = '#ffffff';
/** Chord error (mm) of drawn curves. */
export const drawingTolerance = 0.02;
export const lockedLineOpacity = 0.45;
export const lockedAreaOpacity = 0.5;

const guideStyles: Readonly<Record<GuideLineKind, { color: string; opacity: number; order: number }>> = {
  ray: { color: '#2f86c9', opacity: 0.3, order: 0.05 },
  grid: { color: '#2f86c9', opacity: 0.16, order: 0.05 },
  horizon: { color: '#d9453b', opacity: 0.75, order: 0.05 },
  mark: { color: '#d9453b', opacity: 1, order: 2 },
};
const guideKindOrder: readonly GuideLineKind[] = ['ray', 'grid', 'horizon', 'mark'];

/**
 * How long a step builds new items in its own task; a large import's other items are built in
 * idle slices of buildSliceMs afterwards, so that no task of the page runs much past 100 ms and
 * what is built is drawn meanwhile. The step's task also holds the document's step, the
 * selection of what came in and the panels that follow it: the build takes a small share.
 */
export const buildNowMs = 10;
/**
 * Steps of at most this many new entities are built whole in their task, however long that takes:
 * an edit's items appear with it. A few hundred take well under 100 ms even on a slow machine;
 * larger steps build for buildNowMs and leave the rest to idle slices.
 */
export const queueFrom = 256;
const buildSliceMs = 6;
/** Areas appended to the drawing order are mended in runs of this many (the most a mend takes). */
const appendRun = 64;
/** A change of the detail level of a drawing of more than this many items looks through the rest in idle slices. */
const relayNowItems = 4000;
/**
 * How long the frame that changes the detail level re-tessellates; what is left goes on in idle
 * slices, what the views see first. Meanwhile those lines stay drawn at the level they had.
 */
const relayFrameMs = 8;
/** Time a question of what the views see gives to the box index's build while it is not made. */
const indexFrameMs = 8;
/**
 * A layer's lines of one colour fill batches of at most this many members and vertices (a batch
 * takes new members until it holds either): whatever lays a batch out afresh or grows its buffers
 * then costs a bounded batch, however large the layer, for a draw call more per batch.
 */
export const batchMembersMax = 2048;
export const batchVerticesMax = 1 << 16;
/** A batch of more than this many times the members whose lines change gets them put in place rather than laid out afresh. */
const replaceShare = 8;
/** How often the items built meanwhile are drawn. */
const buildsFrameMs = 100;

const clock = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

export type SceneSnapKind = 'end' | 'mid' | 'center' | 'quadrant';

export interface SceneSnap {
  readonly kind: SceneSnapKind;
  readonly p: Vec3;
}

export interface DrawingSceneItem {
  entity: Entity;
  /** Flat x, y, z: the tessellated curve, or a dimension's pick points. */
  readonly pts: Float32Array;
  /** The drawn lines as segment pairs (flat x, y, z, two points per segment) in world coordinates, tessellated for the views' scale. */
  segments: Float32Array;
  /** The detail level the segments were made for (null: alike at every level). */
  drawnAt: number | null;
  /**
   * For a curve too long to draw whole at its level (see drawnRunsWhereSeen):
   * the key of the stretches the views saw when its segments were made, or
   * null while it is drawn whole (before any view).
   */
  spans: string | null;
  /** The item's box in world coordinates (for the views that see it), or null before it is needed. */
  box: Box3 | null;
  /** The batch that draws the lines (null while moved by a preview), and their range in it. */
  lineIn: LineBatch | null;
  lineRange: LineRange | null;
  /** The lines drawn on their own while a preview moves them, or null. */
  moved: LineSegments<BufferGeometry, LineBasicMaterial> | null;
  layer: DrawingLayer;
  /** The entity's sketch stroke as drawn, or null. */
  stroke: AreaPart | null;
  /**
   * The level the stroke's plain band was made for, when it is drawn as that
   * (seen too narrow for its texture), else null; and the factor of its
   * opacity that gives the texture's mean coverage.
   */
  strokePlainAt: number | null;
  /** The level the stroke's geometry was made for (0: full detail). */
  strokeAt: number;
  strokeCover: number;
  /** The entity's filled area as drawn, or null. */
  fill: AreaPart | null;
  /** The entity and hole entities the fill was built from. */
  fillKey: readonly Entity[] | null;
  /** The detail level the fill was triangulated for (0: full detail, also for finer views). */
  fillAt: number;
  snaps: readonly SceneSnap[] | null;
  /** The update that last listed the entity (internal bookkeeping). */
  seen: number;
  /** The state the item was last styled for (internal bookkeeping). */
  styledAs: StyleState | null;
}

/**
 * What an item was last styled for. The selection is not part of it: it
 * changes only the lines' state, which the line batch holds and compares
 * (selecting everything writes whole batches, not a record per entity).
 */
interface StyleState {
  readonly entity: Entity;
  readonly layer: DrawingLayer;
  readonly hovered: boolean;
  readonly hidden: boolean;
}

/** How a fill or stroke is seen (see DrawingScene.areaOf). */
export interface AreaLook {
  readonly color: string;
  readonly opacity: number;
  readonly visible: boolean;
  readonly renderOrder: number;
  readonly triangles: Float32Array;
  readonly object: Mesh<BufferGeometry, MeshBasicMaterial> | null;
  /** Drawn by a batch shared with other areas (not by a mesh of its own). */
  readonly batched: boolean;
}

export interface PreviewItem {
  readonly curve: Curve2D;
  readonly plane: Plane;
}

interface GrowingPreview {
  /** The polyline's points array as shown last; its first `count` points are placed. */
  readonly points: readonly Vec2[];
  readonly plane: Plane;
  count: number;
  readonly line: Line<BufferGeometry, LineBasicMaterial>;
}

/** A placement for previews: a three.js matrix or the document's 12-number transform. */
export type PreviewMatrix = Matrix4 | Transform3D;

function toMatrix4(m: PreviewMatrix): Matrix4 {
  if (m instanceof Matrix4) return m;
  return new Matrix4().set(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], 0, 0, 0, 1);
}

function flatWorld(plane: Plane, pts: readonly Vec2[]): Float32Array {
  const out = new Float32Array(pts.length * 3);
  // Through one scratch point: a drawing's millions of points made no garbage of a point each.
  const q: Vec3 = [0, 0, 0];
  for (let i = 0; i < pts.length; i++) {
    planeToWorldInto(plane, pts[i], q);
    out[3 * i] = q[0];
    out[3 * i + 1] = q[1];
    out[3 * i + 2] = q[2];
  }
  return out;
}

function lineGeometry(positions: Float32Array): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(positions, 3));
  return g;
}

/** Layer opacity in steps of 0.05 (1 when unset). */
function layerOpacity(layer: DrawingLayer): number {
  return layer.opacity === undefined ? 1 : Math.round(layer.opacity / 0.05) * 0.05;
}

function sameList<T>(a: readonly T[] | null, b: readonly T[]): boolean {
  if (!a || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** True when b is a followed by nothing or by new records only. */
function startsWithList<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length > b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Layers whose line batches keep a render-order step of 1e-4 (see `orderBatch`). */
const layersOfFixedStep = 5000;

/** New records at the end of the list placed in the drawing order one by one; more are ordered whole. */
export const tailAdditionMax = 64;

/** Where the new records stand when they are the list's last ones (an addition at its end), or null. */
function tailPlaces(entities: readonly Entity[], came: readonly Entity[]): Map<Entity, number> | null {
  const from = entities.length - came.length;
  if (from < 0 || came.length === 0) return null;
  const places = new Map<Entity, number>();
  for (let k = from; k < entities.length; k++) places.set(entities[k], k);
  for (const e of came) if (!places.has(e)) return null;
  return places;
}

/** Lines a relay made for an item, and the level they were made for. */
interface RelayedLine {
  readonly item: DrawingSceneItem;
  readonly segments: Float32Array;
  readonly target: number;
}

/** Lines made for members of one batch (null: for items in none), by id, in runs of at most replaceRun. */
type RelayedRuns = Map<string, RelayedLine>[];

/** Lines a relay draws in one batch at once. */
interface RelayedBatch {
  readonly batch: LineBatch | null;
  readonly runs: RelayedRuns;
  /** The relay's last placing in the batch: it is laid out afresh if enough of it changed in all. */
  readonly last: boolean;
}

/** The most members of one batch whose lines a relay puts in place in one go. */
const replaceRun = 512;

/** Entities list[next…end) whose items are built in idle time. */
interface QueueRun {
  readonly list: readonly Entity[];
  next: number;
  end: number;
}

export class DrawingScene {
  readonly group = new Group();
  readonly items = new Map<string, DrawingSceneItem>();
  readonly previewGroup = new Group();
  readonly ghost = new Group();
  readonly gripPoints: Points<BufferGeometry, PointsMaterial>;
  /** Line materials by colour and opacity; lives as long as the scene. */
  readonly materials = new Map<string, LineBasicMaterial>();
  selection: ReadonlySet<string> = new Set();
  hover: string | null = null;
  hidden: ReadonlySet<string> = new Set();
  private readonly liveStroke = new LiveStrokeMesh(this.group, {
    adopt: (m) => this.adopt(m, 'exact'),
    forget: (m) => this.forget(m),
  });
  paper = false;
  readonly guideGroup = new Group();
  guideSrc: readonly PerspectiveGuide[] = [];
  readonly guidePreview = new Map<string, PerspectiveGuide>();
  lastLayers: readonly DrawingLayer[] = [];
  private lastEntities: readonly Entity[] | null = null;
  private layerById = new Map<string, DrawingLayer>();
  private layerRank = new Map<string, number>();
  private readonly batches = new Set<LineBatch>();
  /** Batches by material and layer id. */
  private readonly batchIndex = new Map<LineBasicMaterial, Map<string, LineBatch>>();
  /** Items whose lines rest undrawn but sit in a drawn batch while highlighted on their own. */
  private readonly outOfRest = new Set<DrawingSceneItem>();
  /** The batch materials by colour and opacity (they draw the highlight colours too). */
  private readonly batchMaterials = new Map<string, LineBasicMaterial>();
  private readonly touched = new Set<LineBatch>();
  /** The items whose lines a preview moves out of their batches. */
  private readonly moved = new Set<DrawingSceneItem>();
  /** Fills and strokes, batched in runs of their drawing order. */
  private readonly areas: AreaDrawing;
  /** Every fill and stroke in drawing order, as last arranged, and the step between their render orders. */
  private areaOrder: AreaPart[] = [];
  /** The areas dropped since the area order was made (null: too many to list). */
  private droppedAreas: AreaPart[] | null = [];
  private areaStep = 0.0001;
  /** The preview line of an open polyline, in a buffer with room to grow, while it is the only preview. */
  private growing: GrowingPreview | null = null;
  onChange: (() => void) | null = null;
  /**
   * Changes whenever an item is built, replaced or dropped, so that picking
   * can trust its index of the items between changes.
   */
  revision = 0;
  /** What each change of the items was, so that picking follows an edit by it. */
  private readonly pickChanges = new PickChangeLog<DrawingSceneItem>();

  private generation = 0;

  /** The box of what the drawing shows, for the lists it was made for (see contentBounds). */
  private bounds: { readonly entities: readonly Entity[]; readonly layers: readonly DrawingLayer[]; readonly box: Box6 } | null = null;
  /** A box of the lists shown being made in slices: entities[0…next) are in it. */
  private boundsWalk: { readonly entities: readonly Entity[]; readonly layers: readonly DrawingLayer[]; readonly box: Box6; next: number } | null = null;
  /** The last step when it only added entities: the box follows it by those. */
  private added: { readonly from: readonly Entity[]; readonly to: readonly Entity[]; readonly came: readonly Entity[] } | null = null;

  /** The detail level the lines are drawn at (see zoom-tessellation.ts), and the finest one the views of the frame being drawn need. */
  private level = 0;
  private frameLevel = Infinity;
  /**
   * Views finer than full detail (a level below 0), as frustums: only what
   * they see is tessellated that finely, the rest stays at full detail, so
   * that a close view does not tessellate the whole drawing for its scale.
   * Those of the frame being readied, and those the items follow.
   */
  private frameFine: { readonly frustum: Frustum; readonly key: string }[] = [];
  private fine: { readonly frustum: Frustum; readonly key: string }[] = [];
  /** Every view of the frame being readied and of the last frame: what they see is re-tessellated first. */
  private frameViews: { readonly frustum: Frustum; readonly level: number; readonly key: string }[] = [];
  private views: { readonly frustum: Frustum; readonly level: number; readonly key: string }[] = [];
  /**
   * The items whose curves are too long to draw whole at their level: they
   * are drawn where the views see them, and made anew when the views move.
   */
  private readonly spanned = new Set<DrawingSceneItem>();
  /** The items by their boxes, to find what the views see without a look at every item. */
  private readonly boxIndex = new ItemBoxIndex<DrawingSceneItem>();
  private indexBooked = false;
  /**
   * The items some part of which is drawn at another level than the base one
   * (lines) or than full detail (stroke, fill); every other item is drawn so.
   * A close view panned looks at these and at what it sees, not at every item.
   */
  private readonly offBase = new Set<DrawingSceneItem>();
  /**
   * The level the lines of what no close view sees are drawn at: the finest
   * level the other views need while a view is closer than full detail
   * (full detail when none is farther), else the level itself. A close view
   * then keeps the rest of the drawing at what the other views show of it.
   */
  private base = 0;
  /** A grow-only box of the drawing (for the nearest point a perspective view sees it at), or null. */
  private extent: [number, number, number, number, number, number] | null = null;
  /** The items being re-tessellated for a new level, and the segments made so far. */
  private relaying: {
    readonly level: number;
    /** In order of making: what the views see first. */
    readonly items: DrawingSceneItem[];
    /** The level each item's lines are made for. */
    readonly targets: Map<DrawingSceneItem, number>;
    next: number;
    /** Work done since the clock was last read: an item each, and one per 64 vertices made. */
    work: number;
    /** Once items[0…until) are made they are drawn, before the rest is made. */
    until: number;
    /**
     * What the views see not looked at yet, or null once all is: a large drawing's is looked
     * through in slices too, from the frame that changed the level on; items grows by it.
     */
    seenLeft: Iterator<DrawingSceneItem> | null;
    /**
     * Then the items the views see among all, found by their boxes a run at a time: a look at
     * every box costs less than a question to the index that finds most of the drawing.
     */
    seenScan: { readonly items: Iterator<DrawingSceneItem>; readonly seen: (box: Float64Array, at: number) => boolean } | null;
    /** Lines made and not queued yet, by the batch the item was in when they were made. */
    readonly made: Map<LineBatch | null, RelayedRuns>;
    /** Lines the relay this one took over from made and did not draw: not made again for the same level. */
    readonly carried: ReadonlyMap<LineBatch | null, RelayedRuns>;
    /**
     * Lines made and waiting to be drawn, a batch (or a run of its members) at a time, so that
     * no call lays out more than one batch; each item is drawn with its old lines or its new
     * ones, never both or none. What is queued is all of what the views see, then all of the
     * rest (applied).
     */
    readonly queue: RelayedBatch[];
    queueAt: number;
    applied: 'none' | 'seen' | 'all';
    /** Strokes made anew, with the level they were made for. */
    readonly strokes: Map<DrawingSceneItem, { readonly part: AreaPart; readonly plain: boolean; readonly cover: number; readonly at: number; readonly level: number }>;
    /** Fills made anew, with the holes and the level they were made with. */
    readonly fills: Map<DrawingSceneItem, { readonly part: AreaPart | null; readonly key: readonly Entity[]; readonly level: number }>;
    holes: Map<string, Entity[]> | null;
    /**
     * The items not looked at yet, or null once all are: a large drawing is
     * looked through in idle slices, not in the frame that changed the level,
     * which looks only at what the views see. Those looked at first are
     * passed over in it.
     */
    rest: Iterator<DrawingSceneItem> | null;
    readonly looked: ReadonlySet<DrawingSceneItem>;
    readonly closeSeen: ReadonlySet<DrawingSceneItem> | null;
    /** Lines made at once for curves drawn where the views see them, found in the rest. */
    readonly direct: Map<DrawingSceneItem, Float32Array>;
    /** Batches the lines of what the views see were put in place in, to be laid out afresh at the end. */
    readonly inPlace: Map<LineBatch, number>;
  } | null = null;
  /** The mean coverage of each stroke entity's texture (see narrow-strokes.ts), once worked out. */
  private readonly covers = new WeakMap<Entity, number>();
  private relayBooked = false;

  /**
   * Entities of a large step whose items are built in idle time after it, and
   * how far that has come. Only entities with no item yet wait here; the areas
   * among them take their places in the drawing order once built (see placeBuiltAreas).
   */
  private queued: QueueRun[] = [];
  private queuedNext = 0;
  /** The run this step's single entities go to (null: none yet). */
  private loose: QueueRun | null = null;
  /**
   * Queued entities removed or replaced since: their builds are void. A queued entity is built
   * on the layer record of its id at the time, and not when an item for its id is there already.
   */
  private readonly voided = new Set<Entity>();
  private buildsBooked = false;
  /** Areas built in idle time wait for their place in the drawing order (see placeBuiltAreas). */
  private areasWaiting = false;
  /** Areas built in idle time since the last placement, and how far the placed ones reach (see appendBuiltAreas). */
  private areasBuilt: AreaPart[] = [];
  /** Areas built in idle time that no batch could take in their place (see insertBuiltAreas). */
  private areasHeld: AreaPart[] = [];
  private areaCursor: { readonly ordered: readonly Entity[]; readonly order: readonly AreaPart[]; length: number; next: number } | null = null;
  private areasPlacedAt = -Infinity;
  private areasPlaceCostMs = 0;
  /** The filled entities and strokes of a list in drawing order (see areaEntitiesInOrder). */
  private areaEntitiesKept: { readonly entities: readonly Entity[]; readonly layers: readonly DrawingLayer[]; readonly ordered: readonly Entity[] } | null = null;
  private frontier: { readonly ordered: readonly Entity[]; next: number } | null = null;
  private placesKept: { readonly ordered: readonly Entity[]; readonly at: ReadonlyMap<string, number> } | null = null;
  private holesKept: { readonly list: readonly Entity[]; readonly holes: ReadonlyMap<string, readonly Entity[]> } | null = null;
  private readonly builtWaiters: (() => void)[] = [];
  /** No views show the scene any more (see dispose): nothing more is done in idle time. */
  private closed = false;
  private buildsShownAt = 0;
  /** When the last frame for built items was asked for (-1: none outstanding), and what it took. */
  private buildsFrameAskedAt = -1;
  private buildsFrameCostMs = 0;
  /** Set once the step being applied has built for buildNowMs: its other new items wait. */
  private queueing = false;
  /** Whether the step being applied brings enough new entities that some may wait. */
  private mayQueue = false;
  private stepStarted = 0;
  private stepBuilt = 0;

  /** Base colour and colour rule of every adopted material. */
  private readonly adopted = new Map<Material & { color: { set(c: string): unknown } }, { base: string; use: ColorUse }>();

  constructor() {
    this.group.name = 'Zeichnung';
    this.guideGroup.name = 'Perspektive';
    this.previewGroup.renderOrder = 5;
    const grips = new PointsMaterial({
      color: gripColor,
      size: 9,
      sizeAttenuation: false,
      depthTest: false,
      transparent: true,
    });
    this.gripPoints = new Points(lineGeometry(new Float32Array(0)), this.adopt(grips, 'line'));
    this.gripPoints.renderOrder = 10;
    this.gripPoints.frustumCulled = false;
    this.gripPoints.visible = false;
    this.group.add(this.guideGroup, this.previewGroup, this.ghost, this.gripPoints);
    this.areas = new AreaDrawing(this.group, { adopt: (m) => this.adopt(m, 'exact'), forget: (m) => this.forget(m) });
  }

  // ---- colours -------------------------------------------------------------------------------

  /**
   * Switches paper colours on or off; recolours every material when it changed.
   * The viewport switches per view while it draws a frame and passes notify
   * false: the colours take effect in the view being drawn, and asking for
   * another frame then would redraw without end.
   */
  setPaper(flag: boolean, notify = true): void {
    if (flag === this.paper) return;
    this.paper = flag;
    for (const [m, rule] of this.adopted) m.color.set(this.shownColor(rule.base, rule.use));
    this.areas.setPaper(flag);
    if (notify) this.onChange?.();
  }

  /**
   * Readies the drawing for one view about to be drawn with the camera:
   * leaves out what gives no pixel there, draws the lines it sees edge-on by
   * their spans, and notes the detail the view needs (given the view's
   * height in pixels).
   */
  prepareView(camera: Camera, heightPx?: number): void {
    this.areas.prepareView(camera);
    for (const batch of this.batches) batch.prepareView(camera);
    if (heightPx === undefined) return;
    // A perspective view's detail follows the drawing's nearest point: with no drawing yet it
    // would be measured at the near plane, far finer than what comes, and a large first step
    // would be tessellated for it only to be tessellated again once its box is known.
    if (this.extent === null && !(camera as { isOrthographicCamera?: boolean }).isOrthographicCamera) return;
    const size = viewPixelSize(camera, heightPx, this.extent);
    if (size === null) return;
    const level = detailLevelFor(size);
    this.frameLevel = Math.min(this.frameLevel, level);
    camera.updateMatrixWorld();
    const m = camera.projectionMatrix.clone().multiply(camera.matrixWorldInverse);
    const frustum = new Frustum().setFromProjectionMatrix(m);
    const key = m.elements.join(',');
    this.frameViews.push({ frustum, level, key });
    if (level < 0) this.frameFine.push({ frustum, key });
  }

  /**
   * A frame begins: the lines follow the finest detail the views of the last
   * frame needed, when that is another level than they are drawn at. The
   * level moves in powers of two of the scale, so zooming re-tessellates
   * only when it crosses one.
   */
  beginFrame(): void {
    this.placeBuiltAreas('frame');
    const wanted = this.frameLevel;
    const fine = this.frameFine;
    this.frameLevel = Infinity;
    this.frameFine = [];
    const viewsMoved = this.frameViews.length > 0 && !sameViewList(this.frameViews, this.views);
    if (this.frameViews.length > 0) this.views = this.frameViews;
    this.frameViews = [];
    if (Number.isFinite(wanted)) {
      const sameViews = fine.length === this.fine.length && fine.every((f, i) => f.key === this.fine[i].key);
      if (wanted !== this.level || (wanted < 0 && (!sameViews || baseLevel(wanted, this.views) !== this.base))) {
        this.fine = fine;
        this.retarget(wanted);
        return;
      }
    }
    if (viewsMoved && this.spanned.size > 0) this.refreshSpans();
  }

  /** Makes the lines of the curves drawn where the views see them anew where the views now see other stretches. */
  private refreshSpans(): void {
    const lines = new Map<DrawingSceneItem, Float32Array>();
    for (const item of this.spanned) {
      if (item.moved || item.drawnAt === null) continue;
      const made = this.spannedLines(item.entity);
      if (made.spans === item.spans) continue;
      item.spans = made.spans;
      lines.set(item, made.segments);
    }
    if (lines.size > 0) this.placeLines(lines);
  }

  /** Whether a curve is too long to draw whole at the level (drawn where the views see it). */
  private drawnInStretches(e: Entity, level: number): boolean {
    return !drawnAlike(e.curve) && uncappedPieces(e.curve, levelTolerance(level)) > spanFrom;
  }

  /** The lines of a curve too long to draw whole: the stretches the views see, each for the finest view that sees it; null before any view. */
  private spannedLines(e: Entity): { segments: Float32Array; spans: string } {
    const { runs, key } = drawnRunsWhereSeen(e.curve, this.seenOn(e.plane));
    // Seen by no view: one segment of no length where it starts (outside every view), for a batch
    // keeps a member's state in its vertices, and one without any could never be drawn again.
    const seenRuns = runs.length > 0 ? runs : [[curveStart(e.curve), curveStart(e.curve)]];
    return { segments: runSegments(seenRuns.map((run) => flatWorld(e.plane, run))), spans: key };
  }

  /** For a box of the plane, the chord error the finest view that sees it needs, or null. */
  private seenOn(plane: Plane): SeenAt {
    const box = new Box3();
    const corner = new Vector3();
    return ([x0, y0, x1, y1]) => {
      box.makeEmpty();
      for (const [x, y] of [[x0, y0], [x1, y0], [x0, y1], [x1, y1]]) box.expandByPoint(corner.fromArray(planeToWorld(plane, [x, y])));
      let level = Infinity;
      for (const v of this.views) if (v.level < level && v.frustum.intersectsBox(box)) level = v.level;
      return Number.isFinite(level) ? levelTolerance(level) : null;
    };
  }

  /**
   * The lines of an item made for a level, now: the curve whole, or where
   * the views see it when it is too long for that (whole before any view).
   * Keeps the item's membership of spanned up to date.
   */
  private linesAt(item: DrawingSceneItem, level: number): Float32Array {
    const e = item.entity;
    if (this.drawnInStretches(e, level)) {
      this.spanned.add(item);
      if (this.views.length > 0) {
        const made = this.spannedLines(e);
        item.spans = made.spans;
        return made.segments;
      }
    } else this.spanned.delete(item);
    item.spans = null;
    return level === 0 && drawnInOneRun(e.curve) ? stripSegments(item.pts) : this.drawnSegments(e, levelTolerance(level));
  }

  /** Draws the items with the lines given, in place of what their batches drew. */
  private placeLines(lines: ReadonlyMap<DrawingSceneItem, Float32Array>): void {
    const byBatch = new Map<LineBatch, Map<string, Float32Array>>();
    for (const [item, segments] of lines) {
      item.segments = segments;
      const batch = item.lineIn;
      if (!batch) continue;
      let ofBatch = byBatch.get(batch);
      if (!ofBatch) byBatch.set(batch, (ofBatch = new Map()));
      ofBatch.set(item.entity.id, segments);
    }
    for (const [batch, ofBatch] of byBatch) {
      // A few members (what a panned view brings in) are put in place; many are laid out afresh, the buffers made for what they now hold.
      if (ofBatch.size * replaceShare < batch.size) for (const [id, segments] of ofBatch) batch.replace(id, segments);
      else batch.relay((id) => ofBatch.get(id) ?? null);
      this.touched.add(batch);
    }
    this.flushLines();
    this.onChange?.();
  }

  /** The detail level the lines are drawn at, or being brought to. */
  get detailLevel(): number {
    return this.level;
  }

  /** Whether lines are still being re-tessellated for a new detail level. */
  get relayPending(): boolean {
    return this.relaying !== null;
  }

  /**
   * Draws the lines at a detail level (0: full detail): new items are built
   * for it at once; the others are re-tessellated, a small drawing at once,
   * a large one in idle slices while it stays drawn as it was.
   */
  setDetailLevel(level: number): void {
    if (level === this.level) return;
    this.retarget(level);
  }

  /**
   * The items whose box one of the views sees: found through the index, not by a look at every
   * item, once it is made; while it is still being made in idle time (right after a large step)
   * by a look at every item's box, which costs far less than making all of it at once.
   */
  private itemsSeenBy(views: readonly { readonly frustum: Frustum }[]): DrawingSceneItem[] {
    const seen = seenByViews(views);
    // A view panned without pause leaves no idle time to finish the index in, so each question
    // takes a bounded share of its build too: the look at every box ends within a few frames.
    if (!this.boxIndex.ready) this.boxIndex.prepare(clock() + indexFrameMs);
    if (this.boxIndex.ready) return this.boxIndex.within(seen);
    const out: DrawingSceneItem[] = [];
    for (const item of this.items.values()) if (this.boxIndex.passes(item, seen)) out.push(item);
    return out;
  }

  /** Notes whether some part of the item is drawn at another level than the base one or full detail (see offBase). */
  private noteLevels(item: DrawingSceneItem): void {
    if ((item.drawnAt !== null && item.drawnAt !== this.base) || this.strokeStale(item, this.base) || (item.fill !== null && item.fillAt !== Math.max(0, this.base))) this.offBase.add(item);
    else this.offBase.delete(item);
  }

  /**
   * Brings every item to what the level (and the fine views) want. At full
   * detail or finer only the items drawn otherwise and those the close views
   * see can need anything, so a panned close view costs what it sees; a
   * coarse level is wanted of every item.
   */
  private retarget(level: number): void {
    this.level = level;
    const base = baseLevel(level, this.views);
    const baseChanged = base !== this.base;
    this.base = base;
    const closeSeen = level < 0 && this.fine.length > 0 ? new Set(this.itemsSeenBy(this.fine)) : null;
    const all = level > 0 || (level < 0 && !closeSeen) || baseChanged;
    const source: ReadonlySet<DrawingSceneItem> | ReadonlyMap<string, DrawingSceneItem> = all ? this.items : this.offBase;
    // What the views that want the level see comes first: the others are drawn as fine as they need already,
    // and a view seeing the drawing edge-on (front, side) sees all of it.
    const driving = this.views.filter((v) => v.level <= level);
    // A large drawing is looked through in idle slices; this frame looks at what those views see and the few curves drawn where they see them.
    const lazy = source.size > relayNowItems && driving.length > 0;
    const first: Iterable<DrawingSceneItem> = lazy
      ? new Set([...this.spanned, ...(closeSeen ?? [])])
      : all
        ? this.items.values()
        : new Set([...this.offBase, ...this.spanned, ...(closeSeen ?? [])]);
    const items: DrawingSceneItem[] = [];
    const targets = new Map<DrawingSceneItem, number>();
    if (!lazy) {
      const now = new Map<DrawingSceneItem, Float32Array>();
      for (const item of first) this.lookAt(item, level, closeSeen, items, targets, now);
      if (now.size > 0) this.placeLines(now);
    }
    // Lines made for a relay given up, made or waiting to be drawn, are not made again for the same level.
    const old = this.relaying;
    // By the batch and run (as few as the batches and runs, not the lines), from the last relay only.
    const carried = new Map<LineBatch | null, RelayedRuns>();
    if (old) {
      for (const [batch, runs] of old.made) carried.set(batch, [...runs]);
      for (let i = old.queueAt; i < old.queue.length; i++) {
        const { batch, runs } = old.queue[i];
        const kept = carried.get(batch);
        if (kept) kept.push(...runs);
        else carried.set(batch, [...runs]);
      }
    }
    this.dropRelayed();
    const rest = lazy ? source.values() : null;
    // Batches a relay given up put lines in place in are still laid out once (by a relay of nothing else).
    if (items.length === 0 && !rest && !(old && old.inPlace.size > 0)) {
      this.relaying = null;
      return;
    }
    // What the views see is made first and drawn as soon as it is made, then the rest.
    let until = items.length;
    if (!lazy && driving.length > 0) {
      const seen = new Set(this.itemsSeenBy(driving));
      const firstPart = items.filter((item) => seen.has(item));
      if (firstPart.length > 0 && firstPart.length < items.length) {
        const others = items.filter((item) => !seen.has(item));
        items.length = 0;
        items.push(...firstPart, ...others);
        until = firstPart.length;
      }
    }
    const looked = lazy ? (first as Set<DrawingSceneItem>) : new Set<DrawingSceneItem>();
    this.relaying = {
      level,
      items,
      targets,
      next: 0,
      work: 0,
      until,
      seenLeft: lazy ? first[Symbol.iterator]() : null,
      seenScan: lazy ? { items: source.values(), seen: seenByViews(driving) } : null,
      made: new Map(),
      carried,
      queue: [],
      queueAt: 0,
      applied: 'none',
      strokes: new Map(),
      fills: new Map(),
      holes: null,
      rest,
      looked,
      closeSeen,
      direct: new Map(),
      inPlace: old?.inPlace ?? new Map(),
    };
    this.relaySome(relayFrameMs);
    if (this.relaying) this.bookRelay();
  }

  /**
   * Looks at what an item needs for the level: its lines for the target the
   * close views give it, its stroke and fill. A curve drawn where the views
   * see them gets its lines at once (into now); anything else that is not
   * drawn as wanted goes to items.
   */
  private lookAt(item: DrawingSceneItem, level: number, closeSeen: ReadonlySet<DrawingSceneItem> | null, items: DrawingSceneItem[], targets: Map<DrawingSceneItem, number>, now: Map<DrawingSceneItem, Float32Array>): void {
    let target = item.drawnAt === null ? null : closeSeen && !closeSeen.has(item) ? this.base : level;
    if (target !== null && !item.moved && (this.spanned.has(item) || this.drawnInStretches(item.entity, target))) {
      now.set(item, this.linesAt(item, target));
      item.drawnAt = target;
      this.noteLevels(item);
      target = null;
    }
    const areaLevel = closeSeen && !closeSeen.has(item) ? this.base : level;
    if ((target !== null && item.drawnAt !== target) || this.strokeStale(item, areaLevel) || (item.fill !== null && item.fillAt !== Math.max(0, areaLevel))) {
      items.push(item);
      targets.set(item, target ?? level);
    } else this.noteLevels(item);
  }

  /**
   * Re-tessellates waiting items for about budgetMs; once the items of the
   * first part (what the views see) or all are made, lays every batch they
   * are in out anew with them and returns. Gives whether none waits.
   */
  relaySome(budgetMs: number): boolean {
    const r = this.relaying;
    if (!r) return true;
    const end = clock() + budgetMs;
    for (;;) {
      if (!this.drawRelayed(r, end)) return false;
      if (r.applied === 'all') break;
      if (r.applied === 'seen') {
        r.applied = 'none';
        r.until = Infinity;
      }
      if (this.relayFirst(r, end)) return false;
      // What the views see is put in place in its batches, leaving the one layout of each batch to the rest.
      const more = r.until !== Infinity && (r.until < r.items.length || r.rest !== null);
      this.applyRelayed(r, more);
      r.applied = more ? 'seen' : 'all';
    }
    this.relaying = null;
    return true;
  }

  /**
   * Draws the relay's queued lines a batch (or run) at a time while the time lasts; gives whether
   * none waits. The views are told once all that was queued is drawn, to show it together.
   */
  private drawRelayed(r: NonNullable<DrawingScene['relaying']>, end: number): boolean {
    if (r.queue.length === 0) return true;
    while (r.queueAt < r.queue.length && clock() < end) this.placeRelayed(r, r.queue[r.queueAt++]);
    this.flushLines();
    if (r.queueAt < r.queue.length) return false;
    r.queue.length = 0;
    r.queueAt = 0;
    this.onChange?.();
    return true;
  }

  /**
   * Draws one batch's share of a relay's lines: put in place while more of the relay is to come
   * (noted in inPlace); at its end laid out afresh when the members it changed in all make up
   * an eighth of the batch, else put in place. Items replaced, moved by a preview or drawn where
   * the views see them since keep their lines; one that changed batch meanwhile gets them put in
   * place where it is.
   */
  private placeRelayed(r: NonNullable<DrawingScene['relaying']>, task: RelayedBatch): void {
    const { batch } = task;
    const live = batch !== null && this.batches.has(batch);
    let here = 0;
    for (const run of task.runs) {
      for (const [id, line] of run) {
        const item = line.item;
        // Replaced or moved by a preview since, or drawn where the views see it: its lines stay as they are.
        if (this.items.get(id) !== item || item.moved || this.spanned.has(item)) {
          run.delete(id);
          continue;
        }
        item.drawnAt = line.target;
        this.noteLevels(item);
        item.segments = line.segments;
        if (live && item.lineIn === batch) {
          here++;
          continue;
        }
        run.delete(id);
        if (item.lineIn) {
          item.lineIn.replace(id, line.segments);
          this.touched.add(item.lineIn);
        }
      }
    }
    if (!batch) return;
    const changed = here + (r.inPlace.get(batch) ?? 0);
    if (task.last || !live) r.inPlace.delete(batch);
    else r.inPlace.set(batch, changed);
    if (!live) return;
    if (task.last && changed * replaceShare >= batch.size) {
      batch.relay((id) => {
        for (const run of task.runs) {
          const line = run.get(id);
          if (line) return line.segments;
        }
        return null;
      });
    } else if (here > 0) for (const run of task.runs) for (const [id, line] of run) batch.replace(id, line.segments);
    else return;
    this.touched.add(batch);
  }

  /** Whether what the views see at a new detail level is still to be re-tessellated (drawn at the level it had meanwhile). */
  get seenRelayPending(): boolean {
    const r = this.relaying;
    return r !== null && r.until !== Infinity;
  }

  /** Makes the relay's items up to its until, and looks through the rest once until is passed; gives whether the time ran out first. */
  private relayFirst(r: NonNullable<DrawingScene['relaying']>, end: number): boolean {
    for (;;) {
      if (r.next < r.until && r.next < r.items.length) {
        const item = r.items[r.next++];
        const target = r.targets.get(item) as number;
        if (this.items.get(item.entity.id) !== item || item.moved) continue;
        let work = 1;
        if (item.drawnAt !== null && item.drawnAt !== target && !this.spanned.has(item)) {
          const segments = carriedLine(r.carried, item, target) ?? this.drawnSegments(item.entity, levelTolerance(target));
          work += segments.length / 192;
          const batch = item.lineIn;
          let runs = r.made.get(batch);
          if (!runs) r.made.set(batch, (runs = []));
          let run = runs[runs.length - 1];
          if (!run || run.size >= replaceRun) runs.push((run = new Map()));
          run.set(item.entity.id, { item, segments, target });
        }
        const e = item.entity;
        // Strokes and fills no close view sees are made as the base level wants them.
        const areaLevel = r.closeSeen && !r.closeSeen.has(item) ? this.base : r.level;
        if (item.stroke && !item.stroke.moved && this.strokeStale(item, areaLevel)) {
          const made = { ...this.strokeOf(e, areaLevel), level: areaLevel };
          // Not drawn until it takes the old one's place (a stroke of its own mesh would show at once).
          this.areas.style(made.part, false, 0);
          r.strokes.set(item, made);
        }
        if (item.fill && !item.fill.moved && item.fillAt !== Math.max(0, areaLevel)) {
          const g = e.group;
          const holes = g === undefined ? [] : ((r.holes ??= holesByGroup(this.lastEntities ?? [])).get(g) ?? []);
          const part = this.makeFill(e, holes, areaLevel);
          if (part) this.areas.style(part, false, 0);
          r.fills.set(item, { part, key: [e, ...holes], level: areaLevel });
        }
        // The clock read every 64 items, or after one that made many lines (a close view's).
        r.work += work;
        if ((r.work >= 64 || e.sketch) && clock() >= end) {
          r.work = 0;
          return true;
        }
        if (r.work >= 64) r.work = 0;
        continue;
      }
      if (r.seenLeft || r.seenScan) {
        // What the views see looked through a run at a time; what it wants made anew is made next.
        const looked = r.looked as Set<DrawingSceneItem>;
        for (let n = 0; n < 256; n++) {
          if (r.seenLeft) {
            const step = r.seenLeft.next();
            if (step.done) r.seenLeft = null;
            else this.lookAt(step.value, r.level, r.closeSeen, r.items, r.targets, r.direct);
            continue;
          }
          const scan = r.seenScan as NonNullable<typeof r.seenScan>;
          const step = scan.items.next();
          if (step.done) {
            r.seenScan = null;
            break;
          }
          if (looked.has(step.value) || !this.boxIndex.passes(step.value, scan.seen)) continue;
          looked.add(step.value);
          this.lookAt(step.value, r.level, r.closeSeen, r.items, r.targets, r.direct);
        }
        r.until = r.items.length;
        if (clock() >= end) return true;
        continue;
      }
      if (r.until === Infinity && r.rest) {
        // The rest looked through a run at a time for what the level wants made anew.
        for (let n = 0; n < 256; n++) {
          const step = r.rest.next();
          if (step.done) {
            r.rest = null;
            break;
          }
          if (!r.looked.has(step.value)) this.lookAt(step.value, r.level, r.closeSeen, r.items, r.targets, r.direct);
        }
        if (clock() >= end) return true;
        continue;
      }
      return false;
    }
  }

  /** Draws what the relay has made so far in place of what was drawn. */
  private applyRelayed(r: NonNullable<DrawingScene['relaying']>, inPlace: boolean): void {
    let areasChanged = false;
    for (const [item, made] of r.fills) {
      if (this.items.get(item.entity.id) !== item || !item.fill || item.fill.moved || !sameList(item.fillKey, made.key) || !made.part) {
        if (made.part) this.areas.drop(made.part);
        continue;
      }
      this.dropArea(item.fill);
      item.fill = made.part;
      item.fillAt = Math.max(0, made.level);
      item.styledAs = null;
      this.noteLevels(item);
      areasChanged = true;
    }
    for (const [item, made] of r.strokes) {
      if (this.items.get(item.entity.id) !== item || !item.stroke || item.stroke.moved) {
        this.areas.drop(made.part);
        continue;
      }
      this.dropArea(item.stroke);
      item.stroke = made.part;
      item.strokePlainAt = made.plain ? made.level : null;
      item.strokeAt = made.at;
      item.strokeCover = made.cover;
      item.styledAs = null;
      this.noteLevels(item);
      areasChanged = true;
    }
    if (areasChanged && this.lastEntities) {
      this.orderAreas(this.lastEntities, this.lastLayers);
      for (const item of [...r.strokes.keys(), ...r.fills.keys()]) if (item.styledAs === null) this.styleItem(item);
    }
    r.strokes.clear();
    r.fills.clear();
    // Curves drawn where the views see them are few and follow the views: drawn at once.
    const direct = new Map<DrawingSceneItem, Float32Array>();
    for (const [item, segments] of r.direct) if (this.items.get(item.entity.id) === item && !item.moved) direct.set(item, segments);
    r.direct.clear();
    if (direct.size > 0) this.placeLines(direct);
    // Queued by batch (put in place a run at a time while more is to come), as they were made: no look at every line here.
    for (const [batch, runs] of r.made) {
      if (!inPlace) r.queue.push({ batch, runs, last: true });
      else for (const run of runs) r.queue.push({ batch, runs: [run], last: false });
    }
    if (!inPlace) for (const batch of r.inPlace.keys()) if (!r.made.has(batch)) r.queue.push({ batch, runs: [], last: true });
    r.made.clear();
  }

  /** Gives up the stroke parts made for a relay that will not be applied. */
  private dropRelayed(): void {
    const r = this.relaying;
    if (!r) return;
    for (const made of r.strokes.values()) this.areas.drop(made.part);
    for (const made of r.fills.values()) if (made.part) this.areas.drop(made.part);
    r.strokes.clear();
    r.fills.clear();
  }

  /** Whether the entity's stroke is drawn as its plain band at the level: a textured one seen narrower than about 2 px. */
  /** Whether the item's stroke is not drawn as the level wants: textured or plain, a plain band for another level. */
  private strokeStale(item: DrawingSceneItem, level: number): boolean {
    if (!item.stroke) return false;
    const plain = this.plainAt(item.entity, level);
    return (item.strokePlainAt !== null) !== plain || item.strokeAt !== this.strokeLevel(item.entity, level, plain);
  }

  /** The level a stroke's geometry is made for: that of the view's scale for plain bands and thinned strokes, else full detail. */
  private strokeLevel(e: Entity, level: number, plain: boolean): number {
    return level > 0 && (plain || (e.sketch !== undefined && thinsForScale(e.sketch.brush))) ? level : 0;
  }

  private plainAt(e: Entity, level: number): boolean {
    const style = e.sketch;
    return style !== undefined && simplifiesWhenNarrow(style.brush) && (style.width || strokeBrushDef(style.brush).width) < narrowStrokeWidth(level);
  }

  /** The stroke part of a stroke entity as drawn at the level: textured, or its plain band with its mean coverage. */
  private strokeOf(e: Entity, level: number): { part: AreaPart; plain: boolean; cover: number; at: number } {
    const style = e.sketch as NonNullable<Entity['sketch']>;
    const points = strokePointsOf(e.curve, style.pressure);
    const plain = this.plainAt(e, level);
    const at = this.strokeLevel(e, level, plain);
    if (at === 0) return { part: this.strokePart(e.id, points, style, e.plane), plain: false, cover: 1, at };
    // A stroke just drawn leaves its live mesh, made for full detail: of no use here.
    this.liveStroke.takeOver(points, style, e.plane)?.dispose();
    if (!plain) return { part: this.areas.stroke(e.id, strokeGeometryWithin(points, style, e.plane, levelTolerance(at)), style, e.plane), plain: false, cover: 1, at };
    let cover = this.covers.get(e);
    if (cover === undefined) this.covers.set(e, (cover = narrowStrokeCoverage(points, style)));
    return { part: this.areas.stroke(e.id, plainStrokeGeometry(points, style, e.plane, levelTolerance(level)), plainStyle(style, style.opacity), e.plane), plain: true, cover, at };
  }

  private bookRelay(): void {
    if (this.relayBooked || !this.relaying || this.closed) return;
    this.relayBooked = true;
    const run = (idle?: IdleDeadline) => {
      this.relayBooked = false;
      if (this.closed) return;
      if (!runIdleSlices(idle?.didTimeout ? undefined : idle, buildSliceMs, (budget) => this.relaySome(budget))) this.bookRelay();
    };
    if (typeof requestIdleCallback !== 'undefined') requestIdleCallback(run, { timeout: 200 });
    else setTimeout(run, 0);
  }

  /** The segment pairs drawn for a plain curve at a chord error of tol, in world coordinates. */
  private drawnSegments(e: Entity, tol: number): Float32Array {
    return runSegments(drawnRuns(e.curve, tol).map((run) => flatWorld(e.plane, run)));
  }

  /** Grows the drawing's box by the points. */
  private growExtent(bounds: Float64Array): void {
    if (!(bounds[0] <= bounds[3])) return;
    const b = (this.extent ??= [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity]);
    for (let k = 0; k < 3; k++) {
      if (bounds[k] < b[k]) b[k] = bounds[k];
      if (bounds[k + 3] > b[k + 3]) b[k + 3] = bounds[k + 3];
    }
  }

  /** Takes the items' boxes into their index in idle time once a large step is built, so that the first question asked of it (a zoom) finds it made. */
  private bookIndex(): void {
    if (this.indexBooked || !this.boxIndex.pending || this.closed) return;
    this.indexBooked = true;
    const run = (idle?: IdleDeadline) => {
      this.indexBooked = false;
      if (this.closed) return;
      if (!runIdleSlices(idle?.didTimeout ? undefined : idle, buildSliceMs, (budget) => this.boxIndex.prepare(clock() + budget))) this.bookIndex();
    };
    if (typeof requestIdleCallback !== 'undefined') requestIdleCallback(run, { timeout: 500 });
    else setTimeout(run, 0);
  }

  private shownColor(base: string, use: ColorUse): string {
    return this.paper ? paperColor(base, use) : base;
  }

  /** Remembers the material's base colour and gives it the colour for the current paper state. */
  adopt<M extends Material & { color: { set(c: string): unknown; getHexString(): string } }>(
    material: M,
    use: ColorUse = 'line',
  ): M {
    if (!this.adopted.has(material)) {
      const base = '#' + material.color.getHexString();
      this.adopted.set(material, { base, use });
      material.color.set(this.shownColor(base, use));
    }
    return material;
  }

  /**
   * The shared line material for a colour and opacity. Every line material is
   * marked transparent, even at opacity 1: three.js draws all opaque objects
   * before all transparent ones, so an opaque line would be drawn first and then
   * covered by the (transparent) fills and strokes whose render order puts them
   * below it. In the transparent list the render orders decide.
   */
  material(color: string, opacity = 1): LineBasicMaterial {
    const key = `${color}|${opacity}`;
    let m = this.materials.get(key);
    if (!m) {
      m = new LineBasicMaterial({ color, transparent: true, opacity });
      this.materials.set(key, m);
      this.adopt(m, 'line');
    }
    return m;
  }

  // ---- document ------------------------------------------------------------------------------

  get drawn(): Iterable<DrawingSceneItem> {
    return this.items.values();
  }

  /**
   * Brings the items in line with the document; unchanged entities are not
   * rebuilt. With the same layer records as before, only what the step
   * changed is looked at: records are immutable, so the changed ones are the
   * ones the new list does not share with the last. The step's own change
   * record, when it leads from the list shown last to this one, names them
   * without a pass over the lists.
   */
  update(entities: readonly Entity[], layers: readonly DrawingLayer[], change: EntityListChange | null = null): void {
    // The document's lists are immutable: the same two lists mean the same drawing, already shown.
    if (entities === this.lastEntities && layers === this.lastLayers) return;
    const prev = this.lastEntities;
    this.queueing = false;
    this.loose = null;
    this.mayQueue = entities.length - this.items.size > queueFrom;
    this.stepStarted = clock();
    this.stepBuilt = 0;
    // New layers after the old ones (an import's) leave every item drawn as it is: they are taken
    // in, and the step costs what it changed, not what the drawing holds.
    const sameLayers = sameList(this.lastLayers, layers);
    const appendedLayers = !sameLayers && layers.length <= layersOfFixedStep && startsWithList(this.lastLayers, layers);
    const known = prev !== null && change !== null && change.from === prev && change.to === entities;
    this.added = known && change.gone.length === 0 ? { from: prev, to: entities, came: change.came } : null;
    if (prev !== null && (sameLayers || appendedLayers)) {
      const changes: ListChanges<Entity> =
        known && change ? { gone: change.gone, came: change.came, reordered: false } : prev === entities ? { gone: [], came: [], reordered: false } : listChanges(prev, entities);
      // Areas (fills, strokes) of new entities are ordered by layer among all others: the whole walk does that.
      const areasCame = appendedLayers && changes.came.some((e) => e.fill !== undefined || e.sketch !== undefined);
      // A step whose records are known costs what it changed, however large (an import of
      // 200,000 curves into a drawing of as many); a list compared afresh is walked when much changed.
      if ((known || changes.gone.length + changes.came.length <= 64 + (entities.length >> 3)) && !areasCame) {
        if (appendedLayers) this.takeNewLayers(layers);
        this.lastEntities = entities;
        this.lastLayers = layers;
        this.applyChanges(prev, entities, layers, changes);
        if (appendedLayers) this.syncGuides();
        this.liveStroke.dropRetired();
        this.onChange?.();
        this.stepShown();
        this.bookBuilds();
        return;
      }
    }
    this.updateAll(entities, layers);
    this.liveStroke.dropRetired();
    this.restyle();
    this.stepShown();
    this.bookBuilds();
  }

  /**
   * A step that left items to idle time asked for a frame of what it built: the frames of what
   * is built afterwards count from it, and so does their cost (a large drawing's frame takes
   * most of 200 ms under a software rasteriser, and one more right after the step's is wasted).
   */
  private stepShown(): void {
    if (this.queueing) this.buildsShownAt = this.buildsFrameAskedAt = clock();
  }

  /**
   * The box of what the drawing shows: every entity on a visible layer, its item built or still
   * waiting, boxed from its own numbers (see enclosing-box.ts); null for none. Kept for the lists
   * shown, and after a step that only added entities widened by those alone.
   */
  contentBounds(): Readonly<Box6> | null {
    if (!this.lastEntities) return null;
    this.prepareBounds(Infinity);
    const box = this.bounds!.box;
    return box[0] <= box[3] ? box : null;
  }

  /**
   * Boxes what the drawing shows (see contentBounds) for about budgetMs, a walk over the whole
   * drawing going on where the last slice left it; gives whether the box is kept. Done in idle
   * time, so that the zoom after an import costs what the import brought even when the drawing
   * it came into was never boxed.
   */
  prepareBounds(budgetMs: number): boolean {
    const entities = this.lastEntities;
    const layers = this.lastLayers;
    if (!entities || !layers) return true;
    const kept = this.bounds;
    if (kept && kept.entities === entities && kept.layers === layers) return true;
    const a = this.added;
    if (kept !== null && a !== null && a.to === entities && a.from === kept.entities && startsWithList(kept.layers, layers)) {
      const box: Box6 = [...kept.box];
      for (const e of a.came) if (this.layerById.get(e.layerId)?.visible) widenByCurve(box, e.curve, e.plane);
      this.bounds = { entities, layers, box };
      return true;
    }
    let walk = this.boundsWalk;
    if (!walk || walk.entities !== entities || walk.layers !== layers) walk = this.boundsWalk = { entities, layers, box: emptyBox6(), next: 0 };
    const end = clock() + budgetMs;
    const box = walk.box;
    while (walk.next < entities.length) {
      const e = entities[walk.next++];
      if (this.layerById.get(e.layerId)?.visible) widenByCurve(box, e.curve, e.plane);
      if ((walk.next & 1023) === 0 && clock() >= end) return false;
    }
    this.boundsWalk = null;
    this.bounds = { entities, layers, box };
    return true;
  }

  /** Whether items of the last step are still to be built in idle time. */
  get buildsPending(): boolean {
    while (this.queuedNext < this.queued.length) {
      const run = this.queued[this.queuedNext];
      if (run.next < run.end) return true;
      // A run left behind takes no more entities.
      if (run === this.loose) this.loose = null;
      this.queuedNext++;
    }
    return false;
  }

  /** Queues one entity's build for idle time. */
  private enqueue(e: Entity): void {
    if (this.voided.size > 0) this.voided.delete(e);
    let run = this.loose;
    if (!run) this.queued.push((run = this.loose = { list: [], next: 0, end: 0 }));
    (run.list as Entity[]).push(e);
    run.end++;
  }

  /** Queues the builds of list[from…to) for idle time, without a look at each. */
  private enqueueRun(list: readonly Entity[], from: number, to: number): void {
    if (this.voided.size > 0) for (let i = from; i < to; i++) this.voided.delete(list[i]);
    this.queued.push({ list, next: from, end: to });
    this.loose = null;
  }

  private clearQueue(): void {
    this.queued = [];
    this.queuedNext = 0;
    this.loose = null;
    this.voided.clear();
  }

  /**
   * Whether the new item of e waits for idle time: once the step has built for buildNowMs,
   * every new item does, filled areas and strokes too (see placeBuiltAreas). The clock is read
   * every 8 builds: the first builds of a page take up to half a millisecond each (paths of a
   * dozen Béziers, code not yet compiled).
   */
  private waits(e: Entity): boolean {
    if (!this.mayQueue) return false;
    if (!this.queueing && (++this.stepBuilt & 7) === 0 && clock() - this.stepStarted > buildNowMs) this.queueing = true;
    return this.queueing;
  }

  /**
   * Resolves once no item waits to be built: a picture of the whole drawing (the project's
   * preview) taken right after a large step waits for what the step left to idle time.
   */
  whenBuilt(): Promise<void> {
    if (!this.buildsPending || this.closed) return Promise.resolve();
    return new Promise((resolve) => this.builtWaiters.push(resolve));
  }

  /**
   * The views showing the scene are gone (their project closed): what was left to idle time is
   * not done, so that it neither holds the closed project until it would be done nor takes the
   * idle time of the next one, and whoever waits for it is let go.
   */
  dispose(): void {
    this.closed = true;
    for (const resolve of this.builtWaiters.splice(0)) resolve();
  }

  /** Books the building of the waiting items in idle time, each part drawn when built. */
  private bookBuilds(): void {
    if (this.closed) return;
    if (!this.buildsPending) {
      this.bookIndex();
      const waiters = this.builtWaiters.splice(0);
      for (const resolve of waiters) resolve();
      return;
    }
    if (this.buildsBooked) return;
    this.buildsBooked = true;
    const run = (idle?: IdleDeadline) => {
      this.buildsBooked = false;
      if (this.closed) return;
      // Called because no idle time came: one slice now, so that a busy page still gets the drawing.
      // How long the page was taken after the last frame was asked for: mostly that frame. A big
      // drawing under a software rasteriser takes most of a second per frame, and a frame every
      // 100 ms would then leave the page to nothing but frames until every item is built.
      if (this.buildsFrameAskedAt >= 0) this.buildsFrameCostMs = clock() - this.buildsFrameAskedAt;
      this.buildsFrameAskedAt = -1;
      const done = runIdleSlices(idle?.didTimeout ? undefined : idle, buildSliceMs, (budget) => this.buildSome(budget));
      // A frame for what is built every so often, not after every idle period: a frame drawn
      // shortens the idle time that follows it to what is left of its 16 ms. Frames are kept to
      // about a fifth of the time, however long they take.
      if (done || clock() - this.buildsShownAt >= Math.max(buildsFrameMs, 4 * this.buildsFrameCostMs)) {
        this.buildsShownAt = clock();
        if (!done) this.buildsFrameAskedAt = this.buildsShownAt;
        this.onChange?.();
      }
      this.bookBuilds();
    };
    if (typeof requestIdleCallback !== 'undefined') requestIdleCallback(run, { timeout: 100 });
    else setTimeout(run, 0);
  }

  /** Builds waiting items for about budgetMs and styles them; gives whether none waits. */
  buildSome(budgetMs: number): boolean {
    const end = clock() + budgetMs;
    const built: DrawingSceneItem[] = [];
    while (this.buildsPending) {
      const run = this.queued[this.queuedNext];
      const entity = run.list[run.next++];
      if (this.voided.size > 0 && this.voided.has(entity)) continue;
      // Built since it was queued (it had to be, or it came again), or on a layer not shown now.
      if (this.items.has(entity.id)) continue;
      const layer = this.layerById.get(entity.layerId);
      if (!layer || !layer.visible) continue;
      const item = this.build(entity, layer);
      item.seen = this.generation;
      this.items.set(entity.id, item);
      this.pickChanges.add(++this.revision, null, item);
      const g = entity.group;
      this.syncFill(item, g !== undefined ? (this.holesNow().get(g) ?? []) : []);
      if (item.fill || item.stroke) {
        this.areasWaiting = true;
        if (item.fill) this.areasBuilt.push(item.fill);
        if (item.stroke) this.areasBuilt.push(item.stroke);
      }
      built.push(item);
      if ((built.length & 15) === 0 && clock() >= end) break;
    }
    for (const item of built) this.styleItem(item);
    this.flushLines();
    if (this.buildsPending) {
      this.placeBuiltAreas('slice');
      return false;
    }
    this.clearQueue();
    this.placeBuiltAreas('done');
    return true;
  }

  /** The hole entities of the list shown by group, for the outlines built in idle time. */
  private holesNow(): ReadonlyMap<string, readonly Entity[]> {
    const list = this.lastEntities ?? [];
    if (this.holesKept?.list !== list) this.holesKept = { list, holes: holesByGroup(list) };
    return this.holesKept.holes;
  }

  /**
   * Puts the areas built in idle time since into the drawing order: each slice those that follow
   * every area placed, or else each put in its place among the areas placed; what cannot be is
   * placed at a frame before it draws (until then those are in no batch), so that none is ever
   * drawn out of its order.
   */
  private placeBuiltAreas(when: 'slice' | 'frame' | 'done'): void {
    if (this.areasWaiting && this.lastEntities) this.orderAreas(this.lastEntities, this.lastLayers, when);
  }

  /** Layers after the ones shown: known by id and rank like those, without touching any item. */
  private takeNewLayers(layers: readonly DrawingLayer[]): void {
    for (let i = this.lastLayers.length; i < layers.length; i++) {
      this.layerById.set(layers[i].id, layers[i]);
      this.layerRank.set(layers[i].id, i);
    }
  }

  /** The whole drawing walked: for new layer records (every item may look different) and large steps. */
  private updateAll(entities: readonly Entity[], layers: readonly DrawingLayer[]): void {
    // Waiting items may have new layer records or be gone: the walk finds those still wanted
    // among the entities without an item.
    this.clearQueue();
    const layerById = new Map<string, DrawingLayer>();
    for (const l of layers) layerById.set(l.id, l);
    this.layerById = layerById;
    const rank = new Map<string, number>();
    layers.forEach((l, i) => rank.set(l.id, i));
    this.layerRank = rank;
    for (const batch of this.batches) this.orderBatch(batch);
    const now = ++this.generation;
    // With no item yet (a drawing opened), nothing is kept or dropped: once new items wait, the
    // rest of the list waits as one run, without a look-up per entity in the step.
    const fresh = this.items.size === 0;
    for (let i = 0; i < entities.length; i++) {
      const e = entities[i];
      if (fresh && this.queueing) {
        this.enqueueRun(entities, i, entities.length);
        break;
      }
      const layer = layerById.get(e.layerId);
      if (!layer || !layer.visible) continue;
      const old = this.items.get(e.id);
      if (old && old.entity === e) {
        old.layer = layer;
        old.seen = now;
        continue;
      }
      if (old) this.disposeItem(old);
      else if (this.waits(e)) {
        this.enqueue(e);
        continue;
      }
      const item = this.build(e, layer);
      item.seen = now;
      this.items.set(e.id, item);
      this.pickChanges.add(++this.revision, old ?? null, item);
    }
    const holes = holesByGroup(entities);
    for (const [id, item] of this.items) {
      if (item.seen !== now) {
        this.disposeItem(item);
        this.items.delete(id);
        this.pickChanges.add(++this.revision, item, null);
        continue;
      }
      const g = item.entity.group;
      this.syncFill(item, g !== undefined ? (holes.get(g) ?? []) : []);
    }
    this.orderAreas(entities, layers);
    this.lastLayers = layers;
    this.lastEntities = entities;
    this.syncGuides();
  }

  /** A step applied by its changes alone (the layers are the same records as before). */
  private applyChanges(prev: readonly Entity[], entities: readonly Entity[], layers: readonly DrawingLayer[], changes: ListChanges<Entity>): void {
    const dirty: string[] = [];
    const cameIds = new Set<string>();
    const groups = new Set<string>();
    let areas = changes.reordered;
    const note = (e: Entity) => {
      if (e.fill !== undefined || e.sketch !== undefined) areas = true;
      if (e.group !== undefined) groups.add(e.group);
    };
    // Only a replacement keeps its id: without records gone, no id is looked up.
    if (changes.gone.length > 0) for (const e of changes.came) cameIds.add(e.id);
    for (const e of changes.gone) {
      note(e);
      // Removed or replaced: a build still waiting for it is void.
      if (this.queuedNext < this.queued.length) this.voided.add(e);
      if (cameIds.has(e.id)) continue;
      const item = this.items.get(e.id);
      if (item && item.entity === e) {
        this.disposeItem(item);
        this.items.delete(e.id);
        this.pickChanges.add(++this.revision, item, null);
      }
    }
    // A large addition while earlier ones still wait: its new items wait behind theirs, so that
    // the areas built in idle time keep following the drawing order as far as the list does.
    // A small one (a stroke just drawn) is built at once, and its areas placed among the others.
    if (this.mayQueue && changes.came.length > queueFrom && this.buildsPending) this.queueing = true;
    const built: DrawingSceneItem[] = [];
    const take = (e: Entity) => {
      note(e);
      const layer = this.layerById.get(e.layerId);
      const old = this.items.get(e.id);
      if (!layer || !layer.visible) {
        if (old) {
          this.disposeItem(old);
          this.items.delete(e.id);
          this.pickChanges.add(++this.revision, old, null);
        }
        return;
      }
      if (old && old.entity === e) return;
      if (old) this.disposeItem(old);
      else if (this.waits(e)) {
        this.enqueue(e);
        return;
      }
      const item = this.build(e, layer);
      item.seen = this.generation;
      this.items.set(e.id, item);
      this.pickChanges.add(++this.revision, old ?? null, item);
      built.push(item);
      dirty.push(e.id);
    };
    const came = changes.came;
    for (let i = 0; i < came.length; i++) {
      if (this.queueing && changes.gone.length === 0) {
        // Once new items wait, the rest of an addition (new ids only) waits as one run; its holes
        // still reach the built outlines of their groups, and its areas the drawing order.
        this.enqueueRun(came, i, came.length);
        for (let k = i; k < came.length; k++) note(came[k]);
        break;
      }
      take(came[i]);
    }
    if (groups.size > 0) {
      // Holes belong to their group's filled outline: every outline of a touched group is looked at again.
      const holes = holesByGroup(entities);
      for (const item of this.items.values()) {
        const g = item.entity.group;
        if (g === undefined || !groups.has(g)) continue;
        const had = item.fill;
        this.syncFill(item, holes.get(g) ?? []);
        if (item.fill !== had) {
          dirty.push(item.entity.id);
          areas = true;
        }
      }
    }
    for (const item of built) if (item.entity.group === undefined) this.syncFill(item, []);
    if (areas && !this.patchAreaOrder(prev, entities, layers, changes)) this.orderAreas(entities, layers);
    this.restyleIds(dirty);
  }

  /**
   * The drawing order of fills and strokes: layer order, list order within a
   * layer, an entity's fill below its stroke. Each area's render order says
   * where it stands (picking ranks fills by it); the objects that draw them
   * (batches, see area-drawing.ts) take render orders between the guide lines
   * (0.05) and the lines (1), below the live stroke (0.99).
   */
  private orderAreas(entities: readonly Entity[], layers: readonly DrawingLayer[], when: 'step' | 'slice' | 'frame' | 'done' = 'step'): void {
    // Only filled entities and strokes carry areas; the rest need no order.
    const candidates = this.areaEntitiesInOrder(entities, layers);
    if (when !== 'step' && (this.appendBuiltAreas(candidates) || this.insertBuiltAreas(candidates))) {
      // Those held wait for a frame, as long as laying every area out takes a small share of the time.
      if (this.areasHeld.length === 0 || when === 'slice') return;
      if (when === 'frame' && clock() - this.areasPlacedAt < 8 * this.areasPlaceCostMs) return;
    }
    const parts: AreaPart[] = [];
    for (const e of candidates) {
      const item = this.items.get(e.id);
      if (!item || item.entity !== e) continue;
      if (item.fill) parts.push(item.fill);
      if (item.stroke) parts.push(item.stroke);
    }
    const prev = this.areaOrder;
    // Areas built in idle time in list order mostly follow every area drawn so far: those are
    // mended in where they stand, a few at a time, not arranged afresh with all the others.
    // Others wait for a frame, as long as arranging them takes a small share of the time.
    const appended = prev.length > 0 && parts.length > prev.length && startsWithList(prev, parts);
    if (!appended && when === 'slice') return;
    if (!appended && when === 'frame' && clock() - this.areasPlacedAt < 8 * this.areasPlaceCostMs) return;
    const started = clock();
    this.areasWaiting = false;
    const step = Math.min(0.0001, 0.85 / Math.max(1, 2 * candidates.length));
    this.areaStep = step;
    let order = 0.1;
    for (const p of parts) {
      p.renderOrder = order;
      order += step;
    }
    this.areaOrder = parts;
    this.droppedAreas = [];
    if (appended) {
      for (let at = prev.length; at < parts.length; at += appendRun) {
        if (this.areas.append(parts.slice(at, at + appendRun))) continue;
        this.areas.arrange(parts);
        break;
      }
    } else this.areas.follow(prev, parts);
    this.areasPlacedAt = clock();
    this.areasPlaceCostMs = this.areasPlacedAt - started;
    this.areasBuilt = [];
    this.areasHeld = [];
    // How far the areas placed reach without a gap, for the next ones built in idle time.
    let next = 0;
    let placed = 0;
    for (; next < candidates.length; next++) {
      const e = candidates[next];
      const item = this.items.get(e.id);
      if (!item || item.entity !== e) {
        if (this.layerById.get(e.layerId)?.visible) break;
        continue;
      }
      placed += (item.fill ? 1 : 0) + (item.stroke ? 1 : 0);
    }
    this.areaCursor = placed === parts.length ? { ordered: candidates, order: parts, length: parts.length, next } : null;
  }

  /**
   * Appends the areas built in idle time since the last placement when they are the next ones
   * of the drawing order (what follows the last area placed, up to the first entity still
   * waiting): the walk starts where the last one ended. False when some were built elsewhere.
   */
  private appendBuiltAreas(candidates: readonly Entity[]): boolean {
    const c = this.areaCursor;
    const order = this.areaOrder;
    if (!c || c.ordered !== candidates || c.order !== order || c.length !== order.length) return false;
    const came: AreaPart[] = [];
    let next = c.next;
    for (; next < candidates.length; next++) {
      const e = candidates[next];
      const item = this.items.get(e.id);
      if (!item || item.entity !== e) {
        if (this.layerById.get(e.layerId)?.visible) break;
        continue;
      }
      if (item.fill) came.push(item.fill);
      if (item.stroke) came.push(item.stroke);
    }
    if (came.length !== this.areasBuilt.length || came.length === 0) return false;
    const step = this.areaStep;
    let renderOrder = order.length > 0 ? order[order.length - 1].renderOrder : 0.1 - step;
    for (const p of came) {
      renderOrder += step;
      p.renderOrder = renderOrder;
    }
    const from = order.length;
    order.push(...came);
    for (let at = from; at < order.length; at += appendRun) {
      if (from > 0 && this.areas.append(order.slice(at, at + appendRun))) continue;
      this.areas.arrange(order);
      break;
    }
    this.areasWaiting = false;
    this.areasBuilt = [];
    c.length = order.length;
    c.next = next;
    return true;
  }

  /**
   * Puts each area built in idle time since the last placement in its place among the areas
   * placed: its place in the drawing order is found by a binary search, and its render order
   * lies between its neighbours', as far along as its entity stands between theirs in the
   * drawing order (so that those built later between the same two find room). False (nothing
   * done) when some area cannot be placed so.
   */
  private insertBuiltAreas(candidates: readonly Entity[]): boolean {
    const order = this.areaOrder;
    const built = this.areasBuilt.filter((p) => !p.dropped);
    if (order.length === 0 || built.length === 0) return false;
    const places = this.candidatePlaces(candidates);
    // Rises along the drawing order: an entity's fill, then its stroke.
    const key = (p: AreaPart): number => {
      const at = places.get(p.entityId);
      return at === undefined ? NaN : 2 * at + (p.kind === 'stroke' ? 1 : 0);
    };
    // Those past the first entity still to be built wait for it: placed now, they would stand
    // before every area built up to it, with no batch left between for those (an upper layer's
    // areas built among a lower one's).
    const front = 2 * this.frontierOf(candidates);
    const came: AreaPart[] = [];
    const rest: AreaPart[] = [];
    for (const p of built) (key(p) < front ? came : rest).push(p);
    if (came.length === 0) {
      this.areasBuilt = rest;
      return true;
    }
    const keys = came.map(key);
    if (keys.some((k) => Number.isNaN(k))) return false;
    const sorted = came.map((_, i) => i).sort((a, b) => keys[a] - keys[b]);
    const step = this.areaStep;
    const at: number[] = [];
    const parts: AreaPart[] = [];
    const orders: number[] = [];
    for (const i of sorted) {
      const k = keys[i];
      let a = 0;
      let b = order.length;
      while (a < b) {
        const mid = (a + b) >> 1;
        const km = key(order[mid]);
        if (Number.isNaN(km)) return false;
        if (km < k) a = mid + 1;
        else b = mid;
      }
      const before = a > 0 ? order[a - 1] : null;
      const after = a < order.length ? order[a] : null;
      const kb = before ? key(before) : NaN;
      const ka = after ? key(after) : NaN;
      if (ka === k) return false;
      let r: number;
      if (before && after) r = before.renderOrder + ((after.renderOrder - before.renderOrder) * (k - kb)) / (ka - kb);
      else if (before) r = before.renderOrder + (step * (k - kb)) / 2;
      else r = after!.renderOrder - (step * (ka - k)) / 2;
      if (!(r > (before?.renderOrder ?? -Infinity) && r < (after?.renderOrder ?? 0.95))) return false;
      at.push(a);
      parts.push(came[i]);
      orders.push(r);
    }
    parts.forEach((p, i) => (p.renderOrder = orders[i]));
    const tail = order.length - at[0];
    if (tail + parts.length <= appendRun) {
      // Few areas stand after the first place taken (strokes drawn since the build began): they
      // are taken out and appended again after the new ones, as the last of the drawing order.
      const gone = order.slice(at[0]);
      this.mergedOrder(order, parts, at);
      this.areas.followStep({ gone, replaced: [], came: order.slice(at[0]) }, order);
      this.areaCursor = null;
      this.areasBuilt = rest;
      this.areasWaiting = this.areasHeld.length > 0 || rest.length > 0;
      return true;
    }
    let left = new Set<AreaPart>();
    for (let c = 0; c < parts.length; c += appendRun) {
      const out = this.areas.insert(parts.slice(c, c + appendRun));
      if (out) {
        for (const p of out) left.add(p);
        continue;
      }
      // Not to be mended (areas on several planes): all of them laid out afresh, the order first.
      left = new Set();
      this.areas.arrange(this.mergedOrder(order, parts, at));
      parts.length = 0;
      break;
    }
    if (parts.length > 0) this.mergedOrder(order, parts, at, left);
    this.areaCursor = null;
    this.areasBuilt = rest;
    // Those that fit between no two batches wait for the drawing order to be laid out afresh.
    for (const p of left) this.areasHeld.push(p);
    this.areasWaiting = this.areasHeld.length > 0 || rest.length > 0;
    return true;
  }

  /**
   * The place in the ordered list of the first entity on a shown layer with no item yet (the list's
   * length when none): walked on from where it stood, and for a new list from as far as it
   * starts as the last one did.
   */
  private frontierOf(candidates: readonly Entity[]): number {
    let f = this.frontier;
    if (!f || f.ordered !== candidates) {
      let next = 0;
      if (f) while (next < f.next && next < candidates.length && candidates[next] === f.ordered[next]) next++;
      f = this.frontier = { ordered: candidates, next };
    }
    for (; f.next < candidates.length; f.next++) {
      const e = candidates[f.next];
      const item = this.items.get(e.id);
      if ((!item || item.entity !== e) && this.layerById.get(e.layerId)?.visible) break;
    }
    return f.next;
  }

  /** The order with the parts put in at their places (rising), those left out passed over: one pass from the first place taken. */
  private mergedOrder(order: AreaPart[], parts: readonly AreaPart[], at: readonly number[], left?: ReadonlySet<AreaPart>): AreaPart[] {
    const put = left && left.size > 0 ? parts.filter((p) => !left.has(p)) : parts;
    const places = put === parts ? at : at.filter((_, i) => !left!.has(parts[i]));
    let from = order.length - 1;
    let to = order.length + put.length - 1;
    order.length = to + 1;
    for (let c = put.length - 1; c >= 0; c--) {
      while (from >= places[c]) order[to--] = order[from--];
      order[to--] = put[c];
    }
    return order;
  }

  /** Each filled entity's and stroke's place in the drawing order by id, kept for the ordered list. */
  private candidatePlaces(candidates: readonly Entity[]): ReadonlyMap<string, number> {
    if (this.placesKept?.ordered === candidates) return this.placesKept.at;
    const at = new Map<string, number>();
    for (let i = 0; i < candidates.length; i++) at.set(candidates[i].id, i);
    this.placesKept = { ordered: candidates, at };
    return at;
  }

  /** The filled entities and strokes of the list in drawing order (layer order, list order within a layer), kept for the list. */
  private areaEntitiesInOrder(entities: readonly Entity[], layers: readonly DrawingLayer[]): readonly Entity[] {
    const kept = this.areaEntitiesKept;
    if (kept && kept.entities === entities && kept.layers === layers) return kept.ordered;
    const ordered = inLayerOrder(
      entities.filter((e) => e.fill !== undefined || e.sketch !== undefined),
      layers,
    );
    this.areaEntitiesKept = { entities, layers, ordered };
    return ordered;
  }

  /**
   * The drawing order of fills and strokes after a step that replaced a few of
   * them in their places in the list, removed some, or appended some at the end
   * of the list on the top layer: the others keep their render orders (gaps
   * left by removed ones change no order), a replacement takes the order of
   * what it replaced, appended ones follow the last. False (nothing done)
   * for any other step.
   */
  private patchAreaOrder(prev: readonly Entity[], entities: readonly Entity[], layers: readonly DrawingLayer[], changes: ListChanges<Entity>): boolean {
    // An addition at the very end of the list (a big drawing coming in by portions) is placed at
    // the cost of what it adds, as many as the area batches take in without being laid out anew.
    const tail = changes.gone.length === 0 && !changes.reordered ? tailPlaces(entities, changes.came) : null;
    if (changes.reordered || changes.came.length > (tail ? tailAdditionMax : 16) || layers.length === 0) return false;
    this.areaCursor = null;
    const order = this.areaOrder;
    // The dropped areas that stand in the order, in drawing order, with their places.
    const dropped = this.droppedInOrder();
    const gone: AreaPart[] = [];
    const goneAt: number[] = [];
    const replaced: [AreaPart, AreaPart][] = [];
    const replacedAt: number[] = [];
    const placed = new Set<AreaPart>();
    let searches = 0;
    for (const at of dropped) {
      const p = order[at];
      const item = this.items.get(p.entityId);
      const q = item ? (p.kind === 'fill' ? item.fill : item.stroke) : null;
      if (!item || !q || q.dropped) {
        gone.push(p);
        goneAt.push(at);
        continue;
      }
      // The replacement stands where the replaced one stood: the same list place, on the same layer.
      if (++searches > 8) return false;
      const at2 = entities.indexOf(item.entity);
      if (at2 < 0 || prev[at2]?.id !== item.entity.id || prev[at2].layerId !== item.entity.layerId) return false;
      replaced.push([p, q]);
      replacedAt.push(at);
      placed.add(q);
    }
    const top = layers[layers.length - 1].id;
    const added: { at: number; parts: AreaPart[] }[] = [];
    const came = new Set(changes.came);
    const replacedIds = new Set(changes.gone.map((e) => e.id));
    for (const e of changes.came) {
      const item = this.items.get(e.id);
      if (!item || item.entity !== e) continue;
      const parts = [item.fill, item.stroke].filter((q): q is AreaPart => q !== null && !placed.has(q));
      if (parts.length === 0) continue;
      // New areas only at the end of the list, on the top layer, which is drawn last.
      if (e.layerId !== top || (!tail && ++searches > 8)) return false;
      const placeAtEnd = tail?.get(e);
      if (placeAtEnd !== undefined) {
        added.push({ at: placeAtEnd, parts });
        continue;
      }
      const at = entities.lastIndexOf(e);
      // Only new entities after it: it follows every entity that was there before.
      for (let k = at + 1; k < entities.length; k++) if (!came.has(entities[k]) || replacedIds.has(entities[k].id)) return false;
      if (replacedIds.has(e.id)) return false;
      added.push({ at, parts });
    }
    added.sort((a, b) => a.at - b.at);
    // Appended ones follow the last area that stays (a replacement takes its place's order).
    let last = order.length - 1;
    for (let g = goneAt.length - 1; g >= 0 && last === goneAt[g]; g--) last--;
    let renderOrder = last >= 0 ? order[last].renderOrder : 0.1 - this.areaStep;
    const appended: AreaPart[] = [];
    const appendedOrders: number[] = [];
    for (const { parts } of added) {
      for (const q of parts) {
        renderOrder += this.areaStep;
        appended.push(q);
        appendedOrders.push(renderOrder);
      }
    }
    if (renderOrder > 0.95) return false;
    const prevLength = order.length;
    replaced.forEach(([p, q], r) => {
      q.renderOrder = p.renderOrder;
      order[replacedAt[r]] = q;
    });
    removeAt(order, goneAt);
    appended.forEach((q, a) => {
      q.renderOrder = appendedOrders[a];
      order.push(q);
    });
    if (prevLength === 0) this.areas.arrange(order);
    else this.areas.followStep({ gone, replaced, came: appended }, order);
    return true;
  }

  /**
   * Places in the area order of the areas dropped since it was made, rising.
   * Dropped areas are noted as they go; the order rises in render order, so
   * each is found by a binary search. One not found there (made and dropped
   * since) is no part of the step; after more drops than a step can mend the
   * order is walked instead.
   */
  private droppedInOrder(): number[] {
    const order = this.areaOrder;
    const noted = this.droppedAreas;
    this.droppedAreas = [];
    if (noted === null) {
      const all: number[] = [];
      order.forEach((p, i) => {
        if (p.dropped) all.push(i);
      });
      return all;
    }
    const places: number[] = [];
    for (const p of noted) {
      const at = placeByRenderOrder(order, p);
      if (at >= 0) places.push(at);
    }
    places.sort((a, b) => a - b);
    return places.filter((at, i) => i === 0 || at !== places[i - 1]);
  }


  private build(e: Entity, layer: DrawingLayer): DrawingSceneItem {
    const dim = e.dim !== undefined && e.curve.type === 'polyline' ? dimensionGeometry(e.dim, e.curve.points) : null;
    let pts: Float32Array;
    let segments: Float32Array;
    let drawnAt: number | null = null;
    let box: Box3 | null = null;
    const bounds = scratchBounds;
    if (dim) {
      segments = new Float32Array(dim.segments.length * 6);
      dim.segments.forEach(([a, b], i) => {
        segments.set(planeToWorld(e.plane, a), 6 * i);
        segments.set(planeToWorld(e.plane, b), 6 * i + 3);
      });
      pts = flatWorld(e.plane, dim.pick);
    } else {
      // Picking and snapping work on the full tessellation; the lines drawn are made for the views' scale.
      pts = flatWorld(e.plane, tessellateCurve(e.curve, drawingTolerance).pts);
      pointsBounds(pts, bounds);
      if (drawnAlike(e.curve)) segments = stripSegments(pts);
      else {
        const level = this.level >= 0 || this.fine.length === 0 ? this.level : this.fine.some((f) => f.frustum.intersectsBox((box ??= boxOfSix(bounds)))) ? this.level : this.base;
        drawnAt = level;
        // A curve too long to draw whole is drawn where the views see it once the item is there.
        segments = level === 0 && drawnInOneRun(e.curve) ? stripSegments(pts) : this.drawnInStretches(e, level) ? new Float32Array(0) : this.drawnSegments(e, levelTolerance(level));
      }
    }
    if (dim) pointsBounds(pts, bounds);
    this.growExtent(bounds);
    const made = e.sketch ? this.strokeOf(e, this.level) : null;
    const stroke = made ? made.part : null;
    const item: DrawingSceneItem = { entity: e, pts, segments, drawnAt, spans: null, box, strokePlainAt: made?.plain ? this.level : null, strokeAt: made?.at ?? 0, strokeCover: made?.cover ?? 1, lineIn: null, lineRange: null, moved: null, layer, stroke, fill: null, fillKey: null, fillAt: 0, snaps: null, seen: 0, styledAs: null };
    this.boxIndex.add(item, bounds);
    if (drawnAt !== null && this.drawnInStretches(e, drawnAt)) item.segments = this.linesAt(item, drawnAt);
    this.noteLevels(item);
    return item;
  }

  private strokePart(id: string, points: readonly StrokePoint[], style: StrokeSceneStyle, plane: Plane): AreaPart {
    // The stroke whose pen was just lifted already has its mesh: the live one, brought up to the stored points.
    const geometry = this.liveStroke.takeOver(points, style, plane) ?? strokeGeometry(points, style, plane);
    return this.areas.stroke(id, geometry, style, plane);
  }

  /** (Re)builds the fill of a filled closed curve when the entity or one of its holes changed. */
  syncFill(item: DrawingSceneItem, holes: readonly Entity[]): void {
    if (fillKeyIs(item.fillKey, item.entity, holes)) return;
    this.disposeFill(item);
    item.fillKey = [item.entity, ...holes];
    // the new fill must be styled afresh
    item.styledAs = null;
    item.fill = this.makeFill(item.entity, holes, this.level);
    item.fillAt = Math.max(0, this.level);
    this.noteLevels(item);
  }

  /**
   * The filled area of a filled closed curve with its holes, triangulated
   * for the level (full detail for it and every finer one): which holes lie
   * inside is judged on the full detail, the rings triangulated are those
   * drawn at the level (where one keeps fewer than 3 points, its full detail).
   */
  private makeFill(e: Entity, holes: readonly Entity[], level: number): AreaPart | null {
    if (!e.fill || e.hole || !isCurveClosed(e.curve)) return null;
    const outline = openRing(tessellateCurve(e.curve, drawingTolerance).pts);
    if (outline.length < 3) return null;
    const tol = level > 0 ? levelTolerance(level) : 0;
    const drawn = (c: Curve2D, full: Vec2[]): Vec2[] => {
      if (tol === 0) return full;
      const ring = openRing(drawnPoints(c, tol));
      return ring.length >= 3 ? ring : full;
    };
    const holeRings: Vec2[][] = [];
    for (const h of holes) {
      if (h === e || !samePlane(h.plane, e.plane) || !isCurveClosed(h.curve)) continue;
      const ring = tessellateCurve(h.curve, drawingTolerance).pts;
      if (ring.length < 3) continue;
      const onPlane = (pts: Vec2[]) => (samePlaneCoordinates(h.plane, e.plane) ? pts : pts.map((p) => planePointToPlane(h.plane, e.plane, p)));
      if (!pointInPolygon(onPlane([ring[0]])[0], outline)) continue;
      holeRings.push(onPlane(drawn(h.curve, openRing(ring))));
    }
    const shown = drawn(e.curve, outline);
    const contour = shown.map((p) => new Vector2(p[0], p[1]));
    const holeVectors = holeRings.map((r) => r.map((p) => new Vector2(p[0], p[1])));
    const faces = ShapeUtils.triangulateShape(contour, holeVectors);
    const all = shown.concat(...holeRings);
    const geometry = lineGeometry(flatWorld(e.plane, all));
    geometry.setIndex(faces.flat());
    return this.areas.fill(e.id, geometry, e.fill, e.fillOpacity ?? 1, e.plane);
  }

  disposeFill(item: DrawingSceneItem): void {
    if (!item.fill) return;
    this.dropArea(item.fill);
    item.fill = null;
    item.fillKey = null;
  }

  disposeItem(item: DrawingSceneItem): void {
    this.boxIndex.remove(item);
    this.offBase.delete(item);
    this.spanned.delete(item);
    this.disposeFill(item);
    this.placeLine(item, null, LineState.Hidden);
    if (item.moved) {
      this.group.remove(item.moved);
      item.moved.geometry.dispose();
      item.moved = null;
      this.moved.delete(item);
    }
    if (item.stroke) this.dropArea(item.stroke);
  }

  private dropArea(part: AreaPart): void {
    this.areas.drop(part);
    if (this.droppedAreas === null) return;
    // More than a step can mend: the order is walked instead.
    if (this.droppedAreas.length >= 64) this.droppedAreas = null;
    else this.droppedAreas.push(part);
  }

  private forget(material: Material): void {
    this.adopted.delete(material as never);
    material.dispose();
  }

  // ---- perspective guides --------------------------------------------------------------------

  /** Shows a guide in place of a layer's own while it is edited (null ends that). */
  previewGuide(layerId: string, guide: PerspectiveGuide | null): void {
    if (guide) this.guidePreview.set(layerId, guide);
    else this.guidePreview.delete(layerId);
    this.syncGuides();
    this.onChange?.();
  }

  /** Rebuilds the guide lines when the list of shown guides changed. */
  syncGuides(): void {
    const shown: PerspectiveGuide[] = [];
    for (const layer of this.lastLayers) {
      if (!layer.visible) continue;
      const guide = this.guidePreview.get(layer.id) ?? layer.guide;
      if (guide && guide.visible) shown.push(guide);
    }
    if (sameList(this.guideSrc, shown)) return;
    this.guideSrc = shown;
    for (const child of [...this.guideGroup.children]) {
      this.guideGroup.remove(child);
      (child as LineSegments).geometry.dispose();
    }
    const byKind = new Map<GuideLineKind, number[]>();
    for (const guide of shown) {
      for (const l of perspectiveGuideLines(guide)) {
        let list = byKind.get(l.kind);
        if (!list) byKind.set(l.kind, (list = []));
        list.push(l.a[0], l.a[1], 0, l.b[0], l.b[1], 0);
      }
    }
    for (const kind of guideKindOrder) {
      const list = byKind.get(kind);
      if (!list) continue;
      const style = guideStyles[kind];
      const lines = new LineSegments(lineGeometry(new Float32Array(list)), this.material(style.color, style.opacity));
      lines.renderOrder = style.order;
      lines.frustumCulled = false;
      lines.name = kind;
      this.guideGroup.add(lines);
    }
  }

  // ---- state and looks -----------------------------------------------------------------------

  /**
   * The looks of the entities that entered or left the selection change; the
   * rest stay as they are. The document's selection is an immutable value
   * that knows how it was made from the one before: it is kept as it is, and
   * only the ids that changed are looked at. Any other list of ids is copied.
   */
  setSelection(ids: Iterable<string>): void {
    const was = this.selection;
    if (ids === was) return;
    const next = ids instanceof Selection ? ids : new Set(ids);
    this.selection = next;
    if (next instanceof Selection) {
      const changed = next.changedSince(was);
      if (changed !== null && changed.length <= this.items.size >> 2) {
        if (changed.length > 0) this.restyleIds(changed, true);
        return;
      }
    }
    if (this.selectionRule() !== SelectionRule.ById || was.size + next.size > this.items.size >> 1) {
      this.restyleSelection();
      return;
    }
    const dirty = symmetricDifference(was, next);
    if (dirty.length > 0) this.restyleIds(dirty, true);
  }

  /**
   * How the selection is read for every item at once: nothing selected;
   * everything selectable of the lists shown, which each item's layer tells;
   * or by id.
   */
  private selectionRule(): SelectionRule {
    const selection = this.selection;
    // Before the size: counting everything selectable walks the drawing.
    if (selection instanceof Selection) {
      const every = selection.everySelectableOf;
      if (every && every.entities === this.lastEntities && every.layers === this.lastLayers) return SelectionRule.BySelectableLayer;
    }
    return selection.size === 0 ? SelectionRule.None : SelectionRule.ById;
  }

  /**
   * Much of the drawing's selection changed. Nothing or everything
   * selectable selected: each batch of lines is set as a whole, by its
   * layer, and then the few items whose state is their own (hovered, hidden,
   * moved by a preview) are styled again. Otherwise one pass over the items,
   * each by its id.
   */
  private restyleSelection(): void {
    const rule = this.selectionRule();
    if (rule === SelectionRule.ById) {
      const selection = this.selection;
      for (const item of this.items.values()) this.styleItem(item, selection.has(item.entity.id));
    } else {
      for (const batch of this.batches) {
        const layer = this.layerById.get(batch.object.userData.layerId as string);
        const all = rule === SelectionRule.BySelectableLayer && layer !== undefined && isSelectableLayer(layer);
        batch.setAllStates(all ? LineState.Selected : null);
        this.touched.add(batch);
      }
      // Whole batches took the selection; lines highlighted on their own before go back to rest.
      const own = new Set([...this.moved, ...this.outOfRest]);
      for (const id of [this.hover, ...this.hidden]) {
        const item = id === null ? undefined : this.items.get(id);
        if (item) own.add(item);
      }
      for (const item of own) this.styleItem(item);
    }
    this.flushLines();
    this.onChange?.();
  }

  /** Whether the item is selected, by the rule that fits the selection. */
  private isSelected(item: DrawingSceneItem): boolean {
    const rule = this.selectionRule();
    if (rule === SelectionRule.None) return false;
    if (rule === SelectionRule.BySelectableLayer) return isSelectableLayer(item.layer);
    return this.selection.has(item.entity.id);
  }

  setHover(id: string | null): void {
    if (id === this.hover) return;
    const dirty = [this.hover, id].filter((x): x is string => x !== null);
    this.hover = id;
    this.restyleIds(dirty, true);
  }

  setHidden(ids: Iterable<string>): void {
    const next = new Set(ids);
    const dirty = symmetricDifference(this.hidden, next);
    this.hidden = next;
    if (dirty.length > 0) this.restyleIds(dirty, true);
  }

  /** Colours, opacities and visibility of every item. */
  restyle(): void {
    for (const item of this.items.values()) this.styleItem(item);
    this.flushLines();
    this.onChange?.();
  }

  /** Colours, opacities and visibility of the items with these ids (unknown ids are passed over). */
  private restyleIds(ids: readonly string[] | null, notify = false): void {
    if (ids === null || ids.length > this.items.size >> 2) {
      // Most of the drawing: one pass over the items beats a lookup per id.
      for (const item of this.items.values()) this.styleItem(item);
      this.flushLines();
      if (notify) this.onChange?.();
      return;
    }
    for (const id of ids) {
      const item = this.items.get(id);
      if (item) this.styleItem(item);
    }
    this.flushLines();
    if (notify) this.onChange?.();
  }

  private styleItem(
    item: DrawingSceneItem,
    selected = this.isSelected(item),
    hovered = this.hover === item.entity.id,
    hidden = this.hidden.has(item.entity.id),
  ): void {
    const e = item.entity;
    const layer = item.layer;
    const was = item.styledAs;
    if (was && was.entity === e && was.layer === layer && was.hovered === hovered && was.hidden === hidden && !item.moved && item.lineIn && item.lineRange) {
      // At most the selection changed: fills and strokes look the same, the lines' state is written in place when it differs
      // (and they change batch when they come out of rest or go back to it).
      const state = lineStateOf(item, selected, hovered, hidden);
      if (restsIn(item, state) === restsIn(item, item.lineIn)) {
        if (item.lineIn.setRangeState(item.lineRange, state)) this.touched.add(item.lineIn);
        return;
      }
    }
    item.styledAs = { entity: e, layer, hovered, hidden };
    const faded = layerOpacity(layer);
    const lineColor = e.stroke && e.stroke !== 'none' ? e.stroke : layer.color;
    const opacity = (layer.locked ? lockedLineOpacity : 1) * faded;
    const areaFade = (layer.locked ? lockedAreaOpacity : 1) * faded;
    if (item.fill) this.areas.style(item.fill, !hidden, hidden ? item.fill.opacity : (e.fillOpacity ?? 1) * areaFade);
    if (item.stroke) this.areas.style(item.stroke, !hidden, hidden ? item.stroke.opacity : (e.sketch?.opacity ?? 1) * item.strokeCover * areaFade);
    const state = lineStateOf(item, selected, hovered, hidden);
    if (item.moved) {
      item.moved.material = this.lookOf(lineColor, opacity, state);
      item.moved.visible = state !== LineState.Hidden;
    } else if (was && was.entity === e && was.layer === layer && item.lineIn && item.lineRange && restsIn(item, state) === restsIn(item, item.lineIn)) {
      // Only the selection, hover or hidden state changed: the lines keep their batch.
      if (item.lineIn.setRangeState(item.lineRange, state)) this.touched.add(item.lineIn);
    } else {
      this.placeLine(item, this.batchFor(layer.id, this.batchMaterial(lineColor, opacity), restsIn(item, state), item.lineIn), state);
    }
  }

  /** The shared material that looks like a batch's line in a state. */
  private lookOf(color: string, opacity: number, state: LineState): LineBasicMaterial {
    if (state === LineState.Selected) return this.material(selectedLineColor);
    if (state === LineState.Hovered) return this.material(hoverTint(color));
    return this.material(color, opacity);
  }

  // ---- line batches --------------------------------------------------------------------------

  /**
   * The material of the batches of a colour and opacity: the line material's
   * look (a colour adopted for paper, transparent for the render order), and
   * the selection and hover colours of the shared highlight materials.
   */
  private batchMaterial(color: string, opacity: number): LineBasicMaterial {
    const key = `${color}|${opacity}`;
    let m = this.batchMaterials.get(key);
    if (!m) {
      m = new LineBasicMaterial({ color, transparent: true, opacity });
      this.adopt(m, 'line');
      useLineStates(m, this.material(selectedLineColor).color, this.material(hoverTint(color)).color);
      m.userData.color = color;
      this.batchMaterials.set(key, m);
    }
    return m;
  }

  /** Puts the item's lines into the batch in the state (null: into none); an emptied batch goes. */
  private placeLine(item: DrawingSceneItem, batch: LineBatch | null, state: LineState): void {
    const was = item.lineIn;
    const rest = lineStateOf(item, false, false, false);
    if (batch && rest === LineState.Hidden && !restsIn(item, batch)) this.outOfRest.add(item);
    else this.outOfRest.delete(item);
    if (was === batch) {
      if (batch) {
        batch.setState(item.entity.id, state, rest);
        this.touched.add(batch);
      }
      return;
    }
    if (was) {
      was.remove(item.entity.id);
      if (was.size === 0) this.dropBatch(was);
      else this.touched.add(was);
    }
    item.lineIn = batch;
    item.lineRange = batch ? batch.add(item.entity.id, item.segments, state, rest) : null;
    if (batch) this.touched.add(batch);
  }

  /** Hands the changes of the batches touched since the last call to the renderer. */
  private flushLines(): void {
    for (const batch of this.touched) batch.flush();
    this.touched.clear();
    this.areas.flush();
  }

  /**
   * The batch for a layer's lines in one material (the one they are in when it
   * is one of those, else the last one made, a new one once that is full). Lines lie above every fill and
   * stroke and below the guide marks; each layer's above the layers below it.
   * Lines that rest undrawn (the centre lines of strokes, outlines of fills
   * without a line) have batches of their own while they are not drawn: such
   * a batch is left out of every view (see LineBatch.drawsAny) instead of
   * sending its vertices to be collapsed and discarded. A member highlighted
   * on its own moves to the layer's drawn batch; a whole layer selected at
   * once draws its resting batch as it stands.
   */
  private batchFor(layerId: string, material: LineBasicMaterial, resting: boolean, current: LineBatch | null = null): LineBatch {
    const key = resting ? `${layerId}\u0000resting` : layerId;
    // Lines that stay in a batch of their layer, material and rest keep it, full or not.
    if (current && current.object.material === material && current.object.userData.batchKey === key && this.batches.has(current)) return current;
    let byLayer = this.batchIndex.get(material);
    if (!byLayer) this.batchIndex.set(material, (byLayer = new Map()));
    let batch = byLayer.get(key);
    // A full batch keeps its members and a new one takes what comes: a layout or a grown buffer copies one batch, never the whole layer.
    if (!batch || batch.size >= batchMembersMax || batch.vertexCount >= batchVerticesMax) {
      batch = new LineBatch(material);
      batch.object.userData.layerId = layerId;
      batch.object.userData.batchKey = key;
      batch.object.userData.resting = resting;
      this.orderBatch(batch);
      byLayer.set(key, batch);
      this.batches.add(batch);
      this.group.add(batch.object);
    }
    return batch;
  }

  private orderBatch(batch: LineBatch): void {
    const rank = this.layerRank.get(batch.object.userData.layerId as string) ?? 0;
    const step = Math.min(1e-4, 0.5 / Math.max(1, this.layerRank.size));
    batch.object.renderOrder = 1 + rank * step;
  }

  private dropBatch(batch: LineBatch): void {
    this.touched.delete(batch);
    this.batches.delete(batch);
    const byLayer = this.batchIndex.get(batch.object.material);
    const key = batch.object.userData.batchKey as string;
    if (byLayer?.get(key) === batch) byLayer.delete(key);
    this.group.remove(batch.object);
    batch.dispose();
  }

  /** How the entity's lines are seen now (the highlight when there is one): material, segment pairs as drawn and render order; null while not drawn. */
  lineOf(id: string): { material: LineBasicMaterial; segments: Float32Array; renderOrder: number; moved: boolean } | null {
    const item = this.items.get(id);
    if (!item) return null;
    if (item.moved) {
      if (!item.moved.visible) return null;
      return { material: item.moved.material, segments: item.segments, renderOrder: item.moved.renderOrder, moved: true };
    }
    const batch = item.lineIn;
    const segments = batch?.segmentsOf(id);
    const state = batch?.stateOf(id);
    if (!batch || !segments || state === null || state === undefined || state === LineState.Hidden) return null;
    const m = batch.object.material;
    return { material: this.lookOf(m.userData.color as string, m.opacity, state), segments, renderOrder: batch.object.renderOrder, moved: false };
  }

  /**
   * How the entity's fill or stroke is seen now: colour (as shown, paper or
   * not), opacity, whether drawn, render order, its triangles as flat world
   * x, y, z, three vertices each, and the object that draws it; null when it
   * has none.
   */
  areaOf(id: string, kind: 'fill' | 'stroke'): AreaLook | null {
    const item = this.items.get(id);
    const part = item ? (kind === 'fill' ? item.fill : item.stroke) : null;
    if (!part) return null;
    const object = this.areas.objectOf(part);
    return {
      color: this.shownColor(part.base, 'exact'),
      opacity: part.opacity,
      visible: part.visible,
      renderOrder: part.renderOrder,
      triangles: trianglesOf(part.geometry),
      object,
      batched: object !== null && object !== part.mesh,
    };
  }

  /** The batches that draw runs of fills and strokes. */
  get areaBatches(): readonly AreaBatch<AreaPart>[] {
    return this.areas.batchList;
  }

  /** The objects that draw the lines of the entities, one per layer and material. */
  get lineBatches(): readonly LineSegments<BufferGeometry, LineBasicMaterial>[] {
    return [...this.batches].map((b) => b.object);
  }

  // ---- transient drawings --------------------------------------------------------------------

  /** The live stroke's mesh, or null. */
  get live(): Mesh<BufferGeometry, MeshBasicMaterial> | null {
    return this.liveStroke.mesh;
  }

  /** Shows the stroke being drawn (none for null or a stroke without points). */
  setLiveStroke(live: LiveStroke | null): void {
    this.liveStroke.update(live);
    this.onChange?.();
  }

  /**
   * Replaces the preview lines of a running command. A single open polyline
   * whose points array is the one shown last, grown at its end (a stroke
   * being drawn), is extended by its new points instead of being built again:
   * its line shows exactly what a fresh one would.
   */
  setPreview(items: readonly PreviewItem[]): void {
    if (items.length === 1 && this.extendPreview(items[0])) {
      this.onChange?.();
      return;
    }
    this.growing = null;
    for (const child of [...this.previewGroup.children]) {
      this.previewGroup.remove(child);
      (child as Line).geometry.dispose();
    }
    for (const p of items) {
      const c = p.curve;
      if (items.length === 1 && c.type === 'polyline' && !c.closed) {
        const line = new Line(new BufferGeometry(), this.material(previewLineColor));
        // The buffer holds room beyond the drawn points: its bounds would not be the line's.
        line.frustumCulled = false;
        line.renderOrder = 6;
        this.growing = { points: c.points, plane: p.plane, count: 0, line };
        this.extendPreview(p);
        this.previewGroup.add(line);
        continue;
      }
      const line = new Line(lineGeometry(flatWorld(p.plane, tessellateCurve(c, drawingTolerance).pts)), this.material(previewLineColor));
      line.renderOrder = 6;
      this.previewGroup.add(line);
    }
    this.onChange?.();
  }

  /** Places the points added to the growing preview's polyline since the last call; false when the item does not continue it. */
  private extendPreview(p: PreviewItem): boolean {
    const g = this.growing;
    const c = p.curve;
    if (!g || c.type !== 'polyline' || c.closed || c.points !== g.points || p.plane !== g.plane || c.points.length < g.count) return false;
    const n = c.points.length;
    let geometry = g.line.geometry;
    let attribute = geometry.getAttribute('position') as BufferAttribute | undefined;
    if (!attribute || attribute.count < n) {
      // Room for twice as many: a stroke of n points costs about n placements in all.
      const array = new Float32Array(3 * Math.max(256, 2 * n));
      if (attribute) array.set((attribute.array as Float32Array).subarray(0, 3 * g.count));
      const grown = new BufferGeometry();
      attribute = new Float32BufferAttribute(array, 3).setUsage(DynamicDrawUsage);
      grown.setAttribute('position', attribute);
      geometry.dispose();
      g.line.geometry = geometry = grown;
    } else if (n > g.count) {
      attribute.addUpdateRange(3 * g.count, 3 * (n - g.count));
    }
    const array = attribute.array as Float32Array;
    for (let i = g.count; i < n; i++) array.set(planeToWorld(p.plane, c.points[i]), 3 * i);
    attribute.needsUpdate = true;
    geometry.setDrawRange(0, n);
    g.count = n;
    return true;
  }

  /** Shows grip points (3D) at a constant screen size; hidden when there are none. */
  setGrips(points: readonly Vec3[]): void {
    const flat = new Float32Array(points.length * 3);
    points.forEach((p, i) => flat.set(p, 3 * i));
    this.gripPoints.geometry.dispose();
    this.gripPoints.geometry = lineGeometry(flat);
    this.gripPoints.visible = points.length > 0;
    this.onChange?.();
  }

  /**
   * Draws the lines, fills and strokes of the entities moved by the matrix
   * (null puts them back). Moved lines and areas leave their batches and are
   * drawn on their own until they are put back; the runs they split keep
   * their drawing order.
   */
  previewTransform(ids: Iterable<string>, matrix: PreviewMatrix | null): void {
    const m = matrix ? toMatrix4(matrix) : null;
    let rearrange = false;
    for (const id of ids) {
      const item = this.items.get(id);
      if (!item) continue;
      for (const part of [item.fill, item.stroke]) {
        if (part && this.areas.move(part, m)) {
          rearrange = true;
          item.styledAs = null;
        }
      }
      if (m) {
        if (!item.moved) {
          const look = this.lineOf(id);
          item.moved = new LineSegments(lineGeometry(item.segments), look ? look.material : this.material(selectedLineColor));
          item.moved.renderOrder = item.lineIn ? item.lineIn.object.renderOrder : 1;
          item.moved.visible = look !== null;
          item.moved.frustumCulled = false;
          this.placeLine(item, null, LineState.Hidden);
          this.group.add(item.moved);
          this.moved.add(item);
        }
        placeBy(item.moved, m);
      } else if (item.moved) {
        this.group.remove(item.moved);
        item.moved.geometry.dispose();
        item.moved = null;
        this.moved.delete(item);
        item.styledAs = null;
      }
      if (item.styledAs === null) this.styleItem(item);
    }
    if (rearrange) this.areas.arrange(this.areaOrder);
    this.flushLines();
    this.onChange?.();
  }

  /** Replaces the ghosts: the entities' lines (one object for all) and stroke meshes in the preview colour, moved by the matrix. */
  previewCopy(ids: Iterable<string>, matrix: PreviewMatrix | null): void {
    for (const child of this.ghost.children) {
      if (child instanceof LineSegments) child.geometry.dispose();
      else if (child instanceof Mesh) this.areas.dropGhost(child);
    }
    this.ghost.clear();
    if (matrix) {
      const m = toMatrix4(matrix);
      const lines: Float32Array[] = [];
      for (const id of ids) {
        const item = this.items.get(id);
        if (!item) continue;
        lines.push(item.segments);
        if (item.stroke) {
          const mesh = this.areas.ghostOf(item.stroke);
          mesh.renderOrder = 7;
          mesh.frustumCulled = false;
          drawWithStrokeStencil(mesh);
          placeBy(mesh, m);
          this.ghost.add(mesh);
        }
      }
      if (lines.length > 0) {
        const all = new Float32Array(lines.reduce((n, l) => n + l.length, 0));
        let at = 0;
        for (const l of lines) {
          all.set(l, at);
          at += l.length;
        }
        const ghostLines = new LineSegments(lineGeometry(all), this.material(previewLineColor));
        ghostLines.renderOrder = 7;
        ghostLines.frustumCulled = false;
        placeBy(ghostLines, m);
        this.ghost.add(ghostLines);
      }
    }
    this.onChange?.();
  }

  /** The changes of the drawn items since a revision (see PickScene). */
  changesSince(revision: number): readonly PickSceneChange<DrawingSceneItem>[] | null {
    return this.pickChanges.since(revision);
  }

  /** End, mid, centre and quadrant points of a plain curve in world coordinates; none for strokes and dimensions. */
  snapsOf(item: DrawingSceneItem): readonly SceneSnap[] {
    if (item.snaps) return item.snaps;
    const e = item.entity;
    const snaps: SceneSnap[] = [];
    if (!e.sketch && !e.dim) {
      const s = curveSnapPoints(e.curve);
      for (const kind of ['end', 'mid', 'center', 'quadrant'] as const) {
        for (const p of s[kind]) snaps.push({ kind, p: planeToWorld(e.plane, p) });
      }
    }
    item.snaps = snaps;
    return snaps;
  }
}

/** A test for the item box index: whether one of the views sees the box. */
function seenByViews(views: readonly { readonly frustum: Frustum }[]): (b: Float64Array, at: number) => boolean {
  const box = new Box3();
  return (b, at) => {
    box.min.set(b[at], b[at + 1], b[at + 2]);
    box.max.set(b[at + 3], b[at + 4], b[at + 5]);
    for (const v of views) if (v.frustum.intersectsBox(box)) return true;
    return false;
  };
}

/** The lines made for the item at the target level among those a relay given up left, or null. */
function carriedLine(carried: ReadonlyMap<LineBatch | null, RelayedRuns>, item: DrawingSceneItem, target: number): Float32Array | null {
  const runs = carried.get(item.lineIn);
  if (!runs) return null;
  for (const run of runs) {
    const line = run.get(item.entity.id);
    if (line && line.item === item && line.target === target) return line.segments;
  }
  return null;
}

/** A geometry's triangles, three vertices each (flat x, y, z), by its index when it has one. */
export function trianglesOf(geometry: BufferGeometry): Float32Array {
  const p = geometry.getAttribute('position').array as ArrayLike<number>;
  const index = geometry.getIndex();
  if (!index) return Float32Array.from(p);
  const out = new Float32Array(3 * index.count);
  for (let k = 0; k < index.count; k++) {
    const v = index.getX(k);
    out[3 * k] = p[3 * v];
    out[3 * k + 1] = p[3 * v + 1];
    out[3 * k + 2] = p[3 * v + 2];
  }
  return out;
}

/** An item's box as it is built (min x, y, z, max x, y, z). */
const scratchBounds = new Float64Array(6);

/** The box of flat x, y, z points into out (min x, y, z, max x, y, z; min above max when there are none). */
function pointsBounds(pts: Float32Array, out: Float64Array): void {
  let [x0, y0, z0, x1, y1, z1] = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  for (let i = 0; i + 2 < pts.length; i += 3) {
    const x = pts[i];
    const y = pts[i + 1];
    const z = pts[i + 2];
    if (x < x0) x0 = x;
    if (y < y0) y0 = y;
    if (z < z0) z0 = z;
    if (x > x1) x1 = x;
    if (y > y1) y1 = y;
    if (z > z1) z1 = z;
  }
  out[0] = x0;
  out[1] = y0;
  out[2] = z0;
  out[3] = x1;
  out[4] = y1;
  out[5] = z1;
}

function boxOfSix(b: Float64Array): Box3 {
  const box = new Box3();
  box.min.set(b[0], b[1], b[2]);
  box.max.set(b[3], b[4], b[5]);
  return box;
}

/** Whether two frames' views are the same cameras at the same levels. */
function sameViewList(a: readonly { readonly level: number; readonly key: string }[], b: readonly { readonly level: number; readonly key: string }[]): boolean {
  return a.length === b.length && a.every((v, i) => v.level === b[i].level && v.key === b[i].key);
}

/** A polyline (flat x, y, z) as the pairs of its segments. */
function stripSegments(pts: Float32Array): Float32Array {
  const n = pts.length / 3;
  if (n < 2) return new Float32Array(0);
  const out = new Float32Array((n - 1) * 6);
  for (let i = 0; i < n - 1; i++) out.set(pts.subarray(3 * i, 3 * i + 6), 6 * i);
  return out;
}

/** Polylines (flat x, y, z) as the pairs of their segments, none joining one to the next. */
/**
 * The base level (see DrawingScene.base) at a level: below full detail, the
 * finest of the levels of the views that are not closer than full detail
 * (full detail when every view is); else the level.
 */
function baseLevel(level: number, views: readonly { readonly level: number }[]): number {
  if (level >= 0) return level;
  let base = Infinity;
  for (const v of views) if (v.level >= 0 && v.level < base) base = v.level;
  return Number.isFinite(base) ? base : 0;
}

function runSegments(runs: readonly Float32Array[]): Float32Array {
  if (runs.length === 1) return stripSegments(runs[0]);
  const parts = runs.map(stripSegments);
  const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The hole entities of every group, in list order. */
function holesByGroup(entities: readonly Entity[]): Map<string, Entity[]> {
  const holes = new Map<string, Entity[]>();
  for (const e of entities) {
    if (!e.hole || e.group === undefined) continue;
    const list = holes.get(e.group);
    if (list) list.push(e);
    else holes.set(e.group, [e]);
  }
  return holes;
}

/** How the scene reads the selection for each item (see DrawingScene.selectionRule). */
const SelectionRule = { None: 0, BySelectableLayer: 1, ById: 2 } as const;
type SelectionRule = (typeof SelectionRule)[keyof typeof SelectionRule];

/** How the item's lines are drawn; lines of strokes and of fills without outline show only while highlighted. */
function lineStateOf(item: DrawingSceneItem, selected: boolean, hovered: boolean, hidden: boolean): LineState {
  if (hidden) return LineState.Hidden;
  if (selected) return LineState.Selected;
  if (hovered) return LineState.Hovered;
  return !item.stroke && item.entity.stroke !== 'none' ? LineState.Own : LineState.Hidden;
}

/**
 * Whether the item's lines belong in a batch of lines resting undrawn: given a state, whether it
 * is one they rest in undrawn; given a batch, whether the batch is one of those.
 */
function restsIn(item: DrawingSceneItem, at: LineState | LineBatch): boolean {
  if (at instanceof LineBatch) return at.object.userData.resting === true;
  return at === LineState.Hidden && lineStateOf(item, false, false, false) === LineState.Hidden;
}

/** The ids in one set but not the other. */
function symmetricDifference(a: ReadonlySet<string>, b: ReadonlySet<string>): string[] {
  const out: string[] = [];
  for (const id of a) if (!b.has(id)) out.push(id);
  for (const id of b) if (!a.has(id)) out.push(id);
  return out;
}

/** Whether a fill was built from exactly this entity and these holes. */
function fillKeyIs(key: readonly Entity[] | null, entity: Entity, holes: readonly Entity[]): boolean {
  if (!key || key.length !== holes.length + 1 || key[0] !== entity) return false;
  for (let i = 0; i < holes.length; i++) if (key[i + 1] !== holes[i]) return false;
  return true;
}

/**
 * The entities bottom layer first, keeping list order within a layer (an
 * unknown layer counts as the bottom one): the order of the document's
 * sortByLayerOrder, by buckets in linear time since this runs on every update.
 */
function inLayerOrder(entities: readonly Entity[], layers: readonly DrawingLayer[]): Entity[] {
  const rank = new Map<string, number>();
  layers.forEach((l, i) => rank.set(l.id, i));
  const buckets: Entity[][] = layers.length > 0 ? layers.map(() => []) : [[]];
  for (const e of entities) buckets[rank.get(e.layerId) ?? 0].push(e);
  return buckets.flat();
}

/** A closed tessellation without its repeated closing point. */
function openRing(pts: Vec2[]): Vec2[] {
  if (pts.length > 1) {
    const a = pts[0];
    const b = pts[pts.length - 1];
    if (Math.hypot(a[0] - b[0], a[1] - b[1]) < 1e-9) return pts.slice(0, -1);
  }
  return pts;
}


/** The place of the part in an order rising by render order, or -1. */
function placeByRenderOrder(order: readonly AreaPart[], part: AreaPart): number {
  let a = 0;
  let b = order.length;
  while (a < b) {
    const mid = (a + b) >> 1;
    if (order[mid].renderOrder < part.renderOrder) a = mid + 1;
    else b = mid;
  }
  return order[a] === part ? a : -1;
}

/** Removes the elements at the given rising places, in one pass. */
function removeAt<T>(list: T[], places: readonly number[]): void {
  if (places.length === 0) return;
  let to = places[0];
  let g = 0;
  for (let from = places[0]; from < list.length; from++) {
    if (g < places.length && from === places[g]) {
      g++;
      continue;
    }
    list[to++] = list[from];
  }
  list.length = to;
}
