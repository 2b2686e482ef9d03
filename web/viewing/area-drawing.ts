// The filled areas and sketch strokes of the drawing, drawn so that the
// picture is that of each drawn on its own in the drawing order, with few
// draw calls: areas go into batches (see area-batch.ts), a batch's members
// drawn in one call in their order.
//
// Fills and the strokes of layered brushes blend plainly, so any of them can
// share a plain batch. Strokes painted as one shape take a stencil reference
// per draw, so that they blend each pixel once: in one draw they share the
// reference, and a member would leave out the pixels where it meets another.
// A stencil batch therefore holds only strokes that cannot meet on screen:
// on the same plane with boxes apart (two sets apart on a plane are apart in
// every view of it; a gap of a millimetre keeps them apart after the
// rasteriser snaps vertices to its sub-pixel grid at any zoom where that gap
// is more than a 256th of a pixel). Pencil strokes, whose shading takes
// uniforms per stroke, and areas moved by a preview are drawn on their own.
//
// Only areas that can meet need to keep their order. Each area goes into the
// first batch of its kind that comes after every batch holding an earlier
// area it can meet (a plain area may join the plain batch of such an area,
// after it), or into a new batch at the end; areas meet when they are on other
// planes or share a cell of a grid over their plane. A batch takes no more
// members after one whose id hashes to the cut value, so batches stay of a
// bounded expected size whatever the drawing's size. A step that replaces,
// removes or appends a few areas is mended where they stand (an index of the
// areas by grid cell finds the ones they meet); other steps are arranged
// afresh, keeping batches by the members they held. Either way a batch writes
// only the members that moved in it.

import { Color, DoubleSide, Matrix4, Mesh, MeshBasicMaterial, type BufferGeometry, type Camera, type Group, type Material, type Object3D } from 'three';
import { isLayeredBrush, strokeBrushDef } from '../strokes/brushes';
import { AreaBatch, useAreaColors, type AreaMember } from './area-batch';
import { paperColor } from './scene-colors';
import { strokeMaterial, type StrokeSceneStyle } from './stroke-scene-mesh';
import { drawWithStrokeStencil, useStrokeStencil } from './stroke-stencil';
import { flatAxis, seenEdgeOn, type Box6 } from './edge-on';
import type { Plane } from '../geometry/plane';

/** Expected members of a batch: one id in so many closes a batch. */
export const areaRunLength = 512;

/** Grid cell size (mm), and the margin (mm) each box is grown by: areas that may not meet stand twice that apart. */
const cellSize = 16;
export const areaGap = 0.5;
/** An area over more cells than this counts as meeting every area on its plane. */
const maxCells = 64;

/** One filled area or stroke of an entity. */
export interface AreaPart extends AreaMember {
  readonly kind: 'fill' | 'stroke';
  readonly entityId: string;
  /** Its colour as given (before paper colours). */
  readonly base: string;
  /** The stroke's look (strokes only). */
  readonly style: StrokeSceneStyle | null;
  /** Whether it may share a batch with other areas: plainly blended, or with a stencil reference per draw. */
  readonly shares: 'plain' | 'stencil' | null;
  /** The plane it lies on, as a key (equal keys: the same plane), and its box in world coordinates. */
  readonly planeKey: string;
  readonly box: readonly [number, number, number, number, number, number];
  /** Whether a run ends after it. */
  readonly cut: boolean;
  visible: boolean;
  /** The opacity it is drawn with while visible. */
  opacity: number;
  renderOrder: number;
  /** Its own object, while it is drawn on its own (a stroke that cannot share, or an area moved by a preview). */
  mesh: Mesh<BufferGeometry, MeshBasicMaterial> | null;
  /** Moved by a preview: drawn on its own until put back. */
  moved: boolean;
  batch: AreaBatch<AreaPart> | null;
  /** The batch index it was arranged into (internal bookkeeping of the arrangement). */
  slot: number;
  /** Given up for good. */
  dropped: boolean;
}

/** What an area drawing needs of its scene: the colour rule of its own materials. */
export interface AreaHost {
  adopt<M extends MeshBasicMaterial>(material: M): M;
  forget(material: Material): void;
}

function hashId(id: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 0x01000193);
  return h >>> 0;
}

function linear(hex: string): [number, number, number] {
  const c = new Color(hex);
  return [c.r, c.g, c.b];
}

