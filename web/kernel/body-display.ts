// What the body scene draws for one body, and how it is made from a kernel mesh or an image's
// size. Coordinates are millimetres in the body's own frame; the scene applies the body's
// placement `xf`. Values are never changed after they are made.
import type { ShapeMesh } from './protocol';

export interface BodyDisplayData {
  /** x, y, z per vertex. */
  readonly positions: Float32Array;
  /** Three vertex indices per triangle. */
  readonly indices: Uint32Array;
  /** One unit normal per vertex (solids and images; absent for mesh bodies). */
  readonly normals?: Float32Array;
  /**
   * 3D polylines as x, y, z triples: solids one per B-rep edge in edge-index order, images the
   * closed outline, meshes none.
   */
  readonly edges: readonly Float32Array[];
  /**
   * Solids only: for each B-rep face in face-index order the index count written after it, so
   * face i covers the index range [faces[i - 1], faces[i]) (from 0 for the first face).
   */
  readonly faces?: Uint32Array;
  /** Solids only: iso-line segments, six numbers (two 3D points) each. */
  readonly isos?: Float32Array;
}

/** The display data of a solid: the mesh without its bounding box. */
export function toDisplayData(mesh: ShapeMesh): BodyDisplayData {
  return {
    positions: mesh.positions,
    normals: mesh.normals,
    indices: mesh.indices,
    edges: mesh.edges,
    faces: mesh.faces,
    isos: mesh.isos,
  };
}

/** A w × h rectangle in the body's xy plane facing +z, with its outline as the one edge. */
export function imageDisplayData(w: number, h: number): BodyDisplayData {
  return {
    positions: new Float32Array([0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0]),
    indices: new Uint32Array([0, 1, 2, 0, 2, 3]),
    normals: new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1]),
    edges: [new Float32Array([0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0, 0, 0, 0])],
  };
}
