// The document's bodies as three.js objects: one BodyMesh per visible body,
// placed by its transform and styled by selection, hover and layer; picking of
// bodies, faces and edges; window selection; marks, hover lines and ghosts.

import {
  Box3,
  BufferAttribute,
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
  SRGBColorSpace,
  TextureLoader,
  Vector3,
  type Material,
  type Ray,
} from 'three';
import type { Body } from '../document/body';
import type { DrawingLayer } from '../document/layer';
import { Selection } from '../document/selection';
import type { ScreenPoint, ScreenProjector } from '../geometry/pick-index';
import { polylineRectHit, screenDistanceToPolyline, type ScreenRect } from '../geometry/picking';
import type { Transform3D } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { BodyDisplayData } from '../kernel/body-display';
import type { EdgeRef, FaceRef } from '../kernel/solids-service';
import { BodyMesh } from './body-mesh';
import { buildTriangleBvh, startTriangleBvh, type TriangleBvh, type TriangleBvhBuilder } from './triangle-bvh';

// One hierarchy per display data, made at the first ray that meets the body.
const bvhs = new WeakMap<BodyDisplayData, TriangleBvh>();
// Hierarchies begun in idle time and not finished yet.
const building = new WeakMap<BodyDisplayData, TriangleBvhBuilder>();

function triangleBvhOf(data: BodyDisplayData): TriangleBvh {
  let bvh = bvhs.get(data);
  if (!bvh) {
    bvh = building.get(data)?.step(Infinity) ?? buildTriangleBvh(data.positions, data.indices);
    building.delete(data);
    bvhs.set(data, bvh);
  }
  return bvh;
}
import type { DisplayMode } from './display-modes';

export type { EdgeRef, FaceRef };

export interface EdgePick extends EdgeRef {
  /** World coordinates. */
  readonly point: Vec3;
}

export interface FacePick extends FaceRef {
  readonly point: Vec3;
  /** Outward unit normal, world coordinates. */
  readonly normal: Vec3;
}

export interface BodySceneItem {
  body: Body;
  layer: DrawingLayer;
  readonly data: BodyDisplayData;
  readonly obj: BodyMesh;
  /** World bounding box. */
  readonly box: Box3;
  readonly localBox: Box3;
  m: Matrix4 | null;
  inv: Matrix4 | null;
  /** 3D polylines (flat x, y, z, body frame) for screen picking. */
  readonly outline: readonly Float32Array[];
  readonly picture: Mesh<BufferGeometry, MeshBasicMaterial> | null;
}

export const defaultMarkColor = '#ffb020';

/** A placement from the document's 12 numbers; null for the identity. */
export function placementMatrix(xf: Transform3D | undefined): Matrix4 | null {
  if (!xf) return null;
  const m = new Matrix4().set(xf[0], xf[1], xf[2], xf[3], xf[4], xf[5], xf[6], xf[7], xf[8], xf[9], xf[10], xf[11], 0, 0, 0, 1);
  return m;
}

function sameTransform(a: Transform3D | undefined, b: Transform3D | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  for (let i = 0; i < 12; i++) if (a[i] !== b[i]) return false;
  return true;
}

function overlayMaterial(color: string, opacity: number): MeshBasicMaterial {
  return new MeshBasicMaterial({
    color,
    transparent: true,
    opacity,
    side: DoubleSide,
    depthWrite: false,
    polygonOffset: true,
    polygonOffsetFactor: -2,
    polygonOffsetUnits: -2,
  });
}

const sceneMaterials = {
  ghostSurface: new MeshBasicMaterial({ color: '#3fa9ff', transparent: true, opacity: 0.32, side: DoubleSide, depthWrite: false }),
  ghostEdges: new LineBasicMaterial({ color: '#3fa9ff' }),
  faceMark: overlayMaterial('#ffb020', 0.55),
  faceHover: overlayMaterial('#ffffff', 0.25),
  edgeHover: new LineBasicMaterial({ color: '#ffffff', depthTest: false }),
};

