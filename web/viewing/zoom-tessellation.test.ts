import { describe, expect, it, vi } from 'vitest';
import { Box3, Frustum, Matrix4, OrthographicCamera, PerspectiveCamera, type BufferAttribute } from 'three';
import type { Entity } from '../document/entity';
import type { Curve2D, Nurbs2D } from '../geometry/curve';
import { seededRandom, sketchCurve, svgPath } from '../geometry/testing/curve-fixtures';
import { domainByDefinition, pointByDefinition, sampledDistance } from '../geometry/testing/curve-oracles';
import { pickItemsNear } from '../geometry/picking';
import { tessellateCurve } from '../geometry/tessellate';
import { snapCandidates, type SnapSwitches } from '../snapping/snap-candidates';
import { xyPlane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { DrawingScene } from './drawing-scene';
import { layer } from './testing/scene-fixtures';
import { keptAlongBand, narrowStrokeCoverage, plainStrokeGeometry, strokeGeometryWithin } from './narrow-strokes';
import { strokeRibbon } from '../strokes/ribbon';
import { strokeParts } from '../strokes/stroke-parts';
import { strokeGeometry, strokePointsOf } from './stroke-scene-mesh';
import { detailLevelFor, drawnErrorPx, drawnPoints, fullDetailTolerance, levelTolerance, narrowStrokeWidth, viewPixelSize } from './zoom-tessellation';

/** Distance from p to the segment a–b. */
function segmentDistance(p: Vec2, a: Vec2, b: Vec2): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const f = len2 > 0 ? Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2)) : 0;
  return Math.hypot(p[0] - a[0] - f * dx, p[1] - a[1] - f * dy);
}

/**
 * The farthest a drawn polyline and the exact curve lie apart (both ways:
 * every point of the curve from the drawn line, every point of the drawn
 * line from the curve), the curve taken by its definition densely sampled.
 * Segments are found through a grid of cells of the error in question, so
 * that only a distance above `within` needs no exact value.
 */
function strayOf(c: Curve2D, drawn: readonly Vec2[], within: number, samples = 40000): number {
  const pairs: [Vec2, Vec2][] = [];
  for (let i = 0; i + 1 < drawn.length; i++) pairs.push([drawn[i], drawn[i + 1]]);
  return strayOfPairs(c, drawn.length === 1 ? [[drawn[0], drawn[0]]] : pairs, within, samples);
}

/** strayOf for drawn segments that need not join one to the next. */
function strayOfPairs(c: Curve2D, drawn: readonly (readonly [Vec2, Vec2])[], within: number, samples = 40000): number {
  const [t0, t1] = domainByDefinition(c);
  // Every piece of a polyline or polycurve sampled on its own, its corners exactly.
  const pieces = c.type === 'polyline' || c.type === 'polycurve' ? Math.round(t1 - t0) : 1;
  const per = Math.ceil(samples / pieces);
  const exact: Vec2[] = [];
  for (let i = 0; i < pieces; i++) for (let k = 0; k < per; k++) exact.push(pointByDefinition(c, t0 + ((t1 - t0) * (i + k / per)) / pieces));
  exact.push(pointByDefinition(c, t1));
  // Cells of the error in question, or of a thousandth of the curve's size where that is coarser
  // (a distance below a cell is found exactly, above it only known to be more).
  let size = 0;
  for (const p of exact) size = Math.max(size, Math.abs(p[0] - exact[0][0]), Math.abs(p[1] - exact[0][1]));
  const cell = Math.max(within, size / 1000, 1e-6);
  const grid = (pairs: readonly (readonly [Vec2, Vec2])[]) => {
    const g = new Map<string, number[]>();
    for (let i = 0; i < pairs.length; i++) {
      const [a, b] = pairs[i];
      for (let x = Math.floor(Math.min(a[0], b[0]) / cell) - 1; x <= Math.floor(Math.max(a[0], b[0]) / cell) + 1; x++) {
        for (let y = Math.floor(Math.min(a[1], b[1]) / cell) - 1; y <= Math.floor(Math.max(a[1], b[1]) / cell) + 1; y++) {
          const key = `${x},${y}`;
          const list = g.get(key);
          if (list) list.push(i);
          else g.set(key, [i]);
        }
      }
    }
    return g;
  };
  const farthest = (from: readonly Vec2[], to: readonly (readonly [Vec2, Vec2])[]) => {
    const g = grid(to);
    let worst = 0;
    for (const p of from) {
      const near = g.get(`${Math.floor(p[0] / cell)},${Math.floor(p[1] / cell)}`) ?? [];
      let d = Infinity;
      for (const i of near) d = Math.min(d, segmentDistance(p, to[i][0], to[i][1]));
      // Not near any segment: farther than a cell, which is all the test needs to know.
      worst = Math.max(worst, Number.isFinite(d) ? d : 2 * cell);
    }
    return worst;
  };
  const onDrawn: Vec2[] = [];
  for (const [a, b] of drawn) for (let k = 0; k <= 32; k++) onDrawn.push([a[0] + ((b[0] - a[0]) * k) / 32, a[1] + ((b[1] - a[1]) * k) / 32]);
  const exactPairs: [Vec2, Vec2][] = [];
  // The exact curve's samples joined only within a piece: a gap between pieces is no part of it.
  for (let i = 0; i < pieces; i++) for (let k = 0; k < per; k++) exactPairs.push([exact[i * per + k], i + 1 < pieces && k + 1 === per ? pointByDefinition(c, t0 + ((t1 - t0) * (i + 1 - 1e-9)) / pieces) : exact[i * per + k + 1]]);
  return Math.max(farthest(exact, drawn), farthest(onDrawn, exactPairs));
}

/**
 * strayOfPairs within a rectangle (x0, y0, x1, y1) of the plane: how far
 * the exact curve's points in it lie from the drawn segments and the drawn
 * points in it from the exact curve; null when the curve does not pass
 * through it. The curve is sampled by its definition, densely where a first
 * coarse pass (of `coarse` steps) finds it near the rectangle.
 */
function strayInRect(c: Curve2D, drawn: readonly (readonly [Vec2, Vec2])[], within: number, rect: readonly [number, number, number, number], coarse = 400000): number | null {
  const [t0, t1] = domainByDefinition(c);
  const inside = (p: Vec2, m: number) => p[0] >= rect[0] - m && p[0] <= rect[2] + m && p[1] >= rect[1] - m && p[1] <= rect[3] + m;
  const exactPairs: [Vec2, Vec2][] = [];
  const exact: Vec2[] = [];
  let prev = pointByDefinition(c, t0);
  for (let k = 1; k <= coarse; k++) {
    const next = pointByDefinition(c, t0 + ((t1 - t0) * k) / coarse);
    const step = Math.hypot(next[0] - prev[0], next[1] - prev[1]);
    if (inside(prev, step + 1) || inside(next, step + 1)) {
      let a = prev;
      for (let j = 1; j <= 400; j++) {
        const b = pointByDefinition(c, t0 + ((t1 - t0) * (k - 1 + j / 400)) / coarse);
        exactPairs.push([a, b]);
        if (inside(a, 0)) exact.push(a);
        a = b;
      }
    }
    prev = next;
  }
  if (exact.length === 0) return null;
  const onDrawn: Vec2[] = [];
  for (const [a, b] of drawn) {
    for (let k = 0; k <= 32; k++) {
      const p: Vec2 = [a[0] + ((b[0] - a[0]) * k) / 32, a[1] + ((b[1] - a[1]) * k) / 32];
      if (inside(p, 0)) onDrawn.push(p);
    }
  }
  const near = (pairs: readonly (readonly [Vec2, Vec2])[]) => pairs.filter(([a, b]) => inside(a, 1) || inside(b, 1) || Math.hypot(b[0] - a[0], b[1] - a[1]) > 1);
  return Math.max(farthestFrom(exact, near(drawn), within), farthestFrom(onDrawn, near(exactPairs), within));
}

