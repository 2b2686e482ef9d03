// The lines of many entities drawn as one object: every entity that shares a
// layer and a line colour owns a range of one vertex buffer of segment pairs,
// so a frame costs one draw call per batch instead of one per entity.
//
// Each vertex also carries its entity's state: drawn in the batch's colour,
// in the selection colour, in the hover colour, or not at all. Selecting,
// hovering and hiding write those few floats and move nothing. Beside it the
// batch keeps the state each vertex rests in (its own look, without highlight),
// so that selecting all or nothing of a batch is one pass over its vertices.
//
// A removed entity leaves a hole of zero-length segments in the "not drawn"
// state; a new entity takes the first hole it fits in, or goes to the end.
// Once the holes make up half the buffer it is packed again. Changes are
// uploaded by their ranges.
//
// A batch none of whose vertices is drawn (the centre lines of strokes while
// none is highlighted, say) is left out of the frame altogether: its vertices
// would all be collapsed and discarded, yet cost the vertex stage of every view.
//
// A view that sees a flat batch exactly edge-on (the front and side views of a
// drawing in the ground plane) gets each of its lines on one screen row, where
// a connected line covers just the span between its two extreme points along
// that row. There the batch draws, through an index into the same vertices, one
// segment per member from one extreme to the other instead of all its pieces:
// the pixels of the whole line for a fraction of the vertices (and the odd one
// more near an extreme, where the line's pieces seen nearly end-on are shorter
// than a pixel and may miss every sample). The span's depth runs between its
// two ends rather than along the nearest piece, so where lines of two colours
// overlap on the row the other one may show. Opaque batches only, since pieces
// of a translucent line that overlap blend twice.

import { BufferAttribute, BufferGeometry, LineSegments, Sphere, type Camera, type Color, type LineBasicMaterial } from 'three';
import { addRange, collapseHidden, insertAfterAnchor, uploadRanges } from './batch-buffers';
import { edgeOnAxis, type Box6 } from './edge-on';

/** How a member is drawn. */
export const LineState = { Own: 0, Selected: 1, Hovered: 2, Hidden: 3 } as const;
export type LineState = (typeof LineState)[keyof typeof LineState];

/** Where a member's vertices lie; kept up to date while the batch packs itself. */
export interface LineRange {
  /** First vertex and number of vertices. */
  start: number;
  count: number;
}

/**
 * A member as the batch holds it: its range; where its pieces follow on from
 * each other, its extreme vertices (see spanEnds); and the runs of the edge-on
 * index its entries take in each section (first entry, count pairs; the same
 * places in all three), empty until the index is laid out with it.
 */
interface Member extends LineRange {
  ends: Int32Array | null;
  runs: number[];
}

/**
 * For segment pairs that each start where the one before ends (one connected
 * line), the offsets of the vertices lowest and highest on x, on y and on z;
 * null for pieces that do not join up (or none).
 */
function spanEnds(segments: Float32Array): Int32Array | null {
  const n = segments.length / 3;
  if (n === 0) return null;
  for (let v = 2; v < n; v += 2) {
    const a = 3 * v;
    if (segments[a] !== segments[a - 3] || segments[a + 1] !== segments[a - 2] || segments[a + 2] !== segments[a - 1]) return null;
  }
  const ends = new Int32Array(6);
  for (let v = 1; v < n; v++) {
    for (let k = 0; k < 3; k++) {
      const c = segments[3 * v + k];
      if (c < segments[3 * ends[2 * k] + k]) ends[2 * k] = v;
      if (c > segments[3 * ends[2 * k + 1] + k]) ends[2 * k + 1] = v;
    }
  }
  return ends;
}

const minCapacity = 32;

const vertexHead = /* glsl */ `
attribute float aState;
varying float vState;
`;

const fragmentHead = /* glsl */ `
uniform vec3 uSelected;
uniform vec3 uHover;
varying float vState;
`;

const fragmentColor = /* glsl */ `vec4 diffuseColor = vec4( diffuse, opacity );`;

/**
 * Makes a line material draw each vertex by its state: the highlight colours
 * are opaque, as the shared highlight materials are; the hidden state gathers
 * the member's vertices in one point and discards what that might still give
 * (see collapseHidden). The colours
 * are the given Color objects themselves, so recolouring them (paper mode)
 * reaches the batches at once.
 */
