import { describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import type { Vec2, Vec3 } from '../geometry/vec';
import { polygonSignedArea } from '../geometry/polygon';
import type { CamOperation, MachineSettings } from './cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import type { CamOffsetFn } from './cam-offset';
import { describeWithKernel, kernelClientForTests } from '../kernel/testing/kernel-process';
import { kernelCamOffset } from './kernel-offset';
import { writeGcode } from './gcode';
import type { NcMove } from './testing/nc-replay';
import { movePoints, parseNcMoves } from './testing/nc-replay';
import { fakeCamOffset } from './testing/offset-fake';
import type { ToolpathMove, ToolpathResult } from './toolpath';
import { depthLevels, estimateMachiningTime, ToolpathBuilder } from './toolpath';
import type { ContourPath } from '../geometry/contour';
import { badAllowanceMessage, badStepoverMessage, computeToolpath, cutClosedContour, missingCurvesMessage, tabIntervals } from './toolpath-2d';
import type { Tool } from './tools';
import { makeTool } from './tools';

const mill: Tool = makeTool('endmill', 'em6', 1);
const machine: MachineSettings = defaultMachineSettings();
const rect = (x0: number, y0: number, x1: number, y1: number): Curve2D => ({
  type: 'polyline',
  points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]],
  closed: true,
});
const circle = (x: number, y: number, d: number): Curve2D => ({ type: 'circle', center: [x, y], radius: d / 2 });

function op(kind: CamOperation['kind'], patch: Partial<CamOperation> = {}): CamOperation {
  return { ...newOperation(kind, mill, defaultStock(), `op-${kind}`, 0), rpm: 18000, feed: 1200, plungeFeed: 300, targets: ['x'], ...patch };
}

const geo = kernelClientForTests();
/** The real kernel's offsets: tool paths are geometry and are tested against it. */
const kernelOffset: CamOffsetFn = kernelCamOffset((name, ...args) => geo.call(name, ...args));

function run(o: CamOperation, curves: Curve2D[], offset: CamOffsetFn = kernelOffset, tool: Tool | null = mill): Promise<ToolpathResult> {
  return computeToolpath({ op: o, tool, curves, machine, offset });
}

/** Signed area of the XY polygon of the moves at one Z. */
function areaAt(moves: ToolpathMove[], z: number): number {
  const pts = moves.filter((m) => m.t !== 'rapid' && Math.abs(m.to[2] - z) < 1e-9).map((m) => m.to);
  return polygonSignedArea(pts);
}

/** Distance from a point to the outline of an axis-aligned rectangle. */
function rectDistance(p: Vec2, x0: number, y0: number, x1: number, y1: number): number {
  const dx = Math.max(x0 - p[0], 0, p[0] - x1);
  const dy = Math.max(y0 - p[1], 0, p[1] - y1);
  return Math.hypot(dx, dy);
}

describe('depth levels and moves', () => {
  it.each<[number, number, number, number[]]>([
    [0, 6, 2.5, [-2, -4, -6]],
    [3, 3, 1, []],
    [0, 5, 0, []],
    [1, 4, 3, [-4]],
  ])('from %s to %s in steps of %s', (start, depth, step, levels) => {
    const got = depthLevels(start, depth, step);
    expect(got.length).toBe(levels.length);
    got.forEach((z, i) => expect(z).toBeCloseTo(levels[i], 12));
  });

  it('drops moves that would not change the position but keeps full circles', () => {
    const b = new ToolpathBuilder(5, 1000, 300);
    b.push({ t: 'rapid', to: [0, 0, 5] });
    b.push({ t: 'feed', to: [0, 0, 5], f: 1000 });
    b.push({ t: 'arc', to: [0, 0, 5], f: 1000, c: [1, 0], cw: false });
    expect(b.moves.map((m) => m.t)).toEqual(['rapid', 'arc']);
  });

  it('estimates run time from lengths and feeds', () => {
    expect(estimateMachiningTime([{ t: 'rapid', to: [3000, 0, 10] }], 3000).minutes).toBeCloseTo(1.1, 12);
    expect(estimateMachiningTime([{ t: 'feed', to: [0, 0, 0], f: 0 }], 3000).minutes).toBeCloseTo(11, 12);
    const circleMove = estimateMachiningTime([{ t: 'arc', to: [10, 0, 10], f: 100, c: [0, 0] }], 3000, [10, 0, 10]);
    expect(circleMove.cutLength).toBeCloseTo(20 * Math.PI, 9);
  });
});

