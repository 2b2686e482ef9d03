// The mesh of a stroke that grows while it is drawn. Each update finds how far
// the new points agree with the last ones, works out which pieces of the mesh
// those points can still change (the last segments, the tapered end, the moving
// ends of bands, the dots whose count a longer stroke changes) and builds only
// those; every other piece is taken over from the last mesh. The result is
// always exactly the mesh strokeTriangles (or, for the graded pencils,
// strokeVertexStreams) gives for the same points, so drawing a stroke costs
// about its length instead of the square of it.

import { hypot2, type Vec2 } from '../geometry/vec';
import { strokeBrushDef } from './brushes';
import { halfWidthAt, halfWidthRule, isTapered, tangentAt, type HalfWidthRule } from './half-widths';
import { ribbonAt, ribbonSegment, type StrokeRibbon } from './ribbon';
import { strokeSeed } from './seeded-random';
import {
  bandEndCaps,
  blobTriangles,
  pencilCapStreams,
  pencilCapVertices,
  pencilDotStreams,
  pencilSegmentStreams,
  pencilSegmentVertices,
  bandCapVertices,
  ribbonDotTriangles,
  ribbonSegmentTriangles,
  type StrokeVertexStreams,
} from './stroke-mesh';
import { capSegments } from './stroke-outlines';
import {
  bandWobble,
  cappedDensity,
  scatterCount,
  segmentRandom,
  strokePartPlans,
  type BandPlan,
  type PartPlan,
  type ScatterPlan,
} from './stroke-parts';
import type { StrokePoint, StrokeShapeStyle } from './stroke-point';

/** A run of the new mesh's vertices: taken from the last mesh (from its vertex `from`) or from the fresh vertices. */
export interface MeshRun {
  readonly fresh: boolean;
  readonly from: number;
  readonly count: number;
}

/** Vertices built by an update: plane x, y of each, and for the pencil the shading values (across signed by side). */
export interface FreshVertices {
  readonly xy: Float64Array;
  readonly press: Float64Array | null;
  readonly across: Float64Array | null;
  readonly along: Float64Array | null;
  readonly count: number;
}

export interface LiveMeshUpdate {
  /** The new mesh, in order, as runs of old and fresh vertices. */
  readonly runs: readonly MeshRun[];
  readonly fresh: FreshVertices;
  readonly vertexCount: number;
  /** Whether the mesh carries the pencil shading values. */
  readonly pencil: boolean;
}

interface PlainState {
  readonly kind: 'plain';
  readonly key: string;
  readonly start: number;
  readonly count: number;
  readonly n: number;
}

interface BandState {
  readonly kind: 'band';
  readonly key: string;
  readonly start: number;
  readonly count: number;
  readonly plan: BandPlan;
  /** The stroke points inside the band: iA … iEnd − 1. */
  readonly iA: number;
  readonly iEnd: number;
}

interface ScatterState {
  readonly kind: 'scatter';
  readonly key: string;
  readonly start: number;
  readonly count: number;
  readonly density: number;
  /** Per stroke segment: dots drawn, first vertex (from the item's start) and vertex count. */
  readonly dots: number[];
  readonly first: number[];
  readonly verts: number[];
}

type ItemState = PlainState | BandState | ScatterState;

/** Growing storage for the vertices an update builds. */
class FreshWriter {
  xy = new Float64Array(1024);
  press: Float64Array | null = null;
  across: Float64Array | null = null;
  along: Float64Array | null = null;
  /** Vertices written. */
  count = 0;

  constructor(readonly pencil: boolean) {
    if (pencil) {
      this.press = new Float64Array(512);
      this.across = new Float64Array(512);
      this.along = new Float64Array(512);
    }
  }

  /** Makes room for extra more vertices. */
  reserve(extra: number): void {
    const need = this.count + extra;
    if (2 * need <= this.xy.length) return;
    const size = Math.max(need, 2 * (this.xy.length / 2));
    const grow = (a: Float64Array, per: number) => {
      const b = new Float64Array(size * per);
      b.set(a.subarray(0, this.count * per));
      return b;
    };
    this.xy = grow(this.xy, 2);
    if (this.press && this.across && this.along) {
      this.press = grow(this.press, 1);
      this.across = grow(this.across, 1);
      this.along = grow(this.along, 1);
    }
  }

