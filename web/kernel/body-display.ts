/**
 * What the body scene draws for one body. Coordinates are millimetres in the body's own frame;
 * the scene applies the body's placement `xf`. Values are never changed after they are made.
 */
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