describeWithKernel('contours', () => {
  it('runs an outside contour of 100 × 50 clockwise 3 mm off the rectangle when climb milling', async () => {
    const r = await run(op('contour', { depth: 6, stepdown: 3, tabs: { enabled: false, count: 4, width: 6, height: 2 } }), [rect(0, 0, 100, 50)]);
    expect(r.warnings).toEqual([]);
    const cuts = r.moves.filter((m) => m.t !== 'rapid' && m.to[2] === -6);
    expect(cuts.length).toBeGreaterThan(4);
    for (const m of cuts) expect(rectDistance([m.to[0], m.to[1]], 0, 0, 100, 50)).toBeCloseTo(3, 9);
    expect(areaAt(r.moves, -6)).toBeLessThan(0);
    const conventional = await run(op('contour', { depth: 6, stepdown: 3, climb: false, tabs: { enabled: false, count: 4, width: 6, height: 2 } }), [rect(0, 0, 100, 50)]);
    expect(areaAt(conventional.moves, -6)).toBeGreaterThan(0);
    expect(r.moves[r.moves.length - 1].to[2]).toBe(machine.safeZ);
  });

  it('places four 10 mm tabs at the quarter centres of a 300 mm path, none on 50 mm', () => {
    const o = op('contour', { tabs: { enabled: true, count: 4, width: 4, height: 2 } });
    expect(tabIntervals(300, o, mill, -16)).toEqual([
      [32.5, 42.5],
      [107.5, 117.5],
      [182.5, 192.5],
      [257.5, 267.5],
    ]);
    expect(tabIntervals(50, o, mill, -16)).toEqual([]);
    expect(tabIntervals(300, o, mill, null)).toEqual([]);
  });

  it('lifts over the tabs on the levels below their top', async () => {
    const r = await run(op('contour', { depth: 6, stepdown: 3, tabs: { enabled: true, count: 4, width: 4, height: 2 } }), [rect(0, 0, 100, 50)]);
    const atTab = r.moves.filter((m) => m.t === 'feed' && m.to[2] === -4);
    expect(atTab.length).toBeGreaterThanOrEqual(8);
  });

  describe('ramps and tabs on a 100 × 100 square path', () => {
    const square: ContourPath = {
      segs: [
        { type: 'line', a: [0, 0], b: [100, 0] },
        { type: 'line', a: [100, 0], b: [100, 100] },
        { type: 'line', a: [100, 100], b: [0, 100] },
        { type: 'line', a: [0, 100], b: [0, 0] },
      ],
      closed: true,
    };
    /** Distance along the square of a point on it. */
    const along = ([x, y]: Vec2): number => (Math.abs(y) < 1e-6 ? x : Math.abs(x - 100) < 1e-6 ? 100 + y : Math.abs(y - 100) < 1e-6 ? 300 - x : 400 - y);
    /** Points every 0.1 mm along the feed moves, with Z interpolated. */
    const samples = (moves: ToolpathMove[]): Vec3[] => {
      const out: Vec3[] = [];
      for (let i = 1; i < moves.length; i++) {
        const [a, b] = [moves[i - 1].to, moves[i].to];
        if (moves[i].t === 'rapid') continue;
        const n = Math.max(1, Math.ceil(Math.hypot(b[0] - a[0], b[1] - a[1]) / 0.1));
        for (let k = 0; k <= n; k++) out.push([a[0] + ((b[0] - a[0]) * k) / n, a[1] + ((b[1] - a[1]) * k) / n, a[2] + ((b[2] - a[2]) * k) / n]);
      }
      return out;
    };

    it.each<[string, number, number, number, number]>([
      // depth, stepdown, ramp angle, tab count
      ['the first level below the tabs ramping into the first tab', 4, 4, 5, 4],
      ['a later level starting just before a tab', 18, 6, 2.862, 4],
      ['a later level starting inside a tab', 18, 6, 2.75, 4],
      ['a steep ramp with many tabs', 12, 3, 20, 8],
      ['a flat ramp running over several tabs', 9, 3, 1, 4],
    ])('never ramps below the tab top inside a tab: %s', (_name, depth, stepdown, rampAngle, count) => {
      const o = op('contour', { depth, stepdown, rampAngle, plunge: 'ramp', tabs: { enabled: true, count, width: 4, height: 2 } });
      const tabZ = -(depth - 2);
      const b = new ToolpathBuilder(5, 1200, 300);
      cutClosedContour(b, square, depthLevels(0, depth, stepdown), o, mill, tabZ);
      const tabs = tabIntervals(400, o, mill, tabZ);
      expect(tabs.length).toBe(count);
      const points = samples(b.moves);
      for (const [x, y, z] of points) {
        const u = along([x, y]);
        if (tabs.some(([t0, t1]) => u > t0 + 1e-6 && u < t1 - 1e-6)) expect(z).toBeGreaterThanOrEqual(tabZ - 1e-9);
      }
      // Outside the tabs the whole square is still cut to the final depth.
      const deep = points.filter((p) => Math.abs(p[2] + depth) < 1e-9).map((p) => along([p[0], p[1]]));
      for (let u = 0.5; u < 400; u += 1) {
        if (tabs.some(([t0, t1]) => u > t0 - 0.5 && u < t1 + 0.5)) continue;
        expect(deep.some((v) => Math.abs(v - u) < 0.11)).toBe(true);
      }
    });
  });

  it.each<[string, Partial<CamOperation>, Curve2D[], string]>([
    ['tabs higher than the depth', { depth: 18, tabs: { enabled: true, count: 4, width: 6, height: 20 } }, [rect(0, 0, 100, 50)], 'Steghöhe ist größer als die Tiefe – Stege wirkungslos.'],
    ['an inside contour in a 5 mm circle', { side: 'inside' }, [circle(0, 0, 5)], 'Kontur 1: zu klein für diesen Fräser (innen kein Platz).'],
    ['open curves outside', {}, [{ type: 'line', a: [0, 0], b: [9, 9] }, rect(0, 0, 10, 10)], '1 offene Kurve übersprungen – außen/innen braucht geschlossene Kurven.'],
    ['a depth equal to the start', { depth: 2, startDepth: 2 }, [rect(0, 0, 10, 10)], 'Tiefe ist 0 – nichts zu fräsen.'],
    ['a hole selected with its plate', { side: 'outside' }, [rect(0, 0, 100, 60), circle(50, 30, 24)], '1 Kurve liegt innerhalb einer anderen – als Loch innen fräsen?'],
  ])('warns about %s', async (_name, patch, curves, warning) => {
    const r = await run(op('contour', patch), curves);
    expect(r.warnings).toContain(warning);
  });

  it('cuts open curves on the line back and forth', async () => {
    const r = await run(op('contour', { side: 'on', depth: 2, stepdown: 1 }), [{ type: 'line', a: [10, 0], b: [20, 0] }]);
    const cuts = r.moves.filter((m) => m.t === 'feed' && m.to[1] === 0 && m.f === 1200).map((m) => m.to[0]);
    expect(cuts).toEqual([20, 10]);
  });
});

