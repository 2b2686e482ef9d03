// The stroke being drawn while the pen is down, as one mesh above the drawing.
// Each pointer move changes only the end of the stroke (and, for textured
// brushes, a few pieces that depend on its length), so the mesh is kept in
// buffers with room to grow: pieces taken over stay where they are or move
// up or down as a block, only fresh pieces are computed and placed on the
// plane, and only the changed ranges go to the graphics card. The buffers'
// first vertices always hold exactly the mesh strokeGeometry gives for the
// same points. When the pen lifts, the mesh is kept out of sight until the
// scene sees the stored stroke, which then takes it over: the stored points
// continue the live ones, so bringing the mesh up to date costs what one more
// pointer move costs instead of meshing the whole stroke again.

import {
  BufferGeometry,
  DynamicDrawUsage,
  Float32BufferAttribute,
  Mesh,
  type BufferAttribute,
  type Group,
  type MeshBasicMaterial,
} from 'three';
import type { SketchStroke } from '../document/entity';
import { planeFrame, type Plane } from '../geometry/plane';
import { LiveStrokeBuilder, type LiveMeshUpdate, type MeshRun } from '../strokes/live-stroke-builder';
import type { StrokePoint } from '../strokes/stroke-point';
import { strokeMaterial, type StrokeSceneStyle } from './stroke-scene-mesh';
import { drawWithStrokeStencil } from './stroke-stencil';

/** The stroke being drawn while the pen is down. */
export interface LiveStroke {
  readonly points: readonly StrokePoint[];
  readonly style: SketchStroke;
  readonly plane: Plane;
}

/** What the live stroke needs of its scene: the colour bookkeeping of its material. */
export interface LiveStrokeHost {
  adopt(material: MeshBasicMaterial): MeshBasicMaterial;
  forget(material: MeshBasicMaterial): void;
}

/** Above every stored stroke and fill, below the lines. */
export const liveStrokeOrder = 0.99;

/** The vertex attributes of the live mesh and the values each vertex has in them. */
const attributeSizes = { position: 3, aUv: 2, aPress: 1, aAcross: 1, aAlong: 1 } as const;
type AttributeName = keyof typeof attributeSizes;

/** The same plane with the same coordinates, exactly: kept vertices were placed with its frame. */
const identicalPlane = (a: Plane, b: Plane): boolean =>
  a === b ||
  (a.kind === b.kind &&
    a.offset === b.offset &&
    (a.xf === b.xf || (!!a.xf && !!b.xf && a.xf.length === b.xf.length && a.xf.every((v, i) => v === b.xf?.[i]))));

/** Beyond this many changed ranges one upload of their whole span is cheaper than many small ones. */
const maxUploadRanges = 32;

/** The span [first vertex, count] covering all ranges. */
function spanOf(ranges: readonly [number, number][]): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (const [start, count] of ranges) {
    lo = Math.min(lo, start);
    hi = Math.max(hi, start + count);
  }
  return [lo, hi - lo];
}

const sameLook = (a: StrokeSceneStyle, b: StrokeSceneStyle): boolean =>
  a.brush === b.brush && a.color === b.color && a.opacity === b.opacity && a.width === b.width;

export class LiveStrokeMesh {
  mesh: Mesh<BufferGeometry, MeshBasicMaterial> | null = null;
  /** The mesh of the stroke whose pen was lifted, out of the scene, until it is taken over or dropped. */
  private retired: Mesh<BufferGeometry, MeshBasicMaterial> | null = null;
  private builder = new LiveStrokeBuilder();
  private style: SketchStroke | null = null;
  private plane: Plane | null = null;
  private pencil = false;
  /** Vertices the buffers hold room for. */
  private capacity = 0;

  constructor(
    private readonly group: Group,
    private readonly host: LiveStrokeHost,
  ) {}

