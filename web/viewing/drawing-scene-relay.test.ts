import { afterEach, describe, expect, it, vi } from 'vitest';
import { BufferAttribute, BufferGeometry, OrthographicCamera } from 'three';
import type { Entity } from '../document/entity';
import { seededRandom } from '../geometry/testing/curve-fixtures';
import { xyPlane } from '../geometry/plane';
import { DrawingScene } from './drawing-scene';
import { layer } from './testing/scene-fixtures';

/** A view from above of the given width (mm) across 800 × 600 px, centred on the origin. */
function topView(width: number): { camera: OrthographicCamera; heightPx: number } {
  const camera = new OrthographicCamera(-width / 2, width / 2, (width * 0.375) / 2, -(width * 0.375) / 2, 0.1, 2000);
  camera.position.set(0, 0, 1000);
  camera.updateMatrixWorld();
  return { camera, heightPx: 600 };
}

/** A scene of the entities made whole at a detail level. */
function builtAt(level: number, entities: readonly Entity[]): DrawingScene {
  const scene = new DrawingScene();
  scene.setDetailLevel(level);
  scene.update(entities, [layer('L')]);
  while (scene.buildsPending) scene.buildSome(1000);
  return scene;
}

/** A vertex's coordinates weighed into a whole number, so that sums of them do not depend on their order. */
const weigh = (p: ArrayLike<number>, at: number) => Math.round(p[at] * 1024) + 3 * Math.round(p[at + 1] * 1024) + 7 * Math.round(p[at + 2] * 1024);

/**
 * What the line batches hand the renderer as drawn: the number of vertices not in the hidden
 * state and a weighted sum of their coordinates, read from the geometries' own buffers.
 */
function drawnInBuffers(scene: DrawingScene): { vertices: number; sum: number } {
  let vertices = 0;
  let sum = 0;
  for (const object of scene.lineBatches) {
    const g = object.geometry;
    const p = g.getAttribute('position').array as Float32Array;
    const state = g.getAttribute('aState').array as Float32Array;
    const end = Math.min(g.drawRange.start + g.drawRange.count, state.length);
    for (let v = g.drawRange.start; v < end; v++) {
      if (state[v] > 2.5) continue;
      vertices++;
      sum += weigh(p, 3 * v);
    }
  }
  return { vertices, sum };
}

const same = (a: Float32Array | undefined, b: Float32Array | undefined) => a !== undefined && b !== undefined && a.length === b.length && a.every((x, i) => x === b[i]);

describe('the drawing scene changing the detail level of a large drawing', () => {
  afterEach(() => vi.restoreAllMocks());

  it('lays out a bounded share of the lines per call, every line drawn once at the old level or the new one, ending as a scene built whole', () => {
    const rnd = seededRandom(11);
    // 12,000 circles of one layer and colour over 1000 × 600 mm.
    const entities = Array.from({ length: 12000 }, (_, i): Entity => ({
      id: `c${i}`,
      layerId: 'L',
      plane: xyPlane,
      curve: { type: 'circle', center: [rnd() * 1000 - 500, rnd() * 600 - 300], radius: 2 + 4 * rnd() },
    }));
    const scene = new DrawingScene();
    scene.update(entities, [layer('L')]);
    while (scene.buildsPending) scene.buildSome(1000);
    const frame = (view: ReturnType<typeof topView>) => {
      scene.beginFrame();
      scene.prepareView(view.camera, view.heightPx);
    };
    // The whole drawing seen from far out, settled; then a view of its middle, closer.
    const far = topView(16000);
    frame(far);
    frame(far);
    while (scene.relayPending) scene.relaySome(1000);
    const oldLevel = scene.detailLevel;
    const near = topView(500);
    const oldLines = builtAt(oldLevel, entities);
    const probe = new DrawingScene();
    probe.prepareView(near.camera, near.heightPx);
    probe.beginFrame();
    const newLevel = probe.detailLevel;
    expect(newLevel).toBeLessThan(oldLevel);
    expect(newLevel).toBeGreaterThan(0);
    const newLines = builtAt(newLevel, entities);
    const linesOf = (s: DrawingScene) => new Map(entities.map((e) => [e.id, s.lineOf(e.id)?.segments]));
    const [before, after] = [linesOf(oldLines), linesOf(newLines)];
    let total = 0;
    for (const segments of after.values()) total += segments!.length / 3;

    // A clock that moves with the work: a quarter of a millisecond per curve tessellated, and the
    // time a vertex takes to be copied into a buffer handed to the renderer (whole, or by ranges).
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const proto = DrawingScene.prototype as unknown as { drawnSegments: (e: Entity, tol: number) => Float32Array };
    const drawnSegments = proto.drawnSegments;
    vi.spyOn(proto, 'drawnSegments').mockImplementation(function (this: unknown, e: Entity, tol: number) {
      now += 0.05;
      return drawnSegments.call(this, e, tol);
    });
    let laidOut = 0;
    const copied = (vertices: number) => {
      laidOut += vertices;
      now += vertices * 4e-4;
    };
    const setAttribute = BufferGeometry.prototype.setAttribute;
    vi.spyOn(BufferGeometry.prototype, 'setAttribute').mockImplementation(function (this: BufferGeometry, name, attribute) {
      if (name === 'position') copied(attribute.count);
      return setAttribute.call(this, name, attribute);
    });
    const addUpdateRange = BufferAttribute.prototype.addUpdateRange;
    vi.spyOn(BufferAttribute.prototype, 'addUpdateRange').mockImplementation(function (this: BufferAttribute, start: number, count: number) {
      if (this.itemSize === 3) copied(count / 3);
      return addUpdateRange.call(this, start, count);
    });

    const perCall: number[] = [];
    const call = (what: () => void) => {
      laidOut = 0;
      what();
      perCall.push(laidOut);
      // The renderer takes the ranges with each frame.
      for (const object of scene.lineBatches) for (const a of Object.values(object.geometry.attributes)) (a as BufferAttribute).clearUpdateRanges();
      // Every circle drawn once, with the lines of one level or the other, and nothing else.
      let vertices = 0;
      let sum = 0;
      for (const e of entities) {
        const drawn = scene.lineOf(e.id)?.segments;
        if (!same(drawn, before.get(e.id)) && !same(drawn, after.get(e.id))) expect.unreachable(`${e.id} drawn at neither level`);
        vertices += drawn!.length / 3;
        for (let i = 0; i < drawn!.length; i += 3) sum += weigh(drawn!, i);
      }
      const buffers = drawnInBuffers(scene);
      expect(buffers.vertices).toBe(vertices);
      expect(buffers.sum).toBe(sum);
    };
    // Frames and idle slices of 6 ms in turn, as a zoom leaves them.
    call(() => frame(near));
    call(() => frame(near));
    expect(scene.detailLevel).toBe(newLevel);
    for (let k = 0; scene.relayPending; k++) {
      expect(k).toBeLessThan(5000);
      call(() => (k % 2 ? frame(near) : scene.relaySome(6)));
    }
    // No call copied more than a quarter of the drawing's lines.
    expect(Math.max(...perCall)).toBeLessThanOrEqual(total / 4);
    for (const e of entities) expect(same(scene.lineOf(e.id)?.segments, after.get(e.id)), e.id).toBe(true);
    expect(drawnInBuffers(scene)).toEqual(drawnInBuffers(newLines));
  });
});
