// 3D bodies of a drawing: kernel solids (B-rep text), triangle meshes and
// placed images.
import type { Transform3D } from '../geometry/transform';
import type { Vec2 } from '../geometry/vec';

export type BodyKind = 'solid' | 'mesh' | 'image';

/** A triangle mesh in millimetres: x, y, z per vertex, three indices per triangle. */
export interface TriangleMesh {
  readonly positions: Float32Array;
  readonly indices: Uint32Array;
}

/** The editable control net that a freeform mesh body keeps. Pole (i along u,
 * j along v) sits at (j·nu + i)·3 in `poles`; `trim` is a polygon in the unit
 * parameter square, or null for an untrimmed surface. */
export interface FreeformSurface {
  readonly degree: number;
  readonly nu: number;
  readonly nv: number;
  readonly poles: readonly number[];
  readonly trim: readonly Vec2[] | null;
}

/** A picture placed in the model: a data URL with its size in millimetres. */
export interface BodyImage {
  readonly src: string;
  readonly mime: string;
  readonly w: number;
  readonly h: number;
}

export interface Body {
  readonly id: string;
  readonly layerId: string;
  readonly name: string;
  readonly kind: BodyKind;
  /** The geometry kernel's B-rep text (solids). */
  readonly brep?: string;
  readonly image?: BodyImage;
  readonly mesh?: TriangleMesh;
  /** Placement; absent means identity. */
  readonly xf?: Transform3D;
  /** Meshes only. */
  readonly srf?: FreeformSurface;
  readonly group?: string;
}

export interface BodyRequest {
  readonly kind?: BodyKind;
  readonly name?: string;
  readonly layerId?: string;
  readonly brep?: string;
  readonly mesh?: TriangleMesh;
  readonly image?: BodyImage;
  readonly xf?: Transform3D;
  readonly srf?: FreeformSurface;
  readonly group?: string;
}

/** New geometry for `updateBodies`: a B-rep makes a solid, a mesh a mesh body;
 * mesh and surface together re-mesh a freeform body in place. */
export interface BodyPatch {
  readonly brep?: string;
  readonly mesh?: TriangleMesh;
  readonly srf?: FreeformSurface;
}

/** Rebuilds a body with its fields in the stored order: id, layerId, name,
 * kind, the one geometry field of its kind, xf, srf (meshes), group. */
export function orderedBody(b: Body): Body {
  const out: { -readonly [K in keyof Body]: Body[K] } = {
    id: b.id,
    layerId: b.layerId,
    name: b.name,
    kind: b.kind,
  };
  if (b.kind === 'solid') out.brep = b.brep ?? '';
  else if (b.kind === 'image') out.image = b.image;
  else out.mesh = b.mesh;
  if (b.xf) out.xf = b.xf;
  if (b.kind === 'mesh' && b.srf) out.srf = b.srf;
  if (b.group) out.group = b.group;
  return out;
}

/** True for bodies that take part in modelling (every kind but images). */
export function isModelBody(b: Body): boolean {
  return b.kind !== 'image';
}