// These tests are about what the tool path does when the offset service fails or strays, so
// they stand on a pure-TS stand-in that is made to fail on purpose.
describe('a failing offset service', () => {
  const failing: CamOffsetFn = async (profiles, distances) => distances.map(() => ({ failed: true as const, message: 'BRepOffset' }));

  it('fails a contour whose offset fails in the kernel, so that no program leaves it out', async () => {
    const second: CamOffsetFn = async (profiles, distances, separate) =>
      profiles[0].curve.type === 'circle' ? distances.map(() => ({ failed: true as const, message: 'BRepOffset' })) : fakeCamOffset(profiles, distances, separate);
    for (const side of ['outside', 'inside'] as const) {
      await expect(run(op('contour', { side }), [rect(0, 0, 100, 50), circle(50, 25, 20)], second)).rejects.toThrow(
        'Kontur 2: Der Versatz ist im Geometriekern fehlgeschlagen (BRepOffset) – ohne diese Kontur wird kein G-Code geschrieben.',
      );
    }
  });

  it('fails a pocket whose first ring fails in the kernel', async () => {
    await expect(run(op('pocket'), [rect(0, 0, 60, 60)], failing)).rejects.toThrow(
      'Tasche: Der Versatz ist im Geometriekern fehlgeschlagen (BRepOffset) – keine Bahn berechnet.',
    );
  });

  it('says how far a pocket got when a later ring fails', async () => {
    const partly: CamOffsetFn = async (profiles, distances, separate) => {
      const real = await fakeCamOffset(profiles, distances, separate);
      return real.map((o, i) => (distances[i] < -8.5 ? { failed: true as const } : o));
    };
    const r = await run(op('pocket', { stepover: 2 }), [rect(0, 0, 60, 60)], partly);
    expect(r.warnings).toEqual(['Tasche: Der Versatz ist im Geometriekern fehlgeschlagen – nach 3 Bahn(en) abgebrochen, Material bleibt stehen.']);
    expect(r.moves.length).toBeGreaterThan(0);
  });

  /** The real rings, with the ring at `at` mm replaced by one running through the wall at x = 0. */
  const straying = (at: number): CamOffsetFn => async (profiles, distances, separate) => {
    const real = await fakeCamOffset(profiles, distances, separate);
    return real.map((o, i) => (Math.abs(distances[i] + at) < 1e-9 ? [[{ type: 'line' as const, a: [-1, 30] as Vec2, b: [30, 30] as Vec2 }, { type: 'line' as const, a: [30, 30] as Vec2, b: [-1, 30] as Vec2 }]] : o));
  };
  const stray = 'Der Versatz des Geometriekerns verlässt den Bereich, den der Fräser erreichen darf';

  it('fails a pocket whose first ring would leave the pocket, and stops at a later one with a warning', async () => {
    await expect(run(op('pocket', { stepover: 2 }), [rect(0, 0, 60, 60)], straying(3))).rejects.toThrow(`Tasche: ${stray} – keine Bahn berechnet.`);
    const r = await run(op('pocket', { stepover: 2, depth: 2, stepdown: 2 }), [rect(0, 0, 60, 60)], straying(7));
    expect(r.warnings).toEqual([`Tasche: ${stray} – nach 2 Bahn(en) abgebrochen, Material bleibt stehen.`]);
    expect(Math.min(...r.moves.map((m) => m.to[0]))).toBeCloseTo(3, 9);
  });

  /** A stand-in whose first ring is the given square and which has nothing deeper. */
  const ringOf = (pts: Vec2[]): CamOffsetFn => async (_profiles, distances) =>
    distances.map((_d, i) => (i === 0 ? [pts.map((a, k) => ({ type: 'line' as const, a, b: pts[(k + 1) % pts.length] }))] : []));
  it.each<[string, Curve2D[], Vec2[]]>([
    // Each ring is caught by one check alone: the others would let it pass.
    ['runs straight across an island, its ends far from every edge', [rect(0, 0, 60, 60), rect(20, 20, 40, 40)], [[10, 30], [10, 10], [50, 10], [50, 30]]],
    ['lies wholly inside an island, far from its edges', [rect(0, 0, 60, 60), rect(10, 10, 50, 50)], [[20, 20], [40, 20], [40, 40], [20, 40]]],
    ['keeps 2 mm from the wall with a 3 mm tool radius', [rect(0, 0, 60, 60)], [[2, 2], [58, 2], [58, 58], [2, 58]]],
  ])('fails a pocket whose ring %s', async (_name, curves, ring) => {
    await expect(run(op('pocket', { stepover: 2, depth: 2, stepdown: 2 }), curves, ringOf(ring))).rejects.toThrow(`Tasche: ${stray} – keine Bahn berechnet.`);
  });

  it('fails a contour whose offset comes closer to the curve than the tool radius', async () => {
    const near: CamOffsetFn = async (profiles, distances) =>
      distances.map(() => [[{ type: 'arc' as const, a: [8.5, 0] as Vec2, b: [-8.5, 0] as Vec2, c: [0, 0] as Vec2, cw: false }, { type: 'arc' as const, a: [-8.5, 0] as Vec2, b: [8.5, 0] as Vec2, c: [0, 0] as Vec2, cw: false }]]);
    for (const side of ['outside', 'inside'] as const) {
      await expect(run(op('contour', { side }), [circle(0, 0, 20)], near)).rejects.toThrow(`Kontur 1: ${stray}`);
    }
  });

  it('rejects when the whole request fails, and without a tool or curves', async () => {
    const broken: CamOffsetFn = async () => {
      throw new Error('Geometriekern abgestürzt.');
    };
    await expect(run(op('contour'), [rect(0, 0, 10, 10)], broken)).rejects.toThrow('Geometriekern abgestürzt.');
    await expect(run(op('contour'), [rect(0, 0, 10, 10)], kernelOffset, null)).rejects.toThrow('Werkzeug fehlt');
    await expect(run(op('pocket'), [])).rejects.toThrow(missingCurvesMessage);
  });
});