/** The farthest any of the points lies from the segments, found through a grid of cells of `within` (beyond two cells: known to be more). */
function farthestFrom(from: readonly Vec2[], to: readonly (readonly [Vec2, Vec2])[], within: number): number {
  const cell = within;
  const g = new Map<string, number[]>();
  to.forEach(([a, b], i) => {
    // A segment far longer than the cells is looked at from every point instead.
    if (Math.hypot(b[0] - a[0], b[1] - a[1]) > 1000 * cell) {
      const list = g.get('long') ?? [];
      list.push(i);
      g.set('long', list);
      return;
    }
    for (let x = Math.floor(Math.min(a[0], b[0]) / cell) - 1; x <= Math.floor(Math.max(a[0], b[0]) / cell) + 1; x++) {
      for (let y = Math.floor(Math.min(a[1], b[1]) / cell) - 1; y <= Math.floor(Math.max(a[1], b[1]) / cell) + 1; y++) {
        const key = `${x},${y}`;
        const list = g.get(key);
        if (list) list.push(i);
        else g.set(key, [i]);
      }
    }
  });
  const long = g.get('long') ?? [];
  let worst = 0;
  for (const p of from) {
    let d = Infinity;
    for (const i of g.get(`${Math.floor(p[0] / cell)},${Math.floor(p[1] / cell)}`) ?? []) d = Math.min(d, segmentDistance(p, to[i][0], to[i][1]));
    for (const i of long) d = Math.min(d, segmentDistance(p, to[i][0], to[i][1]));
    worst = Math.max(worst, Number.isFinite(d) ? d : 2 * cell);
  }
  return worst;
}

