import { describe, expect, it } from 'vitest';
import { brushDefs, brushOrder } from './brushes';
import { smoothStroke, thinStroke } from './conditioning';
import { LiveStrokeBuilder, type LiveMeshUpdate } from './live-stroke-builder';
import { strokeTriangles, strokeVertexStreams } from './stroke-mesh';
import type { StrokePoint, StrokeShapeStyle } from './stroke-point';

interface Mesh2D {
  xy: Float64Array;
  press: Float64Array;
  across: Float64Array;
  along: Float64Array;
}

const emptyMesh = (): Mesh2D => ({ xy: new Float64Array(0), press: new Float64Array(0), across: new Float64Array(0), along: new Float64Array(0) });

/** The mesh an update describes, from the last mesh and the fresh vertices. */
function applyUpdate(prev: Mesh2D, u: LiveMeshUpdate): Mesh2D {
  const n = u.vertexCount;
  const next: Mesh2D = { xy: new Float64Array(2 * n), press: new Float64Array(n), across: new Float64Array(n), along: new Float64Array(n) };
  let at = 0;
  for (const run of u.runs) {
    const src = run.fresh
      ? { xy: u.fresh.xy, press: u.fresh.press, across: u.fresh.across, along: u.fresh.along }
      : prev;
    expect(run.from + run.count).toBeLessThanOrEqual(run.fresh ? u.fresh.count : prev.xy.length / 2);
    next.xy.set(src.xy.subarray(2 * run.from, 2 * (run.from + run.count)), 2 * at);
    if (u.pencil && src.press && src.across && src.along) {
      next.press.set(src.press.subarray(run.from, run.from + run.count), at);
      next.across.set(src.across.subarray(run.from, run.from + run.count), at);
      next.along.set(src.along.subarray(run.from, run.from + run.count), at);
    }
    at += run.count;
  }
  expect(at).toBe(n);
  return next;
}

/** What meshing the whole stroke from scratch gives. */
function fromScratch(points: readonly StrokePoint[], style: StrokeShapeStyle): Mesh2D {
  if (brushDefs[style.brush]?.texture !== 'pencil') return { ...emptyMesh(), xy: strokeTriangles(points, style) };
  const s = strokeVertexStreams(points, style);
  const across = Float64Array.from(s.across);
  const segmentVertices = points.length > 1 ? 12 * (points.length - 1) : 0;
  for (let v = 6; v < segmentVertices; v += 12) for (let k = v; k < v + 6; k++) across[k] = -across[k];
  return { xy: s.uv, press: s.press, across, along: s.along };
}

function expectSame(live: Mesh2D, scratch: Mesh2D, pencil: boolean, what: string): void {
  // Exact equality, value by value: the live mesh is the from-scratch mesh.
  const same = (a: Float64Array, b: Float64Array) => a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
  expect(same(live.xy, scratch.xy), `${what}: positions`).toBe(true);
  if (pencil) {
    expect(same(live.press, scratch.press) && same(live.across, scratch.across) && same(live.along, scratch.along), `${what}: shading`).toBe(true);
  }
}

/** Raw pointer samples 0.1 mm apart on a wavy path, with pressure and tilt-like swings in it. */
function rawStroke(count: number, pressure: (i: number) => number): StrokePoint[] {
  return Array.from({ length: count }, (_, i) => {
    const s = i * 0.12;
    return [s + 0.03 * Math.sin(i * 2.1), 6 * Math.sin(s / 7) + 0.04 * Math.cos(i * 1.7), pressure(i)] as StrokePoint;
  });
}

/** The same with the pointer resting: runs of repeated and nearly repeated samples. */
function withPauses(raw: readonly StrokePoint[]): StrokePoint[] {
  const out: StrokePoint[] = [];
  raw.forEach((p, i) => {
    out.push(p);
    if (i % 37 === 5) for (let k = 0; k < 12; k++) out.push([p[0] + (k % 2) * 1e-4, p[1], p[2]]);
  });
  return out;
}

const strokes: { name: string; raw: StrokePoint[] }[] = [
  { name: 'even pressure', raw: rawStroke(260, () => 0.5) },
  { name: 'swinging pressure', raw: rawStroke(260, (i) => 0.5 + 0.5 * Math.sin(i / 13)) },
  { name: 'pressure out of range', raw: rawStroke(300, (i) => (i % 50 < 25 ? 1.4 : -0.2)) },
  { name: 'pauses', raw: withPauses(rawStroke(300, (i) => 0.3 + (i % 9) / 20)) },
  { name: 'a tap', raw: [[3, 4, 0.6]] },
  { name: 'two samples', raw: [[3, 4, 0.6], [3.5, 4.2, 0.7]] },
  { name: 'a short flick', raw: rawStroke(12, () => 0.8) },
];

/** Feeds the conditioned prefixes of the raw stroke, batch points at a time, and checks every mesh. */
function drawInBatches(raw: readonly StrokePoint[], style: StrokeShapeStyle, batch: number, condition: (p: readonly StrokePoint[]) => StrokePoint[]): void {
  const builder = new LiveStrokeBuilder();
  const pencil = brushDefs[style.brush]?.texture === 'pencil';
  let mesh = emptyMesh();
  for (let end = Math.min(batch, raw.length); ; end = Math.min(raw.length, end + batch)) {
    const points = condition(raw.slice(0, end));
    mesh = applyUpdate(mesh, builder.update(points, style));
    expectSame(mesh, fromScratch(points, style), pencil, `${style.brush} after ${end} samples`);
    if (end === raw.length) break;
  }
}