export function useLineStates(material: LineBasicMaterial, selected: Color, hover: Color): void {
  material.onBeforeCompile = (shader) => {
    shader.uniforms.uSelected = { value: selected };
    shader.uniforms.uHover = { value: hover };
    shader.vertexShader = vertexHead + insertAfterAnchor('Linien-Shader', shader.vertexShader, '#include <begin_vertex>', '\n  vState = aState;');
    shader.vertexShader = insertAfterAnchor('Linien-Shader', shader.vertexShader, '#include <project_vertex>', collapseHidden('aState > 2.5'));
    shader.fragmentShader =
      fragmentHead +
      insertAfterAnchor(
        'Linien-Shader',
        shader.fragmentShader,
        fragmentColor,
        '\n  if ( vState > 2.5 ) discard;\n  if ( vState > 1.5 ) diffuseColor = vec4( uHover, 1.0 );\n  else if ( vState > 0.5 ) diffuseColor = vec4( uSelected, 1.0 );',
      );
  };
  material.customProgramCacheKey = () => 'line-batch-states';
}

export class LineBatch {
  readonly object: LineSegments<BufferGeometry, LineBasicMaterial>;
  private readonly ranges = new Map<string, Member>();
  /** Holes left by removed members. */
  private holes: LineRange[] = [];
  private holeVertices = 0;
  /** x, y, z per vertex. */
  private positions = new Float32Array(3 * minCapacity);
  /** One LineState per vertex. */
  private states = new Float32Array(minCapacity);
  /** The state each vertex rests in without highlight (Own or Hidden; Hidden in holes). */
  private rest = new Uint8Array(minCapacity);
  /** Vertices in use, holes included. */
  private used = 0;
  /** Vertices of members in a state other than Hidden. */
  private shownVertices = 0;
  /** First vertex, count pairs changed since the last flush, for positions and states. */
  private pendingPositions: number[] = [];
  private pendingStates: number[] = [];
  private flushed = true;
  /**
   * The edge-on stand-in (see the head of this file): an index of three
   * sections, one per axis along which a view may see the batch's row, each
   * with the span between the two extreme vertices of every connected member
   * on that axis (and every segment of the others); the batch's box;
   * whether both wait to be laid out again; and the axis the view about to be
   * drawn sees the batch along (-1: drawn whole).
   */
  private edge: BufferAttribute | null = null;
  private readonly edgeSections = [0, 1, 2].map(() => ({ start: 0, count: 0 }));
  /** Entries each section has room for, and holds. */
  private edgeRoom = 0;
  private edgeUsed = 0;
  /** Counts the layouts that move members or drop the geometry (packing, growing, clearing), which void every run of the index. */
  private layouts = 0;
  private box: Box6 | null = null;
  private edgeStale = true;
  private edgeAxis = -1;
  private readonly keptRange = { start: 0, count: 0 };

  constructor(material: LineBasicMaterial) {
    this.object = new LineSegments(this.geometryOf(), material);
    // Its bounds change with every edit; a view rarely misses all of a layer's lines.
    this.object.frustumCulled = false;
    // The stand-in is put in for the one draw it serves, so that the geometry
    // shows the whole batch to everything else (and to a draw not readied by prepareView).
    this.object.onBeforeRender = (_renderer, _scene, _camera, geometry) => {
      if (this.edgeAxis < 0 || !this.edge) return;
      this.keptRange.start = geometry.drawRange.start;
      this.keptRange.count = geometry.drawRange.count;
      geometry.setIndex(this.edge);
      const section = this.edgeSections[this.edgeAxis];
      geometry.setDrawRange(section.start, section.count);
    };
    this.object.onAfterRender = (_renderer, _scene, _camera, geometry) => {
      this.edgeAxis = -1;
      if (geometry.index === null) return;
      geometry.setIndex(null);
      geometry.setDrawRange(this.keptRange.start, this.keptRange.count);
    };
  }

  /**
   * Readies the batch for one view about to be drawn with the camera: seen
   * exactly edge-on along one axis, it draws its stand-in there.
   */
  prepareView(camera: Camera): void {
    this.edgeAxis = -1;
    if (this.object.material.opacity < 1 || this.ranges.size === 0) return;
    if (this.edgeStale) this.layEdgeOn();
    if (!this.box) return;
    const axis = edgeOnAxis(this.box, this.object.matrixWorld, camera);
    if (axis !== null && axis >= 0) this.edgeAxis = axis;
  }

