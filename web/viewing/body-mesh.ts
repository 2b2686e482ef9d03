// One body drawn in every display mode: a surface, a depth-only copy for x-ray, visible edges and
// dashed hidden edges. The same object serves all four views; the viewport applies each view's
// mode just before drawing it.
import {
  BufferAttribute,
  BufferGeometry,
  EdgesGeometry,
  Float32BufferAttribute,
  Group,
  LineSegments,
  Mesh,
  type Material,
} from 'three';
import { writeTriangleNormal } from '../geometry/triangle-normal';
import { materials, wireColorMaterial, type DisplayMode } from './display-modes';

export type BodyHighlight = 'none' | 'select' | 'hover';

type Positions = ArrayLike<number>;
type Indices = ArrayLike<number>;

/**
 * Crease edges of an indexed triangle mesh: open boundaries and sides whose two triangles meet at
 * an angle above `angleDeg`; sides shared by three or more triangles are always edges. Returns a
 * flat x, y, z list with two points per segment. Linear time, typed arrays only.
 */
export function creaseEdges(positions: Positions, indices: Indices, angleDeg = 25): Float32Array {
  const triCount = Math.floor(indices.length / 3);
  const normals = new Float64Array(triCount * 3);
  for (let t = 0; t < triCount; t++) {
    const a = indices[3 * t] * 3;
    const b = indices[3 * t + 1] * 3;
    const c = indices[3 * t + 2] * 3;
    writeTriangleNormal(positions, a, b, c, normals, 3 * t);
  }
  const threshold = Math.cos((angleDeg * Math.PI) / 180);
  let size = 1;
  while (size < 6 * triCount) size *= 2;
  const keyLo = new Int32Array(size).fill(-1);
  const keyHi = new Int32Array(size);
  const triOf = new Int32Array(size);
  // 0 empty, 1 single, 2 smooth, 3 crease
  const state = new Uint8Array(size);
  const mask = size - 1;
  for (let t = 0; t < triCount; t++) {
    for (let s = 0; s < 3; s++) {
      const i = indices[3 * t + s];
      const j = indices[3 * t + ((s + 1) % 3)];
      const lo = Math.min(i, j);
      const hi = Math.max(i, j);
      let slot = (Math.imul(lo, 73856093) ^ Math.imul(hi, 19349663)) & mask;
      for (;;) {
        if (state[slot] === 0) {
          keyLo[slot] = lo;
          keyHi[slot] = hi;
          triOf[slot] = t;
          state[slot] = 1;
          break;
        }
        if (keyLo[slot] === lo && keyHi[slot] === hi) {
          if (state[slot] === 1) {
            const o = triOf[slot];
            const dot =
              normals[3 * o] * normals[3 * t] +
              normals[3 * o + 1] * normals[3 * t + 1] +
              normals[3 * o + 2] * normals[3 * t + 2];
            state[slot] = dot <= threshold ? 3 : 2;
          } else {
            state[slot] = 3;
          }
          break;
        }
        slot = (slot + 1) & mask;
      }
    }
  }
  let count = 0;
  for (let k = 0; k < size; k++) if (state[k] === 1 || state[k] === 3) count++;
  const out = new Float32Array(count * 6);
  let w = 0;
  for (let k = 0; k < size; k++) {
    if (state[k] !== 1 && state[k] !== 3) continue;
    for (const v of [keyLo[k], keyHi[k]]) {
      out[w++] = positions[3 * v];
      out[w++] = positions[3 * v + 1];
      out[w++] = positions[3 * v + 2];
    }
  }
  return out;
}

function concat(a: ArrayLike<number>, b: ArrayLike<number>): Float32Array {
  const out = new Float32Array(a.length + b.length);
  out.set(a as ArrayLike<number>, 0);
  out.set(b as ArrayLike<number>, a.length);
  return out;
}