describeWithKernel('pockets', () => {
  it.each([-5, 0, Number.NaN])('refuses a side step of %s instead of cutting outside the outline', async (stepover) => {
    await expect(run(op('pocket', { stepover }), [rect(0, 0, 40, 40)])).rejects.toThrow(badStepoverMessage);
  });

  it('links from ring to ring at depth and lifts only once per level', async () => {
    const r = await run(op('pocket', { stepover: 5, depth: 4, stepdown: 2 }), [rect(0, 0, 60, 60)]);
    const lifts = r.moves.filter((m, i) => i > 0 && m.t === 'rapid' && m.to[2] === machine.safeZ && r.moves[i - 1].to[2] < machine.safeZ);
    expect(lifts.length).toBe(2);
  });

  it.each<[string, Partial<CamOperation>]>([
    ['a pocket', { kind: 'pocket' }],
    ['an outside contour', { kind: 'contour', side: 'outside' }],
    ['an inside contour', { kind: 'contour', side: 'inside' }],
  ])('refuses %s with a negative allowance as large as the tool radius', async (_name, patch) => {
    for (const allowance of [-3, -5]) {
      await expect(run(op(patch.kind ?? 'pocket', { ...patch, allowance }), [rect(0, 0, 40, 40)])).rejects.toThrow(badAllowanceMessage);
    }
    const r = await run(op(patch.kind ?? 'pocket', { ...patch, allowance: -0.5 }), [rect(0, 0, 40, 40)]);
    expect(r.moves.length).toBeGreaterThan(0);
  });

  it('says so when the ring limit leaves material standing', async () => {
    const r = await run(op('pocket', { stepover: 0.01, depth: 1, stepdown: 1 }), [rect(0, 0, 40, 40)]);
    expect(r.warnings).toEqual(['Tasche: nach 400 Bahnen abgebrochen, Material bleibt stehen – seitliche Zustellung größer wählen.']);
  });

  it('cuts rings 5 mm apart around an island', async () => {
    const r = await run(op('pocket', { stepover: 5, depth: 2, stepdown: 2 }), [rect(0, 0, 60, 60), circle(30, 30, 10)]);
    expect(r.warnings).toEqual([]);
    const atDepth = r.moves.filter((m) => m.t !== 'rapid' && m.to[2] === -2);
    // The outline rings run straight along the left edge at x = 3 (tool radius) and 8 (one
    // side step further in); the clean-up between them (the side step is wider than the tool
    // radius) runs only near the corners.
    const along = (x: number) =>
      r.moves.some((m, i) => i > 0 && m.t === 'feed' && m.to[2] === -2 && Math.abs(m.to[0] - x) < 1e-6 && Math.abs(r.moves[i - 1].to[0] - x) < 1e-6 && Math.abs(m.to[1] - r.moves[i - 1].to[1]) > 30);
    expect(along(3)).toBe(true);
    expect(along(8)).toBe(true);
    expect(along(6)).toBe(false);
    const radii = new Set(atDepth.filter((m) => m.t === 'arc').map((m) => Math.round(Math.hypot(m.to[0] - 30, m.to[1] - 30) * 1e6) / 1e6));
    expect(radii.has(8)).toBe(true);
    expect(radii.has(13)).toBe(true);
  });

  it('ramps into the first ring and says when the tool does not fit', async () => {
    const r = await run(op('pocket', { depth: 2, stepdown: 2, rampAngle: 5 }), [rect(0, 0, 60, 29)]);
    // The ramp: plunge-feed moves from the stock top down to the level that travel sideways
    // 2 / tan 5° on the way, and no move straight down into the material.
    const first = r.moves.findIndex((m) => m.t === 'feed' && m.to[2] === 0);
    expect(first).toBeGreaterThan(0);
    let length = 0;
    let i = first + 1;
    for (; r.moves[i].f === 300 && r.moves[i].to[2] > -2 - 1e-9; i++) {
      const [a, b] = [r.moves[i - 1].to, r.moves[i].to];
      expect(Math.hypot(b[0] - a[0], b[1] - a[1])).toBeGreaterThan(0);
      length += Math.hypot(b[0] - a[0], b[1] - a[1]);
      if (b[2] <= -2 + 1e-9) break;
    }
    expect(length).toBeCloseTo(2 / Math.tan((5 * Math.PI) / 180), 6);
    const small = await run(op('pocket'), [circle(0, 0, 5)]);
    expect(small.warnings).toEqual(['Tasche ist zu klein für diesen Fräser.']);
    const open = await run(op('pocket'), [{ type: 'line', a: [0, 0], b: [9, 9] }]);
    expect(open.warnings).toEqual(['Offene Kurven werden bei Taschen ignoriert.']);
  });
});

