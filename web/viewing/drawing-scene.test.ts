import { describe, expect, it, vi } from 'vitest';
import { LineSegments, NotEqualStencilFunc, ReplaceStencilOp, type BufferGeometry, type LineBasicMaterial, type MeshBasicMaterial } from 'three';
import { DrawingDocument } from '../document/drawing-document';
import type { Entity, EntityRequest } from '../document/entity';
import type { Curve2D } from '../geometry/curve';
import { pickItemsNear } from '../geometry/picking';
import { xyPlane } from '../geometry/plane';
import { createPerspectiveGuide } from '../strokes/perspective';
import { AreaDrawing, areaRunLength } from './area-drawing';
import { DrawingScene } from './drawing-scene';
import { ViewCamera } from './view-camera';
import { layer } from './testing/scene-fixtures';
import { hoverTint, paperColor } from './scene-colors';
import { maxStencilRef, nextStencilRef, type StencilRenderer } from './stroke-stencil';

let serial = 0;
const entity = (curve: Curve2D, extra: Partial<Entity> = {}): Entity => ({
  id: `e${++serial}`,
  layerId: 'L',
  plane: xyPlane,
  curve,
  ...extra,
});

const circle = (r: number, c: [number, number] = [0, 0]): Curve2D => ({ type: 'circle', center: c, radius: r });
const hex = (m: unknown) => '#' + (m as LineBasicMaterial).color.getHexString();

function meshArea(geometry: BufferGeometry): number {
  const pos = geometry.getAttribute('position');
  const index = geometry.getIndex();
  const count = index ? index.count : pos.count;
  const at = (i: number) => (index ? index.getX(i) : i);
  let area = 0;
  for (let t = 0; t < count; t += 3) {
    const [a, b, c] = [at(t), at(t + 1), at(t + 2)];
    const ux = pos.getX(b) - pos.getX(a);
    const uy = pos.getY(b) - pos.getY(a);
    const vx = pos.getX(c) - pos.getX(a);
    const vy = pos.getY(c) - pos.getY(a);
    area += Math.abs(ux * vy - uy * vx) / 2;
  }
  return area;
}

/** A machine on which each item takes a millisecond to build: the clock (and timers) move by the builds alone. */
function slowMachine(): { now: () => number; restore: () => void } {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const proto = DrawingScene.prototype as unknown as { build(...a: unknown[]): unknown };
  const build = proto.build;
  let now = 0;
  const clock = vi.spyOn(performance, 'now').mockImplementation(() => now);
  const slow = vi.spyOn(proto, 'build').mockImplementation(function (this: unknown, ...a: unknown[]) {
    now += 1;
    return build.apply(this, a);
  });
  return {
    now: () => now,
    restore: () => {
      slow.mockRestore();
      clock.mockRestore();
      vi.useRealTimers();
    },
  };
}

const strokeStyle = (brush: string, opacity = 0.6) => ({ brush, color: '#3366cc', opacity, width: 2, pressure: [] as number[] });
const strokeLine = (x0: number, n = 20): Curve2D => ({
  type: 'polyline',
  points: Array.from({ length: n }, (_, i) => [x0 + i, Math.sin(i / 3)] as [number, number]),
  closed: false,
});

describe('DrawingScene update', () => {
  it('rebuilds only changed entities; a new layer record only restyles', () => {
    const scene = new DrawingScene();
    const a = entity({ type: 'line', a: [0, 0], b: [10, 0] });
    const b = entity(circle(5));
    const L = layer('L');
    scene.update([a, b], [L]);
    const itemA = scene.items.get(a.id)!;
    const b2 = { ...b, curve: circle(6) };
    const L2 = { ...L, color: '#ff0000' };
    scene.update([a, b2], [L2]);
    expect(scene.items.get(a.id)).toBe(itemA);
    expect(scene.items.get(a.id)!.layer).toBe(L2);
    expect(hex(scene.lineOf(a.id)!.material)).toBe('#ff0000');
    expect(scene.items.get(b.id)!.entity).toBe(b2);
    scene.update([b2], [L2]);
    expect(scene.items.has(a.id)).toBe(false);
    expect(scene.lineOf(a.id)).toBeNull();
  });

  it('moves its revision with every built or dropped item, so picking sees each edit and nothing else', () => {
    const scene = new DrawingScene();
    const a = entity({ type: 'line', a: [0, 0], b: [10, 0] });
    const L = layer('L');
    const top = (p: readonly number[]): [number, number] => [p[0], -p[1]];
    const picked = (x: number, y: number) => pickItemsNear(scene, top, [x, -y], 2).map((h) => h.item.entity.id);
    scene.update([a], [L]);
    expect(picked(5, 0)).toEqual([a.id]);
    const r = scene.revision;
    scene.update([a], [{ ...L, color: '#ff0000' }]);
    expect(scene.revision).toBe(r);
    const moved = { ...a, curve: { type: 'line', a: [0, 50], b: [10, 50] } as Curve2D };
    scene.update([moved], [L]);
    expect(picked(5, 0)).toEqual([]);
    expect(picked(5, 50)).toEqual([a.id]);
    const b = entity(circle(3, [100, 0]));
    scene.update([moved, b], [L]);
    expect(picked(103, 0)).toEqual([b.id]);
    scene.update([b], [L]);
    expect(picked(5, 50)).toEqual([]);
    scene.update([b], [{ ...L, visible: false }]);
    expect(picked(103, 0)).toEqual([]);
  });

  it('takes entities on new layers after the others (an import) at the cost of the new entities', () => {
    const scene = new DrawingScene();
    const L = layer('L');
    // Ids of their own: other tests here depend on the running serial of `entity`.
    const line = (i: number): Entity => ({ id: `d${i}`, layerId: 'L', plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 5] } });
    const drawing = Array.from({ length: 3000 }, (_, i) => line(i));
    scene.update(drawing, [L]);
    const methods = DrawingScene.prototype as unknown as { build(): unknown; styleItem(): unknown };
    const built = vi.spyOn(methods, 'build');
    const styled = vi.spyOn(methods, 'styleItem');
    try {
      // The layer comes first, then its entities, as the document's steps of an import bring them.
      const N = layer('N', { color: '#00ff00' });
      scene.update(drawing, [L, N]);
      const imported: Entity[] = [0, 1, 2].map((i) => ({ id: `n${i}`, layerId: 'N', plane: xyPlane, curve: circle(1, [i * 10, 50]) }));
      scene.update([...drawing, ...imported], [L, N]);
      expect(built.mock.calls.length).toBe(3);
      expect(styled.mock.calls.length).toBeLessThan(10);
      expect(hex(scene.lineOf(imported[0].id)!.material)).toBe('#00ff00');
    } finally {
      built.mockRestore();
      styled.mockRestore();
    }
  });

  it('passes over an update with the very same lists: no work, no frame, the same items', () => {
    const scene = new DrawingScene();
    const list = [entity({ type: 'line', a: [0, 0], b: [10, 0] }), entity(circle(4, [20, 0]), { fill: '#ff0000' })];
    const layers = [layer('L')];
    scene.update(list, layers);
    const items = [...scene.items.values()];
    let frames = 0;
    scene.onChange = () => frames++;
    scene.update(list, layers);
    expect(frames).toBe(0);
    expect([...scene.items.values()]).toEqual(items);
    // A new list with the same records is a new drawing state: brought up to date (and drawn) as before.
    scene.update([...list], layers);
    expect(frames).toBe(1);
    expect([...scene.items.values()]).toEqual(items);
  });

  it('draws nothing of hidden or missing layers', () => {
    const scene = new DrawingScene();
    const a = entity(circle(3), { layerId: 'H' });
    const b = entity(circle(3), { layerId: 'gone' });
    scene.update([a, b], [layer('H', { visible: false })]);
    expect([...scene.drawn]).toHaveLength(0);
  });

  it('keeps its own children first: guides, preview, ghosts, grips', () => {
    const scene = new DrawingScene();
    scene.update([entity(circle(1))], [layer('L')]);
    expect(scene.group.name).toBe('Zeichnung');
    expect(scene.group.children.slice(0, 4)).toEqual([scene.guideGroup, scene.previewGroup, scene.ghost, scene.gripPoints]);
    expect(scene.guideGroup.name).toBe('Perspektive');
  });

  it('draws a dimension as segments with pick points, and one with too few points as a polyline', () => {
    const scene = new DrawingScene();
    const dim = entity({ type: 'polyline', points: [[0, 0], [40, 0], [20, 10]], closed: false }, { dim: 'linear' });
    const short = entity({ type: 'polyline', points: [[0, 0], [40, 0]], closed: false }, { dim: 'linear' });
    scene.update([dim, short], [layer('L')]);
    const d = scene.items.get(dim.id)!;
    // dimension and extension lines, arrows: separate segments, not one chain
    expect(d.segments.length).toBeGreaterThan(12);
    expect([...d.pts]).toEqual([0, 10, 0, 40, 10, 0]);
    const s = scene.items.get(short.id)!;
    expect([...s.segments]).toEqual([0, 0, 0, 40, 0, 0]);
    expect([...s.pts]).toEqual([0, 0, 0, 40, 0, 0]);
    expect(scene.snapsOf(d)).toEqual([]);
  });

  it('offers the snap points of plain curves in world coordinates, once', () => {
    const scene = new DrawingScene();
    const e = entity({ type: 'line', a: [0, 0], b: [10, 0] }, { plane: { kind: 'xz', offset: 5 } });
    scene.update([e], [layer('L')]);
    const item = scene.items.get(e.id)!;
    const snaps = scene.snapsOf(item);
    expect(snaps).toContainEqual({ kind: 'mid', p: [5, 5, 0] });
    expect(scene.snapsOf(item)).toBe(snaps);
  });
});