export class BodyMesh extends Group {
  readonly surface: Mesh<BufferGeometry, Material>;
  readonly depth: Mesh<BufferGeometry, Material>;
  readonly edges: LineSegments<BufferGeometry, Material>;
  readonly hiddenEdges: LineSegments<BufferGeometry, Material>;
  highlight: BodyHighlight = 'none';
  wireColor: string | null = null;
  faded = false;

  /**
   * @param geometry triangles
   * @param creaseAngle degrees, for meshes without given edge lines
   * @param isoSegments extra lines (silhouettes, iso curves), flat x, y, z, two points a segment
   * @param edgeSegments the edge lines outright (B-rep edges), same form
   */
  constructor(
    geometry: BufferGeometry,
    creaseAngle = 25,
    isoSegments: ArrayLike<number> = [],
    edgeSegments?: ArrayLike<number> | null,
  ) {
    super();
    let edgeList: ArrayLike<number>;
    if (edgeSegments) edgeList = edgeSegments;
    else if (geometry.index) {
      const pos = geometry.getAttribute('position') as BufferAttribute;
      edgeList = creaseEdges(pos.array, geometry.index.array, creaseAngle);
    } else {
      const eg = new EdgesGeometry(geometry, creaseAngle);
      edgeList = (eg.getAttribute('position') as BufferAttribute).array;
      eg.dispose();
    }
    const edgeGeometry = new BufferGeometry();
    edgeGeometry.setAttribute('position', new Float32BufferAttribute(concat(edgeList, isoSegments), 3));
    this.surface = new Mesh(geometry, materials.surfaceOpaque);
    this.surface.renderOrder = 1;
    this.depth = new Mesh(geometry, materials.depthOnly);
    this.depth.renderOrder = 0;
    this.edges = new LineSegments(edgeGeometry, materials.edgeDark);
    this.edges.renderOrder = 2;
    this.hiddenEdges = new LineSegments(edgeGeometry, materials.edgeHidden);
    this.hiddenEdges.computeLineDistances();
    this.hiddenEdges.renderOrder = 3;
    this.depth.visible = false;
    this.hiddenEdges.visible = false;
    this.add(this.depth, this.surface, this.edges, this.hiddenEdges);
  }

  private wire(): Material {
    return this.wireColor ? wireColorMaterial(this.wireColor, this.faded) : materials.edgeAll;
  }

  /** Visibility and materials of the children for one view, then the highlight. */
  applyMode(mode: DisplayMode): void {
    const m = materials;
    let depth = false;
    let surface: Material | null = m.surfaceOpaque;
    let edges: Material = m.edgeDark;
    let hidden = false;
    switch (mode) {
      case 'wireframe':
        surface = null;
        edges = this.wire();
        break;
      case 'shaded':
        break;
      case 'rendered':
        surface = m.renderedSurface;
        edges = m.renderedEdge;
        break;
      case 'semi':
        surface = m.surfaceSemi;
        break;
      case 'transparent':
        surface = m.surfaceGlass;
        edges = this.wire();
        break;
      case 'xray':
        depth = true;
        surface = m.surfaceXray;
        edges = m.edgeLight;
        hidden = true;
        break;
      case 'paper':
        surface = m.paperSurface;
        edges =
          this.highlight === 'select' ? m.paperSelectedEdge : this.highlight === 'hover' ? m.paperHoverEdge : m.paperEdge;
        break;
    }
    if (mode !== 'paper' && this.highlight !== 'none') {
      const seeThrough = mode === 'wireframe' || mode === 'transparent' || mode === 'xray';
      if (this.highlight === 'select') {
        edges = seeThrough ? m.highlightEdgeAll : m.highlightEdge;
        if (mode === 'shaded') surface = m.highlightSurface;
      } else {
        edges = seeThrough ? m.hoverEdgeAll : m.hoverEdge;
      }
    }
    this.depth.visible = depth;
    this.surface.visible = surface !== null;
    if (surface) this.surface.material = surface;
    this.edges.material = edges;
    this.hiddenEdges.visible = hidden;
  }

  override dispose(): void {
    this.surface.geometry.dispose();
    this.edges.geometry.dispose();
  }
}
