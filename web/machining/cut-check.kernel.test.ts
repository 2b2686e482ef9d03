// What the written programs cut, checked against the drawn part: every job goes the
// program's own way (the real kernel's offsets, the tool path, the G-code writer), and the
// text is replayed by an independent height-map sweep (nc-replay.ts) on a 0.05 mm grid.
// Nothing may be cut into the part or its allowance (0.01 mm), nothing the tool can reach
// may be left, and no rapid may touch material.
import { readFileSync } from 'node:fs';
import { parse } from 'opentype.js';
import { describe, expect, it } from 'vitest';
import { textOutlines } from '../drawtools/text-layout';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { describeWithKernel, kernelClientForTests } from '../kernel/testing/kernel-process';
import type { CamOperation } from './cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import { writeGcode } from './gcode';
import { kernelCamOffset } from './kernel-offset';
import type { Mesh3D } from './milling-3d';
import { computeToolpath3D } from './milling-3d';
import type { ReplayTool } from './testing/nc-replay';
import { judgeCut, parseNcMoves, ReplayStock } from './testing/nc-replay';
import type { ToolpathResult } from './toolpath';
import { computeToolpath } from './toolpath-2d';
import type { Tool } from './tools';
import { makeTool } from './tools';

const geo = kernelClientForTests();
const offset = kernelCamOffset((op, ...args) => geo.call(op, ...args));

const mill: Tool = makeTool('endmill', 'em6', 1);
const ball: Tool = makeTool('ballnose', 'ball3', 2);
const machine = { ...defaultMachineSettings(), lineNumbers: false };
const stock = defaultStock();

/** A shape by its signed distance: negative inside, positive outside. */
type Sdf = (x: number, y: number) => number;

interface Shape {
  curve: Curve2D;
  sdf: Sdf;
}

