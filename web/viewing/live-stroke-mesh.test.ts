import { describe, expect, it, vi } from 'vitest';
import type { BufferAttribute } from 'three';
import type { Entity, SketchStroke } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { xyPlane, type Plane } from '../geometry/plane';
import { brushDefs } from '../strokes/brushes';
import { StoredPressures } from '../sketching/sketch-commands';
import { conditionStroke } from '../strokes/conditioning';
import { LiveConditioning } from '../strokes/live-conditioning';
import type { StrokePoint } from '../strokes/stroke-point';
import { DrawingScene } from './drawing-scene';
import { LiveStrokeMesh } from './live-stroke-mesh';
import { strokeGeometry, strokePointsOf } from './stroke-scene-mesh';

const style = (brush: string, color = '#335577'): SketchStroke => ({
  brush,
  color,
  opacity: 0.8,
  width: brushDefs[brush]?.width ?? 1,
  pressure: [],
});

// A tilted plane, so all three world coordinates of every vertex matter.
const tilted: Plane = { kind: 'xy', offset: 0, xf: [0.8, 0, 0.6, 12, 0, 1, 0, -4, -0.6, 0, 0.8, 30] };

function raw(count: number): StrokePoint[] {
  return Array.from({ length: count }, (_, i) => [i * 0.2, 8 * Math.sin(i / 25), 0.5 + 0.45 * Math.sin(i / 9)] as StrokePoint);
}

/** The live mesh's drawn vertices equal strokeGeometry of the same points, attribute by attribute. */
function expectLikeScratch(scene: DrawingScene, points: readonly StrokePoint[], s: SketchStroke, plane: Plane, what: string): void {
  const live = scene.live;
  expect(live, what).not.toBeNull();
  if (!live) return;
  const scratch = strokeGeometry(points, s, plane);
  const count = live.geometry.drawRange.count;
  for (const [name, attribute] of Object.entries(scratch.attributes)) {
    const expected = (attribute as BufferAttribute).array as Float32Array;
    const got = (live.geometry.getAttribute(name) as BufferAttribute | undefined)?.array as Float32Array | undefined;
    expect(got, `${what}: ${name}`).toBeDefined();
    if (!got) continue;
    expect(count * attribute.itemSize, `${what}: ${name} size`).toBe(expected.length);
    const same = expected.every((v, i) => Object.is(v, got[i]));
    expect(same, `${what}: ${name}`).toBe(true);
  }
}