describe('fills', () => {
  it('draws a filled circle grouped with an inner hole circle as a ring and ignores a hole outside', () => {
    const scene = new DrawingScene();
    const outer = entity(circle(10), { fill: '#ff0000', group: 'g' });
    const hole = entity(circle(4), { hole: true, group: 'g' });
    const away = entity(circle(2, [30, 0]), { hole: true, group: 'g' });
    scene.update([outer, hole, away], [layer('L')]);
    const fill = scene.items.get(outer.id)!.fill!;
    expect(meshArea(fill.geometry)).toBeCloseTo(Math.PI * (100 - 16), 0);
    expect(scene.items.get(hole.id)!.fill).toBeNull();
    // without the hole the full disc is filled
    scene.update([outer, away], [layer('L')]);
    expect(meshArea(scene.items.get(outer.id)!.fill!.geometry)).toBeCloseTo(Math.PI * 100, 0);
  });

  it('rebuilds a fill only when the entity or one of its holes changed', () => {
    const scene = new DrawingScene();
    const outer = entity(circle(10), { fill: '#00ff00', group: 'g' });
    const hole = entity(circle(4), { hole: true, group: 'g' });
    const other = entity(circle(1, [50, 50]));
    scene.update([outer, hole, other], [layer('L')]);
    const first = scene.items.get(outer.id)!.fill;
    scene.update([outer, hole, { ...other, curve: circle(2, [50, 50]) }], [layer('L')]);
    expect(scene.items.get(outer.id)!.fill).toBe(first);
    scene.update([outer, { ...hole, curve: circle(5) }], [layer('L')]);
    expect(scene.items.get(outer.id)!.fill).not.toBe(first);
  });

  it('orders fills and strokes by layer, between the guides and the lines', () => {
    const scene = new DrawingScene();
    const top = entity(circle(5), { layerId: 'T', fill: '#ff0000' });
    const bottom = entity(circle(5), { layerId: 'B', fill: '#0000ff' });
    const stroke = entity(strokeLine(0), { layerId: 'B', sketch: strokeStyle('ink') });
    scene.update([top, bottom, stroke], [layer('B'), layer('T')]);
    const orders = [bottom, stroke, top].map((e) => {
      const item = scene.items.get(e.id)!;
      return (item.fill ?? item.stroke)!.renderOrder;
    });
    expect(orders[0]).toBeCloseTo(0.1, 12);
    expect(orders[1]).toBeGreaterThan(orders[0]);
    expect(orders[2]).toBeGreaterThan(orders[1]);
    expect(orders[2]).toBeLessThan(0.99);
  });
});

describe('styling', () => {
  it('shows a filled shape without outline until hovered or selected', () => {
    const scene = new DrawingScene();
    const e = entity(circle(5), { fill: '#ff0000', stroke: 'none' });
    scene.update([e], [layer('L')]);
    expect(scene.lineOf(e.id)).toBeNull();
    scene.setHover(e.id);
    expect(hex(scene.lineOf(e.id)!.material)).toBe('#fff1b0');
    scene.setHover(null);
    expect(scene.lineOf(e.id)).toBeNull();
    scene.setSelection([e.id]);
    expect(hex(scene.lineOf(e.id)!.material)).toBe('#ffd84d');
  });

  it('fades a locked layer: lines to 0.45, fills and strokes to half, times the layer opacity', () => {
    const scene = new DrawingScene();
    const line = entity({ type: 'line', a: [0, 0], b: [1, 0] });
    const filled = entity(circle(2), { fill: '#00ff00', fillOpacity: 0.8 });
    const stroke = entity(strokeLine(0), { sketch: strokeStyle('felt', 0.6) });
    scene.update([line, filled, stroke], [layer('L', { locked: true, opacity: 0.52 })]);
    expect(scene.lineOf(line.id)!.material.opacity).toBeCloseTo(0.45 * 0.5, 12);
    expect(scene.areaOf(filled.id, 'fill')!.opacity).toBeCloseTo(0.8 * 0.5 * 0.5, 12);
    expect(scene.areaOf(stroke.id, 'stroke')!.opacity).toBeCloseTo(0.6 * 0.5 * 0.5, 12);
    // a stroke's centre line shows only while selected or hovered
    expect(scene.lineOf(stroke.id)).toBeNull();
  });

  it('hides entities listed as hidden, line, fill and stroke alike', () => {
    const scene = new DrawingScene();
    const filled = entity(circle(2), { fill: '#00ff00' });
    const stroke = entity(strokeLine(0), { sketch: strokeStyle('ink') });
    scene.update([filled, stroke], [layer('L')]);
    scene.setHidden([filled.id, stroke.id]);
    for (const id of [filled.id, stroke.id]) {
      const item = scene.items.get(id)!;
      expect([scene.lineOf(id) !== null, item.fill?.visible ?? false, item.stroke?.visible ?? false]).toEqual([false, false, false]);
    }
  });

  it('turns a white line dark on paper while a red fill keeps its colour and a white fill turns dark', () => {
    const scene = new DrawingScene();
    const line = entity({ type: 'line', a: [0, 0], b: [1, 0] });
    const red = entity(circle(2), { fill: '#ff0000' });
    const white = entity(circle(2, [9, 9]), { fill: '#ffffff' });
    scene.update([line, red, white], [layer('L')]);
    scene.setPaper(true);
    expect(hex(scene.lineOf(line.id)!.material)).toBe('#1a1a1a');
    expect(scene.areaOf(red.id, 'fill')!.color).toBe('#ff0000');
    expect(scene.areaOf(white.id, 'fill')!.color).toBe('#1a1a1a');
    // white grips would vanish on paper
    expect(hex(scene.gripPoints.material)).toBe('#1a1a1a');
    scene.setPaper(false);
    expect(hex(scene.lineOf(line.id)!.material)).toBe('#ffffff');
    expect(hex(scene.gripPoints.material)).toBe('#ffffff');
  });
});

