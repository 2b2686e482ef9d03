// A triangle mesh of an exported body, in world millimetres.
import type { Body } from '../document/body';

export interface ExportMesh {
  /** x, y, z per vertex. */
  readonly positions: Float32Array;
  /** Three per triangle, counter-clockwise seen from outside. */
  readonly indices: Uint32Array;
  readonly name: string;
  readonly body: Body;
}