describe('the live stroke mesh', () => {
  it('always shows exactly the mesh of the whole stroke so far', () => {
    for (const brush of ['oil', 'chalk', 'pencil2B', 'ink', 'marker', 'dashed', 'spray', 'calligraphy']) {
      for (const plane of [xyPlane, tilted]) {
        const scene = new DrawingScene();
        const s = style(brush);
        const samples = raw(700);
        const settings = { minDistance: Math.max(0.02, 0.1 * s.width), thinSmooth: true, straight: null, strength: 0.5, strong: false };
        for (let end = 1; end <= samples.length; end += end < 40 ? 1 : 23) {
          const points = conditionStroke(samples.slice(0, end), settings);
          scene.setLiveStroke({ points, style: s, plane });
          expectLikeScratch(scene, points, s, plane, `${brush} after ${end}`);
        }
      }
    }
  });

  it('shows the whole stroke so far when the samples go through conditioning and stored pressures as the sketch command sends them', () => {
    for (const brush of ['oil', 'chalk', 'pencilHB', 'spray']) {
      const scene = new DrawingScene();
      const s = style(brush);
      const samples = raw(500);
      const settings = { minDistance: Math.max(0.02, 0.1 * s.width), thinSmooth: true, straight: null, strength: 0.5, strong: false };
      // One list of samples that grows in place, the conditioning's and the pressures' own lists handed on.
      const pen: StrokePoint[] = [];
      const live = new LiveConditioning();
      const stored = new StoredPressures();
      for (let end = 1; end <= samples.length; end += end < 30 ? 1 : 7) {
        while (pen.length < end) pen.push(samples[pen.length]);
        scene.setLiveStroke({ points: stored.update(live.update(pen, settings)), style: s, plane: xyPlane });
        const expected = conditionStroke(samples.slice(0, end), settings).map((p) => [p[0], p[1], Math.round(p[2] * 1000) / 1000] as StrokePoint);
        expectLikeScratch(scene, expected, s, xyPlane, `${brush} after ${end}`);
      }
    }
  });

  it('hands the graphics card every changed range, also when several moves come before a frame', () => {
    // What the card holds, updated the way three.js uploads: the whole buffer for a
    // new one or one without ranges, else just the ranges, which it then clears.
    const card = new Map<BufferAttribute, { version: number; data: Float32Array }>();
    const upload = (attribute: BufferAttribute) => {
      const array = attribute.array as Float32Array;
      const held = card.get(attribute);
      if (!held) {
        card.set(attribute, { version: attribute.version, data: array.slice() });
        return;
      }
      if (held.version === attribute.version) return;
      if (attribute.updateRanges.length === 0) held.data.set(array);
      for (const r of attribute.updateRanges) held.data.set(array.subarray(r.start, r.start + r.count), r.start);
      attribute.clearUpdateRanges();
      held.version = attribute.version;
    };
    for (const brush of ['oil', 'chalk', 'pencil2B']) {
      const scene = new DrawingScene();
      const s = style(brush);
      const samples = raw(900);
      const settings = { minDistance: Math.max(0.02, 0.1 * s.width), thinSmooth: true, straight: null, strength: 0.5, strong: false };
      for (let end = 1; end <= samples.length; end++) {
        scene.setLiveStroke({ points: conditionStroke(samples.slice(0, end), settings), style: s, plane: xyPlane });
        if (end % 5 !== 0) continue;
        // a frame
        const g = scene.live?.geometry;
        if (!g) continue;
        for (const attribute of Object.values(g.attributes)) {
          const a = attribute as BufferAttribute;
          upload(a);
          const drawn = g.drawRange.count * a.itemSize;
          const held = card.get(a)?.data.subarray(0, drawn);
          expect(held?.every((v, i) => Object.is(v, (a.array as Float32Array)[i])), `${brush} after ${end}`).toBe(true);
        }
      }
    }
  });

  it('starts a new mesh for another colour or plane and removes it at the end', () => {
    const scene = new DrawingScene();
    const points = conditionStroke(raw(200), { minDistance: 0.3, thinSmooth: true, straight: null, strength: 0.5, strong: false });
    scene.setLiveStroke({ points, style: style('oil'), plane: xyPlane });
    const first = scene.live;
    scene.setLiveStroke({ points, style: style('oil', '#aa0000'), plane: xyPlane });
    expect(scene.live).not.toBe(first);
    expect(first?.parent).toBeNull();
    expectLikeScratch(scene, points, style('oil', '#aa0000'), xyPlane, 'red');
    scene.setLiveStroke({ points, style: style('oil', '#aa0000'), plane: tilted });
    expectLikeScratch(scene, points, style('oil', '#aa0000'), tilted, 'tilted');
    expect(scene.live?.renderOrder).toBe(0.99);
    scene.setLiveStroke(null);
    expect(scene.live).toBeNull();
    expect(scene.group.children.some((c) => c.renderOrder === 0.99)).toBe(false);
  });

  it('at pen-up hands its mesh to the stored stroke, equal attribute by attribute to one meshed afresh', () => {
    const takeOver = vi.spyOn(LiveStrokeMesh.prototype, 'takeOver');
    const layers: DrawingLayer[] = [{ id: 'L', name: 'L', color: '#ffffff', visible: true, locked: false, kind: 'cad' }];
    // [brush, plane, the stored stroke's colour]: a stroke stored in another look or plane meshes afresh.
    const cases: [string, Plane, Plane, string | null][] = [
      ['oil', xyPlane, xyPlane, null],
      ['chalk', tilted, tilted, null],
      ['pencil2B', xyPlane, xyPlane, null],
      ['ink', tilted, tilted, null],
      ['spray', xyPlane, xyPlane, null],
      ['calligraphy', xyPlane, xyPlane, null],
      ['oil', xyPlane, tilted, null],
      ['chalk', xyPlane, xyPlane, '#aa0000'],
    ];
    for (const [brush, livePlane, storedPlane, storedColor] of cases) {
      const what = `${brush}${storedPlane !== livePlane ? ' (other plane)' : ''}${storedColor ? ' (other colour)' : ''}`;
      takeOver.mockClear();
      const scene = new DrawingScene();
      const s = style(brush);
      const samples = raw(600);
      const settings = { minDistance: Math.max(0.02, 0.1 * s.width), thinSmooth: true, straight: null, strength: 0.5, strong: false };
      const live = new LiveConditioning();
      const asStored = new StoredPressures();
      // The last sample comes with the pen-up and is never shown live.
      for (let end = 1; end < samples.length; end += 3) {
        scene.setLiveStroke({ points: asStored.update(live.update(samples.slice(0, end), settings)), style: s, plane: livePlane });
      }
      scene.setLiveStroke(null);
      expect(scene.live, what).toBeNull();
      const final = conditionStroke(samples, settings);
      const sketch: SketchStroke = { ...s, color: storedColor ?? s.color, pressure: final.map((p) => Math.round(p[2] * 1000) / 1000) };
      const entity: Entity = { id: 'stroke', layerId: 'L', plane: storedPlane, curve: { type: 'polyline', points: final.map((p) => [p[0], p[1]]), closed: false }, sketch };
      scene.update([entity], layers);
      const taken = takeOver.mock.results.map((r) => r.value !== null);
      expect(taken, what).toEqual([storedPlane === livePlane && !storedColor]);
      const geometry = scene.items.get('stroke')!.stroke!.geometry;
      const fresh = strokeGeometry(strokePointsOf(entity.curve, sketch.pressure), sketch, storedPlane);
      expect(Object.keys(geometry.attributes).sort(), what).toEqual(Object.keys(fresh.attributes).sort());
      for (const [name, attribute] of Object.entries(fresh.attributes)) {
        const got = geometry.getAttribute(name) as BufferAttribute;
        const expected = (attribute as BufferAttribute).array as Float32Array;
        expect(got.itemSize, `${what}: ${name}`).toBe(attribute.itemSize);
        expect(got.array.length, `${what}: ${name}`).toBe(expected.length);
        expect(expected.every((v, i) => Object.is(v, got.array[i])), `${what}: ${name}`).toBe(true);
      }
      expect(geometry.drawRange, what).toEqual(fresh.drawRange);
      expect(geometry.index, what).toBe(fresh.index);
      // Nothing of the lifted stroke stays behind.
      expect(scene.group.children.some((c) => c.renderOrder === 0.99), what).toBe(false);
    }
    takeOver.mockRestore();
  });
});
