// Filled areas and sketch strokes of many entities drawn as one mesh: a run of
// areas that follow each other in the drawing order shares one vertex buffer,
// their triangles written one member after the other in that order. Within one
// draw call the graphics card blends triangles in the order they come, so the
// run looks exactly as its members drawn one by one.
//
// Each vertex carries its member's colour on screen and on paper and its
// opacity; a hidden member has a negative opacity, which gathers its vertices
// in one point, so its triangles have no area (see collapseHidden). Restyling
// writes those few floats; a changed member list rewrites the buffer from the
// first member that differs, up to where the old members lie where they lay,
// and uploads only that.

import { BufferAttribute, BufferGeometry, Mesh, Sphere, type BufferGeometry as Geometry, type MeshBasicMaterial } from 'three';
import { addRange, collapseHidden, insertAfterAnchor, uploadRanges } from './batch-buffers';

/** One filled area or sketch stroke as a batch holds it. */
export interface AreaMember {
  /** Flat x, y, z (world); with an index, triangles by index, else three vertices per triangle. */
  readonly geometry: Geometry;
  /** Linear r, g, b of the colour on screen and on paper. */
  readonly screen: readonly [number, number, number];
  readonly paper: readonly [number, number, number];
  /** The opacity drawn (a negative one: not drawn). */
  alpha: number;
  /** Where the member lies in the batch that holds it (internal bookkeeping of the batch). */
  batch: AreaBatch | null;
  at: number;
  start: number;
  count: number;
}

const minCapacity = 96;

const vertexHead = /* glsl */ `
attribute vec4 aColor;
attribute vec3 aPaper;
uniform float uPaperColors;
flat varying vec4 vArea;
`;

const fragmentHead = /* glsl */ `
flat varying vec4 vArea;
`;

const fragmentColor = /* glsl */ `vec4 diffuseColor = vec4( diffuse, opacity );`;

/**
 * Makes a (white, fully opaque) mesh material draw each vertex in its own
 * colour and opacity: the screen or the paper colour as the uniform says. The
 * colours are chosen, not mixed, so they reach the screen exactly as a
 * material of that colour would give them.
 */
export function useAreaColors(material: MeshBasicMaterial, paper: { value: number }): void {
  material.onBeforeCompile = (shader) => {
    shader.uniforms.uPaperColors = paper;
    shader.vertexShader =
      vertexHead +
      insertAfterAnchor('Flächen-Shader', shader.vertexShader, '#include <begin_vertex>', '\n  vArea = vec4( uPaperColors > 0.5 ? aPaper : aColor.rgb, aColor.a );');
    shader.vertexShader = insertAfterAnchor('Flächen-Shader', shader.vertexShader, '#include <project_vertex>', collapseHidden('aColor.a < 0.0'));
    shader.fragmentShader = fragmentHead + insertAfterAnchor('Flächen-Shader', shader.fragmentShader, fragmentColor, '\n  diffuseColor = vArea;');
  };
  material.customProgramCacheKey = () => 'area-batch-colors';
}

/** Vertices a member takes in a batch: one per corner of each triangle. */
export function memberVertices(geometry: Geometry): number {
  const index = geometry.getIndex();
  return index ? index.count : geometry.getAttribute('position').count;
}

export class AreaBatch<M extends AreaMember = AreaMember> {
  readonly object: Mesh<BufferGeometry, MeshBasicMaterial>;
  private members: M[] = [];
  /** x, y, z per vertex. */
  private positions = new Float32Array(3 * minCapacity);
  /** r, g, b, opacity per vertex (screen colour). */
  private colors = new Float32Array(4 * minCapacity);
  /** r, g, b per vertex (paper colour). */
  private papers = new Float32Array(3 * minCapacity);
  private used = 0;
  /** Vertex ranges (first, count pairs) changed since the last flush: whole vertices, and opacities only. */
  private pendingAll: number[] = [];
  private pendingAlpha: number[] = [];
  private flushed = true;

  constructor(material: MeshBasicMaterial) {
    this.object = new Mesh(this.geometryOf(), material);
    // Its bounds change with every edit; a view rarely misses all of a run.
    this.object.frustumCulled = false;
  }

  get size(): number {
    return this.members.length;
  }

  /** The members in drawing order. */
  get list(): readonly M[] {
    return this.members;
  }