/** Segments (flat x, y, z, two points each) of a list of polylines. */
function polylineSegments(lines: readonly Float32Array[]): Float32Array {
  let count = 0;
  for (const l of lines) count += Math.max(0, l.length / 3 - 1);
  const out = new Float32Array(count * 6);
  let w = 0;
  for (const l of lines) {
    for (let i = 0; i + 5 < l.length; i += 3) {
      for (let k = 0; k < 6; k++) out[w++] = l[i + k];
    }
  }
  return out;
}

function geometryOf(positions: Float32Array): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(positions, 3));
  return g;
}

export class BodyScene {
  readonly group = new Group();
  readonly items = new Map<string, BodySceneItem>();
  readonly marks = new Group();
  readonly ghost = new Group();
  hoverEdge: Line<BufferGeometry, LineBasicMaterial> | null = null;
  /** The edge polyline and placement the hover line was drawn from. */
  private hoverEdgeOf: { line: Float32Array; m: Matrix4 | null } | null = null;
  readonly faceMarks = new Group();
  readonly faceHover = new Group();
  hoverFaceKey = '';
  selection: ReadonlySet<string> = new Set();
  hover: string | null = null;
  onChange: (() => void) | null = null;

  private markMaterials = new Map<string, LineBasicMaterial>();

  constructor() {
    this.group.name = 'Körper';
    this.marks.renderOrder = 8;
    this.group.add(this.marks, this.ghost, this.faceMarks, this.faceHover);
  }

  get drawn(): Iterable<BodySceneItem> {
    return this.items.values();
  }

  get(id: string): BodySceneItem | undefined {
    return this.items.get(id);
  }

  /** The union of all items' world boxes (empty without items). */
  get bounds(): Box3 {
    const box = new Box3();
    for (const item of this.items.values()) box.union(item.box);
    return box;
  }

  // ---- document ------------------------------------------------------------------------------

  /**
   * Brings the items in line with the document. display gives a body's display
   * data or null while it is still being made; such a body keeps its old drawing.
   */
  update(bodies: readonly Body[], layers: readonly DrawingLayer[], display: (body: Body) => BodyDisplayData | null): void {
    const layerById = new Map<string, DrawingLayer>();
    for (const l of layers) layerById.set(l.id, l);
    const kept = new Set<string>();
    for (const body of bodies) {
      const layer = layerById.get(body.layerId);
      if (!layer || !layer.visible) continue;
      const data = display(body);
      const old = this.items.get(body.id);
      if (!data) {
        if (old) {
          kept.add(body.id);
          old.layer = layer;
        }
        continue;
      }
      kept.add(body.id);
      if (old && old.data === data) {
        if (!sameTransform(old.body.xf, body.xf)) this.place(old, body.xf);
        old.body = body;
        old.layer = layer;
        continue;
      }
      if (old) this.disposeItem(old);
      this.items.set(body.id, this.build(body, layer, data));
    }
    for (const [id, item] of this.items) {
      if (kept.has(id)) continue;
      this.disposeItem(item);
      this.items.delete(id);
    }
    this.restyle();
  }