  /**
   * The stand-in's index and the batch's box, from the members as they lie now:
   * a pass over the members (and the vertices of those that do not join up),
   * written straight into the index, since a large batch lays it out again
   * after every edit that moves its vertices.
   */
  private layEdgeOn(): void {
    let section = 0;
    for (const m of this.ranges.values()) section += m.count === 0 ? 0 : m.ends ? 2 : m.count;
    // Each section keeps room for an eighth more, where replaced members that grow put what they
    // no longer fit into; one left with less than a sixteenth is made anew (with the geometry).
    if (this.edge && this.edge.array.length < 3 * (section + (section >> 4))) this.renewGeometry();
    if (!this.edge) this.edge = new BufferAttribute(new Uint32Array(3 * Math.max(minCapacity, 2 * Math.ceil((section + (section >> 3)) / 2))), 1);
    const index = this.edge.array as Uint32Array;
    const room = 2 * Math.floor(index.length / 6);
    const p = this.positions;
    let x0 = Infinity;
    let y0 = Infinity;
    let z0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    let z1 = -Infinity;
    const ys = room;
    const zs = 2 * room;
    let at = 0;
    for (const m of this.ranges.values()) {
      if (m.count === 0) {
        m.runs = [];
        continue;
      }
      const e = m.ends;
      m.runs = [at, e ? 2 : m.count];
      if (e) {
        const s = m.start;
        index[at] = s + e[0];
        index[at + 1] = s + e[1];
        index[ys + at] = s + e[2];
        index[ys + at + 1] = s + e[3];
        index[zs + at] = s + e[4];
        index[zs + at + 1] = s + e[5];
        at += 2;
        x0 = Math.min(x0, p[3 * (s + e[0])]);
        x1 = Math.max(x1, p[3 * (s + e[1])]);
        y0 = Math.min(y0, p[3 * (s + e[2]) + 1]);
        y1 = Math.max(y1, p[3 * (s + e[3]) + 1]);
        z0 = Math.min(z0, p[3 * (s + e[4]) + 2]);
        z1 = Math.max(z1, p[3 * (s + e[5]) + 2]);
        continue;
      }
      for (let v = m.start; v < m.start + m.count; v++, at++) {
        index[at] = v;
        index[ys + at] = v;
        index[zs + at] = v;
        x0 = Math.min(x0, p[3 * v]);
        x1 = Math.max(x1, p[3 * v]);
        y0 = Math.min(y0, p[3 * v + 1]);
        y1 = Math.max(y1, p[3 * v + 1]);
        z0 = Math.min(z0, p[3 * v + 2]);
        z1 = Math.max(z1, p[3 * v + 2]);
      }
    }
    for (let k = 0; k < 3; k++) {
      this.edgeSections[k].start = k * room;
      this.edgeSections[k].count = section;
    }
    this.edgeRoom = room;
    this.edgeUsed = section;
    this.box = section > 0 ? [x0, y0, z0, x1, y1, z1] : null;
    this.edge.clearUpdateRanges();
    this.edge.addUpdateRange(0, 2 * room + section);
    this.edge.needsUpdate = true;
    this.edgeStale = false;
  }

