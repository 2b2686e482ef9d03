// The lines of many entities drawn as one object: every entity that shares a
// layer and a line material owns a range of one vertex buffer of segment
// pairs, so a frame costs one draw call per batch instead of one per entity.
//
// A removed entity leaves a hole of zero-length segments, which rasterise to
// nothing; a new entity takes the first hole it fits in, or goes to the end.
// Once the holes make up half the buffer it is packed again. Changes are
// uploaded by their ranges.

import { BufferAttribute, BufferGeometry, LineSegments, type LineBasicMaterial } from 'three';

interface Range {
  start: number;
  count: number;
}

const minCapacity = 96;

export class LineBatch {
  readonly object: LineSegments<BufferGeometry, LineBasicMaterial>;
  /** Float offsets and lengths (x, y, z per vertex) of each member's segments. */
  private readonly ranges = new Map<string, Range>();
  /** Holes left by removed members, by start. */
  private holes: Range[] = [];
  private holeFloats = 0;
  private data = new Float32Array(minCapacity);
  private used = 0;
  /** Start, count pairs of floats changed since the last flush. */
  private pending: number[] = [];
  private flushed = true;

  constructor(material: LineBasicMaterial) {
    this.object = new LineSegments(this.geometryOf(this.data), material);
    // Its bounds change with every edit; a view rarely misses all of a layer's lines.
    this.object.frustumCulled = false;
  }

  get size(): number {
    return this.ranges.size;
  }

  has(id: string): boolean {
    return this.ranges.has(id);
  }

  /** The member's segment pairs as stored (flat x, y, z), or null when it is not a member. */
  segmentsOf(id: string): Float32Array | null {
    const r = this.ranges.get(id);
    return r ? this.data.slice(r.start, r.start + r.count) : null;
  }

  /** Members in buffer order. */
  members(): string[] {
    return [...this.ranges.entries()].sort((a, b) => a[1].start - b[1].start).map(([id]) => id);
  }

  add(id: string, segments: Float32Array): void {
    this.remove(id);
    const count = segments.length;
    let start = -1;
    for (let i = 0; i < this.holes.length; i++) {
      const h = this.holes[i];
      if (h.count < count) continue;
      start = h.start;
      if (h.count === count) this.holes.splice(i, 1);
      else this.holes[i] = { start: h.start + count, count: h.count - count };
      this.holeFloats -= count;
      break;
    }
    if (start < 0) {
      start = this.used;
      this.reserve(this.used + count);
      this.used += count;
    }
    this.data.set(segments, start);
    this.ranges.set(id, { start, count });
    this.touch(start, count);
  }

  /** Appends members in one go (ids not yet members). */
  addMany(members: readonly { readonly id: string; readonly segments: Float32Array }[]): void {
    let total = 0;
    for (const m of members) total += m.segments.length;
    const start = this.used;
    this.reserve(this.used + total);
    let at = start;
    for (const m of members) {
      this.data.set(m.segments, at);
      this.ranges.set(m.id, { start: at, count: m.segments.length });
      at += m.segments.length;
    }
    this.used = at;
    this.touch(start, total);
  }

  remove(id: string): void {
    const r = this.ranges.get(id);
    if (!r) return;
    this.ranges.delete(id);
    if (r.start + r.count === this.used) {
      this.used = r.start;
      this.touch(r.start, 0);
    } else {
      // Every vertex of the hole on one point: segments of no length draw nothing.
      const x = this.data[r.start];
      const y = this.data[r.start + 1];
      const z = this.data[r.start + 2];
      for (let i = r.start; i < r.start + r.count; i += 3) {
        this.data[i] = x;
        this.data[i + 1] = y;
        this.data[i + 2] = z;
      }
      this.holes.push({ start: r.start, count: r.count });
      this.holeFloats += r.count;
      this.touch(r.start, r.count);
    }
    if (this.ranges.size === 0) this.clear();
    else if (this.holeFloats * 2 > this.used) this.pack();
  }

  dispose(): void {
    this.object.geometry.dispose();
  }

  /** Drops every member. */
  clear(): void {
    this.ranges.clear();
    this.used = 0;
    this.holes = [];
    this.holeFloats = 0;
    this.touch(0, 0);
  }

  /** Moves every member to the front, in buffer order, closing the holes. */
  private pack(): void {
    const order = [...this.ranges.values()].sort((a, b) => a.start - b.start);
    let at = 0;
    for (const r of order) {
      if (r.start !== at) this.data.copyWithin(at, r.start, r.start + r.count);
      r.start = at;
      at += r.count;
    }
    this.used = at;
    this.holes = [];
    this.holeFloats = 0;
    this.pending = [];
    this.touch(0, at);
  }

  private reserve(floats: number): void {
    if (floats <= this.data.length) return;
    const grown = new Float32Array(Math.max(floats, 2 * this.data.length));
    grown.set(this.data.subarray(0, this.used));
    this.data = grown;
    // A buffer of another size is a new attribute, uploaded whole.
    this.object.geometry.dispose();
    this.object.geometry = this.geometryOf(grown);
    this.pending = [];
  }

  private touch(start: number, count: number): void {
    this.flushed = false;
    if (count > 0) this.pending.push(start, count);
  }

  /** Whether changes wait for flush. */
  get changed(): boolean {
    return !this.flushed;
  }

  /**
   * Hands the changes since the last call to the renderer: the draw range and
   * the changed floats (many scattered ranges as one that spans them).
   */
  flush(): void {
    if (this.flushed) return;
    this.flushed = true;
    const geometry = this.object.geometry;
    geometry.setDrawRange(0, this.used / 3);
    const p = this.pending;
    this.pending = [];
    if (p.length === 0) return;
    const attribute = geometry.getAttribute('position') as BufferAttribute;
    if (p.length + 2 * attribute.updateRanges.length > 64) {
      let lo = Infinity;
      let hi = 0;
      for (let i = 0; i < p.length; i += 2) {
        lo = Math.min(lo, p[i]);
        hi = Math.max(hi, p[i] + p[i + 1]);
      }
      for (const r of attribute.updateRanges) {
        lo = Math.min(lo, r.start);
        hi = Math.max(hi, r.start + r.count);
      }
      attribute.clearUpdateRanges();
      attribute.addUpdateRange(lo, hi - lo);
    } else {
      for (let i = 0; i < p.length; i += 2) attribute.addUpdateRange(p[i], p[i + 1]);
    }
    attribute.needsUpdate = true;
  }

  private geometryOf(data: Float32Array): BufferGeometry {
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(data, 3));
    g.setDrawRange(0, this.used / 3);
    return g;
  }
}