/** A fill's own material: its colour and opacity over what lies below, no depth written. */
function fillMaterial(base: string, opacity: number): MeshBasicMaterial {
  const material = new MeshBasicMaterial({ color: base, transparent: true, opacity, depthWrite: false, side: DoubleSide });
  material.forceSinglePass = true;
  return material;
}

export class AreaDrawing {
  private readonly batches = new Set<AreaBatch<AreaPart>>();
  private readonly batchKind = new WeakMap<AreaBatch<AreaPart>, 'plain' | 'stencil'>();
  /** The arrangement as last made or mended: batches in drawing order, their objects, the open ones by kind. */
  private slots: AreaSlot[] = [];
  private slotBatch: (AreaBatch<AreaPart> | null)[] = [];
  private open = { plain: [] as number[], stencil: [] as number[] };
  /** The arranged areas by plane and grid cell (those over too many cells apart). */
  private index = new Map<string, { cells: Map<number, Set<AreaPart>>; wide: Set<AreaPart> }>();
  private planeCount = 0;
  /** The render order spacing of the batches as last placed. */
  private slotStep = 0;
  private readonly touched = new Set<AreaBatch<AreaPart>>();
  /** The box of a batch's areas when they all lie in one plane across an axis (else null), as of its last flush. */
  private readonly flatBoxes = new WeakMap<AreaBatch<AreaPart>, Box6 | null>();
  private readonly paper = { value: 0 };
  /** The material of every batch: white, its colours and opacities come by vertex. */
  private readonly material: MeshBasicMaterial;
  /** The material of stencil batches: as the plain one, drawing each pixel once per draw. */
  private readonly stencilMaterial: MeshBasicMaterial;

  constructor(
    private readonly group: Group,
    private readonly host: AreaHost,
  ) {
    this.material = fillMaterial('#ffffff', 1);
    useAreaColors(this.material, this.paper);
    this.material.userData.paperColors = this.paper;
    this.stencilMaterial = fillMaterial('#ffffff', 1);
    useAreaColors(this.stencilMaterial, this.paper);
    useStrokeStencil(this.stencilMaterial);
    this.stencilMaterial.userData.paperColors = this.paper;
  }

  /** A fill of the entity: its geometry in world coordinates, by index. */
  fill(entityId: string, geometry: BufferGeometry, color: string, opacity: number, plane: Plane): AreaPart {
    return this.part('fill', entityId, geometry, color, opacity, null, 'plain', plane);
  }

  /** A stroke of the entity, meshed. */
  stroke(entityId: string, geometry: BufferGeometry, style: StrokeSceneStyle, plane: Plane): AreaPart {
    const def = strokeBrushDef(style.brush);
    const shares = isLayeredBrush(style.brush) ? 'plain' : def.texture === 'pencil' && def.grade ? null : 'stencil';
    const part = this.part('stroke', entityId, geometry, style.color, style.opacity, style, shares, plane);
    if (!part.shares) this.ownMesh(part);
    return part;
  }

  private part(
    kind: AreaPart['kind'],
    entityId: string,
    geometry: BufferGeometry,
    color: string,
    opacity: number,
    style: StrokeSceneStyle | null,
    shares: AreaPart['shares'],
    plane: Plane,
  ): AreaPart {
    // The colour as a material would hold it, so that paper colours follow the same rule.
    const base = '#' + new Color(color).getHexString();
    return {
      kind,
      entityId,
      geometry,
      base,
      style,
      shares,
      planeKey: plane.xf ? `xf:${JSON.stringify(plane.xf)}:${plane.offset}` : `${plane.kind}:${plane.offset}`,
      box: boxOf(geometry),
      cut: hashId(`${kind}:${entityId}`) % areaRunLength === 0,
      screen: linear(base),
      paper: linear(paperColor(base, 'exact')),
      alpha: opacity,
      batch: null,
      at: 0,
      start: 0,
      count: 0,
      visible: true,
      opacity,
      renderOrder: 0,
      mesh: null,
      moved: false,
      slot: -1,
      dropped: false,
    };
  }

  /** The part's own material (its colour and opacity), adopted for paper colours. */
  private ownMaterial(part: AreaPart): MeshBasicMaterial {
    const material = part.style ? strokeMaterial(part.style) : fillMaterial(part.base, part.opacity);
    material.opacity = part.opacity;
    return this.host.adopt(material);
  }