  /**
   * Writes a member's entries anew into the runs it holds in the laid-out
   * index after its segments changed (a panned view changes a few lines of a
   * large batch every frame), and widens the box by its vertices: what the
   * member holds, not the batch. Runs it no longer fills repeat its first pair;
   * one that needs more takes another run past the others, while the sections
   * have room; else the index waits to be laid out again.
   */
  private patchEdgeOn(m: Member): void {
    const edge = this.edge as BufferAttribute;
    const e = m.ends;
    const need = e ? 2 : m.count;
    let held = 0;
    for (let i = 1; i < m.runs.length; i += 2) held += m.runs[i];
    if (need > held) {
      if (this.edgeUsed + need - held > this.edgeRoom) {
        this.edgeStale = true;
        return;
      }
      m.runs.push(this.edgeUsed, need - held);
      this.edgeUsed += need - held;
      for (const section of this.edgeSections) section.count = this.edgeUsed;
    }
    const index = edge.array as Uint32Array;
    const room = this.edgeRoom;
    const s = m.start;
    const ranges: number[] = [];
    for (let k = 0; k < 3; k++) {
      const base = k * room;
      let i = 0;
      for (let r = 0; r < m.runs.length; r += 2) {
        const at = base + m.runs[r];
        for (let j = 0; j < m.runs[r + 1]; j++, i++) {
          const q = i < need ? i : i & 1;
          index[at + j] = e ? s + e[2 * k + q] : s + q;
        }
        addRange(ranges, at, m.runs[r + 1]);
      }
    }
    uploadRanges(edge, ranges);
    const p = this.positions;
    const b = this.box as Box6;
    const lo = [b[0], b[1], b[2]];
    const hi = [b[3], b[4], b[5]];
    const widen = (v: number) => {
      for (let k = 0; k < 3; k++) {
        lo[k] = Math.min(lo[k], p[3 * v + k]);
        hi[k] = Math.max(hi[k], p[3 * v + k]);
      }
    };
    if (e) for (let q = 0; q < 6; q++) widen(s + e[q]);
    else for (let v = s; v < s + m.count; v++) widen(v);
    // A box wider than the members (where one moved inwards) only makes the views see the batch
    // edge-on less often; the next layout fits it again.
    this.box = [lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]];
  }

  /** A new geometry over the buffers as they are (uploaded whole); the old one goes with the stand-in's index. */
  private renewGeometry(): void {
    const old = this.object.geometry;
    // Disposing a geometry frees the buffers of its attributes and index, so the stand-in's goes with it.
    if (this.edge) old.setIndex(this.edge);
    old.dispose();
    this.edge = null;
    this.edgeStale = true;
    this.layouts++;
    this.object.geometry = this.geometryOf();
  }

  /** Whether any member is drawn (in a state other than Hidden). */
  get drawsAny(): boolean {
    return this.shownVertices > 0;
  }

  get size(): number {
    return this.ranges.size;
  }

  /** Vertices in use, holes included. */
  get vertexCount(): number {
    return this.used;
  }

  has(id: string): boolean {
    return this.ranges.has(id);
  }

  /** The member's segment pairs as stored (flat x, y, z), or null when it is not a member. */
  segmentsOf(id: string): Float32Array | null {
    const r = this.ranges.get(id);
    return r ? this.positions.slice(3 * r.start, 3 * (r.start + r.count)) : null;
  }

  /** The member's state as stored in its vertices (that of its first one; Hidden when it has none). */
  stateOf(id: string): LineState | null {
    const r = this.ranges.get(id);
    if (!r) return null;
    return r.count > 0 ? (this.states[r.start] as LineState) : LineState.Hidden;
  }

  /**
   * Adds (or replaces) a member drawn in `state`, resting in `rest` (its look
   * without highlight); its range can be handed to setRangeState while it
   * stays a member.
   */
  add(id: string, segments: Float32Array, state: LineState, rest: LineState = state): LineRange {
    this.remove(id);
    const count = segments.length / 3;
    let start = -1;
    for (let i = 0; i < this.holes.length; i++) {
      const h = this.holes[i];
      if (h.count < count) continue;
      start = h.start;
      if (h.count === count) this.holes.splice(i, 1);
      else this.holes[i] = { start: h.start + count, count: h.count - count };
      this.holeVertices -= count;
      break;
    }
    if (start < 0) {
      start = this.used;
      this.reserve(this.used + count);
      this.used += count;
    }
    this.positions.set(segments, 3 * start);
    this.states.fill(state, start, start + count);
    this.rest.fill(rest, start, start + count);
    if (state !== LineState.Hidden) this.shownVertices += count;
    const range: Member = { start, count, ends: spanEnds(segments), runs: [] };
    this.ranges.set(id, range);
    this.edgeStale = true;
    this.touch(this.pendingPositions, start, count);
    this.touch(this.pendingStates, start, count);
    return range;
  }

  /** Whether the member's state changed; `rest` (when given) becomes the state it rests in. */
  setState(id: string, state: LineState, rest?: LineState): boolean {
    const r = this.ranges.get(id);
    if (!r) return false;
    if (rest !== undefined) this.rest.fill(rest, r.start, r.start + r.count);
    return this.setRangeState(r, state);
  }

  /**
   * Every member in `highlight`, or each in the state it rests in when null;
   * holes stay undrawn. Whole arrays at once (a fill, or a copy of the rest
   * states), then the holes again: a drawing of millions of vertices takes a
   * few milliseconds.
   */
  setAllStates(highlight: LineState | null): void {
    const states = this.states;
    if (highlight === null) states.set(this.rest.subarray(0, this.used));
    else {
      states.fill(highlight, 0, this.used);
      for (const h of this.holes) states.fill(LineState.Hidden, h.start, h.start + h.count);
    }
    this.pendingStates = [0, this.used];
    this.flushed = false;
    this.recount();
  }

  /** setState by the range add returned, without a lookup. */
  setRangeState(r: LineRange, state: LineState): boolean {
    const states = this.states;
    const start = r.start;
    if (r.count === 0 || states[start] === state) return false;
    if (states[start] === LineState.Hidden) this.shownVertices += r.count;
    else if (state === LineState.Hidden) this.shownVertices -= r.count;
    // Most members are a few segments: a plain loop beats fill's call for them.
    if (r.count <= 32) for (let i = start + r.count - 1; i >= start; i--) states[i] = state;
    else states.fill(state, start, start + r.count);
    this.touch(this.pendingStates, start, r.count);
    return true;
  }

  remove(id: string): void {
    const r = this.ranges.get(id);
    if (!r) return;
    this.ranges.delete(id);
    this.edgeStale = true;
    if (r.count > 0 && this.states[r.start] !== LineState.Hidden) this.shownVertices -= r.count;
    if (r.start + r.count === this.used) {
      this.used = r.start;
      this.flushed = false;
    } else {
      // Every vertex of the hole on one point and not drawn.
      const p = this.positions;
      const at = 3 * r.start;
      for (let i = at + 3; i < 3 * (r.start + r.count); i += 3) {
        p[i] = p[at];
        p[i + 1] = p[at + 1];
        p[i + 2] = p[at + 2];
      }
      this.states.fill(LineState.Hidden, r.start, r.start + r.count);
      this.rest.fill(LineState.Hidden, r.start, r.start + r.count);
      this.holes.push({ start: r.start, count: r.count });
      this.holeVertices += r.count;
      this.touch(this.pendingPositions, r.start, r.count);
      this.touch(this.pendingStates, r.start, r.count);
    }
    if (this.ranges.size === 0) this.clear();
    else if (this.holeVertices * 2 > this.used) this.pack();
  }

  /**
   * Gives a member other segments, in the state and resting state it had
   * (a member without vertices keeps none), keeping its range record: in
   * place when the count is the same, else moved to a hole or the end. It
   * costs what the member holds, not what the batch holds, for the few
   * members a panned view brings in or takes out.
   */
  replace(id: string, segments: Float32Array): void {
    const r = this.ranges.get(id);
    if (!r || r.count === 0) return;
    const count = segments.length / 3;
    // The edge-on index as laid out, mended by this member alone unless the batch moves others.
    const laid = this.edgeStale ? null : this.edge;
    const layouts = this.layouts;
    if (count === r.count) {
      this.positions.set(segments, 3 * r.start);
      this.touch(this.pendingPositions, r.start, count);
      r.ends = spanEnds(segments);
    } else {
      const state = this.states[r.start] as LineState;
      const rest = this.rest[r.start] as LineState;
      const moved = this.add(id, segments, state, rest);
      r.start = moved.start;
      r.count = moved.count;
      r.ends = spanEnds(segments);
      this.ranges.set(id, r);
    }
    if (laid && laid === this.edge && layouts === this.layouts && this.box) {
      this.edgeStale = false;
      this.patchEdgeOn(r);
    } else this.edgeStale = true;
  }

  /**
   * Lays every member out afresh, packed in buffer order, with the segments
   * next gives for it (its own where it gives null), each in the state and
   * resting state it had; a member without vertices keeps none. The buffers
   * are made for what they now hold (and an eighth more), so a coarser
   * drawing also takes less memory, and are uploaded whole.
   */
  relay(next: (id: string) => Float32Array | null): void {
    const members = [...this.ranges.entries()].sort((a, b) => a[1].start - b[1].start);
    const fresh = members.map(([id, r]) => (r.count > 0 ? next(id) : null));
    let total = 0;
    members.forEach(([, r], i) => (total += fresh[i] ? (fresh[i] as Float32Array).length / 3 : r.count));
    // An eighth more than they hold: the lines a panned or zoomed view changes afterwards mostly
    // grow a little, and a buffer grown by doubling would be copied whole and take twice the memory.
    const capacity = Math.max(minCapacity, total + (total >> 3));
    const positions = new Float32Array(3 * capacity);
    const states = new Float32Array(capacity);
    const rest = new Uint8Array(capacity);
    let at = 0;
    members.forEach(([, r], i) => {
      const f = fresh[i];
      const count = f ? f.length / 3 : r.count;
      positions.set(f ?? this.positions.subarray(3 * r.start, 3 * (r.start + r.count)), 3 * at);
      if (r.count > 0) {
        states.fill(this.states[r.start], at, at + count);
        rest.fill(this.rest[r.start], at, at + count);
      }
      r.start = at;
      r.count = count;
      if (f) r.ends = spanEnds(f);
      at += count;
    });
    this.positions = positions;
    this.states = states;
    this.rest = rest;
    this.used = at;
    this.holes = [];
    this.holeVertices = 0;
    this.renewGeometry();
    this.pendingPositions = [];
    this.pendingStates = [];
    this.flushed = false;
    this.recount();
    // The edge-on index laid out with the batch, not by the next view readied, which would lay out every batch relaid meanwhile at once.
    if (this.object.material.opacity >= 1) this.layEdgeOn();
  }

  /** Drops every member. */
  clear(): void {
    this.ranges.clear();
    this.edgeStale = true;
    this.layouts++;
    this.used = 0;
    this.shownVertices = 0;
    this.holes = [];
    this.holeVertices = 0;
    this.flushed = false;
  }

  dispose(): void {
    if (this.edge) this.object.geometry.setIndex(this.edge);
    this.object.geometry.dispose();
    this.edge = null;
  }

  /** Moves every member to the front, in buffer order, closing the holes. */
  private pack(): void {
    const order = [...this.ranges.values()].sort((a, b) => a.start - b.start);
    let at = 0;
    for (const r of order) {
      if (r.start !== at) {
        this.positions.copyWithin(3 * at, 3 * r.start, 3 * (r.start + r.count));
        this.states.copyWithin(at, r.start, r.start + r.count);
        this.rest.copyWithin(at, r.start, r.start + r.count);
      }
      r.start = at;
      at += r.count;
    }
    this.used = at;
    this.holes = [];
    this.holeVertices = 0;
    this.edgeStale = true;
    this.layouts++;
    this.pendingPositions = [0, at];
    this.pendingStates = [0, at];
    this.flushed = false;
  }

  private recount(): void {
    let shown = 0;
    for (const r of this.ranges.values()) if (r.count > 0 && this.states[r.start] !== LineState.Hidden) shown += r.count;
    this.shownVertices = shown;
  }

  private reserve(vertices: number): void {
    if (vertices <= this.states.length) return;
    const capacity = Math.max(vertices, 2 * this.states.length);
    const positions = new Float32Array(3 * capacity);
    positions.set(this.positions.subarray(0, 3 * this.used));
    const states = new Float32Array(capacity);
    states.set(this.states.subarray(0, this.used));
    const rest = new Uint8Array(capacity);
    rest.set(this.rest.subarray(0, this.used));
    this.positions = positions;
    this.states = states;
    this.rest = rest;
    // Buffers of another size are new attributes, uploaded whole.
    this.renewGeometry();
    this.pendingPositions = [];
    this.pendingStates = [];
  }

  private touch(pending: number[], start: number, count: number): void {
    this.flushed = false;
    addRange(pending, start, count);
  }

  private geometryOf(): BufferGeometry {
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(this.positions, 3));
    g.setAttribute('aState', new BufferAttribute(this.states, 1));
    g.setDrawRange(0, this.used);
    // Batches are drawn in their render orders: a sphere of their own would only be walked out
    // of every vertex at the first frame (for a depth that breaks no tie that matters).
    g.boundingSphere = new Sphere();
    return g;
  }

  /**
   * Hands the changes since the last call to the renderer: the draw range and
   * the changed ranges of both attributes (many scattered ones as one that
   * spans them).
   */
  flush(): void {
    if (this.flushed) return;
    this.flushed = true;
    this.object.visible = this.shownVertices > 0;
    const geometry = this.object.geometry;
    geometry.setDrawRange(0, this.used);
    uploadRanges(geometry.getAttribute('position') as BufferAttribute, this.pendingPositions);
    uploadRanges(geometry.getAttribute('aState') as BufferAttribute, this.pendingStates);
    this.pendingPositions = [];
    this.pendingStates = [];
  }
}