  streams(): StrokeVertexStreams {
    if (!this.press || !this.across || !this.along) throw new Error('Keine Bleistift-Schattierung');
    return { uv: this.xy, press: this.press, across: this.across, along: this.along };
  }

  result(): FreshVertices {
    return { xy: this.xy, press: this.press, across: this.across, along: this.along, count: this.count };
  }
}

/** A run while its update still collects them: a neighbour that continues it lengthens it in place. */
interface GrowingRun {
  readonly fresh: boolean;
  readonly from: number;
  count: number;
}

/** Collects the runs of an update, joining neighbours that continue each other. */
class RunList {
  // Lengthened in place rather than replaced: a long scatter stroke joins thousands of kept segments per update.
  readonly runs: GrowingRun[] = [];
  total = 0;

  add(fresh: boolean, from: number, count: number): void {
    if (count <= 0) return;
    const last = this.runs[this.runs.length - 1];
    if (last && last.fresh === fresh && last.from + last.count === from) {
      last.count += count;
    } else {
      this.runs.push({ fresh, from, count });
    }
    this.total += count;
  }
}

const sameWave = (a: BandPlan['wave'], b: BandPlan['wave']): boolean =>
  a === b || (!!a && !!b && a.amplitude === b.amplitude && a.frequency === b.frequency && a.phase === b.phase);

const sameBandLook = (a: BandPlan, b: BandPlan): boolean =>
  a.offset === b.offset && a.widthScale === b.widthScale && a.fade === b.fade && sameWave(a.wave, b.wave);

const samePoint = (a: StrokePoint, b: StrokePoint): boolean => a === b || (a[0] === b[0] && a[1] === b[1] && a[2] === b[2]);