describeWithKernel('drilling and engraving', () => {
  it('pecks a 6.1 mm hole, mills a 10 mm hole as a helix of r = 2, skips a 5 mm hole', async () => {
    const o = op('drill', { depth: 6, stepdown: 2 });
    const peck = await run(o, [circle(10, 10, 6.1)]);
    expect(peck.moves.some((m) => m.t === 'arc')).toBe(false);
    expect(peck.moves.filter((m) => m.t === 'feed').map((m) => m.to[2])).toEqual([-2, -4, -6]);
    const helix = await run(o, [circle(10, 10, 10)]);
    const arcs = helix.moves.filter((m) => m.t === 'arc');
    expect(arcs.length).toBeGreaterThan(2);
    for (const m of arcs) {
      expect(Math.hypot(m.to[0] - 10, m.to[1] - 10)).toBeCloseTo(2, 12);
      expect(m.cw).toBe(false);
    }
    expect(Math.min(...helix.moves.map((m) => m.to[2]))).toBe(-6);
    const skip = await run(o, [circle(0, 0, 5)]);
    expect(skip.warnings).toEqual(['Bohrung Ø 5 mm ist kleiner als der Fräser – übersprungen.']);
    const other = await run(o, [rect(0, 0, 5, 5)]);
    expect(other.warnings).toEqual(['Bohren nimmt nur Kreise – andere Kurven übersprungen.']);
  });

  it('visits holes nearest first from the origin', async () => {
    const r = await run(op('drill', { depth: 2, stepdown: 2 }), [circle(50, 0, 6), circle(10, 0, 6), circle(30, 0, 6)]);
    const xs = r.moves.filter((m) => m.t === 'feed').map((m) => m.to[0]);
    expect(xs).toEqual([10, 30, 50]);
  });

  it('notes the engraving width of a V tool', async () => {
    const engraver = makeTool('engraver', 'g', 2);
    const r = await run(op('engrave', { depth: 0.5, stepdown: 0.5 }), [circle(0, 0, 10)], kernelOffset, engraver);
    expect(r.warnings).toEqual(['Gravurbreite an der Oberfläche ca. 0,47 mm.']);
    expect(r.moves.filter((m) => m.t === 'arc').length).toBe(2);
  });
});