const rnd = seededRandom(45);
const strokePoints = Array.from({ length: 120 }, (_, i): Vec2 => [i * 0.6, 4 * Math.sin(i / 7) + 0.3 * Math.sin(i * 1.7)]);
const curves: [string, Curve2D][] = [
  ['line', { type: 'line', a: [0, 0], b: [15, 7] }],
  ['sketch stroke of 120 points', { type: 'polyline', points: strokePoints, closed: false }],
  ['closed polyline of 60 points', { type: 'polyline', points: Array.from({ length: 60 }, (_, j): Vec2 => [12 * Math.cos(j / 9.55) + 2 * Math.sin(5 * j), 12 * Math.sin(j / 9.55)]), closed: true }],
  ['arc', { type: 'arc', center: [3, -2], radius: 6, start: 0.4, sweep: 2 }],
  ['clockwise arc of a large radius', { type: 'arc', center: [0, 0], radius: 800, start: 1, sweep: -0.5 }],
  ['small circle', { type: 'circle', center: [1, 1], radius: 4 }],
  ['circle of 500 mm', { type: 'circle', center: [0, 0], radius: 500 }],
  ['thin rotated ellipse', { type: 'ellipse', center: [2, 3], rx: 40, ry: 3, rotation: 0.7, start: 0, sweep: 2 * Math.PI }],
  ['clockwise elliptic arc', { type: 'ellipse', center: [0, 0], rx: 5, ry: 9, rotation: -0.3, start: 2, sweep: -3 }],
  ['converted stroke (cubic B-spline of 45 points)', sketchCurve(rnd, 0, 0, 80, 0.3)],
  ['rational quadratic', { type: 'nurbs', degree: 2, points: [[0, 0], [10, 20], [30, 10]], knots: [0, 0, 0, 1, 1, 1], weights: [1, 0.3, 2] }],
  ['SVG path of lines and Béziers', svgPath(rnd, 0, 0, 30)],
  [
    'bulged polyline (lines and arcs)',
    {
      type: 'polycurve',
      segments: [
        { type: 'line', a: [0, 0], b: [20, 0] },
        { type: 'arc', center: [20, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI },
        { type: 'line', a: [20, 10], b: [0, 10] },
        { type: 'arc', center: [0, 5], radius: 5, start: Math.PI / 2, sweep: 0.3 },
      ],
    },
  ],
];
/** Sizes of a pixel (mm): from a view 4 mm across to one of a whole site. */
const pixelSizes = [0.005, 0.05, 0.2, 0.6, 1.7, 8, 60, 500];

describe('drawing by zoom', () => {
  it('draws every kind of curve within a quarter pixel of the exact curve, with fewer segments the farther out', () => {
    for (const [name, c] of curves) {
      let before = Infinity;
      const full = drawnPoints(c, fullDetailTolerance).length;
      for (const size of pixelSizes) {
        const level = detailLevelFor(size);
        const tol = levelTolerance(level);
        // The level is the coarsest whose chord error is a quarter pixel at most.
        expect(tol, `${name} at ${size} mm/px`).toBeLessThanOrEqual(drawnErrorPx * size);
        expect(levelTolerance(level + 1), `${name} at ${size} mm/px`).toBeGreaterThan(drawnErrorPx * size);
        const pts = drawnPoints(c, tol);
        const allowed = drawnErrorPx * size;
        expect(strayOf(c, pts, allowed), `${name} at ${size} mm/px`).toBeLessThanOrEqual(allowed * 1.001);
        expect(pts.length, `${name} at ${size} mm/px`).toBeLessThanOrEqual(before);
        before = pts.length;
      }
      // A curve that is not one straight piece loses segments in a view of a whole drawing.
      if (c.type !== 'line') expect(drawnPoints(c, levelTolerance(detailLevelFor(1.7))).length, name).toBeLessThan(full);
    }
  });

  it('takes the pixel size of an orthographic view, and of a perspective one where it sees the drawing nearest', () => {
    const ortho = new OrthographicCamera(-200, 200, 150, -150);
    ortho.zoom = 2;
    expect(viewPixelSize(ortho, 600, null)).toBeCloseTo(300 / 2 / 600, 12);
    const persp = new PerspectiveCamera(60, 1.5, 1, 10000);
    persp.position.set(0, -300, 400);
    // The box's nearest point to (0, -300, 400) is (0, -100, 0): 447.2 mm away.
    const d = Math.hypot(200, 400);
    expect(viewPixelSize(persp, 500, [-100, -100, 0, 100, 100, 0])).toBeCloseTo((2 * d * Math.tan(Math.PI / 6)) / 500, 9);
    // A camera inside the box sees the drawing at its near plane.
    persp.position.set(0, 0, 0);
    expect(viewPixelSize(persp, 500, [-100, -100, -1, 100, 100, 1])).toBeCloseTo((2 * Math.tan(Math.PI / 6)) / 500, 9);
  });
});

let serial = 0;
const entityOf = (curve: Curve2D): Entity => ({ id: `z${++serial}`, layerId: 'L', plane: xyPlane, curve });

/** A top view `width` mm across, 600 px high, centred on the origin. */
function topView(width: number): { camera: OrthographicCamera; heightPx: number; pixel: number } {
  const heightPx = 600;
  const camera = new OrthographicCamera(-width / 2, width / 2, (width * 0.375) / 2, -(width * 0.375) / 2, 0.1, 2000);
  // Above the sheet, looking down on it.
  camera.position.set(0, 0, 1000);
  camera.updateMatrixWorld();
  return { camera, heightPx, pixel: (width * 0.375) / heightPx };
}

/** Two frames of the view: the first notes what the view needs, the second follows it. */
/** Two frames of the view, and the re-tessellation they start left to finish (as in idle time). */
function drawFrames(scene: DrawingScene, view: { camera: OrthographicCamera; heightPx: number }): void {
  for (let f = 0; f < 2; f++) {
    scene.beginFrame();
    scene.prepareView(view.camera, view.heightPx);
  }
  while (scene.relayPending) scene.relaySome(50);
}

/** The drawn segment pairs of an entity as a chain of points in its plane (xy). */
function drawnChain(scene: DrawingScene, id: string): Vec2[] {
  const s = scene.lineOf(id)!.segments;
  const out: Vec2[] = [];
  for (let i = 0; i < s.length; i += 6) {
    if (i === 0) out.push([s[0], s[1]]);
    out.push([s[i + 3], s[i + 4]]);
  }
  return out;
}

/** The drawn segments of an entity as pairs of points in its plane (xy). */
function drawnPairs(scene: DrawingScene, id: string): [Vec2, Vec2][] {
  const s = scene.lineOf(id)?.segments ?? [];
  const out: [Vec2, Vec2][] = [];
  for (let i = 0; i < s.length; i += 6) out.push([[s[i], s[i + 1]], [s[i + 3], s[i + 4]]]);
  return out;
}

const allOn: SnapSwitches = {
  enabled: true,
  kinds: { end: true, mid: true, center: true, quadrant: true, near: true, intersection: true, perpendicular: true },
};

describe('the drawing scene by zoom', () => {
  it('draws each entity for the view it is seen in, while picking and snapping keep to the exact curves', () => {
    const entities = curves.map(([, c]) => entityOf(c));
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    const fullSegments = scene.lineBatches.reduce((n, b) => n + b.geometry.drawRange.count, 0);
    const pickAll = (pixel: number) => {
      const project = (p: readonly number[]): [number, number] => [p[0] / pixel, -p[1] / pixel];
      const out: { picked: string[]; snaps: unknown }[] = [];
      for (let x = -60; x <= 60; x += 5) {
        for (let y = -30; y <= 30; y += 5) {
          const screen: [number, number] = [x / pixel, -y / pixel];
          out.push({
            picked: pickItemsNear(scene, project, screen, 8).map((h) => h.item.entity.id).sort(),
            snaps: snapCandidates(scene, project, screen, allOn, [0, 0, 0], 8),
          });
        }
      }
      return out;
    };
    const atFullDetail = pickAll(0.1);
    // A close view (20 mm across): what it sees is drawn for its scale, finer than full detail; the rest stays at full detail.
    const close = topView(20);
    drawFrames(scene, close);
    expect(scene.detailLevel).toBe(detailLevelFor(close.pixel));
    expect(scene.detailLevel).toBeLessThan(0);
    let outside = 0;
    for (const [i, [name, c]] of curves.entries()) {
      const [t0, t1] = domainByDefinition(c);
      const seen = Array.from({ length: 4001 }, (_, k) => pointByDefinition(c, t0 + ((t1 - t0) * k) / 4000));
      const xs = seen.map((p) => p[0]);
      const ys = seen.map((p) => p[1]);
      const inView = Math.min(...xs) <= 10 && Math.max(...xs) >= -10 && Math.min(...ys) <= 3.75 && Math.max(...ys) >= -3.75;
      const chain = drawnChain(scene, entities[i].id);
      if (inView) expect(strayOf(c, chain, drawnErrorPx * close.pixel), `${name}, close view`).toBeLessThanOrEqual(drawnErrorPx * close.pixel * 1.001);
      else {
        outside++;
        expect(chain.length, `${name}, out of the close view`).toBe(drawnPoints(c, fullDetailTolerance).length);
      }
    }
    expect(outside).toBe(1);
    expect(pickAll(0.1), 'close view').toEqual(atFullDetail);
    // Panned to the arc of 800 mm: it is drawn for the close view now, and what the view left goes back to full detail.
    const farArc = curves.findIndex(([name]) => name === 'clockwise arc of a large radius');
    const smallCircle = curves.findIndex(([name]) => name === 'small circle');
    close.camera.position.set(800 * Math.cos(0.75), 800 * Math.sin(0.75), 1000);
    close.camera.updateMatrixWorld();
    drawFrames(scene, close);
    const allowed = drawnErrorPx * close.pixel;
    expect(strayOf(curves[farArc][1], drawnChain(scene, entities[farArc].id), allowed)).toBeLessThanOrEqual(allowed * 1.001);
    expect(drawnChain(scene, entities[smallCircle].id).length).toBe(drawnPoints(curves[smallCircle][1], fullDetailTolerance).length);
    let last = fullSegments;
    for (const width of [400, 1600, 12000]) {
      const view = topView(width);
      drawFrames(scene, view);
      expect(scene.detailLevel, `${width} mm across`).toBe(detailLevelFor(view.pixel));
      for (const [i, [name, c]] of curves.entries()) {
        const allowed = drawnErrorPx * view.pixel;
        expect(strayOf(c, drawnChain(scene, entities[i].id), allowed), `${name}, view ${width} mm across`).toBeLessThanOrEqual(allowed * 1.001);
      }
      // What the views send shrinks with zooming out; the buffers hold what is drawn and no more.
      const sent = scene.lineBatches.reduce((n, b) => n + b.geometry.drawRange.count, 0);
      expect(sent, `${width} mm across`).toBeLessThan(last);
      for (const b of scene.lineBatches) expect(b.geometry.getAttribute('position').count).toBeLessThanOrEqual(Math.max(32, 2 * b.geometry.drawRange.count));
      last = sent;
      // Picking and snapping at a given scale answer as at full detail.
      expect(pickAll(0.1), `${width} mm across`).toEqual(atFullDetail);
    }
    // And those answers are the exact curves': an entity is picked when its curve passes within the radius.
    const pixel = 0.1;
    for (let x = -60; x <= 60; x += 6) {
      for (let y = -30; y <= 30; y += 6) {
        const screen: [number, number] = [x / pixel, -y / pixel];
        const picked = new Set(pickItemsNear(scene, (p) => [p[0] / pixel, -p[1] / pixel], screen, 8).map((h) => h.item.entity.id));
        for (const e of entities) {
          const d = sampledDistance(e.curve, [x, y], 4000) / pixel;
          if (d < 8 - 0.5) expect(picked.has(e.id), `${e.id} at (${x}, ${y}), ${d.toFixed(2)} px away`).toBe(true);
          if (d > 8 + 0.5) expect(picked.has(e.id), `${e.id} at (${x}, ${y}), ${d.toFixed(2)} px away`).toBe(false);
        }
      }
    }
  });

  it('draws a polycurve whose pieces do not meet with its gaps open, at every scale', () => {
    // A bulged outline of lines and arcs opened at two places: 6 mm at the top, 0.5 mm on the left.
    const gapped: Curve2D = {
      type: 'polycurve',
      segments: [
        { type: 'line', a: [0, 0], b: [20, 0] },
        { type: 'arc', center: [20, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI },
        { type: 'line', a: [14, 10], b: [0, 10] },
        { type: 'arc', center: [0, 5], radius: 5, start: Math.PI / 2, sweep: 0.9 * Math.PI },
        { type: 'line', a: [-0.5, 0], b: [-0.2, 0] },
      ],
    };
    const e = entityOf(gapped);
    const scene = new DrawingScene();
    scene.update([e], [layer('L')]);
    const pairsOf = (): [Vec2, Vec2][] => {
      const s = scene.lineOf(e.id)!.segments;
      const out: [Vec2, Vec2][] = [];
      for (let i = 0; i < s.length; i += 6) out.push([[s[i], s[i + 1]], [s[i + 3], s[i + 4]]]);
      return out;
    };
    // As built, before any view; then views closer than, at and farther than full detail, the close one over the gap.
    expect(strayOfPairs(gapped, pairsOf(), fullDetailTolerance)).toBeLessThanOrEqual(fullDetailTolerance * 1.001);
    for (const width of [20, 160, 1600, 12000]) {
      const view = topView(width);
      view.camera.position.set(17, 8, 1000);
      view.camera.updateMatrixWorld();
      drawFrames(scene, view);
      while (scene.relayPending) scene.relaySome(50);
      expect(scene.detailLevel, `${width} mm across`).toBe(detailLevelFor(view.pixel));
      const allowed = drawnErrorPx * view.pixel;
      expect(strayOfPairs(gapped, pairsOf(), allowed), `${width} mm across`).toBeLessThanOrEqual(allowed * 1.001);
    }
  });

  it('draws curves far too long for the close view where it sees them, within a quarter pixel there, and follows it', () => {
    // Arcs of kilometres through a view 4 mm across: whole, each would take thousands of pieces at its scale.
    const long: [string, Curve2D][] = [
      ['circle of 5 m', { type: 'circle', center: [0, -5000], radius: 5000 }],
      ['arc of 100 m', { type: 'arc', center: [1, 1e5], radius: 1e5, start: -Math.PI / 2 - 1, sweep: 2 }],
      ['ellipse of 8 m', { type: 'ellipse', center: [-1, -3000], rx: 4000, ry: 3000, rotation: 0, start: 0, sweep: 2 * Math.PI }],
    ];
    const entities = long.map(([, c]) => entityOf(c));
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    const view = topView(4);
    const allowed = drawnErrorPx * view.pixel;
    for (const [x, y] of [[0, 0], [1.5, 0.2], [300, -5000 + Math.sqrt(5000 ** 2 - 300 ** 2)]]) {
      view.camera.position.set(x, y, 1000);
      view.camera.updateMatrixWorld();
      drawFrames(scene, view);
      const rect = [x - 2, y - 0.75, x + 2, y + 0.75] as const;
      let seen = 0;
      for (const [i, [name, c]] of long.entries()) {
        const s = scene.lineOf(entities[i].id)!.segments;
        const pairs: [Vec2, Vec2][] = [];
        for (let k = 0; k < s.length; k += 6) pairs.push([[s[k], s[k + 1]], [s[k + 3], s[k + 4]]]);
        const stray = strayInRect(c, pairs, allowed, rect);
        if (stray === null) continue;
        seen++;
        expect(stray, `${name} at (${x}, ${y})`).toBeLessThanOrEqual(allowed * 1.001);
        // What is kept of the curve is bounded by what the view shows, not by the curve's length.
        expect(pairs.length, `${name} at (${x}, ${y})`).toBeLessThan(600);
      }
      expect(seen, `at (${x}, ${y})`).toBe(x === 300 ? 2 : 3);
    }
    // Zoomed out far enough to draw them whole: whole again, at that scale.
    const far = topView(40000);
    drawFrames(scene, far);
    while (scene.relayPending) scene.relaySome(50);
    for (const [i, [name, c]] of long.entries()) {
      if (c.type === 'arc') continue;
      expect(strayOf(c, drawnChain(scene, entities[i].id), drawnErrorPx * far.pixel), name).toBeLessThanOrEqual(drawnErrorPx * far.pixel * 1.001);
    }
  });

  it('draws B-splines and polylines far too long for the close view where it sees them, within a quarter pixel there, and whole again from afar', () => {
    // Each put through a point near the origin (where the drawn single-precision coordinates are fine enough for the view).
    const moved = (c: Curve2D, by: Vec2): Curve2D => {
      const at = (q: Vec2): Vec2 => [q[0] + by[0], q[1] + by[1]];
      if (c.type === 'nurbs' || c.type === 'polyline') return { ...c, points: c.points.map(at) };
      if (c.type === 'line') return { ...c, a: at(c.a), b: at(c.b) };
      if (c.type === 'polycurve') return { type: 'polycurve', segments: c.segments.map((s) => moved(s, by) as typeof s) };
      throw new Error(c.type);
    };
    const through = (c: Curve2D, t: number, to: Vec2): Curve2D => {
      const q = pointByDefinition(c, t);
      return moved(c, [to[0] - q[0], to[1] - q[1]]);
    };
    const wide: Curve2D = { type: 'nurbs', degree: 3, points: [[-1e6, -3e5], [-3e5, 6e5], [4e5, -5e5], [1e6, 2e5]], knots: [0, 0, 0, 0, 1, 1, 1, 1] };
    const wave = Array.from({ length: 201 }, (_, i): Vec2 => [-10000 + 100 * i, 40 * (-1) ** i]);
    const waveKnots = [0, 0, 0, ...Array.from({ length: 199 }, (_, i) => i), 198, 198, 198];
    // [name, curve, parameters the view is centred on, coarse steps of the oracle's first pass]
    const cases: [string, Curve2D, number[], number][] = [
      ['cubic of 2 km', through(wide, 0.5, [0, 0]), [0.5, 0.5000015], 400000],
      ['rational quarter of a circle of 10 km', through({ type: 'nurbs', degree: 2, points: [[0, 0], [1e7, 1e7], [2e7, 0]], knots: [0, 0, 0, 1, 1, 1], weights: [1, Math.SQRT1_2, 1] }, 0.3, [0, 8]), [0.3], 400000],
      ['cubic of 198 spans', through({ type: 'nurbs', degree: 3, points: wave, knots: waveKnots }, 99.4, [0, 16]), [99.4, 99.41], 40000],
      ['polycurve of a 2 km cubic and a line', through({ type: 'polycurve', segments: [wide as Nurbs2D, { type: 'line', a: [1e6, 2e5], b: [1.2e6, 2e5] }] }, 0.31, [0, -8]), [0.31], 400000],
      ['polyline of 100,000 points', { type: 'polyline', points: Array.from({ length: 100001 }, (_, i): Vec2 => [-10000 + 0.2 * i, 24 + 20 * Math.sin((0.2 * i - 10000) / 30)]), closed: false }, [50000, 50004.5], 400000],
    ];
    const entities = cases.map(([, c]) => entityOf(c));
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    const view = topView(4);
    const allowed = drawnErrorPx * view.pixel;
    for (const [k, [, curve, ts]] of cases.entries()) {
      for (const t of ts) {
        const [x, y] = pointByDefinition(curve, t);
        view.camera.position.set(x, y, 1000);
        view.camera.updateMatrixWorld();
        drawFrames(scene, view);
        const rect = [x - 2, y - 0.75, x + 2, y + 0.75] as const;
        for (const [i, [name, c, , coarse]] of cases.entries()) {
          const pairs = drawnPairs(scene, entities[i].id);
          // What is kept of the curve is bounded by what the view shows, not by the curve's length.
          expect(pairs.length, `${name} seen at ${cases[k][0]} ${t}`).toBeLessThan(600);
          if (i !== k) continue;
          const stray = strayInRect(c, pairs, allowed, rect, coarse);
          expect(stray, `${name} at ${t}`).not.toBeNull();
          expect(stray!, `${name} at ${t}`).toBeLessThanOrEqual(allowed * 1.001);
        }
      }
    }
    // From 4 km away: whole, at that scale.
    const far = topView(4e6);
    drawFrames(scene, far);
    for (const [i, [name, c]] of cases.entries()) {
      const pairs = drawnPairs(scene, entities[i].id);
      expect(pairs.length, name).toBeLessThan(600);
      expect(strayOfPairs(c, pairs, drawnErrorPx * far.pixel), name).toBeLessThanOrEqual(drawnErrorPx * far.pixel * 1.001);
    }
  });

  it('draws what no close view sees at the scale of the other views that see it, not at full detail', () => {
    const circles: Curve2D[] = [];
    for (let i = 0; i < 30; i++) for (let j = 0; j < 30; j++) circles.push({ type: 'circle', center: [10 * i, 10 * j], radius: 3.5 });
    const entities = circles.map(entityOf);
    // Strokes and a filled outline away from the close view.
    const strokePoints = Array.from({ length: 45 }, (_, j): Vec2 => [40 + j * 0.8, 200 + 6 * Math.sin(j / 6)]);
    const areas: Entity[] = [
      ...(['marker', 'chalk', 'ink'] as const).map((brush, k): Entity => ({ id: `far-${brush}`, layerId: 'L', plane: xyPlane, curve: { type: 'polyline', points: strokePoints.map(([x, y]) => [x, y + 12 * k]), closed: false }, sketch: { brush, color: '#1565c0', opacity: 0.8, width: 3, pressure: strokePoints.map((_, j) => 0.4 + 0.3 * Math.sin(j / 9)) } })),
      { id: 'far-fill', layerId: 'L', plane: xyPlane, curve: { type: 'polyline', points: Array.from({ length: 60 }, (_, j): Vec2 => [250 + 12 * Math.cos((j / 60) * 2 * Math.PI), 60 + 12 * Math.sin((j / 60) * 2 * Math.PI)]), closed: true }, fill: '#e0584c', fillOpacity: 0.8 },
    ];
    const scene = new DrawingScene();
    scene.update([...entities, ...areas], [layer('L')]);
    while (scene.buildsPending) scene.buildSome(50);
    // A view 4 mm across on the rim of one circle, and one of the whole drawing beside it.
    const close = topView(4);
    close.camera.position.set(103.5, 100, 1000);
    close.camera.updateMatrixWorld();
    const whole = topView(1000);
    whole.camera.position.set(150, 150, 1000);
    whole.camera.updateMatrixWorld();
    const frustumOf = (camera: OrthographicCamera) => new Frustum().setFromProjectionMatrix(new Matrix4().multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse));
    const [closeSees, wholeSees] = [frustumOf(close.camera), frustumOf(whole.camera)];
    for (let f = 0; f < 2; f++) {
      scene.beginFrame();
      scene.prepareView(close.camera, close.heightPx);
      scene.prepareView(whole.camera, whole.heightPx);
    }
    while (scene.relayPending) scene.relaySome(50);
    let held = 0;
    let full = 0;
    let seenClose = 0;
    circles.forEach((c, k) => {
      const pairs = drawnPairs(scene, entities[k].id);
      const fullPieces = tessellateCurve(c, fullDetailTolerance).pts.length - 1;
      held += pairs.length;
      full += fullPieces;
      const [x, y] = c.type === 'circle' ? c.center : [0, 0];
      const box = new Box3().setFromArray([x - 3.5, y - 3.5, 0, x + 3.5, y + 3.5, 0]);
      if (closeSees.intersectsBox(box)) {
        seenClose++;
        return;
      }
      expect(wholeSees.intersectsBox(box)).toBe(true);
      const allowed = drawnErrorPx * whole.pixel;
      expect(strayOfPairs(c, pairs, allowed, 4000), `circle ${k}`).toBeLessThanOrEqual(allowed * 1.001);
      expect(pairs.length, `circle ${k}`).toBeLessThan(fullPieces / 2);
    });
    expect(seenClose).toBeGreaterThan(0);
    expect(held).toBeLessThan(full / 2);
    // What the close view does not see is drawn as the view of the whole drawing alone draws it.
    const alone = new DrawingScene();
    alone.update([...entities, ...areas], [layer('L')]);
    while (alone.buildsPending) alone.buildSome(50);
    drawFrames(alone, whole);
    for (const e of areas) {
      const kind = e.sketch ? 'stroke' : 'fill';
      expect(scene.areaOf(e.id, kind)!.triangles, e.id).toEqual(alone.areaOf(e.id, kind)!.triangles);
      expect(scene.areaOf(e.id, kind)!.opacity, e.id).toBe(alone.areaOf(e.id, kind)!.opacity);
    }
    circles.forEach((c, k) => {
      const box = new Box3().setFromArray([(c as { center: Vec2 }).center[0] - 3.5, (c as { center: Vec2 }).center[1] - 3.5, 0, (c as { center: Vec2 }).center[0] + 3.5, (c as { center: Vec2 }).center[1] + 3.5, 0]);
      if (!closeSees.intersectsBox(box)) expect(drawnPairs(scene, entities[k].id), `circle ${k}`).toEqual(drawnPairs(alone, entities[k].id));
    });
  });

  it('tessellates a first drawing once, for the level the views want of it, after frames of the empty drawing', () => {
    const rnd = seededRandom(11);
    const entities = Array.from({ length: 300 }, () => entityOf({ type: 'circle', center: [rnd() * 1000, rnd() * 600], radius: 2 + 8 * rnd() }));
    const top = topView(1600);
    const persp = new PerspectiveCamera(45, 1.5, 0.1, 20000);
    persp.position.set(500, -900, 900);
    persp.lookAt(500, 300, 0);
    persp.updateMatrixWorld();
    const frames = (scene: DrawingScene) => {
      for (let f = 0; f < 2; f++) {
        scene.beginFrame();
        scene.prepareView(top.camera, top.heightPx);
        scene.prepareView(persp, 400);
      }
    };
    // The level these views want of the drawing: that of a scene that had it before any frame.
    const known = new DrawingScene();
    known.update(entities, [layer('L')]);
    while (known.buildsPending) known.buildSome(50);
    frames(known);
    while (known.relayPending) known.relaySome(50);
    const scene = new DrawingScene();
    frames(scene);
    scene.update(entities, [layer('L')]);
    while (scene.buildsPending) scene.buildSome(50);
    const made = entities.map((e) => scene.items.get(e.id)!.segments);
    frames(scene);
    expect(scene.detailLevel).toBe(known.detailLevel);
    expect(scene.relayPending).toBe(false);
    entities.forEach((e, i) => expect(scene.items.get(e.id)!.segments, e.id).toBe(made[i]));
  });

  it('pans a close view over a large drawing at the cost of what it sees, drawing what a look at every item gives', () => {
    // 10,000 curves on a grid 10 mm apart, and an arc through the whole drawing (seen from everywhere).
    const grid: Entity[] = [];
    for (let i = 0; i < 100; i++) {
      for (let j = 0; j < 100; j++) {
        const k = grid.length % 3;
        const c: Curve2D =
          k === 0 ? { type: 'circle', center: [10 * i, 10 * j], radius: 3.5 } : k === 1 ? { type: 'arc', center: [10 * i, 10 * j], radius: 4, start: 0.3, sweep: 4 } : { type: 'ellipse', center: [10 * i, 10 * j], rx: 4, ry: 2, rotation: 0.4, start: 0, sweep: 2 * Math.PI };
        grid.push(entityOf(c));
      }
    }
    const across = entityOf({ type: 'arc', center: [500, -2000], radius: 2500, start: 1.1, sweep: 0.95 });
    let entities = [...grid, across];
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    while (scene.buildsPending) scene.buildSome(50);
    // The box index is made in idle time after the step, as a pan comes later.
    (scene as unknown as { boxIndex: { prepare(deadline: number): boolean } }).boxIndex.prepare(Infinity);
    const view = topView(20);
    const looks = vi.spyOn(Frustum.prototype, 'intersectsBox');
    try {
      const perFrame: number[] = [];
      let uploadedInPan = 0;
      let heldAtEnd = 0;
      for (let f = 0; f < 24; f++) {
        // A pan along a diagonal; half way an edit takes items out and puts new ones in where the view goes.
        if (f === 12) {
          const taken = new Set(grid.slice(0, 5000).filter((_, n) => n % 7 === 0));
          const added = Array.from({ length: 40 }, (_, n) => entityOf({ type: 'circle', center: [130 + 9 * f + n * 0.7, 120 + 4 * f + (n % 5)], radius: 1 + (n % 4) }));
          entities = [...entities.filter((e) => !taken.has(e)), ...added];
          scene.update(entities, [layer('L')]);
          while (scene.buildsPending) scene.buildSome(50);
        }
        view.camera.position.set(100 + 9 * f, 100 + 4 * f, 1000);
        view.camera.updateMatrixWorld();
        looks.mockClear();
        const before = new Map(scene.lineBatches.map((b) => [b, b.geometry] as const));
        for (const b of scene.lineBatches) (b.geometry.getAttribute('position') as BufferAttribute).clearUpdateRanges();
        drawFrames(scene, view);
        perFrame.push(looks.mock.calls.length);
        // What goes to the graphics card: the ranges of the lines that changed, or a whole batch laid out anew.
        let uploaded = 0;
        let held = 0;
        for (const b of scene.lineBatches) {
          const position = b.geometry.getAttribute('position') as BufferAttribute;
          held += b.geometry.drawRange.count;
          if (before.get(b) !== b.geometry) uploaded += b.geometry.drawRange.count;
          else uploaded += position.updateRanges.reduce((n, r) => n + r.count / 3, 0);
        }
        // Now and then a batch grows or packs (whole); laid out anew at every frame it would be the whole drawing each time.
        if (f > 0 && f !== 12) uploadedInPan += uploaded;
        heldAtEnd = held;
        // The brute force: every item's box against the view.
        const frustum = new Frustum().setFromProjectionMatrix(new Matrix4().multiplyMatrices(view.camera.projectionMatrix, view.camera.matrixWorldInverse));
        const level = detailLevelFor(view.pixel);
        expect(scene.detailLevel).toBe(level);
        let seen = 0;
        for (const e of entities) {
          const item = scene.items.get(e.id)!;
          const box = new Box3().setFromArray(item.pts);
          const inView = frustum.intersectsBox(box);
          if (inView) seen++;
          expect(item.drawnAt, `${e.id} at frame ${f}`).toBe(inView ? level : 0);
          expect(item.segments.length, `${e.id} at frame ${f}`).toBe((drawnPoints(e.curve, levelTolerance(inView ? level : 0)).length - 1) * 6);
        }
        expect(seen, `frame ${f}`).toBeGreaterThan(1);
        expect(seen, `frame ${f}`).toBeLessThan(60);
      }
      // A look at every item would be 10,000 a frame; what is seen is a handful.
      for (const [f, n] of perFrame.entries()) expect(n, `frame ${f}`).toBeLessThan(entities.length / 20);
      expect(uploadedInPan, 'vertices uploaded over 22 frames of the pan').toBeLessThan(3 * heldAtEnd);
    } finally {
      looks.mockRestore();
    }
  });

  it('pans a close view right after a large step, with no idle time to make the box index in, and soon finds what it sees by the index', () => {
    const entities: Entity[] = [];
    for (let i = 0; i < 100; i++) for (let j = 0; j < 100; j++) entities.push(entityOf({ type: 'circle', center: [10 * i, 10 * j], radius: 3.5 }));
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    while (scene.buildsPending) scene.buildSome(50);
    // No idle callback runs in this loop: every frame follows the last at once, as in a long pan.
    const view = topView(20);
    const looks = vi.spyOn(Frustum.prototype, 'intersectsBox');
    try {
      const perFrame: number[] = [];
      for (let f = 0; f < 60; f++) {
        view.camera.position.set(100 + 6 * f, 100 + 3 * f, 1000);
        view.camera.updateMatrixWorld();
        looks.mockClear();
        drawFrames(scene, view);
        perFrame.push(looks.mock.calls.length);
        if (f % 10 !== 9) continue;
        // The brute force: what the view sees is drawn at its level, all else as built.
        const frustum = new Frustum().setFromProjectionMatrix(new Matrix4().multiplyMatrices(view.camera.projectionMatrix, view.camera.matrixWorldInverse));
        const level = detailLevelFor(view.pixel);
        for (const e of entities) {
          const item = scene.items.get(e.id)!;
          expect(item.drawnAt, `${e.id} at frame ${f}`).toBe(frustum.intersectsBox(new Box3().setFromArray(item.pts)) ? level : 0);
        }
      }
      // Until the index is made each frame looks at all 10,000 boxes; it must not stay so all along the pan.
      const late = perFrame.slice(40);
      for (const [f, n] of late.entries()) expect(n, `frame ${40 + f}`).toBeLessThan(entities.length / 20);
    } finally {
      looks.mockRestore();
    }
  });

  it('draws what the view sees right for a new scale within the first slice of a large re-tessellation', () => {
    const rnd = seededRandom(21);
    // 4,500 curves over 4000 × 2400 mm (more than are re-tessellated at once), a tenth of them about the middle.
    const entities = Array.from({ length: 4500 }, (_, i): Entity => {
      const spread = i % 10 === 0 ? 0.02 : 1;
      const [x, y] = [(rnd() * 4000 - 2000) * spread, (rnd() * 2400 - 1200) * spread];
      const r = 3 + 20 * rnd() * spread;
      // Of every 30, one converted stroke (a cubic B-spline; slow to sample by its definition), the rest circles, arcs and ellipses.
      if (i % 30 === 2) return entityOf(sketchCurve(rnd, x, y, r, 0.3));
      return entityOf(i % 3 === 0 ? { type: 'circle', center: [x, y], radius: r } : i % 3 === 1 ? { type: 'arc', center: [x, y], radius: r, start: rnd() * 6, sweep: 1 + 4 * rnd() } : { type: 'ellipse', center: [x, y], rx: r, ry: r * (0.2 + 0.7 * rnd()), rotation: rnd() * 3, start: 0, sweep: 2 * Math.PI });
    });
    // The exact curves, sampled by their definition once.
    const sampled = entities.map((e) => {
      const [t0, t1] = domainByDefinition(e.curve);
      return Array.from({ length: 2001 }, (_, k) => pointByDefinition(e.curve, t0 + ((t1 - t0) * k) / 2000));
    });
    // A front view beside the top view sees the whole drawing edge-on, at a coarse scale, all along.
    const front = new OrthographicCamera(-3200, 3200, 1200, -1200, 0.1, 10000);
    front.position.set(0, -4000, 0);
    front.up.set(0, 0, 1);
    front.lookAt(0, 0, 0);
    front.updateMatrixWorld();
    const frames = (scene: DrawingScene, view: { camera: OrthographicCamera; heightPx: number }) => {
      for (let f = 0; f < 2; f++) {
        scene.beginFrame();
        scene.prepareView(view.camera, view.heightPx);
        scene.prepareView(front, 600);
      }
    };
    // Zoomed in from a view of the whole drawing: to a coarse level, to full detail, to finer than full detail.
    for (const [from, to] of [[6400, 800], [6400, 160], [6400, 30]] as const) {
      const scene = new DrawingScene();
      scene.update(entities, [layer('L')]);
      while (scene.buildsPending) scene.buildSome(50);
      frames(scene, topView(from));
      while (scene.relayPending) scene.relaySome(50);
      const view = topView(to);
      frames(scene, view);
      // Slices of idle time until what the view sees is drawn, far too few for the whole drawing.
      while (scene.seenRelayPending) scene.relaySome(1);
      // Finer than full detail, what the top view does not see stays as the front view wants it: nothing more waits.
      expect(scene.relayPending, `${from} → ${to} mm across`).toBe(to >= 160);
      const allowed = drawnErrorPx * view.pixel;
      const [hw, hh] = [to / 2, (to * 0.375) / 2];
      let seen = 0;
      for (const [i, e] of entities.entries()) {
        const inView = sampled[i].some((p) => Math.abs(p[0]) <= hw && Math.abs(p[1]) <= hh);
        if (!inView) continue;
        seen++;
        expect(strayOf(e.curve, drawnChain(scene, e.id), allowed, 4000), `${e.id}, ${from} → ${to} mm across`).toBeLessThanOrEqual(allowed * 1.001);
      }
      expect(seen, `${from} → ${to} mm across`).toBeGreaterThan(0);
    }
  });

  it('re-tessellates for a new scale a bounded share per frame and slice, what the view sees first, each line drawn at one level', () => {
    const rnd = seededRandom(5);
    // 5,000 circles over 4000 × 2400 mm, 2,400 of them within the middle 400 × 150 mm.
    const entities = Array.from({ length: 5000 }, (_, i): Entity => {
      const spread = i % 25 < 12 ? 0.1 : 1;
      return entityOf({ type: 'circle', center: [(rnd() * 4000 - 2000) * spread, (rnd() * 2400 - 1200) * spread * 0.6], radius: 2 + 8 * rnd() });
    });
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    while (scene.buildsPending) scene.buildSome(50);
    const frame = (view: { camera: OrthographicCamera; heightPx: number }) => {
      scene.beginFrame();
      scene.prepareView(view.camera, view.heightPx);
    };
    const whole = topView(6400);
    frame(whole);
    frame(whole);
    while (scene.relayPending) scene.relaySome(50);
    // A clock that moves only as items are re-tessellated: each takes a quarter of a millisecond.
    let now = 0;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => now);
    const proto = DrawingScene.prototype as unknown as { drawnSegments: (e: Entity, tol: number) => Float32Array };
    const drawnSegments = proto.drawnSegments;
    const made: string[] = [];
    const tessellate = vi.spyOn(proto, 'drawnSegments').mockImplementation(function (this: unknown, e: Entity, tol: number) {
      now += 0.25;
      made.push(e.id);
      return drawnSegments.call(this, e, tol);
    });
    try {
      const view = topView(400);
      const [hw, hh] = [200, 75];
      // What the view sees by the boxes of the circles.
      const seen = new Set(entities.filter((e) => e.curve.type === 'circle' && Math.abs(e.curve.center[0]) <= hw + e.curve.radius && Math.abs(e.curve.center[1]) <= hh + e.curve.radius).map((e) => e.id));
      expect(seen.size).toBeGreaterThan(2000);
      const perCall: number[] = [];
      const timed = (call: () => void) => {
        const before = made.length;
        call();
        perCall.push(made.length - before);
      };
      const oldLevel = scene.detailLevel;
      timed(() => frame(view));
      timed(() => frame(view));
      expect(scene.detailLevel).not.toBe(oldLevel);
      const allowed = drawnErrorPx * view.pixel;
      const withinView = (ids: Iterable<string>, samples: number) => {
        for (const id of ids) {
          const e = entities.find((x) => x.id === id)!;
          expect(strayOf(e.curve, drawnChain(scene, id), allowed, samples), id).toBeLessThanOrEqual(allowed * 1.001);
        }
      };
      let seenDrawnAfter = -1;
      // Frames and idle slices of 6 ms in turn, as a zoom leaves them.
      for (let k = 0; scene.relayPending; k++) {
        expect(k).toBeLessThan(2000);
        timed(() => (k % 2 ? frame(view) : scene.relaySome(6)));
        if (seenDrawnAfter < 0 && !scene.seenRelayPending) {
          // Once what the view sees is said to be drawn, it is drawn for the new scale.
          seenDrawnAfter = made.length;
          withinView(seen, 2000);
        }
        // Every circle drawn, each once: as many segments in the batches as the items hold.
        if (k % 50 === 0) {
          for (const e of entities) expect(scene.lineOf(e.id)!.segments.length, e.id).toBeGreaterThan(0);
        }
      }
      // The work of each frame and slice stays a small share of what the view sees.
      expect(Math.max(...perCall)).toBeLessThanOrEqual(128);
      // What the view sees is made before anything else, and drawn once made.
      const firstOther = made.findIndex((id) => !seen.has(id));
      expect(made.slice(0, firstOther).filter((id) => seen.has(id)).length).toBe(seen.size);
      expect(seenDrawnAfter).toBeGreaterThanOrEqual(firstOther);
      // Once built, every line is within a quarter pixel of the exact curve for the view.
      withinView(
        entities.map((e) => e.id),
        500,
      );
    } finally {
      tessellate.mockRestore();
      clock.mockRestore();
    }
  });

  it('re-tessellates a large drawing in slices and then draws it as a scene built at that scale, selection kept', () => {
    const rndCircles = seededRandom(7);
    const entities = Array.from({ length: 4500 }, (_, i) =>
      entityOf(i % 2 ? { type: 'circle', center: [rndCircles() * 1000, rndCircles() * 600], radius: 2 + 8 * rndCircles() } : { type: 'arc', center: [rndCircles() * 1000, rndCircles() * 600], radius: 6, start: 0, sweep: 2 }),
    );
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    // What the step had no time for is built before the view changes, however long that takes here.
    while (scene.buildsPending) scene.buildSome(50);
    const selected = entities.slice(0, 40).map((e) => e.id);
    scene.setSelection(selected);
    // The view (x −800…800, y −300…300) sees a quarter of the drawing; an item it does not see:
    const unseen = entities.findIndex((e) => e.curve.type === 'circle' && e.curve.center[0] > 820 && e.curve.center[1] > 320);
    const full = scene.lineOf(entities[unseen].id)!.segments;
    let frames = 0;
    scene.onChange = () => frames++;
    const view = topView(1600);
    scene.prepareView(view.camera, view.heightPx);
    scene.beginFrame();
    // What the view sees is drawn for it first, in the frame and the slices after; until the rest is made anew it stays as it was.
    while (scene.seenRelayPending) scene.relaySome(2);
    expect(scene.relayPending).toBe(true);
    expect(scene.lineOf(entities[unseen].id)!.segments).toEqual(full);
    expect(frames).toBe(1);
    let slices = 0;
    while (!scene.relaySome(2)) slices++;
    expect(slices).toBeGreaterThan(0);
    expect(frames).toBe(2);
    const fresh = new DrawingScene();
    fresh.setDetailLevel(scene.detailLevel);
    fresh.update(entities, [layer('L')]);
    while (fresh.buildsPending) fresh.buildSome(50);
    fresh.setSelection(selected);
    for (const e of entities) {
      const a = scene.lineOf(e.id)!;
      const b = fresh.lineOf(e.id)!;
      expect(a.segments).toEqual(b.segments);
      expect('#' + a.material.color.getHexString(), e.id).toBe('#' + b.material.color.getHexString());
    }
    const vertices = (s: DrawingScene) => s.lineBatches.reduce((n, b) => n + b.geometry.getAttribute('position').count, 0);
    expect(vertices(scene)).toBeLessThanOrEqual(vertices(fresh));
  });
});

