// The drawing scene as it was before entities were batched into shared line buffers and updated by
// their changes: the baseline the benchmarks and the comparison tests measure against.
// The document's 2D entities as three.js objects in their sketch planes: curves
// as lines, dimensions as their drawings, strokes as meshes, filled closed
// curves as areas with holes, and the perspective guides of sketch layers. Also
// the transient drawings of the tools (preview, live stroke, ghosts, grips) and
// the hover and selection looks. Picking and snapping read `drawn` and `snapsOf`.

import {
  BufferGeometry,
  DoubleSide,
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
  type Material,
  type Object3D,
} from 'three';
import type { Entity, SketchStroke } from '../../web/document/entity';
import type { DrawingLayer } from '../../web/document/layer';
import type { Curve2D } from '../../web/geometry/curve';
import { isCurveClosed } from '../../web/geometry/curve';
import { pointInPolygon } from '../../web/geometry/polygon';
import { planePointToPlane, planeToWorld, samePlane, samePlaneCoordinates, type Plane } from '../../web/geometry/plane';
import { curveSnapPoints } from '../../web/snapping/snap-points';
import { tessellateCurve } from '../../web/geometry/tessellate';
import type { Transform3D } from '../../web/geometry/transform';
import type { Vec2, Vec3 } from '../../web/geometry/vec';
import { perspectiveGuideLines, type GuideLineKind, type PerspectiveGuide } from '../../web/strokes/perspective';
import type { StrokePoint } from '../../web/strokes/stroke-point';
import { dimensionGeometry } from '../../web/viewing/dimension-geometry';
import { hoverTint, paperColor, type ColorUse } from '../../web/viewing/scene-colors';
import { strokeGeometry, strokeMaterial, strokePointsOf, type StrokeSceneStyle } from '../../web/viewing/stroke-scene-mesh';
import { drawWithStrokeStencil } from '../../web/viewing/stroke-stencil';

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

export type SceneSnapKind = 'end' | 'mid' | 'center' | 'quadrant';

export interface SceneSnap {
  readonly kind: SceneSnapKind;
  readonly p: Vec3;
}

export interface DrawingSceneItem {
  entity: Entity;
  /** Flat x, y, z: the tessellated curve, or a dimension's pick points. */
  readonly pts: Float32Array;
  readonly line: Line<BufferGeometry, LineBasicMaterial> | LineSegments<BufferGeometry, LineBasicMaterial>;
  layer: DrawingLayer;
  readonly mesh: Mesh<BufferGeometry, MeshBasicMaterial> | null;
  fill: Mesh<BufferGeometry, MeshBasicMaterial> | null;
  /** The entity and hole entities the fill was built from. */
  fillKey: readonly Entity[] | null;
  snaps: readonly SceneSnap[] | null;
  /** The update that last listed the entity (internal bookkeeping). */
  seen: number;
  /** The state the item was last styled for (internal bookkeeping). */
  styledAs: StyleState | null;
}

interface StyleState {
  readonly entity: Entity;
  readonly layer: DrawingLayer;
  readonly selected: boolean;
  readonly hovered: boolean;
  readonly hidden: boolean;
}

/** The stroke being drawn while the pen is down. */
export interface LiveStroke {
  readonly points: readonly StrokePoint[];
  readonly style: SketchStroke;
  readonly plane: Plane;
}

export interface PreviewItem {
  readonly curve: Curve2D;
  readonly plane: Plane;
}

/** A placement for previews: a three.js matrix or the document's 12-number transform. */
export type PreviewMatrix = Matrix4 | Transform3D;

function toMatrix4(m: PreviewMatrix): Matrix4 {
  if (m instanceof Matrix4) return m;
  return new Matrix4().set(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], 0, 0, 0, 1);
}