  private ownMesh(part: AreaPart): Mesh<BufferGeometry, MeshBasicMaterial> {
    const mesh = new Mesh(part.geometry, this.ownMaterial(part));
    mesh.frustumCulled = false;
    mesh.userData.entityId = part.entityId;
    mesh.userData.areaKind = part.kind;
    mesh.renderOrder = part.renderOrder;
    mesh.visible = part.visible;
    drawWithStrokeStencil(mesh);
    part.mesh = mesh;
    this.group.add(mesh);
    return mesh;
  }

  private dropMesh(part: AreaPart): void {
    const mesh = part.mesh;
    if (!mesh) return;
    this.group.remove(mesh);
    this.host.forget(mesh.material);
    part.mesh = null;
  }

  /** Gives up the part for good (its batch lets go of it at the next arrangement). */
  drop(part: AreaPart): void {
    part.dropped = true;
    this.dropMesh(part);
    part.geometry.dispose();
  }

  /** How the part is drawn: its opacity and whether at all. */
  style(part: AreaPart, visible: boolean, opacity: number): void {
    part.visible = visible;
    part.opacity = opacity;
    const alpha = visible ? opacity : -1;
    if (part.mesh) {
      part.mesh.visible = visible;
      part.mesh.material.opacity = opacity;
    }
    if (part.batch && !part.mesh) {
      part.batch.setAlpha(part, alpha);
      this.touched.add(part.batch);
    } else {
      part.alpha = alpha;
    }
  }

  /**
   * Puts the parts, given in their drawing order (their render orders rising),
   * into batches as the header says; a batch held by a batch's members before
   * is kept for it; batches no longer needed go.
   */
  arrange(order: readonly AreaPart[]): void {
    const { slots, open } = arrangeAreas(order);
    this.slots = slots;
    this.open = open;
    this.index = new Map();
    this.planeCount = 0;
    const cells: number[] = [];
    slots.forEach((slot, j) => {
      for (const p of slot.members) {
        p.slot = j;
        this.indexPart(p, cells, true);
      }
    });
    const claimed = new Set<AreaBatch<AreaPart>>();
    this.slotBatch = slots.map((slot) => {
      if (slot.kind === 'own') return null;
      let batch: AreaBatch<AreaPart> | null = null;
      for (const p of slot.members) {
        if (p.batch && !claimed.has(p.batch) && this.batchKind.get(p.batch) === slot.kind) {
          batch = p.batch;
          break;
        }
      }
      batch ??= this.newBatch(slot.kind);
      claimed.add(batch);
      batch.setMembers(slot.members);
      this.touched.add(batch);
      return batch;
    });
    for (const batch of this.batches) if (!claimed.has(batch)) this.dropBatch(batch);
    this.orderSlots();
  }

  /**
   * Follows a step from the order arranged last to this one. When the step
   * only replaced areas in their places, removed some and appended some at
   * the end, on one plane, the arrangement is mended where they stand: a
   * replaced area keeps its batch while no area it may meet stands on the
   * wrong side of it, an appended one takes the first batch of its kind after
   * the areas it meets. Anything else is arranged afresh.
   */
  follow(prev: readonly AreaPart[], next: readonly AreaPart[]): void {
    const step = prev.length > 0 ? stepBetween(prev, next) : null;
    if (!step || !this.mend(step)) this.arrange(next);
  }

  /**
   * As follow, for a step its caller already knows: the areas it dropped,
   * those it replaced in their places (old, new) and those appended, all in
   * drawing order; next is the whole order after it. Spares the walk over
   * every area that follow makes to find them.
   */
  followStep(step: AreaStep, next: readonly AreaPart[]): void {
    if (!this.mend(step)) this.arrange(next);
  }

  /**
   * Mends the arrangement for areas appended at the end of the drawing order (at most 64 at a
   * time); false when they are not ones to mend, and the arrangement must then be made afresh.
   */
  append(came: readonly AreaPart[]): boolean {
    return this.mend({ gone: [], replaced: [], came });
  }

