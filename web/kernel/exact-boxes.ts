// The exact boxes of solid bodies as placed in the document, from the kernel's B-rep geometry.
// The display mesh is in 32-bit floats and its curved faces are chords: a Ø60 tube measures
// 59,98 on it. What the user reads and types goes by these boxes; until the kernel has
// answered, callers use the mesh box as a placeholder.
import type { Body } from '../document/body';
import type { Transform3D } from '../geometry/transform';
import { xfIsIdentity } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { ShapeCache, ShapeCacheEntry } from './shape-cache';

export interface ExactBox {
  readonly min: Vec3;
  readonly max: Vec3;
}

type Known = ExactBox | null | 'asking';

/** Whether each row of the linear part has one non-zero entry: the box then maps onto a box exactly. */
function mapsAxesToAxes(m: Transform3D): boolean {
  for (let r = 0; r < 3; r++) {
    const nonZero = [m[4 * r], m[4 * r + 1], m[4 * r + 2]].filter((v) => v !== 0).length;
    if (nonZero !== 1) return false;
  }
  return true;
}

/** The box of the placed corners of a box. */
export function placedBox(box: ExactBox, m: Transform3D | undefined): ExactBox {
  if (!m) return box;
  const min: Vec3 = [Infinity, Infinity, Infinity];
  const max: Vec3 = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < 8; i++) {
    const p = [i & 1 ? box.max[0] : box.min[0], i & 2 ? box.max[1] : box.min[1], i & 4 ? box.max[2] : box.min[2]];
    for (let r = 0; r < 3; r++) {
      const v = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
      min[r] = Math.min(min[r], v);
      max[r] = Math.max(max[r], v);
    }
  }
  return { min, max };
}

export class ExactBodyBoxes {
  // Unplaced boxes by shape entry (bodies with equal B-rep text share one), placed boxes of
  // turned bodies by record; records never change, so neither goes stale.
  private readonly base = new WeakMap<ShapeCacheEntry, Known>();
  private readonly turned = new WeakMap<Body, Known>();

  /** `onArrive` is called when a box has come in (the caller redraws). */
  constructor(
    private readonly cache: ShapeCache,
    private readonly onArrive: () => void,
  ) {}

  /**
   * The exact world box of a solid body, or undefined while it is not known yet (the first call
   * asks the kernel) and for bodies that are not solids or whose box could not be had.
   */
  box(body: Body): ExactBox | undefined {
    if (body.kind !== 'solid' || !body.brep) return undefined;
    if (xfIsIdentity(body.xf) || mapsAxesToAxes(body.xf!)) {
      const entry = this.cache.entry(body);
      const known = this.base.get(entry);
      if (known === undefined) this.ask(this.base, entry, () => this.cache.baseShape(body));
      return known && known !== 'asking' ? placedBox(known, xfIsIdentity(body.xf) ? undefined : body.xf) : undefined;
    }
    const known = this.turned.get(body);
    if (known === undefined) this.ask(this.turned, body, () => this.cache.shapeOf(body));
    return known && known !== 'asking' ? known : undefined;
  }

  private ask<K extends object>(into: WeakMap<K, Known>, key: K, shape: () => Promise<string>): void {
    into.set(key, 'asking');
    shape()
      .then((id) => this.cache.geo.call<[Vec3, Vec3] | null>('exactBox', [id]))
      .then(
        (b) => {
          into.set(key, b ? { min: b[0], max: b[1] } : null);
          this.onArrive();
        },
        // No box: the mesh box stays in its place (a failed load is reported by the cache).
        () => into.set(key, null),
      );
  }
}