/** Triangles (flat x, y, z, three vertices each) that contain p, found through buckets of 1 mm. */
function triangleCounter(tri: ArrayLike<number>): (p: Vec2) => number {
  const buckets = new Map<string, number[]>();
  for (let t = 0; t + 8 < tri.length; t += 9) {
    const xs = [tri[t], tri[t + 3], tri[t + 6]];
    const ys = [tri[t + 1], tri[t + 4], tri[t + 7]];
    for (let x = Math.floor(Math.min(...xs)); x <= Math.floor(Math.max(...xs)); x++) {
      for (let y = Math.floor(Math.min(...ys)); y <= Math.floor(Math.max(...ys)); y++) {
        const key = `${x},${y}`;
        const list = buckets.get(key);
        if (list) list.push(t);
        else buckets.set(key, [t]);
      }
    }
  }
  const side = (ax: number, ay: number, bx: number, by: number, p: Vec2) => (bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax);
  return (p) => {
    let n = 0;
    for (const t of buckets.get(`${Math.floor(p[0])},${Math.floor(p[1])}`) ?? []) {
      const [ax, ay, bx, by, cx, cy] = [tri[t], tri[t + 1], tri[t + 3], tri[t + 4], tri[t + 6], tri[t + 7]];
      const s1 = side(ax, ay, bx, by, p);
      const s2 = side(bx, by, cx, cy, p);
      const s3 = side(cx, cy, ax, ay, p);
      if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) n++;
    }
    return n;
  };
}

