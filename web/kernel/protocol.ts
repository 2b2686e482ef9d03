// What crosses between the page and the geometry kernel: requests, replies, shape handles and the
// records of meshing and output. Binary arrays arrive as typed arrays.
import type { Vec3 } from '../geometry/vec';

/** A kernel shape handle: "k" and a number, never reissued. */
export type ShapeId = string;

export interface GeometryRequest {
  readonly id: number;
  readonly op: string;
  readonly args: readonly unknown[];
}

export interface GeometryReply {
  readonly id: number;
  readonly ok: boolean;
  readonly result?: unknown;
  readonly error?: string;
}

/** The result of `mesh`: vertices per B-rep face, face ranges, edge polylines and iso lines. */
export interface ShapeMesh {
  readonly positions: Float32Array;
  readonly normals: Float32Array;
  readonly indices: Uint32Array;
  /** Per face in face-index order the index count written after it. */
  readonly faces: Uint32Array;
  /** One polyline (x, y, z triples) per edge in edge-index order. */
  readonly edges: readonly Float32Array[];
  /** Iso-line segments, six numbers each. */
  readonly isos: Float32Array;
  readonly bbox: readonly [Vec3, Vec3];
}

export interface LoadedShape {
  readonly id: ShapeId;
  readonly mesh: ShapeMesh;
}

/** A kernel result that is to become a body: handle, BREP text and mesh. */
export interface ShapeOutput {
  readonly id: ShapeId;
  readonly brep: string;
  readonly mesh: ShapeMesh;
}

export const readyText = 'bereit';
/** The failure of calls that were in flight when the kernel died. */
export const kernelCrashText = 'Geometriekern abgestürzt.';