function flatWorld(plane: Plane, pts: readonly Vec2[]): Float32Array {
  const out = new Float32Array(pts.length * 3);
  pts.forEach((p, i) => out.set(planeToWorld(plane, p), 3 * i));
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
  live: Mesh<BufferGeometry, MeshBasicMaterial> | null = null;
  paper = false;
  readonly guideGroup = new Group();
  guideSrc: readonly PerspectiveGuide[] = [];
  readonly guidePreview = new Map<string, PerspectiveGuide>();
  lastLayers: readonly DrawingLayer[] = [];
  private lastEntities: readonly Entity[] | null = null;
  onChange: (() => void) | null = null;
  /**
   * Changes whenever an item is built, replaced or dropped, so that picking
   * can trust its index of the items between changes.
   */
  revision = 0;

  private generation = 0;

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
    if (notify) this.onChange?.();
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

  /** Brings the items in line with the document; unchanged entities are not rebuilt. */
  update(entities: readonly Entity[], layers: readonly DrawingLayer[]): void {
    // The document's lists are immutable: the same two lists mean the same drawing, already shown.
    if (entities === this.lastEntities && layers === this.lastLayers) return;
    const layerById = new Map<string, DrawingLayer>();
    for (const l of layers) layerById.set(l.id, l);
    const now = ++this.generation;
    for (const e of entities) {
      const layer = layerById.get(e.layerId);
      if (!layer || !layer.visible) continue;
      const old = this.items.get(e.id);
      if (old && old.entity === e) {
        old.layer = layer;
        old.seen = now;
        continue;
      }
      if (old) this.disposeItem(old);
      const item = this.build(e, layer);
      item.seen = now;
      this.items.set(e.id, item);
      this.revision++;
    }
    const holes = new Map<string, Entity[]>();
    for (const e of entities) {
      if (!e.hole || e.group === undefined) continue;
      const list = holes.get(e.group);
      if (list) list.push(e);
      else holes.set(e.group, [e]);
    }
    for (const [id, item] of this.items) {
      if (item.seen !== now) {
        this.disposeItem(item);
        this.items.delete(id);
        this.revision++;
        continue;
      }
      const g = item.entity.group;
      this.syncFill(item, g !== undefined ? (holes.get(g) ?? []) : []);
    }
    this.orderAreas(entities, layers);
    this.lastLayers = layers;
    this.lastEntities = entities;
    this.syncGuides();
    this.restyle();
  }

  /**
   * Fills and stroke meshes in layer order, each above the last, all between the
   * guide lines (0.05) and the lines (1), below the live stroke (0.99). The step
   * shrinks for very many areas so they never climb over the lines.
   */
  private orderAreas(entities: readonly Entity[], layers: readonly DrawingLayer[]): void {
    // Only filled entities and strokes carry areas; the rest need no order.
    const candidates = entities.filter((e) => e.fill !== undefined || e.sketch !== undefined);
    const step = Math.min(0.0001, 0.85 / Math.max(1, 2 * candidates.length));
    let order = 0.1;
    for (const e of inLayerOrder(candidates, layers)) {
      const item = this.items.get(e.id);
      if (!item || item.entity !== e) continue;
      if (item.fill) {
        item.fill.renderOrder = order;
        order += step;
      }
      if (item.mesh) {
        item.mesh.renderOrder = order;
        order += step;
      }
    }
  }

  private build(e: Entity, layer: DrawingLayer): DrawingSceneItem {
    const dim = e.dim !== undefined && e.curve.type === 'polyline' ? dimensionGeometry(e.dim, e.curve.points) : null;
    let pts: Float32Array;
    let line: DrawingSceneItem['line'];
    if (dim) {
      const seg = new Float32Array(dim.segments.length * 6);
      dim.segments.forEach(([a, b], i) => {
        seg.set(planeToWorld(e.plane, a), 6 * i);
        seg.set(planeToWorld(e.plane, b), 6 * i + 3);
      });
      line = new LineSegments(lineGeometry(seg), this.material(layer.color));
      pts = flatWorld(e.plane, dim.pick);
    } else {
      pts = flatWorld(e.plane, tessellateCurve(e.curve, drawingTolerance).pts);
      line = new Line(lineGeometry(pts), this.material(layer.color));
    }
    line.renderOrder = 1;
    line.userData.entityId = e.id;
    this.group.add(line);
    let mesh: DrawingSceneItem['mesh'] = null;
    if (e.sketch) {
      mesh = this.strokeMesh(strokePointsOf(e.curve, e.sketch.pressure), e.sketch, e.plane);
      mesh.userData.entityId = e.id;
      this.group.add(mesh);
    }
    return { entity: e, pts, line, layer, mesh, fill: null, fillKey: null, snaps: null, seen: 0, styledAs: null };
  }

  private strokeMesh(points: readonly StrokePoint[], style: StrokeSceneStyle, plane: Plane): Mesh<BufferGeometry, MeshBasicMaterial> {
    const mesh = new Mesh(strokeGeometry(points, style, plane), this.adopt(strokeMaterial(style), 'exact'));
    mesh.frustumCulled = false;
    drawWithStrokeStencil(mesh);
    return mesh;
  }

  /** (Re)builds the fill of a filled closed curve when the entity or one of its holes changed. */
  syncFill(item: DrawingSceneItem, holes: readonly Entity[]): void {
    if (fillKeyIs(item.fillKey, item.entity, holes)) return;
    this.disposeFill(item);
    item.fillKey = [item.entity, ...holes];
    // the new fill must be styled afresh
    item.styledAs = null;
    const e = item.entity;
    if (!e.fill || e.hole || !isCurveClosed(e.curve)) return;
    const outline = openRing(tessellateCurve(e.curve, drawingTolerance).pts);
    if (outline.length < 3) return;
    const holeRings: Vec2[][] = [];
    for (const h of holes) {
      if (h === e || !samePlane(h.plane, e.plane) || !isCurveClosed(h.curve)) continue;
      let ring = tessellateCurve(h.curve, drawingTolerance).pts;
      if (ring.length < 3) continue;
      if (!samePlaneCoordinates(h.plane, e.plane)) ring = ring.map((p) => planePointToPlane(h.plane, e.plane, p));
      if (!pointInPolygon(ring[0], outline)) continue;
      holeRings.push(openRing(ring));
    }
    const contour = outline.map((p) => new Vector2(p[0], p[1]));
    const holeVectors = holeRings.map((r) => r.map((p) => new Vector2(p[0], p[1])));
    const faces = ShapeUtils.triangulateShape(contour, holeVectors);
    const all = outline.concat(...holeRings);
    const geometry = lineGeometry(flatWorld(e.plane, all));
    geometry.setIndex(faces.flat());
    const material = new MeshBasicMaterial({
      color: e.fill,
      transparent: true,
      opacity: e.fillOpacity ?? 1,
      depthWrite: false,
      side: DoubleSide,
    });
    material.forceSinglePass = true;
    const fill = new Mesh(geometry, this.adopt(material, 'exact'));
    fill.frustumCulled = false;
    fill.userData.entityId = e.id;
    item.fill = fill;
    this.group.add(fill);
  }

  disposeFill(item: DrawingSceneItem): void {
    if (!item.fill) return;
    this.group.remove(item.fill);
    item.fill.geometry.dispose();
    this.forget(item.fill.material);
    item.fill = null;
    item.fillKey = null;
  }

  disposeItem(item: DrawingSceneItem): void {
    this.disposeFill(item);
    this.group.remove(item.line);
    item.line.geometry.dispose();
    if (item.mesh) {
      this.group.remove(item.mesh);
      item.mesh.geometry.dispose();
      this.forget(item.mesh.material);
    }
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

  setSelection(ids: Iterable<string>): void {
    this.selection = new Set(ids);
    this.restyle();
  }

  setHover(id: string | null): void {
    if (id === this.hover) return;
    this.hover = id;
    this.restyle();
  }

  setHidden(ids: Iterable<string>): void {
    this.hidden = new Set(ids);
    this.restyle();
  }

  /** Colours, opacities and visibility of every item. */
  restyle(): void {
    for (const item of this.items.values()) {
      const e = item.entity;
      const layer = item.layer;
      const selected = this.selection.has(e.id);
      const hovered = this.hover === e.id;
      const hidden = this.hidden.has(e.id);
      const was = item.styledAs;
      if (was && was.entity === e && was.layer === layer && was.selected === selected && was.hovered === hovered && was.hidden === hidden) {
        continue;
      }
      item.styledAs = { entity: e, layer, selected, hovered, hidden };
      const faded = layerOpacity(layer);
      const lineColor = e.stroke && e.stroke !== 'none' ? e.stroke : layer.color;
      item.line.material = selected
        ? this.material(selectedLineColor)
        : hovered
          ? this.material(hoverTint(lineColor))
          : this.material(lineColor, (layer.locked ? lockedLineOpacity : 1) * faded);
      if (hidden) {
        item.line.visible = false;
        if (item.fill) item.fill.visible = false;
        if (item.mesh) item.mesh.visible = false;
        continue;
      }
      const areaFade = (layer.locked ? lockedAreaOpacity : 1) * faded;
      if (item.fill) {
        item.fill.visible = true;
        item.fill.material.opacity = (e.fillOpacity ?? 1) * areaFade;
      }
      if (item.mesh) {
        item.mesh.visible = true;
        item.mesh.material.opacity = (e.sketch?.opacity ?? 1) * areaFade;
        item.line.visible = selected || hovered;
      } else {
        item.line.visible = e.stroke === 'none' ? selected || hovered : true;
      }
    }
    this.onChange?.();
  }

  // ---- transient drawings --------------------------------------------------------------------

  /** Replaces the live stroke mesh (none for null or a stroke without points). */
  setLiveStroke(live: LiveStroke | null): void {
    if (this.live) {
      this.group.remove(this.live);
      this.live.geometry.dispose();
      this.forget(this.live.material);
      this.live = null;
    }
    if (live && live.points.length > 0) {
      this.live = this.strokeMesh(live.points, live.style, live.plane);
      this.live.renderOrder = 0.99;
      this.group.add(this.live);
    }
    this.onChange?.();
  }

  /** Replaces the preview lines of a running command. */
  setPreview(items: readonly PreviewItem[]): void {
    for (const child of [...this.previewGroup.children]) {
      this.previewGroup.remove(child);
      (child as Line).geometry.dispose();
    }
    for (const p of items) {
      const line = new Line(lineGeometry(flatWorld(p.plane, tessellateCurve(p.curve, drawingTolerance).pts)), this.material(previewLineColor));
      line.renderOrder = 6;
      this.previewGroup.add(line);
    }
    this.onChange?.();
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

  /** Draws the lines and stroke meshes of the entities moved by the matrix (null puts them back); fills stay. */
  previewTransform(ids: Iterable<string>, matrix: PreviewMatrix | null): void {
    const m = matrix ? toMatrix4(matrix) : new Matrix4();
    for (const id of ids) {
      const item = this.items.get(id);
      if (!item) continue;
      for (const obj of [item.line, item.mesh]) if (obj) placeBy(obj, m);
    }
    this.onChange?.();
  }

  /** Replaces the ghosts: the entities' lines and stroke meshes in the preview colour, moved by the matrix. */
  previewCopy(ids: Iterable<string>, matrix: PreviewMatrix | null): void {
    this.ghost.clear();
    if (matrix) {
      const m = toMatrix4(matrix);
      for (const id of ids) {
        const item = this.items.get(id);
        if (!item) continue;
        const geometry = item.line.geometry;
        const line = item.line instanceof LineSegments ? new LineSegments(geometry, this.material(previewLineColor)) : new Line(geometry, this.material(previewLineColor));
        line.renderOrder = 7;
        placeBy(line, m);
        this.ghost.add(line);
        if (item.mesh) {
          const mesh = new Mesh(item.mesh.geometry, item.mesh.material);
          mesh.renderOrder = 7;
          mesh.frustumCulled = false;
          drawWithStrokeStencil(mesh);
          placeBy(mesh, m);
          this.ghost.add(mesh);
        }
      }
    }
    this.onChange?.();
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

function placeBy(obj: Object3D, m: Matrix4): void {
  obj.matrixAutoUpdate = false;
  obj.matrix.copy(m);
  obj.matrixWorldNeedsUpdate = true;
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