describe('colour rules', () => {
  it.each([
    ['#ff0000', '#ff8c8c'],
    ['#000000', '#8c8c8c'],
    ['#f0f0f0', '#fff1b0'],
  ])('tints %s to %s on hover', (c, tint) => {
    expect(hoverTint(c)).toBe(tint);
  });

  it.each([
    ['#ffffff', 'line', '#1a1a1a'],
    ['#ff6b5e', 'line', '#a10d00'],
    ['#2f86c9', 'line', '#2f86c9'],
    ['#ff6b5e', 'exact', '#ff6b5e'],
    ['#f2f2f2', 'exact', '#1a1a1a'],
    ['#ffd84d', 'exact', '#ffd84d'],
  ] as const)('shows %s as a %s colour on paper as %s', (c, use, out) => {
    expect(paperColor(c, use)).toBe(out);
  });
});

describe('strokes', () => {
  it('meshes pencil strokes with shading attributes and other brushes as plain triangles', () => {
    const scene = new DrawingScene();
    const pencil = entity(strokeLine(0), { sketch: strokeStyle('pencil2B') });
    const ink = entity(strokeLine(0), { sketch: strokeStyle('ink') });
    scene.update([pencil, ink], [layer('L')]);
    const pg = scene.items.get(pencil.id)!.stroke!.geometry;
    for (const name of ['aUv', 'aPress', 'aAcross', 'aAlong']) expect(pg.getAttribute(name)).toBeDefined();
    const across = pg.getAttribute('aAcross').array as Float32Array;
    expect(Math.min(...across)).toBe(-1);
    expect(Math.max(...across)).toBe(1);
    const ig = scene.items.get(ink.id)!.stroke!.geometry;
    expect(ig.getAttribute('aUv')).toBeUndefined();
    expect(ig.getAttribute('position').count % 3).toBe(0);
    const pm = scene.items.get(pencil.id)!.stroke!.mesh!.material;
    expect(pm.customProgramCacheKey()).toMatch(/^pencil-0\.8-0\.25-/);
  });

  it('uses the stencil only for brushes painted as one shape', () => {
    const scene = new DrawingScene();
    const ink = entity(strokeLine(0), { sketch: strokeStyle('ink') });
    const oil = entity(strokeLine(0), { sketch: strokeStyle('oil') });
    scene.update([ink, oil], [layer('L')]);
    const ink3d = scene.areaOf(ink.id, 'stroke')!.object!.material;
    expect(ink3d.stencilWrite).toBe(true);
    // pass where the buffer differs from the stroke's reference, write it where drawn
    expect([ink3d.stencilFunc, ink3d.stencilZPass]).toEqual([NotEqualStencilFunc, ReplaceStencilOp]);
    expect(ink3d.depthWrite).toBe(false);
    expect(scene.areaOf(oil.id, 'stroke')!.object!.material.stencilWrite).toBe(false);
  });

  it('draws the live stroke on top and removes it again', () => {
    const scene = new DrawingScene();
    scene.setLiveStroke({ points: [[0, 0, 0.5], [5, 1, 0.5]], style: strokeStyle('felt'), plane: xyPlane });
    expect(scene.live?.renderOrder).toBe(0.99);
    expect(scene.group.children).toContain(scene.live);
    scene.setLiveStroke({ points: [], style: strokeStyle('felt'), plane: xyPlane });
    expect(scene.live).toBeNull();
  });
});