describe('LiveStrokeBuilder', () => {
  it('gives exactly the from-scratch mesh after every batch, for every brush and stroke', () => {
    for (const brush of [...brushOrder, 'unknown']) {
      const width = brushDefs[brush]?.width ?? 1.2;
      const style = { brush, width };
      const condition = (p: readonly StrokePoint[]) => smoothStroke(thinStroke(p, Math.max(0.02, 0.1 * width)), 0.5);
      for (const s of strokes) {
        // Sample by sample over the start (where tapers and textures switch on), in batches over the whole stroke.
        drawInBatches(s.raw.slice(0, 90), style, 1, condition);
        for (const batch of [9, 50]) drawInBatches(s.raw, style, batch, condition);
      }
    }
  }, 120_000);

  it('follows strokes whose earlier points change, shrink or start elsewhere', () => {
    const base = rawStroke(200, (i) => 0.4 + (i % 5) / 10);
    const moved = base.map((p, i) => (i >= 80 ? ([p[0], p[1] + 0.3, p[2]] as StrokePoint) : p));
    const shifted = base.map((p) => [p[0] + 2, p[1], p[2]] as StrokePoint);
    const doubled = base.flatMap((p, i) => (i % 10 === 3 ? [p, p] : [p]));
    for (const brush of ['oil', 'chalk', 'marker', 'dashed', 'pencilHB', 'calligraphy', 'spray', 'watercolor', 'ink']) {
      const style = { brush, width: brushDefs[brush]?.width ?? 1 };
      const pencil = brushDefs[brush]?.texture === 'pencil';
      const builder = new LiveStrokeBuilder();
      let mesh = emptyMesh();
      for (const points of [base, moved, base.slice(0, 120), shifted, doubled, [], base.slice(0, 1), base]) {
        mesh = applyUpdate(mesh, builder.update(points, style));
        expectSame(mesh, fromScratch(points, style), pencil, `${brush} with ${points.length} points`);
      }
      // A change of width mid-stroke rebuilds with the new width.
      const wide = { brush, width: style.width * 2 };
      mesh = applyUpdate(mesh, builder.update(base, wide));
      expectSame(mesh, fromScratch(base, wide), pencil, `${brush} wider`);
    }
  });

  it('follows a stroke handed in as one list changed in place, as the live conditioning hands it over', () => {
    const base = rawStroke(200, (i) => 0.4 + (i % 5) / 10);
    const moved = base.map((p, i) => (i >= 80 ? ([p[0], p[1] + 0.3, p[2]] as StrokePoint) : p));
    const grown = [...base, ...rawStroke(260, () => 0.6).slice(200)];
    for (const brush of ['oil', 'chalk', 'pencilHB', 'spray', 'ink']) {
      const style = { brush, width: brushDefs[brush]?.width ?? 1 };
      const pencil = brushDefs[brush]?.texture === 'pencil';
      const builder = new LiveStrokeBuilder();
      const list: StrokePoint[] = [];
      let mesh = emptyMesh();
      for (const points of [base.slice(0, 50), base, moved, base.slice(0, 120), grown, [], base]) {
        list.length = 0;
        list.push(...points);
        mesh = applyUpdate(mesh, builder.update(list, style));
        expectSame(mesh, fromScratch(points, style), pencil, `${brush} with ${points.length} points`);
      }
    }
  });

  it('gives the from-scratch mesh while a long scattering stroke grows past the length where its dots are thinned out', () => {
    // Past about 6,000 dots the density falls with every millimetre more, so some segments change their dot count
    // while the later ones keep theirs and must be found where they were. Chalk this thin thins out after about
    // 125 mm, the spray at its own width after about 270 mm; both strokes go on well past that.
    for (const [brush, width, samples] of [
      ['chalk', 0.5, 1400],
      ['spray', 10, 2900],
    ] as const) {
      const raw = rawStroke(samples, (i) => 0.5 + 0.3 * Math.sin(i / 40));
      const style = { brush, width };
      const condition = (p: readonly StrokePoint[]) => smoothStroke(thinStroke(p, Math.max(0.02, 0.1 * width)), 0.5);
      const builder = new LiveStrokeBuilder();
      let mesh = applyUpdate(emptyMesh(), builder.update(condition(raw.slice(0, Math.floor(0.75 * samples))), style));
      for (let end = Math.floor(0.75 * samples) + 1; end <= samples; end += 1 + (end % 5)) {
        const points = condition(raw.slice(0, end));
        mesh = applyUpdate(mesh, builder.update(points, style));
        expectSame(mesh, fromScratch(points, style), false, `${brush} after ${end} samples`);
      }
    }
  }, 120_000);

  it('takes most of a long stroke over from the last mesh', () => {
    const raw = rawStroke(3000, (i) => 0.5 + 0.3 * Math.sin(i / 40));
    for (const brush of ['oil', 'chalk', 'pencilHB', 'ink']) {
      const width = brushDefs[brush]?.width ?? 1;
      const condition = (p: readonly StrokePoint[]) => smoothStroke(thinStroke(p, Math.max(0.02, 0.1 * width)), 0.5);
      const builder = new LiveStrokeBuilder();
      builder.update(condition(raw.slice(0, 2990)), { brush, width });
      const u = builder.update(condition(raw), { brush, width });
      expect(u.fresh.count, brush).toBeLessThan(u.vertexCount / 10);
    }
  });
});