  /**
   * Mends the arrangement for areas new to the drawing order (at most 64 at a time, rising),
   * put in among the others by their render orders: an area goes into a batch no earlier than
   * those of the earlier areas it meets and no later than those of the later ones. Gives those
   * that fit nowhere (two areas it meets stand in batches the wrong way round for it), left out;
   * null when the areas are not ones to mend, and the arrangement must then be made afresh.
   */
  insert(came: readonly AreaPart[]): AreaPart[] | null {
    const left: AreaPart[] = [];
    return this.mend({ gone: [], replaced: [], came }, left) ? left : null;
  }

  /**
   * False when the step is not one to mend; a mend given up half way leaves bookkeeping that
   * arrange rebuilds whole. With left, an area that comes before some it meets is put in among
   * them, or left out (and listed there) when no batch lies between theirs.
   */
  private mend({ gone, replaced, came }: AreaStep, left?: AreaPart[]): boolean {
    if (this.planeCount > 1) return false;
    if (gone.length + replaced.length + came.length > 64) return false;
    const cells: number[] = [];
    // Every area it brings must be narrow and on the plane of the others.
    for (const p of [...replaced.map(([, b]) => b), ...came]) {
      if (!cellsOf(p.box, cells) || (this.index.size > 0 && !this.index.has(p.planeKey))) return false;
    }
    const changed = new Set<number>();
    const take = (p: AreaPart) => {
      const members = this.slots[p.slot].members;
      members.splice(members.indexOf(p), 1);
      this.indexPart(p, cells, false);
      changed.add(p.slot);
    };
    for (const p of gone) take(p);
    for (const [a] of replaced) take(a);
    for (const [a, b] of replaced) {
      const kind: AreaSlot['kind'] = b.mesh || !b.shares ? 'own' : b.shares;
      const [lo, hi] = this.bounds(b, kind, cells);
      const j = a.slot;
      if (this.slots[j].kind !== kind || j < lo || j > hi) return false;
      const members = this.slots[j].members;
      let at = 0;
      while (at < members.length && members[at].renderOrder < b.renderOrder) at++;
      members.splice(at, 0, b);
      b.slot = j;
      this.indexPart(b, cells, true);
    }
    for (const p of came) {
      const kind: AreaSlot['kind'] = p.mesh || !p.shares ? 'own' : p.shares;
      // hi is past the last batch when no area it meets comes after it (always, for one appended).
      const [lo, hi] = left ? this.bounds(p, kind, cells) : [this.bounds(p, kind, cells)[0], Infinity];
      let j = -1;
      if (hi < this.slots.length) {
        if (kind !== 'own') {
          const list = this.open[kind];
          const a = firstAtLeast(list, lo);
          if (a < list.length && list[a] <= hi) {
            j = list[a];
            if (p.cut) list.splice(a, 1);
          } else for (let k = lo; k <= hi && j < 0; k++) if (this.slots[k].kind === kind) j = k;
        }
        if (j < 0) {
          left!.push(p);
          continue;
        }
      } else if (kind !== 'own') {
        const list = this.open[kind];
        const a = firstAtLeast(list, lo);
        if (a < list.length) {
          j = list[a];
          if (p.cut) list.splice(a, 1);
        } else if (!p.cut) {
          list.push(this.slots.length);
        }
      }
      if (j < 0) {
        j = this.slots.length;
        this.slots.push({ kind, members: [] });
        this.slotBatch.push(null);
      }
      const members = this.slots[j].members;
      if (members.length === 0 || members[members.length - 1].renderOrder < p.renderOrder) members.push(p);
      else members.splice(firstAfter(members, p.renderOrder), 0, p);
      p.slot = j;
      this.indexPart(p, cells, true);
      changed.add(j);
    }
    for (const j of changed) {
      const slot = this.slots[j];
      if (slot.kind === 'own') continue;
      let batch = this.slotBatch[j];
      if (slot.members.length === 0) {
        if (batch) this.dropBatch(batch);
        this.slotBatch[j] = null;
        continue;
      }
      batch ??= this.slotBatch[j] = this.newBatch(slot.kind);
      batch.setMembers(slot.members);
      this.touched.add(batch);
    }
    this.orderSlots(changed);
    return true;
  }