/** First index ≥ lo whose value passes, for a predicate that stays true once true (n when none does). */
function firstPassing(lo: number, n: number, pass: (i: number) => boolean): number {
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (pass(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** Builds the mesh of the stroke being drawn, update by update. */
export class LiveStrokeBuilder {
  private style: StrokeShapeStyle | null = null;
  private rule: HalfWidthRule | null = null;
  private pencil = false;
  /**
   * The points of the last update, as a copy: a caller may hand in the same
   * array grown in place (the conditioning's own), which compared with itself
   * would seem unchanged.
   */
  private readonly points: StrokePoint[] = [];
  // The stroke prepared for texture parts (see strokeRibbon), kept between updates.
  private readonly p: Vec2[] = [];
  private readonly tan: Vec2[] = [];
  private readonly nrm: Vec2[] = [];
  private readonly along: number[] = [];
  private readonly hw: number[] = [];
  private tapered = false;
  private items: ItemState[] = [];
  /** First numbers of the dot generators of the stroke's segments (they depend only on the seed). */
  private firstDraws: number[] = [];
  private seed = 0;
  private vertexCount = 0;

  /** The mesh for these points and style, as runs of the last mesh's vertices and fresh ones. */
  update(points: readonly StrokePoint[], style: StrokeShapeStyle): LiveMeshUpdate {
    const n = points.length;
    let stable = 0;
    if (this.style && this.style.brush === style.brush && this.style.width === style.width) {
      const max = Math.min(n, this.points.length);
      while (stable < max && samePoint(points[stable], this.points[stable])) stable++;
    } else {
      this.style = { brush: style.brush, width: style.width };
      this.rule = halfWidthRule(style);
      this.pencil = strokeBrushDef(style.brush).texture === 'pencil';
    }
    if (stable === 0) {
      this.items = [];
      this.firstDraws = [];
    }
    this.points.length = stable;
    for (let i = stable; i < n; i++) this.points.push(points[i]);
    const fresh = new FreshWriter(this.pencil);
    const runs = new RunList();
    if (n === 0) {
      this.items = [];
      this.p.length = this.tan.length = this.nrm.length = this.along.length = this.hw.length = 0;
      return this.finish(runs, fresh);
    }
    const { hwFrom } = this.updateRibbon(points, stable);
    // Everything read from the ribbon before this arc length is as it was.
    const dirty = Math.min(stable - 1, hwFrom);
    const clearBefore = dirty >= 1 ? this.along[dirty - 1] : -Infinity;
    const r = this.ribbon();
    const seed = strokeSeed(points[0]);
    if (seed !== this.seed) {
      this.seed = seed;
      this.firstDraws = [];
    }
    const old = new Map<string, ItemState>();
    for (const item of this.items) old.set(item.key, item);
    const ctx: UpdateContext = { r, points, stable, hwFrom, clearBefore, fresh, runs };
    const next: ItemState[] = [];
    for (const plan of strokePartPlans(r, points, this.style)) next.push(this.buildItem(plan, old.get(plan.key), ctx));
    if (runs.total === 0 && next.length > 0) {
      // A stroke whose texture gave no part at all is painted as its plain band.
      next.length = 0;
      next.push(this.buildPlain({ key: 'plain' }, undefined, ctx));
    }
    this.items = next;
    return this.finish(runs, fresh);
  }

  private finish(runs: RunList, fresh: FreshWriter): LiveMeshUpdate {
    this.vertexCount = runs.total;
    return { runs: runs.runs, fresh: fresh.result(), vertexCount: this.vertexCount, pencil: this.pencil };
  }

  private ribbon(): StrokeRibbon {
    const along = this.along;
    return { p: this.p, hw: this.hw, nrm: this.nrm, along, L: along.length > 0 ? along[along.length - 1] : 0 };
  }

  /** Brings points, tangents, normals, arc lengths and half widths up to date; returns from where the half widths changed. */
  private updateRibbon(points: readonly StrokePoint[], stable: number): { hwFrom: number } {
    const rule = this.rule as HalfWidthRule;
    const { p, tan, nrm, along, hw } = this;
    const n = points.length;
    const oldTotal = along.length > 0 ? along[along.length - 1] : 0;
    p.length = along.length = Math.min(p.length, stable);
    for (let i = p.length; i < n; i++) {
      const q = points[i];
      p.push([q[0], q[1]]);
      along.push(i === 0 ? 0 : along[i - 1] + hypot2(q[0] - points[i - 1][0], q[1] - points[i - 1][1]));
    }
    const tanFrom = Math.max(0, Math.min(tan.length, stable - 1));
    tan.length = nrm.length = tanFrom;
    for (let i = tanFrom; i < n; i++) {
      const t = tangentAt(points, i);
      tan.push(t);
      nrm.push([-t[1], t[0]]);
    }
    const total = along[n - 1];
    const tapered = isTapered(rule, total);
    let hwFrom = Math.min(hw.length, rule.nib !== undefined ? stable - 1 : stable);
    if (tapered !== this.tapered || (rule.nib !== undefined && n < 2)) hwFrom = 0;
    else if (tapered) {
      // Near the end the taper depends on the total length, which has changed.
      const a = rule.taperLength;
      while (hwFrom > 0 && ((oldTotal - along[hwFrom - 1]) / a < 1 || (total - along[hwFrom - 1]) / a < 1)) hwFrom--;
    }
    hwFrom = Math.max(0, hwFrom);
    this.tapered = tapered;
    hw.length = hwFrom;
    const useNib = rule.nib !== undefined && n >= 2;
    for (let i = hwFrom; i < n; i++) hw.push(halfWidthAt(rule, points[i], along[i], total, tapered, useNib ? tan[i] : null));
    return { hwFrom };
  }

  private buildItem(plan: PartPlan, old: ItemState | undefined, ctx: UpdateContext): ItemState {
    if (plan.kind === 'plain') return this.buildPlain(plan, old?.kind === 'plain' ? old : undefined, ctx);
    if (plan.kind === 'band') return this.buildBand(plan, old?.kind === 'band' ? old : undefined, ctx);
    return this.buildScatter(plan, old?.kind === 'scatter' ? old : undefined, ctx);
  }

  /** The band over all points: segments whose four points and two half widths stayed are taken over. */
  private buildPlain(plan: { readonly key: string }, old: PlainState | undefined, ctx: UpdateContext): PlainState {
    const { runs, fresh, points, stable, hwFrom } = ctx;
    const n = points.length;
    const start = runs.total;
    const segVerts = this.pencil ? pencilSegmentVertices : 6;
    let keep = 0;
    if (old && old.n >= 2 && n >= 2) keep = Math.max(0, Math.min(stable - 2, hwFrom - 1, n - 1, old.n - 1));
    runs.add(false, old ? old.start : 0, keep * segVerts);
    const from = fresh.count;
    if (this.pencil) {
      const band = { points, hw: this.hw, along: this.along, t: this.tan };
      if (n === 1) {
        fresh.reserve(2 * pencilCapVertices);
        fresh.count = pencilDotStreams(fresh.streams(), fresh.count, band);
      } else {
        fresh.reserve((n - 1 - keep) * pencilSegmentVertices + 2 * pencilCapVertices);
        const v0 = fresh.count;
        const s = fresh.streams();
        const v1 = pencilSegmentStreams(s, v0, band, keep, n - 1);
        // The right side of each segment lies on the other side of the centre line.
        for (let v = v0 + 6; v < v1; v += 12) for (let k = v; k < v + 6; k++) s.across[k] = -s.across[k];
        fresh.count = pencilCapStreams(s, v1, band);
      }
    } else if (n === 1) {
      fresh.reserve(2 * 3 * capSegments);
      fresh.count = ribbonDotTriangles(fresh.xy, 2 * fresh.count, this.p[0], this.hw[0]) / 2;
    } else {
      fresh.reserve((n - 1 - keep) * 6 + bandCapVertices);
      let at = ribbonSegmentTriangles(fresh.xy, 2 * fresh.count, this.p, this.hw, this.tan, keep, n - 1);
      at = bandEndCaps(fresh.xy, at, this.p[n - 1], this.hw[n - 1], this.tan[n - 1], this.p[0], this.hw[0], this.tan[0]);
      fresh.count = at / 2;
    }
    runs.add(true, from, fresh.count - from);
    return { kind: 'plain', key: plan.key, start, count: runs.total - start, n };
  }

  /** A band between two arc lengths (see ribbonSub); its unchanged middle is taken over. */
  private buildBand(plan: BandPlan, old: BandState | undefined, ctx: UpdateContext): BandState {
    const { r, runs, fresh, clearBefore } = ctx;
    const along = r.along;
    const n = along.length;
    const start = runs.total;
    // The stroke points inside the band, as ribbonSub walks them.
    const iA = firstPassing(ribbonSegment(r, plan.d0), n, (i) => along[i] > plan.d0 + 1e-9);
    const iEnd = Math.max(iA, firstPassing(ribbonSegment(r, plan.d0), n, (i) => along[i] >= plan.d1 - 1e-9));
    const m = iEnd - iA + 2;
    const segments = m - 1;
    const like = old && sameBandLook(old.plan, plan) ? old : undefined;
    if (like && like.plan.d0 === plan.d0 && like.plan.d1 === plan.d1 && plan.d1 < clearBefore) {
      runs.add(false, like.start, like.count);
      return { kind: 'band', key: plan.key, start, count: like.count, plan, iA, iEnd };
    }
    // Interior segments g → g + 1 whose stations g − 1 … g + 2 are inside the band
    // before and now and read only unchanged stroke data stay.
    let gLo = 0;
    let gHi = 0;
    if (like) {
      gLo = Math.max(like.iA, iA) + 1;
      let clean = firstPassing(gLo, Math.min(like.iEnd, iEnd), (i) => !(along[i] < clearBefore));
      if (plan.fade > 0) {
        const d1Old = like.plan.d1;
        const fade = plan.fade;
        clean = firstPassing(gLo, clean, (i) => !((d1Old - along[i]) / fade >= 1 && (plan.d1 - along[i]) / fade >= 1));
      }
      gHi = Math.min(like.iEnd, iEnd, clean) - 2;
    }
    const wobble = bandWobble(plan);
    // Station j of the band: its start, the points inside, its end (as ribbonSub places them).
    const station = (j: number): { p: Vec2; hw: number } => {
      const d = j === 0 ? plan.d0 : j === m - 1 ? plan.d1 : along[iA + j - 1];
      const q = ribbonAt(r, d, plan.offset + (wobble ? wobble(d) : 0));
      const g = plan.fade > 0 ? Math.min(1, Math.max(0.05, (plan.d1 - d) / plan.fade)) : 1;
      return { p: q.p, hw: q.hw * plan.widthScale * g };
    };
    const writeSegments = (j0: number, j1: number): void => {
      if (j0 >= j1) return;
      const w0 = Math.max(0, j0 - 1);
      const w1 = Math.min(m - 1, j1 + 1);
      const pts: Vec2[] = [];
      const hw: number[] = [];
      for (let j = w0; j <= w1; j++) {
        const s = station(j);
        pts.push(s.p);
        hw.push(s.hw);
      }
      const t: Vec2[] = pts.map((_, k) => tangentAt(pts, k));
      const from = fresh.count;
      fresh.reserve(6 * (j1 - j0));
      fresh.count = ribbonSegmentTriangles(fresh.xy, 2 * from, pts, hw, t, j0 - w0, j1 - w0) / 2;
      runs.add(true, from, fresh.count - from);
    };
    if (like && gLo < gHi) {
      const jLo = gLo - iA + 1;
      const jHi = gHi - iA + 1;
      writeSegments(0, jLo);
      runs.add(false, like.start + 6 * (gLo - like.iA + 1), 6 * (gHi - gLo));
      writeSegments(jHi, segments);
    } else {
      writeSegments(0, segments);
    }
    const head = [station(0), station(1)];
    const tail = m > 2 ? [station(m - 2), station(m - 1)] : head;
    const from = fresh.count;
    fresh.reserve(bandCapVertices);
    const tangent = (pair: { p: Vec2 }[], k: number) => tangentAt(pair.map((s) => s.p), k);
    fresh.count =
      bandEndCaps(fresh.xy, 2 * from, tail[1].p, tail[1].hw, tangent(tail, 1), head[0].p, head[0].hw, tangent(head, 0)) / 2;
    runs.add(true, from, fresh.count - from);
    return { kind: 'band', key: plan.key, start, count: runs.total - start, plan, iA, iEnd };
  }

  /** Dots scattered along the stroke; a segment's dots stay while its data and its dot count stay. */
  private buildScatter(plan: ScatterPlan, old: ScatterState | undefined, ctx: UpdateContext): ScatterState {
    const { r, runs, fresh, clearBefore } = ctx;
    const along = r.along;
    const start = runs.total;
    const like = old && old.density === plan.density ? old : undefined;
    const capped = cappedDensity(r, plan.density);
    // The last state's lists are rewritten in place (each entry is read before it is overwritten, and the last
    // state is not used again): a long stroke would otherwise make three lists of its length per pointer move.
    const keptSegments = like ? like.dots.length : 0;
    const dots: number[] = like ? like.dots : [];
    const first: number[] = like ? like.first : [];
    const verts: number[] = like ? like.verts : [];
    const draws = this.firstDraws;
    let k = 0;
    for (; k + 1 < along.length; k++) {
      const s0 = along[k];
      const lambda = along[k + 1] - s0;
      let u = draws[k];
      if (u === undefined) u = draws[k] = segmentRandom(this.seed, k)();
      const count = scatterCount(lambda, capped, u);
      const at = runs.total - start;
      if (like && k < keptSegments && dots[k] === count && along[k + 1] < clearBefore) {
        runs.add(false, like.start + first[k], verts[k]);
        first[k] = at;
        continue;
      }
      const from = fresh.count;
      const rand = segmentRandom(this.seed, k);
      rand();
      for (let i = 0; i < count; i++) {
        const dot = plan.dot(s0 + rand() * lambda, rand);
        if (!dot) continue;
        fresh.reserve(3 * dot.ring.length);
        fresh.count = blobTriangles(fresh.xy, 2 * fresh.count, dot) / 2;
      }
      runs.add(true, from, fresh.count - from);
      dots[k] = count;
      first[k] = at;
      verts[k] = fresh.count - from;
    }
    dots.length = first.length = verts.length = k;
    return { kind: 'scatter', key: plan.key, start, count: runs.total - start, density: plan.density, dots, first, verts };
  }
}

interface UpdateContext {
  readonly r: StrokeRibbon;
  readonly points: readonly StrokePoint[];
  /** Leading points equal to the last update's. */
  readonly stable: number;
  /** Leading half widths equal to the last update's. */
  readonly hwFrom: number;
  /** Stations and dots before this arc length read only unchanged stroke data. */
  readonly clearBefore: number;
  readonly fresh: FreshWriter;
  readonly runs: RunList;
}