describe('textured strokes seen narrow', () => {
  const points = Array.from({ length: 45 }, (_, j): [number, number, number] => [j * 0.8, 6 * Math.sin(j / 6), 0.4 + 0.3 * Math.sin(j / 9)]);
  const strokeEntity = (brush: string, width: number, opacity: number): Entity => ({
    id: `s-${brush}-${width}`,
    layerId: 'L',
    plane: xyPlane,
    curve: { type: 'polyline', points: points.map((p): Vec2 => [p[0], p[1]]), closed: false },
    sketch: { brush, color: '#1565c0', opacity, width, pressure: points.map((p) => p[2]) },
  });

  it('gives the plain band the mean coverage of the texture: the colour a random point of the band gets on average', () => {
    for (const [brush, width, opacity] of [['chalk', 3, 0.8], ['charcoal', 4, 0.7], ['spray', 2, 0.45], ['marker', 5, 0.45], ['oil', 3, 0.8], ['watercolor', 4, 0.2], ['airbrush', 3, 0.2]] as const) {
      const style = { brush, color: '#000000', opacity, width };
      const textured = strokeGeometry(points, style, xyPlane).getAttribute('position').array;
      const band = plainStrokeGeometry(points, style, xyPlane).getAttribute('position').array;
      const inTextured = triangleCounter(textured);
      const inBand = triangleCounter(band);
      // Monte Carlo over the box of both: the colour laid down (parts blending one over another) against the band's area.
      const random = seededRandom(5);
      let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
      for (const a of [textured, band]) {
        for (let i = 0; i < a.length; i += 3) [x0, y0, x1, y1] = [Math.min(x0, a[i]), Math.min(y0, a[i + 1]), Math.max(x1, a[i]), Math.max(y1, a[i + 1])];
      }
      let laid = 0;
      let inside = 0;
      for (let k = 0; k < 60000; k++) {
        const p: Vec2 = [x0 + random() * (x1 - x0), y0 + random() * (y1 - y0)];
        laid += 1 - (1 - opacity) ** inTextured(p);
        if (inBand(p) > 0) inside++;
      }
      const expected = laid / inside / opacity;
      expect(Math.abs(narrowStrokeCoverage(points, style) - expected) / expected, brush).toBeLessThan(0.05);
    }
  });

  it('draws a textured stroke as its plain band once the views see it narrower than about 2 px, and textured again closer', () => {
    const entities = [strokeEntity('chalk', 3, 0.8), strokeEntity('pencilHB', 0.6, 0.9), strokeEntity('dashed', 0.5, 1), strokeEntity('ink', 1.2, 1), strokeEntity('marker', 5, 0.45)];
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    const triangles = (s: DrawingScene, id: string) => s.areaOf(id, 'stroke')!.triangles.length / 9;
    const full = new Map(entities.map((e) => [e.id, triangles(scene, e.id)]));
    // 3200 mm across 1200 mm high in 600 px: a pixel of 2 mm, the chalk and the pencil narrower than 2 px, the marker not.
    drawFrames(scene, topView(3200));
    expect(narrowStrokeWidth(scene.detailLevel)).toBeGreaterThan(3);
    expect(narrowStrokeWidth(scene.detailLevel)).toBeLessThan(5);
    for (const e of entities) {
      const look = scene.areaOf(e.id, 'stroke')!;
      const plain = ['chalk', 'pencilHB'].includes(e.sketch!.brush);
      const points3 = strokePointsOf(e.curve, e.sketch!.pressure);
      if (plain) {
        const tol = levelTolerance(scene.detailLevel);
        const band = plainStrokeGeometry(points3, e.sketch!, xyPlane, tol).getAttribute('position').array;
        expect(scene.areaOf(e.id, 'stroke')!.triangles, e.id).toEqual(band);
        // Through fewer points, the band covers what the whole band covers, but for a seam of tol along its edges.
        const whole = plainStrokeGeometry(points3, e.sketch!, xyPlane).getAttribute('position').array;
        expect(band.length, e.id).toBeLessThan(whole.length / 2);
        const [inBand, inWhole] = [triangleCounter(band), triangleCounter(whole)];
        const random = seededRandom(9);
        let differ = 0;
        let covered = 0;
        for (let k = 0; k < 20000; k++) {
          const p: Vec2 = [-3 + random() * 42, -10 + random() * 20];
          const [a, b] = [inBand(p) > 0, inWhole(p) > 0];
          if (b) covered++;
          if (a !== b) differ++;
        }
        const length = 44 * 0.8 * 1.2;
        expect(differ / 20000, e.id).toBeLessThan(((2 * tol * length) / (42 * 20)) * 1.5);
        expect(covered, e.id).toBeGreaterThan(100);
        expect(look.opacity, e.id).toBeCloseTo(e.sketch!.opacity * narrowStrokeCoverage(points3, e.sketch!), 9);
      } else {
        // Textured as before, through the points of its bands the scale needs (a pencil through all of them).
        const tol = levelTolerance(scene.detailLevel);
        const thinned = e.sketch!.brush === 'pencilHB' ? strokeGeometry(points3, e.sketch!, xyPlane) : strokeGeometryWithin(points3, e.sketch!, xyPlane, tol);
        expect(look.triangles, e.id).toEqual(thinned.getAttribute('position').array);
        expect(triangles(scene, e.id), e.id).toBeLessThan(full.get(e.id)!);
        expect(look.opacity, e.id).toBeCloseTo(e.sketch!.opacity, 9);
        // It covers what the full detail covers but for seams of tol along the bands' edges.
        const whole = strokeGeometry(points3, e.sketch!, xyPlane).getAttribute('position').array;
        const [inThinned, inWhole] = [triangleCounter(look.triangles), triangleCounter(whole)];
        const random = seededRandom(4);
        let differ = 0;
        for (let k = 0; k < 20000; k++) {
          const p: Vec2 = [-3 + random() * 42, -10 + random() * 20];
          if (inThinned(p) > 0 !== inWhole(p) > 0) differ++;
        }
        // Bands of the marker: a base and up to 6 more, each edged on both sides, about 42 mm long.
        expect(differ / 20000, e.id).toBeLessThan(((7 * 2 * tol * 42) / (42 * 20)) * 1.5);
      }
      expect(look.color, e.id).toBe('#1565c0');
    }
    expect(triangles(scene, entities[0].id)).toBeLessThan(full.get(entities[0].id)! / 5);
    // Closer again, every stroke is drawn with its texture, as a scene built there draws it.
    drawFrames(scene, topView(20));
    const fresh = new DrawingScene();
    fresh.update(entities, [layer('L')]);
    for (const e of entities) {
      expect(scene.areaOf(e.id, 'stroke')!.triangles, e.id).toEqual(fresh.areaOf(e.id, 'stroke')!.triangles);
      expect(scene.areaOf(e.id, 'stroke')!.opacity, e.id).toBeCloseTo(e.sketch!.opacity, 9);
    }
  });

  it('draws the round ends of a stroke seen from afar with the pieces its scale needs, covering what the full detail covers but within the chord error', () => {
    /** The fewest pieces of a half round of radius r whose rim (none: the diameter) keeps within tol of it, by sampling the round. */
    const capNeed = (r: number, tol: number): number => {
      for (const n of [0, 1, 2, 3, 4, 5, 6, 7, 8]) {
        const rim = n === 0 ? [[r, 0], [-r, 0]] as Vec2[] : Array.from({ length: n + 1 }, (_, k): Vec2 => [r * Math.cos((Math.PI * k) / n), r * Math.sin((Math.PI * k) / n)]);
        let worst = 0;
        for (let i = 0; i <= 400; i++) {
          const q: Vec2 = [r * Math.cos((Math.PI * i) / 400), r * Math.sin((Math.PI * i) / 400)];
          let d = Infinity;
          for (let k = 0; k + 1 < rim.length; k++) d = Math.min(d, segmentDistance(q, rim[k], rim[k + 1]));
          worst = Math.max(worst, d);
        }
        // A fan of one piece has no area: it is no cap at all.
        if (worst <= tol && n !== 1) return n;
      }
      return 8;
    };
    /** How far p lies from the triangles (0 inside one). */
    const distanceTo = (tri: ArrayLike<number>, p: Vec2): number => {
      let d = Infinity;
      for (let t = 0; t + 8 < tri.length; t += 9) {
        const [a, b, c]: Vec2[] = [[tri[t], tri[t + 1]], [tri[t + 3], tri[t + 4]], [tri[t + 6], tri[t + 7]]];
        d = Math.min(d, segmentDistance(p, a, b), segmentDistance(p, b, c), segmentDistance(p, c, a));
      }
      return d;
    };
    const entities = [strokeEntity('marker', 5, 0.45), strokeEntity('ink', 1.2, 1), strokeEntity('chalk', 3, 0.8)];
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    for (const width of [3200, 800]) {
      drawFrames(scene, topView(width));
      const tol = levelTolerance(scene.detailLevel);
      for (const e of entities) {
        const style = e.sketch!;
        const points3 = strokePointsOf(e.curve, style.pressure);
        const drawn = scene.areaOf(e.id, 'stroke')!.triangles;
        const plain = scene.areaOf(e.id, 'stroke')!.opacity !== style.opacity;
        const full = (plain ? plainStrokeGeometry(points3, style, xyPlane) : strokeGeometry(points3, style, xyPlane)).getAttribute('position').array;
        // What is covered by one and not the other lies within the chord error of the other.
        const [inDrawn, inFull] = [triangleCounter(drawn), triangleCounter(full)];
        const random = seededRandom(12);
        const parts = plain ? [{ kind: 'ribbon' as const, ...((r) => ({ pts: r.p, hw: r.hw }))(strokeRibbon(points3, style)) }] : strokeParts(points3, style);
        // Over the stroke's box, and densely about the ends of its bands.
        const probes: Vec2[] = Array.from({ length: 4000 }, (): Vec2 => [-4 + random() * 44, -10 + random() * 20]);
        for (const part of parts) {
          if (part.kind === 'blob') continue;
          for (const i of [0, part.pts.length - 1]) {
            for (let k = 0; k < 100; k++) {
              const [r, a] = [(part.hw[i] + tol) * Math.sqrt(random()), 2 * Math.PI * random()];
              probes.push([part.pts[i][0] + r * Math.cos(a), part.pts[i][1] + r * Math.sin(a)]);
            }
          }
        }
        for (const p of probes) {
          const [a, b] = [inDrawn(p) > 0, inFull(p) > 0];
          if (a && !b) expect(distanceTo(full, p), `${e.id} at ${width}: (${p})`).toBeLessThanOrEqual(tol * 1.001);
          if (b && !a) expect(distanceTo(drawn, p), `${e.id} at ${width}: (${p})`).toBeLessThanOrEqual(tol * 1.001);
        }
        // Two triangles per segment of the bands through the points they need, and the pieces of their ends a sampled round needs.
        let most = 0;
        for (const part of parts) {
          if (part.kind === 'blob') {
            most += part.ring.length;
            continue;
          }
          const kept = keptAlongBand(part.pts, part.hw, tol);
          const [h0, h1] = [part.hw[kept[0]], part.hw[kept[kept.length - 1]]];
          most += kept.length === 1 ? Math.max(3, 2 * capNeed(h0, tol)) : 2 * (kept.length - 1) + capNeed(h0, tol) + capNeed(h1, tol);
        }
        expect(drawn.length / 9, `${e.id} at ${width} (tol ${tol})`).toBeLessThanOrEqual(most);
      }
    }
  });
});

