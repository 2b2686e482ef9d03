// The seam between body files and the mesh formats of the kernel module: binary
// STL for mesh bodies and the stored freeform-surface record. The kernel module
// installs its functions at start-up.
import type { FreeformSurface, TriangleMesh } from '../document/body';

export interface MeshCodec {
  /** One binary STL holding all triangles of all meshes, with the given header text. */
  writeStl(meshes: readonly TriangleMesh[], header: string): Uint8Array;
  /** Binary or ASCII STL; throws on anything else. */
  readStl(bytes: Uint8Array): TriangleMesh;
  /** The normalised surface, or null for a value that is no valid surface. */
  readFreeformSurface(value: unknown): FreeformSurface | null;
}

let provided: MeshCodec | null = null;

export function provideMeshCodec(codec: MeshCodec): void {
  provided = codec;
}

export function meshCodec(): MeshCodec {
  if (!provided) throw new Error('Dreiecksnetze können nicht gelesen oder geschrieben werden: das STL-Modul fehlt.');
  return provided;
}