  /** Shows the stroke (none for null or a stroke without points). */
  update(live: LiveStroke | null): void {
    if (!live || live.points.length === 0) {
      this.retire();
      return;
    }
    if (this.retired) this.clear();
    if (!this.mesh || !this.style || !sameLook(this.style, live.style) || !this.plane || !identicalPlane(this.plane, live.plane)) {
      this.clear();
      const mesh = new Mesh(new BufferGeometry(), this.host.adopt(strokeMaterial(live.style)));
      mesh.frustumCulled = false;
      drawWithStrokeStencil(mesh);
      mesh.renderOrder = liveStrokeOrder;
      this.group.add(mesh);
      this.mesh = mesh;
      this.style = live.style;
      this.plane = live.plane;
    }
    this.apply(this.mesh, this.builder.update(live.points, live.style), live.plane);
  }

  /** Vertices of the current mesh. */
  get vertexCount(): number {
    const g = this.mesh?.geometry;
    return g && g.getAttribute('position') ? g.drawRange.count : 0;
  }

  private apply(mesh: Mesh<BufferGeometry, MeshBasicMaterial>, u: LiveMeshUpdate, plane: Plane): void {
    const names: AttributeName[] = u.pencil ? ['position', 'aUv', 'aPress', 'aAcross', 'aAlong'] : ['position'];
    const old = mesh.geometry;
    const hasBuffers = !!old.getAttribute('position') && this.pencil === u.pencil;
    const placed: { run: MeshRun; at: number }[] = [];
    let at = 0;
    for (const run of u.runs) {
      placed.push({ run, at });
      at += run.count;
    }
    const changed: [number, number][] = [];
    let geometry = old;
    if (!hasBuffers || u.vertexCount > this.capacity) {
      // New buffers with room to grow; kept runs are copied over from the old ones.
      const capacity = Math.max(u.vertexCount, 2 * this.capacity, 1024);
      geometry = new BufferGeometry();
      for (const name of names) {
        const size = attributeSizes[name];
        const array = new Float32Array(capacity * size);
        if (hasBuffers) {
          const from = (old.getAttribute(name) as BufferAttribute).array as Float32Array;
          for (const { run, at: to } of placed) {
            if (!run.fresh) array.set(from.subarray(run.from * size, (run.from + run.count) * size), to * size);
          }
        }
        geometry.setAttribute(name, new Float32BufferAttribute(array, size).setUsage(DynamicDrawUsage));
      }
      this.capacity = capacity;
      this.pencil = u.pencil;
    } else {
      // Kept runs keep their order, so moving those that go down first (front
      // to back) and then those that go up (back to front) never overwrites a
      // run that has not moved yet.
      const moves = placed.filter((p) => !p.run.fresh && p.at !== p.run.from);
      const down = moves.filter((p) => p.at < p.run.from);
      const up = moves.filter((p) => p.at > p.run.from).reverse();
      for (const name of names) {
        const size = attributeSizes[name];
        const array = (geometry.getAttribute(name) as BufferAttribute).array as Float32Array;
        for (const { run, at: to } of [...down, ...up]) array.copyWithin(to * size, run.from * size, (run.from + run.count) * size);
      }
      for (const { run, at: to } of moves) changed.push([to, run.count]);
    }
    this.writeFresh(geometry, u, placed, plane);
    for (const { run, at: to } of placed) if (run.fresh) changed.push([to, run.count]);
    geometry.setDrawRange(0, u.vertexCount);
    for (const name of names) {
      const attribute = geometry.getAttribute(name) as BufferAttribute;
      if (geometry === old) {
        // Without ranges three.js would upload the whole buffer.
        if (changed.length === 0) continue;
        // Several moves may come before the next frame uploads: the ranges add up until then.
        const size = attribute.itemSize;
        const pending: [number, number][] = attribute.updateRanges.map((r) => [r.start / size, r.count / size]);
        pending.push(...changed);
        attribute.clearUpdateRanges();
        for (const [start, count] of pending.length > maxUploadRanges ? [spanOf(pending)] : pending) {
          attribute.addUpdateRange(start * size, count * size);
        }
      }
      attribute.needsUpdate = true;
    }
    if (geometry !== old) {
      mesh.geometry = geometry;
      old.dispose();
    }
  }