describeWithKernel('what the written program tells the machine', () => {
  const writer = { ...machine, lineNumbers: false };
  const written = (r: ToolpathResult, tool: Tool = mill) =>
    parseNcMoves(writeGcode({ projectName: 'P', tool, paths: [{ name: 'Op', path: r }], stock: defaultStock(), machine: writer }));
  /** Signed area of the XY track of the cutting moves at one Z, arcs followed. */
  const trackArea = (moves: NcMove[], z: number): number => {
    const pts = moves.filter((m) => m.g !== 0 && Math.abs(m.to[2] - z) < 1e-6 && Math.abs(m.from[2] - z) < 1e-6).flatMap((m) => movePoints(m, 0.01).slice(1));
    return polygonSignedArea(pts.map((p): Vec2 => [p[0], p[1]]));
  };

  it.each<[string, Partial<CamOperation>, Curve2D[], number]>([
    ['an outside contour, climb', { side: 'outside', climb: true }, [rect(0, 0, 60, 40)], -1],
    ['an outside contour, conventional', { side: 'outside', climb: false }, [rect(0, 0, 60, 40)], 1],
    ['an inside contour, climb', { side: 'inside', climb: true }, [rect(0, 0, 60, 40)], 1],
    ['an inside contour, conventional', { side: 'inside', climb: false }, [rect(0, 0, 60, 40)], -1],
    ['a pocket, climb', { kind: 'pocket', climb: true }, [rect(0, 0, 60, 40)], 1],
    ['a pocket, conventional', { kind: 'pocket', climb: false }, [rect(0, 0, 60, 40)], -1],
  ])('runs %s with the part on the right for climb milling, on the left for conventional', async (_name, patch, curves, sign) => {
    const r = await run(op(patch.kind ?? 'contour', { depth: 2, stepdown: 2, tabs: { enabled: false, count: 4, width: 6, height: 2 }, ...patch }), curves);
    expect(Math.sign(trackArea(written(r), -2))).toBe(sign);
  });

  it('follows the clockwise arcs of a polycurve on the line', async () => {
    // A line and a half circle bulging to the left, drawn clockwise.
    const curve: Curve2D = {
      type: 'polycurve',
      segments: [
        { type: 'line', a: [0, 0], b: [10, 0] },
        { type: 'arc', center: [10, 5], radius: 5, start: -Math.PI / 2, sweep: -Math.PI },
      ],
    };
    const distance = ([x, y]: number[]): number =>
      Math.min(x >= 0 && x <= 10 ? Math.abs(y) : Infinity, Math.hypot(x, y), x <= 10 ? Math.abs(Math.hypot(x - 10, y - 5) - 5) : Infinity);
    const r = await run(op('engrave', { depth: 1, stepdown: 1 }), [curve], kernelOffset, makeTool('engraver', 'v', 2));
    const cuts = written(r).filter((m) => m.g !== 0 && m.to[2] < 0 && m.from[2] < 0);
    expect(cuts.some((m) => m.g === 2)).toBe(true);
    for (const m of cuts) for (const p of movePoints(m, 0.001)) expect(distance(p)).toBeLessThanOrEqual(0.01);
  });

  it('lifts a peck drill 1 mm above the stock top between pecks', async () => {
    const r = await run(op('drill', { depth: 6, stepdown: 2 }), [circle(10, 10, 6.1)]);
    const moves = written(r);
    const pecks = moves.filter((m) => m.g === 1 && m.to[2] < 0).map((m) => m.to[2]);
    expect(pecks).toEqual([-2, -4, -6]);
    // After every peck the next move rises, at rapid speed, to 1 mm above the stock.
    moves.forEach((m, i) => {
      if (m.g === 1 && m.to[2] < 0) expect([moves[i + 1].g, moves[i + 1].to[2]]).toEqual([0, 1]);
    });
  });

  it.each<[string, Partial<CamOperation>]>([
    ['a shallow helix angle', { rampAngle: 2, stepdown: 3 }],
    ['a steep helix angle and a small stepdown', { rampAngle: 30, stepdown: 1 }],
  ])('mills a helix no steeper than its angle and no deeper per turn than the stepdown: %s', async (_name, patch) => {
    const o = op('drill', { depth: 6, ...patch });
    const u = 2; // Ø10 hole, 6 mm cutter
    const moves = written(await run(o, [circle(10, 10, 10)]));
    const slopeLimit = Math.min(o.stepdown / (2 * Math.PI * u), 3 * Math.tan(((o.rampAngle as number) * Math.PI) / 180));
    let worst = 0;
    for (const m of moves) {
      if (m.g === 0 || !m.from.every(Number.isFinite)) continue;
      const run2d = Math.hypot(m.to[0] - m.from[0], m.to[1] - m.from[1]);
      if (run2d > 1e-6 && m.to[2] < m.from[2]) worst = Math.max(worst, (m.from[2] - m.to[2]) / run2d);
    }
    // Chords of the flattened helix are a little shorter than the arc they stand for.
    expect(worst).toBeGreaterThan(0);
    expect(worst).toBeLessThanOrEqual(slopeLimit * 1.01 + 0.002);
  });
});