  /** The batch indexes an area of this kind may take, placed by its render order among the indexed areas it may meet. */
  private bounds(p: AreaPart, kind: AreaSlot['kind'], cells: number[]): [number, number] {
    let lo = 0;
    let hi = Infinity;
    const grid = this.index.get(p.planeKey);
    if (!grid) return [lo, hi];
    cellsOf(p.box, cells);
    const seen = new Set<AreaPart>();
    const look = (q: AreaPart) => {
      if (seen.has(q)) return;
      seen.add(q);
      const together = kind === 'plain' && this.slots[q.slot].kind === 'plain';
      if (q.renderOrder < p.renderOrder) lo = Math.max(lo, together ? q.slot : q.slot + 1);
      else hi = Math.min(hi, together ? q.slot : q.slot - 1);
    };
    for (const q of grid.wide) look(q);
    for (const c of cells) {
      const set = grid.cells.get(c);
      if (set) for (const q of set) look(q);
    }
    return [lo, hi];
  }

  /** Adds the area to (or takes it from) the index of areas by plane and grid cell. */
  private indexPart(p: AreaPart, cells: number[], add: boolean): void {
    let grid = this.index.get(p.planeKey);
    if (!grid) {
      if (!add) return;
      this.index.set(p.planeKey, (grid = { cells: new Map(), wide: new Set() }));
      this.planeCount = this.index.size;
    }
    if (!cellsOf(p.box, cells)) {
      if (add) grid.wide.add(p);
      else grid.wide.delete(p);
      return;
    }
    for (const c of cells) {
      let set = grid.cells.get(c);
      if (!set) {
        if (!add) continue;
        grid.cells.set(c, (set = new Set()));
      }
      if (add) set.add(p);
      else set.delete(p);
    }
  }

  private newBatch(kind: 'plain' | 'stencil'): AreaBatch<AreaPart> {
    const batch = new AreaBatch<AreaPart>(kind === 'plain' ? this.material : this.stencilMaterial);
    if (kind === 'stencil') drawWithStrokeStencil(batch.object);
    this.batches.add(batch);
    this.batchKind.set(batch, kind);
    this.group.add(batch.object);
    return batch;
  }

  private dropBatch(batch: AreaBatch<AreaPart>): void {
    this.batches.delete(batch);
    this.touched.delete(batch);
    this.group.remove(batch.object);
    batch.dispose();
  }

  /**
   * Render orders by batch index, between the guides and the lines. After a
   * mend only the batches it changed need theirs, as long as the spacing,
   * which follows the number of batches, stays the same.
   */
  private orderSlots(changed?: ReadonlySet<number>): void {
    const step = Math.min(1e-4, 0.85 / Math.max(1, this.slots.length));
    const all = changed === undefined || step !== this.slotStep;
    this.slotStep = step;
    const place = (j: number) => {
      const slot = this.slots[j];
      const renderOrder = 0.1 + j * step;
      if (slot.kind === 'own') {
        for (const p of slot.members) p.mesh!.renderOrder = renderOrder;
      } else {
        const batch = this.slotBatch[j];
        if (batch) batch.object.renderOrder = renderOrder;
      }
    };
    if (all) for (let j = 0; j < this.slots.length; j++) place(j);
    else for (const j of changed) place(j);
  }

  /**
   * Draws the part moved by the matrix on its own (null puts it back); true
   * when it left or rejoined the batches, which then need arranging.
   */
  move(part: AreaPart, matrix: Matrix4 | null): boolean {
    if (!part.shares) {
      if (part.mesh) placeBy(part.mesh, matrix ?? new Matrix4());
      return false;
    }
    if (matrix) {
      const joined = !part.moved;
      if (joined) {
        part.moved = true;
        if (part.batch) part.batch.setAlpha(part, -1);
        this.ownMesh(part);
      }
      placeBy(part.mesh!, matrix);
      return joined;
    }
    if (!part.moved) return false;
    part.moved = false;
    this.dropMesh(part);
    part.alpha = part.visible ? part.opacity : -1;
    if (part.batch) {
      part.batch.setAlpha(part, part.alpha);
      this.touched.add(part.batch);
    }
    return true;
  }

  /** A copy of the stroke's look for a ghost (its material is the ghost's own when it says so in userData). */
  ghostOf(part: AreaPart): Mesh<BufferGeometry, MeshBasicMaterial> {
    if (part.mesh) return new Mesh(part.geometry, part.mesh.material);
    const mesh = new Mesh(part.geometry, this.ownMaterial(part));
    mesh.userData.ownMaterial = true;
    return mesh;
  }

  /** Lets go of a ghost made by ghostOf. */
  dropGhost(mesh: Mesh): void {
    if (mesh.userData.ownMaterial) this.host.forget(mesh.material as Material);
  }