  /**
   * Holds these members in this order from now on. Members before the first
   * difference and the old members that keep their place after it are not
   * written again.
   */
  setMembers(list: readonly M[]): void {
    const old = this.members;
    let i = 0;
    while (i < list.length && i < old.length && old[i] === list[i]) i++;
    if (i === list.length && i === old.length) return;
    for (let k = i; k < old.length; k++) if (old[k].batch === this) old[k].batch = null;
    let at = i > 0 ? list[i - 1].start + list[i - 1].count : 0;
    let k = i;
    for (; k < list.length; k++) {
      const m = list[k];
      // The rest of the old list, where it lay: already written.
      if (old[k] === m && m.start === at && this.sameTail(old, list, k)) break;
      const count = memberVertices(m.geometry);
      this.reserve(at + count, Math.max(at, this.used));
      this.write(m, at, count);
      m.batch = this;
      m.at = k;
      m.start = at;
      m.count = count;
      at += count;
    }
    for (let j = k; j < list.length; j++) {
      list[j].batch = this;
      list[j].at = j;
    }
    const end = k < list.length ? list[list.length - 1].start + list[list.length - 1].count : at;
    const first = i > 0 ? list[i - 1].start + list[i - 1].count : 0;
    if (at > first) this.touch(this.pendingAll, first, at - first);
    this.used = end;
    this.members = list.slice();
    this.flushed = false;
  }

  private sameTail(old: readonly M[], list: readonly M[], k: number): boolean {
    if (old.length !== list.length) return false;
    for (let j = k; j < list.length; j++) if (old[j] !== list[j]) return false;
    return true;
  }

  /** Writes the member's opacity (negative: not drawn) into its vertices. */
  setAlpha(m: AreaMember, alpha: number): void {
    m.alpha = alpha;
    if (m.batch !== this || m.count === 0 || this.colors[4 * m.start + 3] === Math.fround(alpha)) return;
    for (let v = m.start; v < m.start + m.count; v++) this.colors[4 * v + 3] = alpha;
    this.touch(this.pendingAlpha, m.start, m.count);
  }

  /** The member's vertices as drawn now: positions, screen colours with opacities, paper colours. */
  verticesOf(m: AreaMember): { positions: Float32Array; colors: Float32Array; papers: Float32Array } | null {
    if (m.batch !== this) return null;
    const a = m.start;
    const b = m.start + m.count;
    return { positions: this.positions.slice(3 * a, 3 * b), colors: this.colors.slice(4 * a, 4 * b), papers: this.papers.slice(3 * a, 3 * b) };
  }

  dispose(): void {
    for (const m of this.members) if (m.batch === this) m.batch = null;
    this.members = [];
    this.object.geometry.dispose();
  }

  private write(m: AreaMember, start: number, count: number): void {
    const src = m.geometry.getAttribute('position').array as ArrayLike<number>;
    const index = m.geometry.getIndex();
    const p = this.positions;
    const c = this.colors;
    const q = this.papers;
    const [r, g, b] = m.screen;
    const [pr, pg, pb] = m.paper;
    for (let k = 0; k < count; k++) {
      const s = index ? index.getX(k) : k;
      const v = start + k;
      p[3 * v] = src[3 * s];
      p[3 * v + 1] = src[3 * s + 1];
      p[3 * v + 2] = src[3 * s + 2];
      c[4 * v] = r;
      c[4 * v + 1] = g;
      c[4 * v + 2] = b;
      c[4 * v + 3] = m.alpha;
      q[3 * v] = pr;
      q[3 * v + 1] = pg;
      q[3 * v + 2] = pb;
    }
  }

  /** Room for this many vertices, keeping the first `keep` of them. */
  private reserve(vertices: number, keep: number): void {
    if (vertices * 3 <= this.positions.length) return;
    const capacity = Math.max(vertices, (2 * this.positions.length) / 3);
    const grow = (a: Float32Array, size: number) => {
      const out = new Float32Array(size * capacity);
      out.set(a.subarray(0, size * keep));
      return out;
    };
    this.positions = grow(this.positions, 3);
    this.colors = grow(this.colors, 4);
    this.papers = grow(this.papers, 3);
    // Buffers of another size are new attributes, uploaded whole.
    this.object.geometry.dispose();
    this.object.geometry = this.geometryOf();
    this.pendingAll = [];
    this.pendingAlpha = [];
  }

  private touch(pending: number[], start: number, count: number): void {
    this.flushed = false;
    addRange(pending, start, count);
  }

  private geometryOf(): BufferGeometry {
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(this.positions, 3));
    g.setAttribute('aColor', new BufferAttribute(this.colors, 4));
    g.setAttribute('aPaper', new BufferAttribute(this.papers, 3));
    g.setDrawRange(0, this.used);
    // Batches are drawn in their render orders: a sphere of their own would only be walked out
    // of every vertex at the first frame (for a depth that breaks no tie that matters).
    g.boundingSphere = new Sphere();
    return g;
  }

  /** Hands the changes since the last call to the renderer: the draw range and the changed ranges. */
  flush(): void {
    if (this.flushed) return;
    this.flushed = true;
    const geometry = this.object.geometry;
    geometry.setDrawRange(0, this.used);
    const all = this.pendingAll;
    uploadRanges(geometry.getAttribute('position') as BufferAttribute, all);
    uploadRanges(geometry.getAttribute('aPaper') as BufferAttribute, all);
    uploadRanges(geometry.getAttribute('aColor') as BufferAttribute, all.concat(this.pendingAlpha));
    this.pendingAll = [];
    this.pendingAlpha = [];
  }
}