  /** Places the fresh vertices on the plane (and copies the pencil shading values) where their runs go. */
  private writeFresh(geometry: BufferGeometry, u: LiveMeshUpdate, placed: readonly { run: MeshRun; at: number }[], plane: Plane): void {
    const { o, u: ax, v: ay } = planeFrame(plane);
    const f = u.fresh;
    const pos = (geometry.getAttribute('position') as BufferAttribute).array as Float32Array;
    const shade = u.pencil
      ? {
          uv: (geometry.getAttribute('aUv') as BufferAttribute).array as Float32Array,
          press: (geometry.getAttribute('aPress') as BufferAttribute).array as Float32Array,
          across: (geometry.getAttribute('aAcross') as BufferAttribute).array as Float32Array,
          along: (geometry.getAttribute('aAlong') as BufferAttribute).array as Float32Array,
        }
      : null;
    for (const { run, at } of placed) {
      if (!run.fresh) continue;
      for (let i = 0; i < run.count; i++) {
        const src = run.from + i;
        const dst = at + i;
        const x = f.xy[2 * src];
        const y = f.xy[2 * src + 1];
        pos[3 * dst] = o[0] + ax[0] * x + ay[0] * y;
        pos[3 * dst + 1] = o[1] + ax[1] * x + ay[1] * y;
        pos[3 * dst + 2] = o[2] + ax[2] * x + ay[2] * y;
        if (shade && f.press && f.across && f.along) {
          shade.uv[2 * dst] = x;
          shade.uv[2 * dst + 1] = y;
          shade.press[dst] = f.press[src];
          shade.across[dst] = f.across[src];
          shade.along[dst] = f.along[src];
        }
      }
    }
  }

  /** Takes the mesh out of the scene and keeps it for takeOver; an empty stroke leaves nothing to keep. */
  private retire(): void {
    // Asked again with no stroke in between: the lifted one still waits.
    if (this.retired && !this.mesh) return;
    if (!this.mesh || this.vertexCount === 0) {
      this.clear();
      return;
    }
    this.group.remove(this.mesh);
    this.retired = this.mesh;
    this.mesh = null;
  }

  /**
   * The geometry strokeGeometry gives for these points, style and plane, made
   * from the mesh of the stroke last lifted: the builder redoes only what the
   * points change against the ones it last meshed, and its mesh always equals
   * strokeGeometry's for the same points. Null (nothing taken) when no lifted
   * stroke waits or it was drawn in another look or plane. The lifted stroke
   * is gone afterwards either way.
   */
  takeOver(points: readonly StrokePoint[], style: StrokeSceneStyle, plane: Plane): BufferGeometry | null {
    const mesh = this.retired;
    if (!mesh || points.length === 0 || !this.style || !sameLook(this.style, style) || !this.plane || !identicalPlane(this.plane, plane)) {
      this.dropRetired();
      return null;
    }
    this.apply(mesh, this.builder.update(points, style), plane);
    const live = mesh.geometry;
    const count = live.drawRange.count;
    // Exactly sized copies: the stored stroke keeps no room to grow and no pending upload ranges.
    const geometry = new BufferGeometry();
    for (const name of this.pencil ? (['position', 'aUv', 'aPress', 'aAcross', 'aAlong'] as const) : (['position'] as const)) {
      const size = attributeSizes[name];
      const array = ((live.getAttribute(name) as BufferAttribute).array as Float32Array).slice(0, count * size);
      geometry.setAttribute(name, new Float32BufferAttribute(array, size));
    }
    this.dropRetired();
    return geometry;
  }

  /** Forgets the lifted stroke's mesh. */
  dropRetired(): void {
    if (this.retired) this.clear();
  }

  private clear(): void {
    const retired = this.retired;
    this.retired = null;
    if (retired) {
      retired.geometry.dispose();
      this.host.forget(retired.material);
    }
    this.builder = new LiveStrokeBuilder();
    this.style = null;
    this.plane = null;
    this.capacity = 0;
    if (!this.mesh) return;
    this.group.remove(this.mesh);
    this.mesh.geometry.dispose();
    this.host.forget(this.mesh.material);
    this.mesh = null;
  }
}