  /** Switches the batches to paper colours or back (own meshes follow their adopted materials). */
  setPaper(flag: boolean): void {
    this.paper.value = flag ? 1 : 0;
  }

  /** Hands the changes of the batches touched since the last call to the renderer. */
  flush(): void {
    for (const batch of this.touched) {
      batch.flush();
      this.flatBoxes.set(batch, flatBoxOf(batch.list));
    }
    this.touched.clear();
  }

  /**
   * Readies the batches for one view: those it sees exactly edge-on are left
   * out, since their triangles give no pixel there (see edge-on.ts).
   */
  prepareView(camera: Camera): void {
    for (const batch of this.batches) {
      const box = this.flatBoxes.get(batch);
      batch.object.visible = !box || !seenEdgeOn(box, batch.object.matrixWorld, camera);
    }
  }

  /** The objects that draw the batched areas. */
  get batchObjects(): readonly Mesh<BufferGeometry, MeshBasicMaterial>[] {
    return [...this.batches].map((b) => b.object);
  }

  get batchList(): readonly AreaBatch<AreaPart>[] {
    return [...this.batches];
  }

  /** The object that draws the part now: its own mesh or its batch's. */
  objectOf(part: AreaPart): Mesh<BufferGeometry, MeshBasicMaterial> | null {
    return part.mesh ?? part.batch?.object ?? null;
  }
}

/** One batch of an arrangement (or an area drawn on its own), in drawing order. */
export interface AreaSlot {
  readonly kind: 'plain' | 'stencil' | 'own';
  readonly members: AreaPart[];
}

/** The highest batch index of the areas marked so far, plain and other. */
interface Marks {
  plain: number;
  other: number;
}

interface PlaneMarks {
  readonly all: Marks;
  readonly wide: Marks;
  /** By cell: cells whose numbers collide share marks, which only adds order. */
  readonly cells: Map<number, Marks>;
}

/** The first batch index an area of this kind may take after areas it meets with these marks. */
function after(kind: AreaSlot['kind'], m: Marks): number {
  return Math.max(kind === 'plain' ? m.plain : m.plain + 1, m.other + 1);
}

function mark(m: Marks, kind: AreaSlot['kind'], j: number): void {
  if (kind === 'plain') m.plain = Math.max(m.plain, j);
  else m.other = Math.max(m.other, j);
}

