// The filled areas and sketch strokes of the drawing, drawn in their order:
// runs of areas that follow each other and can share a draw go into one batch
// (see area-batch.ts), the others are drawn as meshes of their own.
//
// Fills and the strokes of layered brushes draw with plain blending, so any
// run of them can share a batch. Strokes painted as one shape use a stencil
// reference of their own per draw, so that they blend each pixel once; two of
// them in one draw would share a reference and the second would leave out
// every pixel where it crosses the first. They are drawn on their own, and so
// are pencil strokes, whose shading takes uniforms per stroke.
//
// A run ends where an area drawn on its own stands, and after any area whose
// id hashes to the cut value: runs stay of a bounded expected length whatever
// the drawing's size, and an edit changes only the runs around it. Batches are
// kept from one arrangement to the next by the members they hold, so an edit
// writes only the members it moved.

import { Color, DoubleSide, Matrix4, Mesh, MeshBasicMaterial, type BufferGeometry, type Group, type Material, type Object3D } from 'three';
import { isLayeredBrush } from '../strokes/brushes';
import { AreaBatch, useAreaColors, type AreaMember } from './area-batch';
import { paperColor } from './scene-colors';
import { strokeMaterial, type StrokeSceneStyle } from './stroke-scene-mesh';
import { drawWithStrokeStencil } from './stroke-stencil';

/** Expected members of a run: one id in so many ends a run. */
export const areaRunLength = 512;

/** One filled area or stroke of an entity. */
export interface AreaPart extends AreaMember {
  readonly kind: 'fill' | 'stroke';
  readonly entityId: string;
  /** Its colour as given (before paper colours). */
  readonly base: string;
  /** The stroke's look (strokes only). */
  readonly style: StrokeSceneStyle | null;
  /** Whether it may share a batch with other areas. */
  readonly shares: boolean;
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
  private readonly touched = new Set<AreaBatch<AreaPart>>();
  private readonly paper = { value: 0 };
  /** The material of every batch: white, its colours and opacities come by vertex. */
  private readonly material: MeshBasicMaterial;

  constructor(
    private readonly group: Group,
    private readonly host: AreaHost,
  ) {
    this.material = fillMaterial('#ffffff', 1);
    useAreaColors(this.material, this.paper);
    this.material.userData.paperColors = this.paper;
  }

  /** A fill of the entity: its geometry in world coordinates, by index. */
  fill(entityId: string, geometry: BufferGeometry, color: string, opacity: number): AreaPart {
    return this.part('fill', entityId, geometry, color, opacity, null, true);
  }

  /** A stroke of the entity, meshed. */
  stroke(entityId: string, geometry: BufferGeometry, style: StrokeSceneStyle): AreaPart {
    const part = this.part('stroke', entityId, geometry, style.color, style.opacity, style, isLayeredBrush(style.brush));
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
    shares: boolean,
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
   * Puts the parts, in their drawing order (their render orders rising), into
   * runs and the runs into batches: a batch held by a run's members before is
   * kept for it; batches no run took go.
   */
  arrange(order: readonly AreaPart[]): void {
    const claimed = new Set<AreaBatch<AreaPart>>();
    let run: AreaPart[] = [];
    const close = () => {
      if (run.length === 0) return;
      let batch: AreaBatch<AreaPart> | null = null;
      for (const p of run) {
        if (p.batch && !claimed.has(p.batch)) {
          batch = p.batch;
          break;
        }
      }
      if (!batch) {
        batch = new AreaBatch<AreaPart>(this.material);
        this.batches.add(batch);
        this.group.add(batch.object);
      }
      claimed.add(batch);
      batch.setMembers(run);
      batch.object.renderOrder = run[0].renderOrder;
      this.touched.add(batch);
      run = [];
    };
    for (const p of order) {
      if (p.mesh) {
        close();
        p.mesh.renderOrder = p.renderOrder;
        continue;
      }
      run.push(p);
      if (p.cut) close();
    }
    close();
    for (const batch of this.batches) {
      if (claimed.has(batch)) continue;
      this.batches.delete(batch);
      this.touched.delete(batch);
      this.group.remove(batch.object);
      batch.dispose();
    }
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
    for (const batch of this.touched) batch.flush();
    this.touched.clear();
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

export function placeBy(obj: Object3D, m: Matrix4): void {
  obj.matrixAutoUpdate = false;
  obj.matrix.copy(m);
  obj.matrixWorldNeedsUpdate = true;
}