describe('stroke stencil references', () => {
  function fakeRenderer() {
    const r = { info: { render: { frame: 0 } }, clears: 0, clearStencil() { r.clears++; } };
    return r satisfies StencilRenderer;
  }

  /** Draws one render call of the scene's stroke meshes in render order, as the renderer would. */
  function drawStrokes(scene: DrawingScene, renderer: ReturnType<typeof fakeRenderer>): number[] {
    renderer.info.render.frame++;
    const meshes = [...new Set([...scene.items.values()].flatMap((i) => (i.stroke ? [scene.areaOf(i.entity.id, 'stroke')!.object!] : [])))];
    meshes.sort((a, b) => a.renderOrder - b.renderOrder);
    return meshes.map((m) => {
      m.onBeforeRender(renderer as never, null as never, null as never, m.geometry, m.material, null as never);
      return (m.material as MeshBasicMaterial).stencilRef;
    });
  }

  it('gives overlapping strokes different references even after hundreds of rebuilt materials', () => {
    const scene = new DrawingScene();
    const renderer = fakeRenderer();
    const still = entity(strokeLine(0), { sketch: strokeStyle('felt') });
    let moving = entity(strokeLine(0.5), { sketch: strokeStyle('felt') });
    for (let i = 0; i < 300; i++) {
      // every rebuild makes a new material for the edited stroke
      moving = { ...moving, curve: strokeLine(0.5 + i * 1e-3) };
      scene.update([still, moving], [layer('L')]);
      const refs = drawStrokes(scene, renderer);
      expect(new Set(refs).size).toBe(2);
    }
  });

  it('clears the stencil and starts over when one render call draws more strokes than references exist', () => {
    const renderer = fakeRenderer();
    renderer.info.render.frame = 7;
    const refs = Array.from({ length: maxStencilRef + 10 }, () => nextStencilRef(renderer));
    expect(refs.slice(0, maxStencilRef)).toEqual(Array.from({ length: maxStencilRef }, (_, i) => i + 1));
    expect(refs.slice(maxStencilRef)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(renderer.clears).toBe(1);
    renderer.info.render.frame = 8;
    expect(nextStencilRef(renderer)).toBe(1);
    expect(renderer.clears).toBe(1);
  });
});

describe('guides and transient drawings', () => {
  it('draws the guides of visible layers by kind and a preview in place of a layer guide', () => {
    const scene = new DrawingScene();
    const guide = createPerspectiveGuide(1, 300, 200);
    scene.update([], [layer('S', { guide }), layer('H', { visible: false, guide })]);
    expect(scene.guideSrc).toEqual([guide]);
    const kinds = scene.guideGroup.children.map((c) => c.name);
    expect(kinds).toEqual(['ray', 'grid', 'horizon', 'mark']);
    expect(scene.guideGroup.children[3].renderOrder).toBe(2);
    const before = scene.guideGroup.children[0];
    scene.update([], [layer('S', { guide }), layer('H', { visible: false, guide })]);
    expect(scene.guideGroup.children[0]).toBe(before);
    const moved = createPerspectiveGuide(2, 300, 200);
    scene.previewGuide('S', moved);
    expect(scene.guideSrc).toEqual([moved]);
    expect(scene.guideGroup.children.map((c) => c.name)).toEqual(['ray', 'grid', 'horizon', 'mark']);
  });

  it('shows preview lines, grips and ghosts and clears them', () => {
    const scene = new DrawingScene();
    const e = entity(circle(5));
    scene.update([e], [layer('L')]);
    scene.setPreview([{ curve: circle(3), plane: xyPlane }]);
    expect(scene.previewGroup.children).toHaveLength(1);
    expect(hex((scene.previewGroup.children[0] as LineSegments).material)).toBe('#7cc4ff');
    scene.setGrips([[1, 2, 3]]);
    expect(scene.gripPoints.visible).toBe(true);
    scene.setGrips([]);
    expect(scene.gripPoints.visible).toBe(false);
    scene.previewCopy([e.id], [1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0]);
    expect(scene.ghost.children).toHaveLength(1);
    expect(scene.ghost.children[0].matrix.elements[12]).toBe(10);
    scene.previewCopy([e.id], null);
    expect(scene.ghost.children).toHaveLength(0);
    const batches = scene.lineBatches.length;
    scene.previewTransform([e.id], [1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1, 0]);
    const moved = scene.group.children.find((c) => c.matrix.elements[13] === 7);
    expect(moved).toBeDefined();
    expect(scene.lineOf(e.id)!.moved).toBe(true);
    // the moved lines left their batch, so they are not drawn twice
    expect(scene.lineBatches).toHaveLength(batches - 1);
    scene.setSelection([e.id]);
    expect(hex((moved as LineSegments).material)).toBe('#ffd84d');
    scene.previewTransform([e.id], null);
    expect(scene.group.children).not.toContain(moved);
    expect(scene.lineOf(e.id)!.moved).toBe(false);
    expect(hex(scene.lineOf(e.id)!.material)).toBe('#ffd84d');
  });
});

describe('restyling after a rebuilt fill', () => {
  it('styles a fill rebuilt for a changed hole like the old one', () => {
    const scene = new DrawingScene();
    const outer = entity(circle(10), { fill: '#00ff00', group: 'g', layerId: 'K' });
    const hole = entity(circle(4), { hole: true, group: 'g', layerId: 'K' });
    const locked = layer('K', { locked: true });
    scene.update([outer, hole], [locked]);
    scene.setHidden([outer.id]);
    scene.update([outer, { ...hole, curve: circle(5) }], [locked]);
    expect(scene.items.get(outer.id)!.fill!.visible).toBe(false);
    scene.setHidden([]);
    expect(scene.areaOf(outer.id, 'fill')!.opacity).toBe(0.5);
  });
});

describe('drawing order', () => {
  it('puts lines in the same (transparent) render list as fills and strokes, so render orders hold', () => {
    const scene = new DrawingScene();
    const filled = entity(circle(5), { fill: '#ff0000' });
    scene.update([filled], [layer('L')]);
    const item = scene.items.get(filled.id)!;
    const line = scene.lineOf(filled.id)!;
    expect(line.material.transparent).toBe(true);
    expect(scene.areaOf(filled.id, 'fill')!.object!.material.transparent).toBe(true);
    expect(line.renderOrder).toBeGreaterThan(item.fill!.renderOrder);
  });
});

describe('line batches', () => {
  /** Objects a frame draws for the scene's own entities (one draw call each). */
  function drawnObjects(scene: DrawingScene): number {
    let n = 0;
    scene.group.traverseVisible((o) => {
      if ((o as { isLine?: boolean; isMesh?: boolean }).isLine || (o as { isMesh?: boolean }).isMesh) n++;
    });
    return n;
  }

  function mixed(count: number): Entity[] {
    return Array.from({ length: count }, (_, i) => {
      const x = (i * 37) % 1000;
      const curve: Curve2D =
        i % 4 === 0
          ? { type: 'line', a: [x, 0], b: [x + 15, 7] }
          : i % 4 === 1
            ? circle(4 + (i % 7), [x, 20])
            : i % 4 === 2
              ? { type: 'arc', center: [x, 40], radius: 6, start: 0, sweep: 2 }
              : { type: 'polyline', points: [[x, 60], [x + 30, 60], [x + 15, 70]], closed: false };
      return entity(curve, { layerId: i % 3 === 0 ? 'L' : 'M', dim: i % 4 === 3 ? 'aligned' : undefined, stroke: i % 5 === 0 ? '#ff00ff' : undefined });
    });
  }

  it('draws 60 and 3,000 entities of two layers with the same number of objects, highlighted ones included', () => {
    const counts = [60, 3000].map((n) => {
      const scene = new DrawingScene();
      const list = mixed(n);
      scene.update(list, [layer('L'), layer('M', { locked: true })]);
      scene.setSelection(list.filter((_, i) => i % 7 === 0).map((e) => e.id));
      scene.setHover(list[1].id);
      return drawnObjects(scene);
    });
    expect(counts[1]).toBe(counts[0]);
    expect(counts[0]).toBeLessThanOrEqual(2 * 5);
  });

  /** Lines and dimensions with filled areas (some with holes) and strokes of layered brushes among them. */
  function withAreas(count: number): Entity[] {
    return mixed(count).map((e, i) => {
      const x = (i * 37) % 1000;
      if (i % 5 === 1) return { ...e, curve: circle(3 + (i % 4), [x, 80]), fill: ['#ff0000', '#00ff00', '#ffffff'][i % 3], fillOpacity: 0.7, group: i % 10 === 1 ? `g${i}` : undefined, dim: undefined };
      if (i % 10 === 2) return { ...e, curve: circle(1, [(((i - 1) * 37) % 1000), 80]), hole: true, group: `g${i - 1}`, layerId: list(i - 1), dim: undefined };
      if (i % 7 === 3) return { ...e, curve: strokeLine(x, 12), sketch: strokeStyle(['oil', 'chalk', 'marker'][i % 3]), dim: undefined };
      return e;
    });
    function list(i: number) {
      return i % 3 === 0 ? 'L' : 'M';
    }
  }

  it('draws 60 and 3,000 entities with fills and layered strokes in about the same number of objects', () => {
    const [small, large] = [60, 3000].map((n) => {
      const scene = new DrawingScene();
      const all = withAreas(n);
      scene.update(all, [layer('L'), layer('M', { locked: true })]);
      // What a large step leaves to idle time is built too.
      while (scene.buildsPending) scene.buildSome(50);
      scene.setSelection(all.filter((_, i) => i % 7 === 0).map((e) => e.id));
      scene.setHidden(all.filter((_, i) => i % 11 === 1).map((e) => e.id));
      scene.setHover(all[1].id);
      const areas = [...scene.drawn].filter((i) => i.fill || i.stroke).length;
      expect(areas).toBeGreaterThan(n / 4);
      return { objects: drawnObjects(scene), areas };
    });
    // A run of areas ends after about one area in areaRunLength: a few more batches at 3,000, not one per area.
    expect(large.objects - small.objects).toBeLessThanOrEqual(Math.ceil((3 * large.areas) / areaRunLength));
    expect(small.objects).toBeLessThanOrEqual(2 * 5 + 1);
  });

  it('sends the vertices of what is drawn only: lines resting undrawn go out with their highlight alone', () => {
    const scene = new DrawingScene();
    const all = withAreas(300).map((e, i) => (i % 5 === 1 ? { ...e, stroke: 'none' } : e));
    const ids = all.map((e) => e.id);
    scene.update(all, [layer('L'), layer('M')]);
    /** Vertices of the members of the line batches a frame draws (holes left by members gone are not counted). */
    const sent = () => {
      const drawn = new Set<unknown>();
      scene.group.traverseVisible((o) => drawn.add(o));
      return [...scene.drawn].reduce((n, item) => n + (item.lineIn && drawn.has(item.lineIn.object) ? item.segments.length / 3 : 0), 0);
    };
    /** What the scene says it shows, entity by entity. */
    const shown = () => ids.reduce((n, id) => n + (scene.lineOf(id)?.segments.length ?? 0) / 3, 0);
    const strokes = all.filter((e) => e.sketch).map((e) => e.id);
    const unlined = all.filter((e) => e.fill && e.stroke === 'none').map((e) => e.id);
    expect(strokes.length * unlined.length).toBeGreaterThan(0);
    const steps: [string, () => void][] = [
      ['nothing highlighted', () => {}],
      ['a stroke hovered', () => scene.setHover(strokes[2])],
      ['an unlined fill hovered', () => scene.setHover(unlined[1])],
      ['strokes selected', () => scene.setSelection(strokes.slice(0, 3))],
      ['everything selected', () => scene.setSelection(ids)],
      ['a stroke hovered in everything selected', () => scene.setHover(strokes[4])],
      ['nothing highlighted again', () => (scene.setSelection([]), scene.setHover(null))],
    ];
    for (const [what, step] of steps) {
      step();
      expect(sent(), what).toBe(shown());
    }
  });

  it('leaves a fill and stroke batch out of a view only while the view sees every area in it edge-on', () => {
    const scene = new DrawingScene();
    const ground = withAreas(3000);
    const L = [layer('L'), layer('M')];
    scene.update(ground, L);
    const view = (kind: 'top' | 'front' | 'right' | 'perspective') => {
      scene.prepareView(new ViewCamera(kind).update(1.3));
      return scene.areaBatches.map((b) => b.object.visible);
    };
    expect(scene.areaBatches.length).toBeGreaterThan(1);
    for (const kind of ['top', 'perspective'] as const) expect(view(kind).every(Boolean), kind).toBe(true);
    for (const kind of ['front', 'right'] as const) expect(view(kind).some(Boolean), kind).toBe(false);
    // An upright fill joins: whatever batch holds it is drawn in the front view, which sees it face on.
    const upright = entity(circle(20, [0, 30]), { plane: { kind: 'xz', offset: 0 }, fill: '#00ff00' });
    scene.update([...ground.slice(0, 200), upright, ...ground.slice(200)], L);
    const holder = scene.areaOf(upright.id, 'fill')!.object!;
    expect(view('front').every((shown, i) => shown === (scene.areaBatches[i].object === holder))).toBe(true);
    // Taken out again, its batch is left out of the front view once more.
    scene.update(ground, L);
    expect(view('front').some(Boolean)).toBe(false);
  });

  it('keeps an edited line in its batch without growing it while the same line is edited again and again', () => {
    const scene = new DrawingScene();
    const list = mixed(40);
    const L = [layer('L'), layer('M')];
    scene.update(list, L);
    const objects = drawnObjects(scene);
    let now = list;
    for (let k = 0; k < 50; k++) {
      now = now.map((e, i) => (i === 8 ? { ...e, curve: circle(1 + (k % 9), [0, 0]) } : e));
      scene.update(now, L);
    }
    expect(drawnObjects(scene)).toBe(objects);
    const batch = scene.items.get(now[8].id)!.lineIn!.object;
    const drawnVertices = batch.geometry.drawRange.count;
    const memberVertices = [...scene.drawn].filter((i) => i.lineIn?.object === batch).reduce((n, i) => n + i.segments.length / 3, 0);
    // holes are reused or packed away: never more than twice what the members need
    expect(drawnVertices).toBeLessThanOrEqual(2 * memberVertices);
  });
});

describe('a large import built in idle time', () => {
  /** What the scene shows of each entity: colour, opacity, render order and line points. */
  const shown = (scene: DrawingScene, ids: readonly string[]) =>
    ids.map((id) => {
      const l = scene.lineOf(id);
      return l && { color: hex(l.material), opacity: l.material.opacity, order: l.renderOrder, segments: [...l.segments] };
    });
  /** The same state fed to a fresh scene in steps small enough to be built in their own task. */
  function fresh(entities: readonly Entity[], layers: Parameters<DrawingScene['update']>[1], selected: readonly string[]): DrawingScene {
    const scene = new DrawingScene();
    // Each step's items are all built before the next, however long the machine takes for them.
    for (let n = 1000; n < entities.length + 1000; n += 1000) {
      scene.update(entities.slice(0, n), layers);
      while (scene.buildsPending) scene.buildSome(50);
    }
    scene.setSelection(selected);
    return scene;
  }

  it('keeps frames for built items to a fifth of the time when each frame takes long', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const L = layer('L');
      const imported: Entity[] = Array.from({ length: 40_000 }, (_, i) => ({ id: `s${i}`, layerId: 'L', plane: xyPlane, curve: circle(3 + (i % 7), [i % 500, i % 300]) }));
      const scene = new DrawingScene();
      // Each frame takes the page for 60 ms, as a big drawing does under a software rasteriser.
      const frameMs = 60;
      const asked: number[] = [];
      scene.onChange = () => {
        asked.push(performance.now());
        const end = performance.now() + frameMs;
        while (performance.now() < end);
      };
      scene.update(imported, [L]);
      expect(scene.buildsPending).toBe(true);
      asked.length = 0;
      while (scene.buildsPending) vi.advanceTimersToNextTimer();
      // The last frame shows the finished build at once; those before it come 4 frames apart.
      const gaps = asked.slice(0, -1).map((t, i, a) => (i === 0 ? Infinity : t - a[i - 1]));
      expect(asked.length).toBeGreaterThan(2);
      expect(Math.min(...gaps)).toBeGreaterThanOrEqual(4 * frameMs);
    } finally {
      vi.useRealTimers();
    }
  });

  it('leaves what a step of a thousand has no time for to idle time, and builds a small step whole however slow', () => {
    const machine = slowMachine();
    try {
      const L = layer('L');
      const old: Entity[] = Array.from({ length: 20 }, (_, i) => ({ id: `o${i}`, layerId: 'L', plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 5] } }));
      // [new entities in the step, whether all are built in the step's own task]
      const cases: [number, boolean][] = [
        [100, true],
        [1000, false],
      ];
      for (const [n, whole] of cases) {
        const scene = new DrawingScene();
        scene.update(old, [L]);
        const added: Entity[] = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, layerId: 'L', plane: xyPlane, curve: circle(2 + (i % 5), [i % 70, i % 9]) }));
        const all = [...old, ...added];
        scene.update(all, [L]);
        expect(scene.buildsPending, `${n}`).toBe(!whole);
        // Built in the task: its 10 ms and the few more before the clock is looked at again.
        if (!whole) expect(scene.items.size - old.length, `${n}`).toBeLessThanOrEqual(16);
        // Frames of what is built afterwards count from the step's own: none sooner than 100 ms
        // after the one before it, but the last, which shows the build finished.
        const frames = [machine.now()];
        scene.onChange = () => frames.push(machine.now());
        while (scene.buildsPending) vi.advanceTimersToNextTimer();
        scene.onChange = null;
        const gaps = frames.slice(1, -1).map((t, i) => t - frames[i]);
        expect(Math.min(...gaps), `${n}`).toBeGreaterThanOrEqual(100);
        expect(scene.items.size, `${n}`).toBe(all.length);
        const ids = all.map((e) => e.id);
        expect(shown(scene, ids), `${n}`).toEqual(shown(fresh(all, [L], []), ids));
      }
    } finally {
      machine.restore();
    }
  });

  it('opens a big drawing at the cost of what its task builds, its areas left to idle time and drawn in their order', () => {
    const machine = slowMachine();
    try {
      const [L, M, H] = [layer('L'), layer('M', { color: '#00ff00' }), layer('H', { visible: false })];
      const reads = { n: 0 };
      // Whose id is read, through a counter: the step reads those it builds, not the others.
      const counted = (id: string, rest: Omit<Entity, 'id'>): Entity =>
        Object.defineProperty({ ...rest }, 'id', {
          enumerable: true,
          get() {
            reads.n++;
            return id;
          },
        }) as Entity;
      const N = 3000;
      // Lines and circles with filled areas among them, on two layers in turn (the upper one, M,
      // drawn over L whatever the list order), some with a hole in their group, and strokes.
      const entities: Entity[] = [];
      for (let i = 0; i < N; i++) {
        const x = (i * 37) % 900;
        const layerId = i % 500 === 7 ? 'H' : i % 2 ? 'M' : 'L';
        if (i % 31 === 5) {
          const group = i % 93 === 5 ? `g${i}` : undefined;
          entities.push(counted(`f${i}`, { layerId, plane: xyPlane, curve: circle(6, [x, 40]), fill: ['#ff0000', '#0000ff'][i % 2], fillOpacity: 0.6, group }));
          if (group) entities.push(counted(`h${i}`, { layerId, plane: xyPlane, curve: circle(2, [x, 40]), group, hole: true }));
        } else if (i % 89 === 11) {
          entities.push(counted(`s${i}`, { layerId, plane: xyPlane, curve: strokeLine(x, 12), sketch: strokeStyle('marker') }));
        } else {
          entities.push(counted(`e${i}`, { layerId, plane: xyPlane, curve: i % 3 ? circle(2 + (i % 5), [x, i % 9]) : { type: 'line', a: [x, 0], b: [x, 4] } }));
        }
      }
      const areaIds = entities.filter((e) => e.fill !== undefined || e.sketch !== undefined).map((e) => [e.id, e.fill !== undefined ? 'fill' : 'stroke'] as const);
      // The oracle: the same drawing fed in steps that are built whole.
      const whole = fresh(entities, [L, M, H], []);
      reads.n = 0;
      const scene = new DrawingScene();
      scene.update(entities, [L, M, H]);
      expect(scene.buildsPending).toBe(true);
      expect(reads.n).toBeLessThan(N / 10);
      // Most areas wait too: the step builds for its few milliseconds, whatever it meets.
      const atStep = areaIds.filter(([id, kind]) => scene.areaOf(id, kind)).length;
      expect(atStep).toBeLessThan(areaIds.length / 4);
      const rank = new Map<string, number>(
        areaIds
          .map(([id, kind]) => [`${kind}:${id}`, whole.areaOf(id, kind)?.renderOrder ?? NaN] as const)
          .sort((a, b) => a[1] - b[1])
          .map(([key], i) => [key, i]),
      );
      // Every frame draws the areas built so far in the order the whole drawing draws them.
      let frames = 0;
      let drawnMidway = 0;
      scene.onChange = () => {
        frames++;
        scene.beginFrame();
        const drawn = areaIds
          .map(([id, kind]) => ({ key: `${kind}:${id}`, a: scene.areaOf(id, kind) }))
          .filter((d) => d.a?.object)
          .sort((p, q) => p.a!.renderOrder - q.a!.renderOrder)
          .map((d) => rank.get(d.key)!);
        expect(drawn).toEqual([...drawn].sort((p, q) => p - q));
        if (scene.buildsPending) drawnMidway = Math.max(drawnMidway, drawn.length);
      };
      // Areas built on the lower layer after the upper one's are drawn wait for the build to reach
      // them, rather than every area being laid out again.
      const arrange = vi.spyOn(AreaDrawing.prototype, 'arrange');
      while (scene.buildsPending) vi.advanceTimersToNextTimer();
      expect(arrange).not.toHaveBeenCalled();
      arrange.mockRestore();
      expect(frames).toBeGreaterThan(1);
      expect(drawnMidway).toBeGreaterThan(atStep);
      const ids = entities.map((e) => e.id);
      expect(scene.items.size).toBe(whole.items.size);
      expect(shown(scene, ids)).toEqual(shown(whole, ids));
      // Render orders say where an area stands among the others: their ranks must agree.
      const ranks = (s: DrawingScene) => {
        const orders = areaIds.map(([id, kind]) => s.areaOf(id, kind)?.renderOrder ?? NaN);
        const sorted = [...orders].sort((a, b) => a - b);
        return new Map(orders.map((o, i) => [i, sorted.indexOf(o)]));
      };
      const area = (s: DrawingScene, rank: Map<number, number>, i: number) => {
        const [id, kind] = areaIds[i];
        const a = s.areaOf(id, kind);
        return a && { color: a.color, opacity: a.opacity, order: rank.get(i), drawn: a.object !== null, triangles: [...a.triangles] };
      };
      const [mine, theirs] = [ranks(scene), ranks(whole)];
      expect(areaIds.map((_, i) => area(scene, mine, i))).toEqual(areaIds.map((_, i) => area(whole, theirs, i)));
    } finally {
      machine.restore();
    }
  });

  it('places the areas it builds in idle time at the cost of those it places, whatever the drawing holds, in the order of the drawing built whole', () => {
    const machine = slowMachine();
    const arrange = vi.spyOn(AreaDrawing.prototype, 'arrange');
    try {
      const L = layer('L');
      /** Fills and strokes over one another, as a drawing coming in by parts has them. */
      const drawing = (n: number): Entity[] =>
        Array.from({ length: n + 3 }, (_, i) => {
          const x = (i * 37) % 900;
          const layerId = 'L';
          return i % 3 === 0
            ? { id: `s${i}`, layerId, plane: xyPlane, curve: strokeLine(x, 12), sketch: strokeStyle('marker') }
            : { id: `f${i}`, layerId, plane: xyPlane, curve: circle(4 + (i % 5), [x, (i * 53) % 600]), fill: ['#ff0000', '#0000ff'][i % 2], fillOpacity: 0.6 };
        });
      const worst: number[] = [];
      for (const n of [1000, 4000]) {
        // The drawing in two large steps, and then, while those are still being built, three strokes drawn on it.
        const entities = drawing(n);
        const areaIds = entities.map((e) => [e.id, e.fill !== undefined ? 'fill' : 'stroke'] as const);
        const whole = fresh(entities, [L], []);
        const rank = new Map<string, number>(
          areaIds
            .map(([id, kind]) => [`${kind}:${id}`, whole.areaOf(id, kind)!.renderOrder] as const)
            .sort((a, b) => a[1] - b[1])
            .map(([key], i) => [key, i]),
        );
        const scene = new DrawingScene();
        // Looking an item up is the unit of work that placing by walking the drawing order does per area.
        let lookups = 0;
        const get = scene.items.get.bind(scene.items);
        let counting = true;
        scene.items.get = (id: string) => (counting && lookups++, get(id));
        scene.update(entities.slice(0, n / 2), [L]);
        scene.update(entities.slice(0, n), [L]);
        expect(scene.buildsPending, `${n}`).toBe(true);
        let frames = 0;
        scene.onChange = () => {
          frames++;
          scene.beginFrame();
          counting = false;
          const drawn = areaIds
            .map(([id, kind]) => ({ key: `${kind}:${id}`, a: scene.areaOf(id, kind) }))
            .filter((d) => d.a?.object)
            .sort((p, q) => p.a!.renderOrder - q.a!.renderOrder)
            .map((d) => rank.get(d.key)!);
          expect(drawn, `${n}`).toEqual([...drawn].sort((p, q) => p - q));
          counting = true;
        };
        arrange.mockClear();
        let most = 0;
        for (let calls = 0; scene.buildsPending; calls++) {
          if (calls === 5) scene.update(entities, [L]);
          lookups = 0;
          vi.advanceTimersToNextTimer();
          most = Math.max(most, lookups);
        }
        expect(frames, `${n}`).toBeGreaterThan(1);
        // No idle slice or frame lays every area out afresh.
        expect(arrange, `${n}`).not.toHaveBeenCalled();
        worst.push(most);
        const ranks = (s: DrawingScene) => {
          const orders = areaIds.map(([id, kind]) => s.areaOf(id, kind)?.renderOrder ?? NaN);
          const sorted = [...orders].sort((a, b) => a - b);
          return orders.map((o) => sorted.indexOf(o));
        };
        expect(ranks(scene), `${n}`).toEqual(ranks(whole));
        const look = (s: DrawingScene) => areaIds.map(([id, kind]) => s.areaOf(id, kind)).map((a) => a && { color: a.color, opacity: a.opacity, drawn: a.object !== null, triangles: a.triangles.length });
        expect(look(scene), `${n}`).toEqual(look(whole));
      }
      // Four times the drawing: no more work in any idle callback than with the small one.
      expect(worst[1]).toBeLessThanOrEqual(worst[0] + 16);
    } finally {
      arrange.mockRestore();
      machine.restore();
    }
  });

  it('builds what its task has no time for in slices, draws each as built, and ends as a fresh scene', () => {
    // The idle slices run on timers here; the clock that budgets them stays real.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const L = layer('L');
      const N = layer('N', { color: '#00ff00' });
      const old: Entity[] = Array.from({ length: 50 }, (_, i) => ({ id: `o${i}`, layerId: 'L', plane: xyPlane, curve: { type: 'line', a: [i, 0], b: [i, 5] } }));
      const curves = (i: number): Curve2D =>
        i % 3 === 0 ? circle(3 + (i % 7), [i % 500, i % 300]) : i % 3 === 1 ? { type: 'arc', center: [i % 400, 9], radius: 6, start: 0.1, sweep: 2 } : { type: 'line', a: [i, 1], b: [i + 4, 7] };
      const imported: Entity[] = Array.from({ length: 40_000 }, (_, i) => ({ id: `i${i}`, layerId: 'N', plane: xyPlane, curve: curves(i) }));
      const scene = new DrawingScene();
      let frames = 0;
      scene.onChange = () => frames++;
      scene.update(old, [L]);
      scene.update([...old, ...imported], [L, N]);
      // Tens of thousands of circles and arcs take far longer than the task may: some wait.
      expect(scene.buildsPending).toBe(true);
      const builtNow = scene.items.size;
      expect(builtNow).toBeLessThan(old.length + imported.length);
      expect(scene.lineOf('o3')).not.toBeNull();
      // Selected while they wait: they come selected.
      const everything = [...old, ...imported].map((e) => e.id);
      scene.setSelection(everything);
      // Each slice builds a part; frames show what is built, the last one all of it.
      const built = vi.spyOn(DrawingScene.prototype as unknown as { build(): unknown }, 'build');
      let slices = 0;
      let framesBefore = frames;
      while (scene.buildsPending) {
        const before = built.mock.calls.length;
        framesBefore = frames;
        vi.advanceTimersToNextTimer();
        slices++;
        expect(built.mock.calls.length - before).toBeLessThan(imported.length / 2);
      }
      built.mockRestore();
      expect(slices).toBeGreaterThan(1);
      expect(frames - framesBefore).toBe(1);
      const all = [...old, ...imported];
      expect(scene.items.size).toBe(all.length);
      expect(shown(scene, everything)).toEqual(shown(fresh(all, [L, N], everything), everything));
    } finally {
      vi.useRealTimers();
    }
  });

  it('takes an import into a large drawing at the cost of what it brings, not of what the drawing holds', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const doc = new DrawingDocument();
      const scene = new DrawingScene();
      const follow = () => scene.update(doc.state.entities, doc.state.layers, doc.entityChange);
      const lines = (n: number, y: number): EntityRequest[] => Array.from({ length: n }, (_, i) => ({ curve: { type: 'line', a: [i % 900, y], b: [(i % 900) + 2, y + 1] }, plane: xyPlane }));
      doc.addEntities(lines(20_000, 0));
      follow();
      vi.runAllTimers();
      expect(scene.items.size).toBe(20_000);
      const fills = vi.spyOn(DrawingScene.prototype, 'syncFill');
      const built = vi.spyOn(DrawingScene.prototype as unknown as { build(): unknown }, 'build');
      // As an import lands: a layer of its own, then its curves, each step followed as the workspace does.
      doc.transact('Import', () => {
        const id = doc.addLayer('Import').id;
        follow();
        doc.addEntities(lines(20_000, 50).map((r) => ({ ...r, layerId: id })));
        follow();
      });
      // Items already drawn are not looked at again: only those built now are.
      expect(fills.mock.calls.length).toBe(built.mock.calls.length);
      fills.mockRestore();
      built.mockRestore();
      expect(scene.buildsPending).toBe(true);
      // Steps while the new items wait: some removed, the removal undone, one changed, some removed for good.
      const fresh20k = doc.state.entities.slice(20_000);
      doc.removeEntities(fresh20k.filter((_, i) => i % 1000 === 5).map((e) => e.id));
      follow();
      doc.undo();
      follow();
      doc.updateCurves(new Map([[fresh20k[19_000].id, circle(3, [1, 1])]]));
      follow();
      doc.removeEntities(fresh20k.filter((_, i) => i % 997 === 1).map((e) => e.id));
      follow();
      vi.runAllTimers();
      expect(scene.buildsPending).toBe(false);
      const ids = doc.state.entities.map((e) => e.id);
      expect(scene.items.size).toBe(ids.length);
      expect(shown(scene, ids)).toEqual(shown(fresh(doc.state.entities, doc.state.layers, []), ids));
    } finally {
      vi.useRealTimers();
    }
  });

  it('does nothing more in idle time once its views are closed, and lets go of whoever waits for the drawing', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const doc = new DrawingDocument();
      const scene = new DrawingScene();
      doc.addEntities(Array.from({ length: 20_000 }, (_, i) => ({ curve: { type: 'line', a: [i % 900, 0], b: [(i % 900) + 2, 1] }, plane: xyPlane })));
      scene.update(doc.state.entities, doc.state.layers, doc.entityChange);
      expect(scene.buildsPending).toBe(true);
      let waited = false;
      const built = scene.whenBuilt().then(() => (waited = true));
      const left = scene.items.size;
      const work = vi.spyOn(DrawingScene.prototype as unknown as { build(): unknown }, 'build');
      scene.dispose();
      await built;
      expect(waited).toBe(true);
      vi.runAllTimers();
      expect(work).not.toHaveBeenCalled();
      expect(scene.items.size).toBe(left);
      await expect(scene.whenBuilt()).resolves.toBeUndefined();
      work.mockRestore();
    } finally {
      vi.useRealTimers();
    }
  });

  it('boxes what it shows after an addition at the cost of what was added', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const doc = new DrawingDocument();
      const scene = new DrawingScene();
      const follow = () => scene.update(doc.state.entities, doc.state.layers, doc.entityChange);
      // Records whose curve is read through a counter.
      let reads = 0;
      const counted = (n: number, x0: number): Entity[] =>
        Array.from({ length: n }, (_, i) => {
          const curve: Curve2D = { type: 'line', a: [x0 + i, 0], b: [x0 + i, 2] };
          return {
            id: `c${x0}-${i}`,
            layerId: doc.currentLayer.id,
            plane: xyPlane,
            get curve() {
              reads++;
              return curve;
            },
          } as Entity;
        });
      doc.addNewEntities(counted(20_000, 0));
      follow();
      expect(scene.contentBounds()).toEqual([0, 0, 0, 19_999, 2, 0]);
      doc.addNewEntities(counted(300, -500));
      follow();
      reads = 0;
      expect(scene.contentBounds()).toEqual([-500, 0, 0, 19_999, 2, 0]);
      expect(reads).toBe(300);
      // Asked again: kept.
      reads = 0;
      scene.contentBounds();
      expect(reads).toBe(0);
      // A hidden layer leaves its curves out.
      doc.updateLayer(doc.addLayer('Leer').id, { visible: true });
      doc.addNewEntities(counted(1, 90_000).map((e) => ({ ...e, layerId: doc.currentLayer.id, curve: e.curve })));
      follow();
      expect(scene.contentBounds()![3]).toBe(90_000);
      doc.setCurrentLayer(doc.state.layers[0].id);
      doc.updateLayer(doc.state.layers[1].id, { visible: false });
      follow();
      expect(scene.contentBounds()).toEqual([-500, 0, 0, 19_999, 2, 0]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('boxes a drawing never boxed in slices of idle time, so that the box after an import reads what it brought', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const doc = new DrawingDocument();
      const scene = new DrawingScene();
      const follow = () => scene.update(doc.state.entities, doc.state.layers, doc.entityChange);
      let reads = 0;
      const counted = (n: number, x0: number, layerId: string): Entity[] =>
        Array.from({ length: n }, (_, i) => {
          const curve: Curve2D = { type: 'line', a: [x0 + i, -i % 7], b: [x0 + i, 2] };
          return {
            id: `b${x0}-${i}`,
            layerId,
            plane: xyPlane,
            get curve() {
              reads++;
              return curve;
            },
          } as Entity;
        });
      doc.addNewEntities(counted(20_000, 0, doc.currentLayer.id));
      follow();
      reads = 0;
      // Slices of no time at all: each reads a part, the walk goes on where the last one stopped.
      let slices = 0;
      while (!scene.prepareBounds(0)) slices++;
      expect(slices).toBeGreaterThan(4);
      expect(reads).toBe(20_000);
      // An import as the workspace makes it: a layer of its own, then its curves.
      doc.transact('Import', () => {
        const id = doc.addLayer('Import').id;
        follow();
        doc.addNewEntities(counted(300, -500, id));
        follow();
      });
      reads = 0;
      expect(scene.contentBounds()).toEqual([-500, -6, 0, 19_999, 2, 0]);
      expect(reads).toBe(300);
      // A slice walk given up for a step that changed the drawing is begun anew on the new lists.
      while (!scene.prepareBounds(0));
      doc.updateLayer(doc.state.layers[0].id, { visible: false });
      follow();
      expect(scene.prepareBounds(0)).toBe(false);
      doc.updateLayer(doc.state.layers[0].id, { visible: true });
      follow();
      while (!scene.prepareBounds(0));
      expect(scene.contentBounds()).toEqual([-500, -6, 0, 19_999, 2, 0]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('follows steps that come before its items are built, a small one at its own cost', () => {
    // The idle slices run on timers here; the clock that budgets them stays real.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const L = layer('L');
      const circles: Entity[] = Array.from({ length: 30_000 }, (_, i) => ({ id: `w${i}`, layerId: 'L', plane: xyPlane, curve: circle(2 + (i % 5), [i % 700, i % 90]) }));
      const changed: Entity = { ...circles[29_000], curve: { type: 'line', a: [0, 0], b: [3, 3] } };
      const N = layer('N', { color: '#00ff00' });
      const added: Entity = { id: 'x', layerId: 'N', plane: xyPlane, curve: circle(1, [5, 5]) };
      const cases: [string, readonly Entity[], Parameters<DrawingScene['update']>[1][], number][] = [
        // Undone in part, one changed, and the layer recoloured: the drawing is walked.
        ['layer recoloured', [...circles.slice(0, 20_000), changed], [[{ ...L, color: '#123456' }]], Infinity],
        // A layer added (an import's), then a few waiting ones removed, one replaced, one added.
        ['layer added, a few changed', [...circles.slice(0, 29_990).map((e) => (e.id === changed.id ? changed : e)).filter((_, i) => i % 5000 !== 7), added], [[L, N], [L, N]], 3],
      ];
      for (const [name, after, layerSteps, mostBuilt] of cases) {
        const scene = new DrawingScene();
        scene.update(circles, [L]);
        expect(scene.buildsPending, name).toBe(true);
        const built = vi.spyOn(DrawingScene.prototype as unknown as { build(): unknown }, 'build');
        // The layer steps first (the first with the old entities), as the document's steps bring them.
        scene.update(circles, layerSteps[0]);
        scene.update(after, layerSteps.at(-1)!);
        if (Number.isFinite(mostBuilt)) expect(built.mock.calls.length, name).toBeLessThanOrEqual(mostBuilt);
        built.mockRestore();
        vi.runAllTimers();
        expect(scene.buildsPending, name).toBe(false);
        const ids = [...circles, added].map((e) => e.id);
        expect(scene.items.size, name).toBe(after.length);
        expect(shown(scene, ids), name).toEqual(shown(fresh(after, layerSteps.at(-1)!, []), ids));
      }
    } finally {
      vi.useRealTimers();
    }
  });
});