describe('filled areas by zoom', () => {
  it('triangulates a fill with its hole for the views scale, covering what the full detail covers but for a seam of the chord error', () => {
    const outline = Array.from({ length: 60 }, (_, j): Vec2 => {
      const a = (j / 60) * 2 * Math.PI;
      const r = 12 + 2 * Math.sin(5 * a);
      return [r * Math.cos(a), r * Math.sin(a)];
    });
    const entities: Entity[] = [
      { id: 'area', layerId: 'L', plane: xyPlane, curve: { type: 'polyline', points: outline, closed: true }, fill: '#e0584c', fillOpacity: 0.8, group: 'g' },
      { id: 'hole', layerId: 'L', plane: xyPlane, curve: { type: 'circle', center: [1, 1], radius: 4 }, hole: true, group: 'g' },
    ];
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    const full = scene.areaOf('area', 'fill')!.triangles;
    drawFrames(scene, topView(3200));
    const tol = levelTolerance(scene.detailLevel);
    const coarse = scene.areaOf('area', 'fill')!;
    expect(coarse.triangles.length).toBeLessThan(full.length / 2);
    expect(coarse.opacity).toBeCloseTo(0.8, 9);
    const [inCoarse, inFull] = [triangleCounter(coarse.triangles), triangleCounter(full)];
    const random = seededRandom(3);
    let differ = 0;
    let covered = 0;
    for (let k = 0; k < 40000; k++) {
      const p: Vec2 = [-16 + random() * 32, -16 + random() * 32];
      const [a, b] = [inCoarse(p) > 0, inFull(p) > 0];
      if (b) covered++;
      if (a !== b) differ++;
    }
    // The seam along the outline (about 85 mm) and the hole's rim (25 mm), tol wide.
    expect(differ / 40000).toBeLessThan(((tol * (85 + 25)) / (32 * 32)) * 1.5);
    expect(covered / 40000).toBeGreaterThan(0.3);
    drawFrames(scene, topView(20));
    expect(scene.areaOf('area', 'fill')!.triangles).toEqual(full);
  });
});