/** The grid cells of the area's box grown by the margin, as numbers, into out; false when there are too many. */
function cellsOf(box: AreaPart['box'], out: number[]): boolean {
  out.length = 0;
  const x0 = Math.floor((box[0] - areaGap) / cellSize);
  const y0 = Math.floor((box[1] - areaGap) / cellSize);
  const z0 = Math.floor((box[2] - areaGap) / cellSize);
  const x1 = Math.floor((box[3] + areaGap) / cellSize);
  const y1 = Math.floor((box[4] + areaGap) / cellSize);
  const z1 = Math.floor((box[5] + areaGap) / cellSize);
  if (!(x1 >= x0 && y1 >= y0 && z1 >= z0)) return true;
  if ((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > maxCells) return false;
  for (let x = x0; x <= x1; x++) {
    for (let y = y0; y <= y1; y++) for (let z = z0; z <= z1; z++) out.push((Math.imul(x, 73856093) ^ Math.imul(y, 19349663) ^ Math.imul(z, 83492791)) | 0);
  }
  return true;
}

/** A step between two drawing orders, when it only replaced areas in their places, removed some and appended some. */
export interface AreaStep {
  readonly gone: readonly AreaPart[];
  readonly replaced: readonly (readonly [AreaPart, AreaPart])[];
  readonly came: readonly AreaPart[];
}

/** The step from prev to next found by walking both, or null when it is not one that replaced, removed and appended only (or too large to mend). */
function stepBetween(prev: readonly AreaPart[], next: readonly AreaPart[]): AreaStep | null {
  const gone: AreaPart[] = [];
  const replaced: [AreaPart, AreaPart][] = [];
  let i = 0;
  let k = 0;
  while (i < prev.length && k < next.length) {
    const a = prev[i];
    const b = next[k];
    if (a === b) {
      i++;
      k++;
    } else if (a.entityId === b.entityId && a.kind === b.kind && a.dropped) {
      replaced.push([a, b]);
      i++;
      k++;
    } else if (a.dropped) {
      gone.push(a);
      i++;
    } else {
      return null;
    }
    if (gone.length + replaced.length > 64) return null;
  }
  for (; i < prev.length; i++) {
    if (!prev[i].dropped) return null;
    gone.push(prev[i]);
  }
  return { gone, replaced, came: next.slice(k) };
}

/** The batches for the areas in drawing order: see the header. */
export function arrangeAreas(order: readonly AreaPart[]): { slots: AreaSlot[]; open: { plain: number[]; stencil: number[] } } {
  const slots: AreaSlot[] = [];
  const open = { plain: [] as number[], stencil: [] as number[] };
  const planes = new Map<string, PlaneMarks>();
  const cells: number[] = [];
  for (const p of order) {
    const kind: AreaSlot['kind'] = p.mesh || !p.shares ? 'own' : p.shares;
    let marks = planes.get(p.planeKey);
    if (!marks) planes.set(p.planeKey, (marks = { all: { plain: -1, other: -1 }, wide: { plain: -1, other: -1 }, cells: new Map() }));
    let lo = 0;
    if (planes.size > 1) for (const [key, m] of planes) if (key !== p.planeKey) lo = Math.max(lo, after(kind, m.all));
    const narrow = cellsOf(p.box, cells);
    if (!narrow) lo = Math.max(lo, after(kind, marks.all));
    else {
      lo = Math.max(lo, after(kind, marks.wide));
      for (const c of cells) {
        const m = marks.cells.get(c);
        if (m) lo = Math.max(lo, after(kind, m));
      }
    }
    let j = -1;
    if (kind !== 'own') {
      const list = open[kind];
      const a = firstAtLeast(list, lo);
      if (a < list.length) {
        j = list[a];
        if (p.cut) list.splice(a, 1);
      } else if (!p.cut) {
        list.push(slots.length);
      }
    }
    if (j < 0) {
      j = slots.length;
      slots.push({ kind, members: [] });
    }
    slots[j].members.push(p);
    mark(marks.all, kind, j);
    if (!narrow) mark(marks.wide, kind, j);
    else {
      for (const c of cells) {
        let m = marks.cells.get(c);
        if (!m) marks.cells.set(c, (m = { plain: -1, other: -1 }));
        mark(m, kind, j);
      }
    }
  }
  return { slots, open };
}

/** The first place in a rising list whose value is at least lo (the list's length when none). */
/** The first place in members (rising by render order) whose render order is above the given one. */
function firstAfter(members: readonly AreaPart[], renderOrder: number): number {
  let a = 0;
  let b = members.length;
  while (a < b) {
    const mid = (a + b) >> 1;
    if (members[mid].renderOrder <= renderOrder) a = mid + 1;
    else b = mid;
  }
  return a;
}

function firstAtLeast(list: readonly number[], lo: number): number {
  let a = 0;
  let b = list.length;
  while (a < b) {
    const mid = (a + b) >> 1;
    if (list[mid] < lo) a = mid + 1;
    else b = mid;
  }
  return a;
}

/** The box around the areas when it has no extent on some axis, else null. */
function flatBoxOf(parts: readonly AreaPart[]): Box6 | null {
  if (parts.length === 0) return null;
  const box: [number, number, number, number, number, number] = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  for (const p of parts) {
    for (let k = 0; k < 3; k++) {
      box[k] = Math.min(box[k], p.box[k]);
      box[k + 3] = Math.max(box[k + 3], p.box[k + 3]);
    }
  }
  return flatAxis(box) >= 0 ? box : null;
}

function boxOf(geometry: BufferGeometry): [number, number, number, number, number, number] {
  const p = geometry.getAttribute('position').array as ArrayLike<number>;
  const box: [number, number, number, number, number, number] = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  for (let i = 0; i + 2 < p.length; i += 3) {
    for (let k = 0; k < 3; k++) {
      if (p[i + k] < box[k]) box[k] = p[i + k];
      if (p[i + k] > box[k + 3]) box[k + 3] = p[i + k];
    }
  }
  return box;
}

export function placeBy(obj: Object3D, m: Matrix4): void {
  obj.matrixAutoUpdate = false;
  obj.matrix.copy(m);
  obj.matrixWorldNeedsUpdate = true;
}