  build(body: Body, layer: DrawingLayer, data: BodyDisplayData): BodySceneItem {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(data.positions, 3));
    geometry.setIndex(new BufferAttribute(data.indices, 1));
    if (data.normals && data.normals.length === data.positions.length) {
      geometry.setAttribute('normal', new BufferAttribute(data.normals, 3));
    } else {
      geometry.computeVertexNormals();
    }
    const hasEdges = data.edges.length > 0;
    const obj = new BodyMesh(geometry, 25, data.isos ?? [], hasEdges ? polylineSegments(data.edges) : null);
    obj.userData.bodyId = body.id;
    obj.matrixAutoUpdate = false;
    let outline: Float32Array[];
    if (hasEdges) outline = data.edges.slice();
    else {
      const seg = obj.edges.geometry.getAttribute('position').array as Float32Array;
      outline = [];
      for (let i = 0; i + 5 < seg.length; i += 6) outline.push(seg.slice(i, i + 6));
    }
    const localBox = new Box3().setFromArray(data.positions);
    const picture = body.kind === 'image' && body.image ? this.pictureOf(body, data, obj) : null;
    const item: BodySceneItem = { body, layer, data, obj, box: new Box3(), localBox, m: null, inv: null, outline, picture };
    this.place(item, body.xf);
    this.group.add(obj);
    return item;
  }

  /** The textured quad of an image body, over its four display positions. */
  private pictureOf(body: Body, data: BodyDisplayData, obj: BodyMesh): Mesh<BufferGeometry, MeshBasicMaterial> {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(data.positions, 3));
    geometry.setAttribute('uv', new Float32BufferAttribute([0, 0, 1, 0, 1, 1, 0, 1], 2));
    geometry.setIndex(new BufferAttribute(data.indices, 1));
    const material = new MeshBasicMaterial({
      transparent: true,
      side: DoubleSide,
      depthWrite: false,
      polygonOffset: true,
      polygonOffsetFactor: 1,
      polygonOffsetUnits: 1,
    });
    const picture = new Mesh(geometry, material);
    picture.renderOrder = -1;
    obj.add(picture);
    const src = body.image?.src;
    // Decoding needs a page; a picture that cannot be decoded stays empty.
    if (src && typeof document !== 'undefined') {
      new TextureLoader().load(
        src,
        (texture) => {
          texture.colorSpace = SRGBColorSpace;
          texture.anisotropy = 4;
          material.map = texture;
          material.needsUpdate = true;
          this.onChange?.();
        },
        undefined,
        () => undefined,
      );
    }
    return picture;
  }

  /** Sets the placement (identity without xf) and the world box. */
  place(item: BodySceneItem, xf: Transform3D | undefined): void {
    item.m = placementMatrix(xf);
    item.inv = item.m ? item.m.clone().invert() : null;
    item.obj.matrix.copy(item.m ?? new Matrix4());
    item.obj.matrixWorldNeedsUpdate = true;
    item.box.copy(item.localBox);
    if (item.m) item.box.applyMatrix4(item.m);
  }

  disposeItem(item: BodySceneItem): void {
    this.group.remove(item.obj);
    item.obj.dispose();
    if (item.picture) {
      item.picture.geometry.dispose();
      item.picture.material.map?.dispose();
      item.picture.material.dispose();
    }
  }

  // ---- looks ---------------------------------------------------------------------------------

  /** The document's selection is an immutable value and is kept as it is; any other list of ids is copied. */
  setSelection(ids: Iterable<string>): void {
    this.selection = ids instanceof Selection ? ids : new Set(ids);
    this.restyle();
  }

  setHover(id: string | null): void {
    if (id === this.hover) return;
    this.hover = id;
    this.restyle();
  }

  restyle(): void {
    for (const item of this.items.values()) {
      const id = item.body.id;
      item.obj.highlight = this.selection.has(id) ? 'select' : this.hover === id ? 'hover' : 'none';
      item.obj.wireColor = item.layer.color;
      item.obj.faded = item.layer.locked;
      if (item.picture) item.picture.material.opacity = item.layer.opacity ?? 1;
    }
    this.onChange?.();
  }

  /** Every shown body has the triangle hierarchy that rays are tested against. */
  get pickingPrepared(): boolean {
    for (const item of this.items.values()) if (!bvhs.has(item.data)) return false;
    return true;
  }

  /**
   * Builds the triangle hierarchies of the shown bodies that have none, for about budgetMs, so
   * that idle time does it after a body arrives instead of the first ray that meets the body
   * (tens to hundreds of ms for a mesh of 50,000 triangles). True once every body has its own.
   */
  preparePicking(budgetMs: number): boolean {
    const until = performance.now() + budgetMs;
    for (const item of this.items.values()) {
      const data = item.data;
      if (bvhs.has(data)) continue;
      let builder = building.get(data);
      if (!builder) {
        builder = startTriangleBvh(data.positions, data.indices);
        building.set(data, builder);
      }
      const bvh = builder.step(Math.max(0, until - performance.now()));
      if (!bvh) return false;
      bvhs.set(data, bvh);
      building.delete(data);
      if (performance.now() >= until) return this.pickingPrepared;
    }
    return true;
  }

  /** Applies a display mode to every body; images show as pictures, outlined only while highlighted. */
  applyMode(mode: DisplayMode): void {
    for (const item of this.items.values()) {
      item.obj.applyMode(mode);
      if (item.picture) {
        item.obj.depth.visible = false;
        item.obj.surface.visible = false;
        item.obj.hiddenEdges.visible = false;
        item.obj.edges.visible = item.obj.highlight !== 'none';
      }
    }
  }

  // ---- previews ------------------------------------------------------------------------------

  /** Draws the bodies moved by matrix × placement; null puts them back. */
  previewTransform(ids: Iterable<string>, matrix: Matrix4 | null): void {
    for (const id of ids) {
      const item = this.items.get(id);
      if (!item) continue;
      const m = matrix ? matrix.clone() : new Matrix4();
      if (item.m) m.multiply(item.m);
      item.obj.matrix.copy(m);
      item.obj.matrixWorldNeedsUpdate = true;
    }
    this.onChange?.();
  }

  /** Replaces the ghosts of a copy: each body's surface and edges at matrix × placement. */
  previewCopy(ids: Iterable<string>, matrix: Matrix4 | null): void {
    this.ghost.clear();
    if (matrix) {
      for (const id of ids) {
        const item = this.items.get(id);
        if (!item) continue;
        const m = matrix.clone();
        if (item.m) m.multiply(item.m);
        const surface = new Mesh(item.obj.surface.geometry, sceneMaterials.ghostSurface);
        const edges = new LineSegments(item.obj.edges.geometry, sceneMaterials.ghostEdges);
        for (const o of [surface, edges]) {
          o.matrixAutoUpdate = false;
          o.matrix.copy(m);
          o.renderOrder = 7;
          this.ghost.add(o);
        }
      }
    }
    this.onChange?.();
  }

  // ---- marks and hover -----------------------------------------------------------------------

  private edgePolyline(ref: EdgeRef): { line: Float32Array; item: BodySceneItem } | null {
    const item = this.items.get(ref.bodyId);
    const line = item?.data.edges[ref.edge];
    return item && line && line.length >= 6 ? { line, item } : null;
  }

  private worldPoints(item: BodySceneItem, local: Float32Array): Float32Array {
    if (!item.m) return local.slice();
    const out = new Float32Array(local.length);
    const v = new Vector3();
    for (let i = 0; i < local.length; i += 3) {
      v.set(local[i], local[i + 1], local[i + 2]).applyMatrix4(item.m);
      out[i] = v.x;
      out[i + 1] = v.y;
      out[i + 2] = v.z;
    }
    return out;
  }

  /** Replaces the edge marks by one line object of all listed edges; an empty list clears them. */
  markEdges(refs: readonly EdgeRef[], color = defaultMarkColor): void {
    for (const child of [...this.marks.children]) {
      this.marks.remove(child);
      (child as LineSegments).geometry.dispose();
    }
    const lines: Float32Array[] = [];
    for (const ref of refs) {
      const e = this.edgePolyline(ref);
      if (e) lines.push(this.worldPoints(e.item, e.line));
    }
    if (lines.length > 0) {
      let material = this.markMaterials.get(color);
      if (!material) {
        material = new LineBasicMaterial({ color, depthTest: false });
        this.markMaterials.set(color, material);
      }
      const marks = new LineSegments(geometryOf(polylineSegments(lines)), material);
      marks.renderOrder = 8;
      this.marks.add(marks);
    }
    this.onChange?.();
  }

  /** Replaces the group's meshes by one mesh per listed face (placed), render order 7. */
  fillFaces(group: Group, refs: readonly FaceRef[], material: Material): void {
    for (const child of [...group.children]) {
      group.remove(child);
      (child as Mesh).geometry.dispose();
    }
    for (const ref of refs) {
      const item = this.items.get(ref.bodyId);
      const faces = item?.data.faces;
      if (!item || !faces || ref.face < 0 || ref.face >= faces.length) continue;
      const start = ref.face === 0 ? 0 : faces[ref.face - 1];
      const geometry = new BufferGeometry();
      geometry.setAttribute('position', new BufferAttribute(item.data.positions, 3));
      geometry.setIndex(new BufferAttribute(item.data.indices.slice(start, faces[ref.face]), 1));
      const mesh = new Mesh(geometry, material);
      mesh.matrixAutoUpdate = false;
      if (item.m) mesh.matrix.copy(item.m);
      mesh.renderOrder = 7;
      group.add(mesh);
    }
    this.onChange?.();
  }

  markFaces(refs: readonly FaceRef[]): void {
    this.fillFaces(this.faceMarks, refs, sceneMaterials.faceMark);
  }

  setHoverFace(ref: FaceRef | null): void {
    const key = ref ? `${ref.bodyId}/${ref.face}` : '';
    if (key === this.hoverFaceKey) return;
    this.hoverFaceKey = key;
    this.fillFaces(this.faceHover, ref ? [ref] : [], sceneMaterials.faceHover);
  }

  /**
   * Replaces the hover line by the referenced edge (placed). The pointer asks
   * for this at every move: the same edge of the same drawing, or none after
   * none, changes nothing and asks for no frame.
   */
  setHoverEdge(ref: EdgeRef | null): void {
    const e = ref ? this.edgePolyline(ref) : null;
    const shown = e ? { line: e.line, m: e.item.m } : null;
    const was = this.hoverEdgeOf;
    if (shown === null ? was === null : was !== null && was.line === shown.line && was.m === shown.m) return;
    this.hoverEdgeOf = shown;
    if (this.hoverEdge) {
      this.group.remove(this.hoverEdge);
      this.hoverEdge.geometry.dispose();
      this.hoverEdge = null;
    }
    if (e) {
      this.hoverEdge = new Line(geometryOf(this.worldPoints(e.item, e.line)), sceneMaterials.edgeHover);
      this.hoverEdge.renderOrder = 9;
      this.group.add(this.hoverEdge);
    }
    this.onChange?.();
  }

  // ---- picking -------------------------------------------------------------------------------

  /** The projector of a body's own coordinates: placement first. */
  private placedProjector(item: BodySceneItem, project: ScreenProjector): ScreenProjector {
    const m = item.m;
    if (!m) return project;
    const v = new Vector3();
    return (p) => {
      v.set(p[0], p[1], p[2]).applyMatrix4(m);
      return project([v.x, v.y, v.z]);
    };
  }

  /** Nearest surface hit of one item: distance along the world ray and the triangle's index offset. */
  private surfaceHit(item: BodySceneItem, ray: Ray): { dist: number; point: Vector3; offset: number } | null {
    if (!ray.intersectsBox(item.box)) return null;
    const local = item.inv ? ray.clone().applyMatrix4(item.inv) : ray;
    const pos = item.data.positions;
    const idx = item.data.indices;
    const a = new Vector3();
    const b = new Vector3();
    const c = new Vector3();
    const hit = new Vector3();
    let best: { dist: number; point: Vector3; offset: number } | null = null;
    // The nearest hit, and of equally near ones the first triangle: what a
    // walk over every triangle in mesh order keeps.
    triangleBvhOf(item.data).forEachNear(local, (t) => {
      a.fromArray(pos, 3 * idx[t]);
      b.fromArray(pos, 3 * idx[t + 1]);
      c.fromArray(pos, 3 * idx[t + 2]);
      if (!local.intersectTriangle(a, b, c, false, hit)) return;
      const world = item.m ? hit.clone().applyMatrix4(item.m) : hit.clone();
      const dist = world.distanceTo(ray.origin);
      if (!best || dist < best.dist || (dist === best.dist && t < best.offset)) best = { dist, point: world, offset: t };
    });
    return best;
  }

  /**
   * Bodies under the pointer: those whose outline comes within radius pixels,
   * nearest first, then those whose surface the ray hits, nearest first. Bodies
   * on locked layers are skipped.
   */
  pick(ray: Ray, project: ScreenProjector, screen: ScreenPoint, radius: number): string[] {
    const edgeHits: { id: string; d: number }[] = [];
    const surfaceHits: { id: string; d: number }[] = [];
    for (const item of this.items.values()) {
      if (item.layer.locked) continue;
      const proj = this.placedProjector(item, project);
      let d = Infinity;
      for (const line of item.outline) {
        if (line.length < 6) continue;
        d = Math.min(d, screenDistanceToPolyline(line, proj, screen).dist);
      }
      if (d <= radius) edgeHits.push({ id: item.body.id, d });
      else {
        const hit = this.surfaceHit(item, ray);
        if (hit) surfaceHits.push({ id: item.body.id, d: hit.dist });
      }
    }
    edgeHits.sort((x, y) => x.d - y.d);
    surfaceHits.sort((x, y) => x.d - y.d);
    return [...edgeHits, ...surfaceHits].map((h) => h.id);
  }

  /** Distance along the ray to the nearest body surface, locked bodies included; null when none is hit. */
  hitDistance(ray: Ray): number | null {
    let best: number | null = null;
    for (const item of this.items.values()) {
      const hit = this.surfaceHit(item, ray);
      if (hit && (best === null || hit.dist < best)) best = hit.dist;
    }
    return best;
  }

  /**
   * The face of the nearest body hit by the ray. null when nothing is hit, when
   * that body fails the filter (no body behind it is tried) or has no faces.
   */
  pickFace(ray: Ray, filter: (bodyId: string, face: number) => boolean = () => true): FacePick | null {
    let best: { item: BodySceneItem; dist: number; point: Vector3; offset: number } | null = null;
    for (const item of this.items.values()) {
      if (item.layer.locked) continue;
      const hit = this.surfaceHit(item, ray);
      if (hit && (!best || hit.dist < best.dist)) best = { item, ...hit };
    }
    if (!best) return null;
    const faces = best.item.data.faces;
    if (!faces) return null;
    let face = -1;
    for (let i = 0; i < faces.length; i++) {
      if (faces[i] > best.offset) {
        face = i;
        break;
      }
    }
    if (face < 0) return null;
    const bodyId = best.item.body.id;
    if (!filter(bodyId, face)) return null;
    const { positions, indices } = best.item.data;
    const corner = (k: number) => {
      const v = new Vector3().fromArray(positions, 3 * indices[best!.offset + k]);
      return best!.item.m ? v.applyMatrix4(best!.item.m) : v;
    };
    const a = corner(0);
    const n = corner(1).sub(a).cross(corner(2).sub(a)).normalize();
    if (best.item.m && best.item.m.determinant() < 0) n.negate();
    return { bodyId, face, point: [best.point.x, best.point.y, best.point.z], normal: [n.x, n.y, n.z] };
  }

  /**
   * The B-rep edge nearest to the screen point within radius pixels, with the
   * nearest point on it (world). Meshes and images have no pickable edges.
   */
  pickEdge(
    project: ScreenProjector,
    screen: ScreenPoint,
    radius: number,
    filter: (bodyId: string, edge: number) => boolean = () => true,
  ): EdgePick | null {
    let best: EdgePick | null = null;
    let bestDist = Infinity;
    for (const item of this.items.values()) {
      if (item.layer.locked || item.body.kind === 'image') continue;
      const proj = this.placedProjector(item, project);
      item.data.edges.forEach((line, edge) => {
        if (line.length < 6 || !filter(item.body.id, edge)) return;
        const r = screenDistanceToPolyline(line, proj, screen);
        if (r.dist > radius || !(r.dist < bestDist)) return;
        const p = new Vector3(r.approx[0], r.approx[1], r.approx[2]);
        if (item.m) p.applyMatrix4(item.m);
        bestDist = r.dist;
        best = { bodyId: item.body.id, edge, point: [p.x, p.y, p.z] };
      });
    }
    return best;
  }

  /** Ids of the bodies a selection rectangle takes: wholly inside (window) or touched (crossing). */
  inRect(project: ScreenProjector, rect: ScreenRect, windowMode: boolean): string[] {
    const ids: string[] = [];
    for (const item of this.items.values()) {
      if (item.layer.locked) continue;
      const lines = item.outline.filter((l) => l.length >= 3);
      if (lines.length === 0) continue;
      const proj = this.placedProjector(item, project);
      const acc = { all: true, any: false };
      for (const line of lines) polylineRectHit(line, proj, rect, acc, windowMode);
      if (windowMode ? acc.all : acc.any) ids.push(item.body.id);
    }
    return ids;
  }
}