function segDist(x: number, y: number, a: Vec2, b: Vec2): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const t = Math.max(0, Math.min(1, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

function polygon(points: Vec2[]): Shape {
  return {
    curve: { type: 'polyline', points, closed: true },
    sdf: (x, y) => {
      let d = Infinity;
      let inside = false;
      for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        const [a, b] = [points[j], points[i]];
        d = Math.min(d, segDist(x, y, a, b));
        if (a[1] > y !== b[1] > y && x < ((b[0] - a[0]) * (y - a[1])) / (b[1] - a[1]) + a[0]) inside = !inside;
      }
      return inside ? -d : d;
    },
  };
}

const rect = (x0: number, y0: number, x1: number, y1: number): Shape =>
  polygon([
    [x0, y0],
    [x1, y0],
    [x1, y1],
    [x0, y1],
  ]);
const circle = (cx: number, cy: number, r: number): Shape => ({ curve: { type: 'circle', center: [cx, cy], radius: r }, sdf: (x, y) => Math.hypot(x - cx, y - cy) - r });

function replayToolOf(tool: Tool): ReplayTool {
  if (tool.type === 'endmill') return { shape: 'flat', diameter: tool.diameter };
  if (tool.type === 'ballnose') return { shape: 'ball', diameter: tool.diameter };
  return { shape: 'v', diameter: tool.diameter, angle: tool.tipAngle ?? 90, tip: tool.tipShape === 'flat' ? (tool.tipSize ?? 0) : 0 };
}

function operation(kind: CamOperation['kind'], patch: Partial<CamOperation>, tool: Tool = mill): CamOperation {
  return { ...newOperation(kind, tool, stock, `op-${kind}`, 0), rpm: 18000, feed: 1200, plungeFeed: 300, targets: ['x'], ...patch };
}

function program(path: ToolpathResult, tool: Tool, name = 'Job'): string {
  return writeGcode({ projectName: 'Pruefung', tool, paths: [{ name, path }], stock, machine });
}

async function cut2d(op: CamOperation, shapes: Shape[], box: [number, number, number, number], tool: Tool = mill): Promise<{ stock: ReplayStock; text: string; path: ToolpathResult }> {
  const path = await computeToolpath({ op, tool, curves: shapes.map((s) => s.curve), machine, offset });
  const text = program(path, tool, op.name);
  const replay = new ReplayStock(box[0], box[1], box[2], box[3], 0.05).run(parseNcMoves(text), replayToolOf(tool));
  return { stock: replay, text, path };
}

/** 0 at the stock top where the part is (deeper than the tolerance into it), else nothing to keep. */
const keepWhere =
  (inPart: (x: number, y: number) => number, margin = 0.011) =>
  (x: number, y: number): number =>
    inPart(x, y) < -margin ? 0 : -Infinity;

describeWithKernel('what the written programs cut, replayed on a fine grid', () => {
  describe('contours', () => {
    const plate = rect(10, 10, 110, 60);
    const box: [number, number, number, number] = [0, 0, 120, 70];

    it.each<[string, Partial<CamOperation>]>([
      ['climb, vertical plunges', { climb: true }],
      ['conventional, ramps', { climb: false, plunge: 'ramp', rampAngle: 3 }],
      ['climb, ramps, allowance 0.5', { climb: true, plunge: 'ramp', rampAngle: 5, allowance: 0.5 }],
    ])('an outside contour with tabs, %s, cuts the groove and leaves the part and its tabs', async (_name, patch) => {
      const op = operation('contour', { depth: 6, stepdown: 2, side: 'outside', tabs: { enabled: true, count: 4, width: 6, height: 2 }, ...patch });
      const { stock: s } = await cut2d(op, [plate], box);
      const a = op.allowance;
      // The part grown by the allowance must stay; the groove one tool wide around it is cut.
      const v = judgeCut(s, 3, keepWhere((x, y) => plate.sdf(x, y) - a), (x, y) => {
        const d = plate.sdf(x, y) - a;
        return d > 0.011 && d < 6 ? -6 : NaN;
      });
      expect(v.gouge, `gouge at ${v.gougeAt}`).toBeLessThanOrEqual(0.01);
      expect(s.stats.rapidCut, `rapids cut on lines ${s.stats.rapidLines}`).toBe(0);
      expect(s.stats.deepestPass).toBeLessThanOrEqual(2 + 0.01);
      // What stays in the groove is the tabs, exactly as high as set: 2 mm above the bottom.
      let tabNodes = 0;
      for (let j = 0; j < s.ny; j++) {
        for (let i = 0; i < s.nx; i++) {
          const d = plate.sdf(s.x(i), s.y(j)) - a;
          if (!(d > 0.1 && d < 5.9)) continue;
          const h = s.z[j * s.nx + i];
          if (h > -6 + 0.01) {
            expect(Math.abs(h + 4), `height ${h} at ${s.x(i)}, ${s.y(j)}`).toBeLessThanOrEqual(0.01);
            tabNodes++;
          }
        }
      }
      // Four tabs of 6 mm (less the tool's rounding at their ends) across the 6 mm groove.
      expect(tabNodes * 0.05 * 0.05).toBeGreaterThan(4 * 6 * 5.8 * 0.9);
    }, 60_000);

    it.each<[string, Partial<CamOperation>]>([
      ['climb', { climb: true, plunge: 'ramp' }],
      ['conventional', { climb: false }],
    ])('an inside contour of a rectangular and a round hole, %s, cuts along the hole walls only', async (_name, patch) => {
      const holes = [rect(20, 20, 60, 50), circle(85, 35, 12)];
      const op = operation('contour', { depth: 4, stepdown: 2, side: 'inside', tabs: { enabled: false, count: 4, width: 6, height: 2 }, ...patch });
      const { stock: s } = await cut2d(op, holes, box);
      const inHole = (x: number, y: number) => Math.min(...holes.map((h) => h.sdf(x, y)));
      const v = judgeCut(s, 3, keepWhere((x, y) => -inHole(x, y)), (x, y) => {
        const d = -inHole(x, y);
        return d > 0.011 && d < 6 ? -4 : NaN;
      });
      expect(v.gouge, `gouge at ${v.gougeAt}`).toBeLessThanOrEqual(0.01);
      expect(v.left, `left at ${v.leftAt}`).toBeLessThanOrEqual(0.01);
      expect(s.stats.rapidCut).toBe(0);
      // A ramp enters the material sideways: no move goes straight down into it.
      if (patch.plunge === 'ramp') expect(s.stats.verticalPlunge).toBeLessThanOrEqual(0.01);
    }, 60_000);
  });

  describe('pockets', () => {
    const dumbbell = polygon([
      [0, 0],
      [30, 0],
      [30, 12],
      [45, 12],
      [45, 0],
      [75, 0],
      [75, 30],
      [45, 30],
      [45, 18],
      [30, 18],
      [30, 30],
      [0, 30],
    ]);
    const jobs: [string, Shape[], [number, number, number, number]][] = [
      ['a 60 × 40 pocket with a round island', [rect(0, 0, 60, 40), circle(30, 20, 5)], [-2, -2, 62, 42]],
      ['an R19 round pocket', [circle(20, 20, 19)], [-1, -1, 41, 41]],
      ['an R10.5 round pocket', [circle(12, 12, 10.5)], [0, 0, 24, 24]],
      ['a 60 × 17 slot', [rect(0, 0, 60, 17)], [-2, -2, 62, 19]],
      ['two rooms joined by a narrow neck', [dumbbell], [-2, -2, 77, 32]],
      ['an L-shaped pocket around a square island', [polygon([[0, 0], [50, 0], [50, 20], [20, 20], [20, 50], [0, 50]]), rect(6, 6, 12, 12)], [-2, -2, 52, 52]],
    ];
    // 40 to 95 % of the 6 mm cutter.
    const stepovers = [2.4, 3.6, 4, 4.8, 5.7];
    it.each(jobs.flatMap(([name, shapes, box]) => stepovers.map((e): [string, number, Shape[], [number, number, number, number]] => [name, e, shapes, box])))(
      '%s at a stepover of %s mm leaves nothing the tool can reach and cuts nothing else',
      async (_name, stepover, shapes, box) => {
        const op = operation('pocket', { depth: 3, stepdown: 3, stepover, plunge: 'ramp', rampAngle: 5 });
        const { stock: s } = await cut2d(op, shapes, box);
        // Inside the outline by the even-odd rule, minus the islands.
        const inside = (x: number, y: number): number => {
          const [outer, ...islands] = shapes;
          return Math.max(outer.sdf(x, y), ...islands.map((i) => -i.sdf(x, y)));
        };
        const v = judgeCut(s, 3, keepWhere((x, y) => -inside(x, y)), (x, y) => (inside(x, y) < -0.011 ? -3 : NaN));
        expect(v.gouge, `gouge at ${v.gougeAt}`).toBeLessThanOrEqual(0.01);
        expect(v.left, `left at ${v.leftAt}`).toBeLessThanOrEqual(0.01);
        expect(s.stats.rapidCut).toBe(0);
      },
      60_000,
    );
  });

  describe('text', () => {
    const bytes = readFileSync(new URL('../public/fonts/DroidSans.ttf', import.meta.url));
    const font = parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
    const rings = textOutlines(font, { value: 'ÄBOQ8&', height: 15, align: 'left' }).flatMap((o) => [o.outer, ...o.holes]);
    const shapes = rings.map((r) => polygon(r.map((p): Vec2 => [p[0] + 3, p[1] + 3])));
    /** Signed distance to the letters by the even-odd rule over all their rings. */
    const letters: Sdf = (x, y) => {
      let inside = false;
      let d = Infinity;
      for (const s of shapes) {
        const e = s.sdf(x, y);
        if (e < 0) inside = !inside;
        d = Math.min(d, Math.abs(e));
      }
      return inside ? -d : d;
    };
    const xs = shapes.flatMap((s) => (s.curve as { points: Vec2[] }).points.map((p) => p[0]));
    const box: [number, number, number, number] = [0, 0, Math.max(...xs) + 3, 24];
    /** The distance to the letters at every node of the stock, worked out once. */
    const atNodes = (s: ReplayStock): Sdf => {
      const d = new Float64Array(s.nx * s.ny);
      for (let j = 0; j < s.ny; j++) for (let i = 0; i < s.nx; i++) d[j * s.nx + i] = letters(s.x(i), s.y(j));
      return (x, y) => d[Math.round((y - s.y0) / s.cell) * s.nx + Math.round((x - s.x0) / s.cell)];
    };

    it('pocketed with a 1 mm end mill leaves nothing it can reach and cuts nothing beside the letters', async () => {
      const small: Tool = { ...mill, id: 'em1', diameter: 1, name: 'Schaftfräser 1 mm' };
      const op = operation('pocket', { depth: 1, stepdown: 1, stepover: 0.4, plunge: 'ramp', rampAngle: 5 }, small);
      const { stock: s } = await cut2d(op, shapes, box, small);
      const near = atNodes(s);
      const v = judgeCut(s, 0.5, keepWhere((x, y) => -near(x, y)), (x, y) => (near(x, y) < -0.011 ? -1 : NaN));
      expect(v.gouge, `gouge at ${v.gougeAt}`).toBeLessThanOrEqual(0.01);
      expect(v.left, `left at ${v.leftAt}`).toBeLessThanOrEqual(0.01);
      expect(s.stats.rapidCut).toBe(0);
    }, 120_000);

    it('engraved with a V tool cuts along the outlines only, to the depth on the line', async () => {
      const engraver = makeTool('engraver', 'v', 3);
      const depth = 0.3;
      const op = operation('engrave', { depth, stepdown: depth }, engraver);
      const { stock: s } = await cut2d(op, shapes, box, engraver);
      const near = atNodes(s);
      // The groove's half width at the surface: the flat tip plus the flanks up to the depth.
      const half = 0.1 + depth * Math.tan((15 * Math.PI) / 180);
      let worst = 0;
      let shallow = 0;
      for (let j = 0; j < s.ny; j++) {
        for (let i = 0; i < s.nx; i++) {
          const d = Math.abs(near(s.x(i), s.y(j)));
          const h = s.z[j * s.nx + i];
          if (d > half + 0.011) worst = Math.max(worst, -h);
          if (d < 0.05) shallow = Math.max(shallow, h + depth);
        }
      }
      expect(worst).toBeLessThanOrEqual(0.01);
      expect(shallow).toBeLessThanOrEqual(0.01);
      expect(s.stats.rapidCut).toBe(0);
    }, 120_000);
  });

  describe('drilling', () => {
    it.each([6.1, 10, 12, 14, 20, 24])('a Ø%s hole with a 6 mm cutter is cleared whole, to depth, and nothing beside it', async (d) => {
      const hole = circle(20, 20, d / 2);
      const op = operation('drill', { depth: 8, stepdown: 2, rampAngle: 3 });
      const { stock: s } = await cut2d(op, [hole], [4, 4, 36, 36]);
      const v = judgeCut(s, 3, keepWhere((x, y) => -hole.sdf(x, y)), (x, y) => (hole.sdf(x, y) < -0.011 ? -8 : NaN));
      expect(v.gouge, `gouge at ${v.gougeAt}`).toBeLessThanOrEqual(0.01);
      // A peck hole leaves the 0.05 mm between cutter and wall; a milled one nothing.
      expect(v.left, `left at ${v.leftAt}`).toBeLessThanOrEqual(d === 6.1 ? 8 : 0.01);
      expect(s.at(20, 20)).toBeCloseTo(-8, 6);
      expect(s.stats.rapidCut).toBe(0);
    }, 60_000);
  });

  describe('start depths on untouched stock', () => {
    const engraver = makeTool('engraver', 'v', 3);
    it.each<[string, CamOperation, Shape[], Tool]>([
      ['a pocket from 3 mm', operation('pocket', { depth: 6, startDepth: 3, stepdown: 3, stepover: 2.4 }), [rect(0, 0, 40, 30)], mill],
      ['an outside contour from 3 mm', operation('contour', { depth: 6, startDepth: 3, stepdown: 3, tabs: { enabled: false, count: 4, width: 6, height: 2 } }), [rect(0, 0, 40, 30)], mill],
      ['an engraving from 2 mm', operation('engrave', { depth: 2.5, startDepth: 2, stepdown: 0.5 }, engraver), [rect(5, 5, 35, 25)], engraver],
    ])('%s reaches the stock top at rapid speed only, and goes on at the plunge feed', async (_name, op, shapes, tool) => {
      const { stock: s, text } = await cut2d(op, shapes, [-6, -6, 46, 36], tool);
      expect(s.stats.rapidCut, `rapids cut on lines ${s.stats.rapidLines}`).toBe(0);
      for (const m of parseNcMoves(text)) if (m.g === 0) expect(m.to[2], `line ${m.line}`).toBeGreaterThanOrEqual(0);
    }, 60_000);
  });

  describe('3D finishing', () => {
    /** A height function sampled as a triangle mesh over w × h (world Z, stock underside at 0). */
    function surfaceMesh(w: number, h: number, step: number, z: (x: number, y: number) => number): Mesh3D {
      const nx = Math.round(w / step) + 1;
      const ny = Math.round(h / step) + 1;
      const positions: number[] = [];
      const indices: number[] = [];
      for (let j = 0; j < ny; j++) for (let i = 0; i < nx; i++) positions.push(i * step, j * step, z(i * step, j * step));
      for (let j = 0; j + 1 < ny; j++) {
        for (let i = 0; i + 1 < nx; i++) {
          const k = j * nx + i;
          indices.push(k, k + 1, k + nx + 1, k, k + nx + 1, k + nx);
        }
      }
      return { positions, indices };
    }
    const dome = (x: number): number => 12 + Math.sqrt(500 ** 2 - (x - 50) ** 2) - 500;
    const freeform = (x: number, y: number): number => 10 + 2 * Math.sin(x / 9) * Math.cos(y / 7) + 0.02 * x;

    it.each<[string, (x: number, y: number) => number]>([
      ['a gentle dome', (x) => dome(x)],
      ['a free-form surface', freeform],
    ])('%s with a 3 mm ball does not cut into the surface', (_name, z) => {
      const mesh = surfaceMesh(100, 20, 0.25, z);
      const op = operation('finish3d', { depth: 18, stepover: 1, stepdown: 3 }, ball);
      const path = computeToolpath3D({ op, tool: ball, meshes: [mesh], stock, machine });
      const text = program(path, ball);
      const s = new ReplayStock(0, 0, 100, 20, 0.05).run(parseNcMoves(text), replayToolOf(ball));
      const t = stock.thickness;
      // Where the ball can touch the surface from above without its flank meeting a rim.
      const v = judgeCut(s, 1.5, (x, y) => (x > 2 && x < 98 && y > 2 && y < 18 ? z(x, y) - t : -Infinity), () => NaN);
      expect(v.gouge, `gouge at ${v.gougeAt}`).toBeLessThanOrEqual(0.01);
      expect(s.stats.rapidCut).toBe(0);
    }, 120_000);
  });
});
