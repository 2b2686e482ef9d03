// The drawing scene that follows the steps of an editing session against a scene
// built afresh from the state after each step: both must show the same entities
// with the same lines, fills and strokes, colours, opacities, visibility and
// drawing order.
import { describe, expect, it, vi } from 'vitest';
import { Color, Line, Mesh, type BufferAttribute, type BufferGeometry, type Material } from 'three';
import { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import type { Curve2D } from '../geometry/curve';
import { xyPlane, type Plane } from '../geometry/plane';
import { RawStrokePreview } from '../sketching/sketch-commands';
import { DrawingScene } from './drawing-scene';
import { paperColor } from './scene-colors';
import { AreaDrawing, type AreaPart } from './area-drawing';

interface SessionState {
  entities: readonly Entity[];
  layers: readonly DrawingLayer[];
  selection: readonly string[];
  hover: string | null;
  hidden: readonly string[];
}

const layer = (id: string, color: string, extra: Partial<DrawingLayer> = {}): DrawingLayer => ({
  id,
  name: id,
  color,
  visible: true,
  locked: false,
  kind: 'cad',
  ...extra,
});

const circle = (r: number, c: [number, number]): Curve2D => ({ type: 'circle', center: c, radius: r });
const stroke = (x0: number): Curve2D => ({
  type: 'polyline',
  points: Array.from({ length: 12 }, (_, i) => [x0 + i, Math.sin(i / 2)] as [number, number]),
  closed: false,
});

function drawing(): Entity[] {
  const out: Entity[] = [];
  const add = (curve: Curve2D, extra: Partial<Entity> = {}) =>
    out.push({ id: `e${out.length}`, layerId: ['A', 'B', 'C'][out.length % 3], plane: xyPlane, curve, ...extra });
  for (let i = 0; i < 8; i++) add({ type: 'line', a: [i * 5, 0], b: [i * 5 + 4, 3] });
  for (let i = 0; i < 4; i++) add(circle(2 + i, [i * 9, 20]));
  add({ type: 'arc', center: [0, 40], radius: 6, start: 0, sweep: 2 });
  add(circle(10, [50, 50]), { fill: '#ff0000', fillOpacity: 0.7, group: 'g1' });
  add(circle(3, [50, 50]), { hole: true, group: 'g1' });
  add(circle(2, [56, 50]), { hole: true, group: 'g1' });
  add({ type: 'polyline', points: [[0, 60], [8, 60], [8, 68], [0, 68]], closed: true }, { fill: '#00ff88', stroke: 'none' });
  add({ type: 'polyline', points: [[20, 60], [28, 60], [24, 66]], closed: true }, { fill: '#ffffff', stroke: '#3366ff' });
  add(stroke(0), { sketch: { brush: 'ink', color: '#333333', opacity: 0.8, width: 1, pressure: [] } });
  add(stroke(20), { sketch: { brush: 'pencilHB', color: '#222222', opacity: 0.9, width: 0.6, pressure: [] } });
  add({ type: 'polyline', points: [[0, 80], [40, 80], [20, 90]], closed: false }, { dim: 'aligned' });
  add({ type: 'line', a: [0, 100], b: [9, 100] }, { stroke: '#ff00ff' });
  // Runs of areas that share a batch, split by strokes drawn on their own, across the layers.
  add(stroke(40), { sketch: { brush: 'oil', color: '#aa5500', opacity: 0.8, width: 3, pressure: [] } });
  add(circle(6, [70, 20]), { fill: '#ffffff', fillOpacity: 0.5 });
  add(stroke(45), { sketch: { brush: 'chalk', color: '#ffffff', opacity: 0.7, width: 2, pressure: [] } });
  add(circle(5, [75, 22]), { fill: '#3355ff', stroke: 'none' });
  add(stroke(50), { sketch: { brush: 'felt', color: '#00aa00', opacity: 0.6, width: 1, pressure: [] } });
  add(stroke(55), { sketch: { brush: 'marker', color: '#ff00aa', opacity: 0.45, width: 4, pressure: [] } });
  add({ type: 'polyline', points: [[60, 60], [70, 60], [65, 70]], closed: true }, { fill: '#00ff00', fillOpacity: 0.9 });
  // Ink strokes apart from each other may share a stencil draw; areas on another plane may meet any area.
  add(stroke(80), { sketch: { brush: 'ink', color: '#333333', opacity: 0.5, width: 1, pressure: [] } });
  add(circle(5, [10, 10]), { plane: { kind: 'xz', offset: 3 }, fill: '#888888' });
  add(stroke(100), { sketch: { brush: 'fineliner', color: '#0000aa', opacity: 1, width: 0.5, pressure: [] } });
  add(stroke(5), { plane: { kind: 'xz', offset: 3 }, sketch: { brush: 'marker', color: '#ff00aa', opacity: 0.45, width: 4, pressure: [] } });
  add(stroke(105), { sketch: { brush: 'ink', color: '#aa0000', opacity: 0.5, width: 1, pressure: [] } });
  add(stroke(110.8), { sketch: { brush: 'ink', color: '#00aa00', opacity: 0.5, width: 1, pressure: [] } });
  // Two ink strokes closer than the gap, on both sides of a grid line.
  const straight = (x0: number, x1: number): Curve2D => ({ type: 'polyline', points: [[x0, -20], [x1, -20]], closed: false });
  add(straight(130, 143.7), { sketch: { brush: 'ink', color: '#333333', opacity: 0.5, width: 1, pressure: [] } });
  add(straight(144.5, 150), { sketch: { brush: 'ink', color: '#333333', opacity: 0.5, width: 1, pressure: [] } });
  return out;
}

const replaceAt = (list: readonly Entity[], i: number, patch: Partial<Entity>): Entity[] => {
  const out = list.slice();
  out[i] = { ...out[i], ...patch };
  return out;
};

type Step = [string, (s: SessionState, history: SessionState[]) => Partial<SessionState>];

const steps: Step[] = [
  ['one line changed', (s) => ({ entities: replaceAt(s.entities, 2, { curve: { type: 'line', a: [0, 0], b: [30, 30] } }) })],
  ['two far apart changed', (s) => ({ entities: replaceAt(replaceAt(s.entities, 0, { curve: circle(1, [0, 0]) }), 21, { stroke: '#00ffff' }) })],
  ['two appended', (s) => ({ entities: [...s.entities, { ...s.entities[3], id: 'n1' }, { ...s.entities[13], id: 'n2', curve: circle(4, [80, 0]) }] })],
  ['one removed in the middle', (s) => ({ entities: s.entities.filter((e) => e.id !== 'e5') })],
  ['a fill moved to the end', (s) => ({ entities: [...s.entities.filter((e) => e.id !== 'e16'), s.entities.find((e) => e.id === 'e16')!] })],
  ['a hole grown', (s) => ({ entities: s.entities.map((e) => (e.id === 'e14' ? { ...e, curve: circle(4, [50, 50]) } : e)) })],
  ['a hole removed', (s) => ({ entities: s.entities.filter((e) => e.id !== 'e15') })],
  ['a fill recoloured', (s) => ({ entities: s.entities.map((e) => (e.id === 'e13' ? { ...e, fill: '#0000ff' } : e)) })],
  ['some selected, one hovered', () => ({ selection: ['e1', 'e13', 'e16', 'e18', 'e20'], hover: 'e7' })],
  ['hover moved to a stroke', () => ({ hover: 'e19' })],
  ['layer A locked and faded', (s) => ({ layers: s.layers.map((l) => (l.id === 'A' ? { ...l, locked: true, opacity: 0.6 } : l)) })],
  ['layer B hidden', (s) => ({ layers: s.layers.map((l) => (l.id === 'B' ? { ...l, visible: false } : l)) })],
  ['an entity moved onto the hidden layer', (s) => ({ entities: s.entities.map((e) => (e.id === 'e0' ? { ...e, layerId: 'B' } : e)) })],
  ['layer B shown again', (s) => ({ layers: s.layers.map((l) => (l.id === 'B' ? { ...l, visible: true } : l)) })],
  ['layers reordered', (s) => ({ layers: [s.layers[2], s.layers[0], s.layers[1]] })],
  ['entities hidden for a grip drag', () => ({ hidden: ['e13', 'e19', 'e9', 'e23', 'e24'] })],
  ['a batched fill and stroke changed', (s) => ({ entities: s.entities.map((e) => (e.id === 'e25' ? { ...e, curve: circle(9, [75, 22]) } : e.id === 'e22' ? { ...e, curve: stroke(41) } : e)) })],
  ['a fill moved onto another layer in its place', (s) => ({ entities: s.entities.map((e) => (e.id === 'e23' ? { ...e, layerId: 'A' } : e)) })],
  ['a fill appended on the top layer', (s) => ({ entities: [...s.entities, { ...s.entities.find((e) => e.id === 'e25')!, id: 'n4', layerId: s.layers[s.layers.length - 1].id, curve: circle(2, [76, 21]) }] })],
  ['a batched stroke removed and one appended', (s) => ({ entities: [...s.entities.filter((e) => e.id !== 'e28'), { ...s.entities.find((e) => e.id === 'e24')!, id: 'n3', curve: stroke(60) }] })],
  [
    'forty strokes appended on the top layer',
    (s) => ({
      entities: [
        ...s.entities,
        ...Array.from({ length: 40 }, (_, i): Entity => ({
          id: `t${i}`,
          layerId: s.layers[s.layers.length - 1].id,
          plane: xyPlane,
          curve: stroke(200 + i * 3),
          sketch: { brush: i % 2 ? 'felt' : 'ink', color: '#00aa00', opacity: 0.6, width: 1, pressure: [] },
        })),
      ],
    }),
  ],
  ['a stroke restyled', (s) => ({ entities: s.entities.map((e) => (e.id === 'e18' ? { ...e, sketch: { ...e.sketch!, opacity: 0.3 } } : e)) })],
  ['back to an earlier list (undo)', (_s, h) => ({ entities: h[3].entities, hidden: [] })],
  ['selection of all, then hover off', (s) => ({ selection: s.entities.map((e) => e.id), hover: null })],
  ['every record replaced', (s) => ({ entities: s.entities.map((e) => ({ ...e })) })],
  ['selection cleared', () => ({ selection: [] })],
  ['everything removed', () => ({ entities: [] })],
  ['drawing back', (_s, h) => ({ entities: h[1].entities })],
];

const hex = (m: Material) => '#' + (m as Material & { color: { getHexString(): string } }).color.getHexString();
/** What a scene shows of each entity's lines: colour, opacity and segments as drawn, or null when not drawn. */
function lineLook(scene: DrawingScene, item: { entity: Entity }) {
  const drawn = scene.lineOf(item.entity.id);
  if (!drawn) return null;
  return { color: hex(drawn.material), opacity: drawn.material.opacity, segments: Array.from(drawn.segments) };
}

/**
 * What a scene shows of each entity, by id (render orders of areas as their ranks: only their
 * order is drawn; lines are drawn in one colour per batch, so their order among themselves is not).
 */
function looks(scene: DrawingScene) {
  const shown = [...scene.drawn].map((item) => ({
    id: item.entity.id,
    entity: item.entity,
    layer: item.layer,
    pts: Array.from(item.pts),
    line: lineLook(scene, item),
    fill: areaLook(scene, item.entity.id, 'fill'),
    stroke: areaLook(scene, item.entity.id, 'stroke'),
  }));
  const orders = shown.flatMap((s) => [s.fill?.order, s.stroke?.order].filter((o): o is number => o !== undefined)).sort((a, b) => a - b);
  for (const s of shown) for (const area of [s.fill, s.stroke]) if (area?.order !== undefined) area.order = orders.indexOf(area.order);
  return shown.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** What a scene shows of an entity's fill or stroke: colour, opacity, visibility, drawing order and triangles. */
function areaLook(scene: DrawingScene, id: string, kind: 'fill' | 'stroke') {
  const look = scene.areaOf(id, kind);
  if (!look) return null;
  // A hidden area shows nothing: its colour, opacity and place in the order are whatever they were.
  if (!look.visible) return { visible: false, order: undefined };
  return { color: look.color, opacity: look.opacity, visible: look.visible, order: look.renderOrder as number | undefined, triangles: Array.from(look.triangles) };
}

/** Whether two areas may meet on screen: on other planes, or with boxes less than a millimetre apart. */
function mayMeet(a: AreaPart, b: AreaPart): boolean {
  if (a.planeKey !== b.planeKey) return true;
  for (let k = 0; k < 3; k++) if (a.box[k] - 1 > b.box[k + 3] || b.box[k] - 1 > a.box[k + 3]) return false;
  return true;
}

/**
 * Each area batch's buffers, read back, hold its members' triangles one after
 * the other with their colours (screen and paper) and opacities (negative:
 * not drawn). The scene's area objects in render order draw every fill and
 * stroke once; any two that may meet on screen are drawn in the drawing order
 * of the previous scene's meshes, and no two members of a stencil batch (one
 * reference per draw) may meet.
 */
function checkAreaBatches(scene: DrawingScene): { objects: number; parts: number } {
  const linearOf = (c: string) => new Color(c).toArray();
  const members = new Map<unknown, AreaPart[]>();
  for (const batch of scene.areaBatches) {
    const g = batch.object.geometry;
    const count = g.drawRange.count;
    const expected = { position: [] as number[], aColor: [] as number[], aPaper: [] as number[] };
    for (const m of batch.list) {
      const look = scene.areaOf(m.entityId, m.kind)!;
      expect(look.object).toBe(batch.object);
      const tri = look.triangles;
      expect(m.screen).toEqual(linearOf(m.base));
      expect(m.paper).toEqual(linearOf(paperColor(m.base, 'exact')));
      // The batch's shader picks the paper colours while the scene shows paper.
      expect((batch.object.material.userData.paperColors as { value: number }).value).toBe(scene.paper ? 1 : 0);
      expect(scene.paper ? m.paper : m.screen).toEqual(linearOf(look.color));
      for (let v = 0; v < tri.length / 3; v++) {
        expected.position.push(tri[3 * v], tri[3 * v + 1], tri[3 * v + 2]);
        expected.aColor.push(...m.screen, Math.fround(look.visible ? look.opacity : -1));
        expected.aPaper.push(...m.paper);
      }
    }
    for (const [name, values] of Object.entries(expected)) {
      const a = g.getAttribute(name) as BufferAttribute;
      expect(Array.from((a.array as Float32Array).subarray(0, count * a.itemSize)), name).toEqual(values.map(Math.fround));
    }
    const stencil = batch.object.material.stencilWrite;
    expect(stencil).toBe(batch.list.some((m) => m.shares === 'stencil'));
    for (const m of batch.list) expect(m.shares).toBe(stencil ? 'stencil' : 'plain');
    if (stencil) for (const [i, a] of batch.list.entries()) for (const b of batch.list.slice(i + 1)) expect(mayMeet(a, b), `${a.entityId} and ${b.entityId} share a stencil draw`).toBe(false);
    expect(batch.object.parent).toBe(scene.group);
    members.set(batch.object, [...batch.list]);
  }
  const parts = [...scene.drawn].flatMap((item) => [item.fill, item.stroke].filter((p): p is AreaPart => p !== null));
  const own = new Map<unknown, AreaPart>(parts.filter((p) => p.mesh).map((p) => [p.mesh, p]));
  const objects = scene.group.children.filter((c) => members.has(c) || own.has(c));
  objects.sort((a, b) => a.renderOrder - b.renderOrder);
  for (let i = 1; i < objects.length; i++) expect(objects[i].renderOrder).toBeGreaterThan(objects[i - 1].renderOrder);
  const drawn = objects.flatMap((o) => members.get(o) ?? [own.get(o)!]);
  expect(new Set(drawn).size).toBe(drawn.length);
  expect(new Set(drawn)).toEqual(new Set(parts));
  const at = new Map(drawn.map((p, i) => [p, i]));
  parts.sort((a, b) => a.renderOrder - b.renderOrder);
  for (const [i, a] of parts.entries()) {
    for (const b of parts.slice(i + 1)) if (mayMeet(a, b)) expect(at.get(a)! < at.get(b)!, `${a.entityId} drawn before ${b.entityId}`).toBe(true);
  }
  return { objects: objects.length, parts: parts.length };
}

/** Segments of non-zero length whose vertices are drawn (state 3: not drawn), as sorted strings. */
function realSegments(flat: ArrayLike<number>, count = flat.length / 3, states?: ArrayLike<number>): string[] {
  const out: string[] = [];
  for (let v = 0; v + 1 < count; v += 2) {
    if (states && (states[v] === 3 || states[v + 1] === 3)) continue;
    const a = Array.from({ length: 3 }, (_, k) => flat[3 * v + k]);
    const b = Array.from({ length: 3 }, (_, k) => flat[3 * v + 3 + k]);
    if (a.some((x, k) => x !== b[k])) out.push([...a, ...b].join(','));
  }
  return out.sort();
}

/** Each batch object draws exactly the lines of its shown members, and layers stack in layer order. */
function checkBatches(scene: DrawingScene, layers: readonly DrawingLayer[]): void {
  const byObject = new Map<unknown, string[]>();
  for (const item of scene.drawn) {
    const batch = item.lineIn;
    if (!batch) continue;
    expect(scene.lineBatches).toContain(batch.object);
    expect(batch.object.userData.layerId).toBe(item.layer.id);
    if (scene.lineOf(item.entity.id) === null) continue;
    byObject.set(batch.object, [...(byObject.get(batch.object) ?? []), ...realSegments(item.segments)]);
  }
  for (const object of scene.lineBatches) {
    const position = object.geometry.getAttribute('position');
    const states = object.geometry.getAttribute('aState');
    const drawnNow = realSegments(position.array, Math.min(position.count, object.geometry.drawRange.count), states.array);
    expect(drawnNow).toEqual((byObject.get(object) ?? []).sort());
    expect(object.parent).toBe(scene.group);
  }
  const rank = (id: unknown) => layers.findIndex((l) => l.id === id);
  const sorted = [...scene.lineBatches].sort((a, b) => a.renderOrder - b.renderOrder);
  for (let i = 1; i < sorted.length; i++) expect(rank(sorted[i].userData.layerId)).toBeGreaterThanOrEqual(rank(sorted[i - 1].userData.layerId));
  for (const b of sorted) expect(b.renderOrder).toBeGreaterThanOrEqual(1);
  for (const b of sorted) expect(b.renderOrder).toBeLessThan(2);
}

/** A scene built afresh for a state: the entities, layers, selection, hover, hidden ones and preview move at once. */
function sceneOf(s: { entities: readonly Entity[]; layers: readonly DrawingLayer[]; selection: Iterable<string>; hover: string | null; hidden: readonly string[] }, paper = false, moved: [string[], number] | null = null): DrawingScene {
  const scene = new DrawingScene();
  scene.update(s.entities, s.layers);
  scene.setSelection([...s.selection]);
  scene.setHover(s.hover);
  scene.setHidden(s.hidden);
  if (moved) scene.previewTransform(moved[0], [1, 0, 0, moved[1], 0, 1, 0, 0, 0, 0, 1, 0]);
  if (paper) scene.setPaper(true);
  return scene;
}

describe('drawing scene steps against a scene built afresh', () => {
  // On one plane the arrangement of fills and strokes is mended by the steps; with two it is made afresh.
  it.each([
    ['on two planes', drawing()],
    ['on one plane', drawing().filter((e) => e.plane === xyPlane)],
  ])('shows the same after every step of an editing session, on screen and on paper (%s)', (planes, entities) => {
    const arranged = vi.spyOn(AreaDrawing.prototype, 'arrange');
    const walked = vi.spyOn(DrawingScene.prototype as unknown as { orderAreas(): void }, 'orderAreas');
    const now = new DrawingScene();
    let state: SessionState = {
      entities,
      layers: [layer('A', '#ffffff'), layer('B', '#ff6b5e'), layer('C', '#4fb0ff', { opacity: 0.5 })],
      selection: [],
      hover: null,
      hidden: [],
    };
    const history: SessionState[] = [];
    // What a scene built afresh shows; its own arranging is not counted below.
    let afreshCalls = { walked: 0, arranged: 0 };
    const afresh = (paper = false) => {
      const [w, a] = [walked.mock.calls.length, arranged.mock.calls.length];
      const look = looks(sceneOf(state, paper));
      afreshCalls = { walked: afreshCalls.walked + walked.mock.calls.length - w, arranged: afreshCalls.arranged + arranged.mock.calls.length - a };
      return look;
    };
    const apply = (s: SessionState) => {
      now.update(s.entities, s.layers);
      now.setSelection(s.selection);
      now.setHover(s.hover);
      now.setHidden(s.hidden);
    };
    apply(state);
    expect(looks(now)).toEqual(afresh());
    checkAreaBatches(now);
    expect(now.areaBatches.some((b) => b.object.material.stencilWrite && b.size >= 2), 'ink strokes apart share a draw').toBe(true);
    for (const [name, step] of steps) {
      history.push(state);
      state = { ...state, ...step(state, history) };
      apply(state);
      expect(looks(now), name).toEqual(afresh());
      checkBatches(now, state.layers);
      const areas = checkAreaBatches(now);
      if (areas.parts > 4) expect(areas.objects, `${name}: areas share batches`).toBeLessThan(areas.parts);
      now.setPaper(true);
      expect(looks(now), `${name} (paper)`).toEqual(afresh(true));
      checkAreaBatches(now);
      now.setPaper(false);
    }
    // Steps that only replace areas in place, remove some or append some on top walk no list of areas.
    expect(walked.mock.calls.length - afreshCalls.walked).toBeLessThan(steps.length / 2);
    if (planes === 'on one plane') expect(arranged.mock.calls.length - afreshCalls.arranged).toBeLessThan(steps.length / 2);
    arranged.mockRestore();
    walked.mockRestore();
  });
});

describe("drawing scene steps by the document's change records", () => {
  it('shows the same with the step records as without them and as a scene built afresh', () => {
    const doc = new DrawingDocument();
    const byRecord = new DrawingScene();
    const byLists = new DrawingScene();
    let hovered: string | null = null;
    let hiddenIds: string[] = [];
    let moved: [string[], number] | null = null;
    const show = () => {
      const { entities, layers } = doc.state;
      byRecord.update(entities, layers, doc.entityChange);
      byLists.update(entities, layers);
      select();
    };
    // The document's selection value as it is, and a plain copy of its ids (which the scene copies and compares).
    const select = () => {
      byRecord.setSelection(doc.selection);
      byLists.setSelection([...doc.selection]);
    };
    const hover = (id: string | null) => {
      hovered = id;
      for (const scene of [byRecord, byLists]) scene.setHover(id);
    };
    const hide = (ids: string[]) => {
      hiddenIds = ids;
      for (const scene of [byRecord, byLists]) scene.setHidden(ids);
    };
    const move = (ids: string[], by: number | null) => {
      moved = by === null ? null : [ids, by];
      for (const scene of [byRecord, byLists]) scene.previewTransform(ids, by === null ? null : [1, 0, 0, by, 0, 1, 0, 0, 0, 0, 1, 0]);
    };
    const afresh = () => sceneOf({ ...doc.state, selection: doc.selection, hover: hovered, hidden: hiddenIds }, false, moved);
    doc.onChange((event) => {
      if (event === 'entities' || event === 'layers') show();
      else if (event === 'selection') select();
    });
    const first = doc.currentLayer;
    const hidden = doc.addLayer('Versteckt');
    const base = doc.addLayer('Basis');
    const [filled, hole, , strokeEntity] = doc.addEntities([
      { curve: circle(10, [50, 50]), plane: xyPlane, group: 'g1', paint: { fill: '#ff0000', fillOpacity: 0.7 } },
      { curve: circle(3, [50, 50]), plane: xyPlane, group: 'g1', paint: { hole: true } },
      { curve: { type: 'line', a: [0, 0], b: [9, 3] }, plane: xyPlane },
      { curve: stroke(0), plane: xyPlane, sketch: { brush: 'ink', color: '#333333', opacity: 0.8, width: 1, pressure: [] } },
    ]);
    const lines = doc.addEntities(Array.from({ length: 6 }, (_, i) => ({ curve: { type: 'line', a: [i, 10], b: [i + 4, 14] } as Curve2D, plane: xyPlane })));
    doc.updateLayer(hidden.id, { visible: false });
    doc.setCurrentLayer(base.id);
    const ops: [string, () => unknown][] = [
      ['one line changed', () => doc.updateCurves(new Map([[lines[2].id, { type: 'line', a: [0, 0], b: [30, 30] }]]))],
      ['two appended', () => doc.addEntities([{ curve: circle(4, [80, 0]), plane: xyPlane }, { curve: stroke(30), plane: xyPlane, sketch: { brush: 'pencilHB', color: '#222222', opacity: 0.9, width: 0.6, pressure: [] } }])],
      ['a hole grown', () => doc.updateCurves(new Map([[hole.id, circle(5, [50, 50])]]))],
      ['a fill recoloured', () => doc.replaceEntities(new Map([[filled.id, { ...doc.entity(filled.id)!, fill: '#0000ff' }]]))],
      ['some selected', () => doc.select([lines[0].id, strokeEntity.id])],
      ['moved onto the hidden layer', () => doc.moveToLayer([lines[0].id, lines[4].id], hidden.id)],
      ['moved back out of it', () => doc.moveToLayer([lines[4].id, lines[0].id], base.id)],
      ['grouped', () => doc.group([lines[1].id, lines[3].id])],
      ['ungrouped', () => doc.ungroup([lines[1].id])],
      ['removed from the middle', () => doc.removeEntities([lines[2].id, hole.id])],
      ['undo', () => doc.undo()],
      ['redo', () => doc.redo()],
      ['undo twice', () => (doc.undo(), doc.undo())],
      ['a transaction of two changes', () => doc.transact('Zwei', () => (doc.removeEntities([strokeEntity.id]), doc.addEntities([{ curve: circle(2, [0, 0]), plane: xyPlane }])))],
      ['its undo', () => doc.undo()],
      ['a stroke restyled', () => doc.updateGeometry(new Map([[strokeEntity.id, { curve: stroke(5), plane: xyPlane, sketch: { ...doc.entity(strokeEntity.id)!.sketch!, opacity: 0.3 } }]]))],
      ['the hidden layer shown', () => doc.updateLayer(hidden.id, { visible: true })],
      ['two lines on a locked layer', () => (doc.moveToLayer([lines[0].id, lines[1].id], first.id), doc.updateLayer(first.id, { locked: true }))],
      ['everything selected, one hovered', () => (hover(lines[1].id), doc.selectAll())],
      ['one line edited while everything is selected', () => doc.updateCurves(new Map([[lines[5].id, { type: 'line', a: [1, 1], b: [20, 3] }]]))],
      ['one drawn while everything is selected', () => doc.addEntities([{ curve: circle(3, [40, 40]), plane: xyPlane }])],
      ['one taken out of the selection', () => doc.select([lines[3].id], 'toggle')],
      ['everything selected again, the hover moved', () => (doc.selectAll(), hover(strokeEntity.id))],
      ['a group taken out', () => doc.select([filled.id], 'remove')],
      ['the hidden layer hidden again with everything selected', () => (doc.selectAll(), doc.updateLayer(hidden.id, { visible: false }))],
      ['selection cleared with the hover on', () => doc.clearSelection()],
      ['a few added one by one', () => (doc.select([lines[0].id], 'add'), doc.select([strokeEntity.id], 'add'), doc.select([filled.id], 'add'))],
      ['replaced by one, the hover gone', () => (doc.select([lines[4].id]), hover(null))],
      ['all selected, then none', () => (doc.selectAll(), doc.clearSelection())],
      ["a fill's outline taken away, then all selected and none", () => (doc.replaceEntities(new Map([[filled.id, { ...doc.entity(filled.id)!, stroke: 'none' }]])), doc.selectAll(), doc.clearSelection())],
      ['two hidden for a drag and one moved by a preview while all are selected', () => (hide([lines[0].id, strokeEntity.id]), move([lines[4].id], 5), doc.selectAll())],
      ['none selected while they stay hidden and moved', () => doc.clearSelection()],
      ['all selected again, then shown and put back', () => (doc.selectAll(), hide([]), move([lines[4].id], null))],
      ['all selected, then one', () => (doc.selectAll(), doc.select([hole.id]))],
      ['everything removed', () => doc.clearDrawing()],
      ['drawing back', () => doc.undo()],
      [
        'lines on a new layer in one step, as an import adds them',
        () =>
          doc.transact('Import', () => {
            const added = doc.addLayer('Importiert');
            doc.setCurrentLayer(base.id);
            doc.addEntities([0, 1, 2].map((i) => ({ curve: circle(2 + i, [i * 10, -20]), plane: xyPlane, layerId: added.id })));
          }),
      ],
      ['a new layer with a fill on it', () => doc.transact('Füllung', () => doc.addEntities([{ curve: circle(6, [0, 60]), plane: xyPlane, layerId: doc.addLayer('Flächen').id, paint: { fill: '#00ff00' } }]))],
      [
        'a new hidden layer, then one shown',
        () => {
          const off = doc.addLayer('Aus');
          doc.setCurrentLayer(base.id);
          doc.updateLayer(off.id, { visible: false });
          doc.addLayer('An');
        },
      ],
      ['the import undone', () => (doc.undo(), doc.undo(), doc.undo(), doc.undo())],
    ];
    expect(looks(byRecord)).toEqual(looks(byLists));
    for (const [name, op] of ops) {
      op();
      expect(looks(byRecord), name).toEqual(looks(byLists));
      expect(looks(byRecord), `${name} (built afresh)`).toEqual(looks(afresh()));
      checkBatches(byRecord, doc.state.layers);
      checkAreaBatches(byRecord);
    }
  });
});

describe('areas mended into their batches by a step', () => {
  const ink = { brush: 'ink', color: '#333333', opacity: 0.5, width: 1, pressure: [] as number[] };
  const at = (id: string, x: number, extra: Partial<Entity>): Entity => ({ id, layerId: 'A', plane: xyPlane, curve: circle(3, [x, 0]), ...extra });
  const base = () => [at('x', 0, { fill: '#ff0000' }), { ...at('y', 0, {}), curve: stroke(100), sketch: ink }, at('z', 200, { fill: '#00ff00' })];
  // The fill apart from the ink stroke joins the first fill's batch; moving one area onto another must not break their order.
  it.each([
    ['the ink stroke moved onto the later fill', (list: Entity[]) => [list[0], { ...list[1], curve: stroke(195) }, list[2]]],
    ['the later fill moved onto the ink stroke', (list: Entity[]) => [list[0], list[1], { ...list[2], curve: circle(3, [105, 0]) }]],
    ['the first fill moved onto the ink stroke', (list: Entity[]) => [{ ...list[0], curve: circle(3, [105, 0]) }, list[1], list[2]]],
    ['a fill appended onto the ink stroke', (list: Entity[]) => [...list, at('w', 103, { fill: '#0000ff' })]],
    ['the ink stroke removed', (list: Entity[]) => [list[0], list[2]]],
  ])('keeps the order of areas that meet: %s', (_name, step) => {
    const scene = new DrawingScene();
    const layers = [layer('A', '#ffffff')];
    const list = base();
    scene.update(list, layers);
    checkAreaBatches(scene);
    expect(scene.areaOf('x', 'fill')!.object).toBe(scene.areaOf('z', 'fill')!.object);
    scene.update(step(list), layers);
    checkAreaBatches(scene);
  });
});

describe('areas moved by a preview', () => {
  it('leave their run, drawn on their own in their place of the drawing order, and go back into it', () => {
    const scene = new DrawingScene();
    const layers = [layer('A', '#ffffff'), layer('B', '#ff6b5e'), layer('C', '#4fb0ff')];
    scene.update(drawing(), layers);
    const before = checkAreaBatches(scene);
    const moved = ['e23', 'e24'];
    scene.previewTransform(moved, [1, 0, 0, 10, 0, 1, 0, 5, 0, 0, 1, 0]);
    const during = checkAreaBatches(scene);
    for (const [id, kind] of [['e23', 'fill'], ['e24', 'stroke']] as const) {
      const look = scene.areaOf(id, kind)!;
      expect(look.batched, id).toBe(false);
      expect(look.object!.matrix.elements.slice(12, 14), id).toEqual([10, 5]);
      expect(look.object!.visible, id).toBe(true);
      expect(look.object!.material.opacity, id).toBe(look.opacity);
    }
    // The run they stood in now draws around them: more objects, the same order.
    expect(during.objects).toBeGreaterThan(before.objects);
    // Further moves only place them.
    scene.previewTransform(moved, [1, 0, 0, 20, 0, 1, 0, 5, 0, 0, 1, 0]);
    expect(scene.areaOf('e23', 'fill')!.object!.matrix.elements[12]).toBe(20);
    scene.previewTransform(moved, null);
    expect(checkAreaBatches(scene)).toEqual(before);
    for (const [id, kind] of [['e23', 'fill'], ['e24', 'stroke']] as const) expect(scene.areaOf(id, kind)!.batched, id).toBe(true);
    // A ghost of a batched stroke has a look of its own, and goes with the ghosts.
    scene.previewCopy(['e24'], [1, 0, 0, 0, 0, 1, 0, 30, 0, 0, 1, 0]);
    const ghost = scene.ghost.children.find((c) => c instanceof Mesh) as Mesh;
    expect(hex(ghost.material as Material)).toBe(scene.areaOf('e24', 'stroke')!.color);
    scene.previewCopy(['e24'], null);
    expect(scene.ghost.children).toHaveLength(0);
  });
});

describe('the preview of a freehand stroke being drawn', () => {
  /** What each preview line draws: colour, render order and the points within its draw range. */
  const previewLooks = (scene: DrawingScene) =>
    scene.previewGroup.children.map((child) => {
      const line = child as Line;
      const p = line.geometry.getAttribute('position');
      const count = Math.min(p.count, line.geometry.drawRange.count);
      return { line: line instanceof Line, color: hex(line.material as Material), order: line.renderOrder, points: Array.from((p.array as Float32Array).subarray(0, 3 * count)) };
    });

  it('grows by the new samples and shows after every move what the whole stroke built afresh shows', () => {
    const now = new DrawingScene();
    const raw = new RawStrokePreview();
    const front: Plane = { kind: 'xz', offset: 3 };
    const strokes: [Plane, number][] = [[xyPlane, 700], [xyPlane, 40], [front, 300]];
    for (const [plane, length] of strokes) {
      const samples: [number, number, number][] = [];
      let shownCount = 0;
      let geometry: BufferGeometry | null = null;
      while (samples.length < length) {
        // One to three samples per move, as pointer batches bring them.
        for (let k = 0; k <= samples.length % 3; k++) samples.push([samples.length * 0.3, Math.sin(samples.length / 9) * 5, 0.5]);
        const curve = raw.update(samples);
        if (!curve) continue;
        now.setPreview([{ curve, plane }]);
        const whole = new DrawingScene();
        whole.setPreview([{ curve: { type: 'polyline', points: samples.map((p) => [p[0], p[1]]), closed: false }, plane }]);
        expect(previewLooks(now), `${length} samples, at ${samples.length}`).toEqual(previewLooks(whole));
        const line = now.previewGroup.children[0] as Line;
        const position = line.geometry.getAttribute('position') as BufferAttribute;
        if (line.geometry === geometry) {
          // Only the new points go to the graphics card.
          expect(position.updateRanges).toEqual([{ start: 3 * shownCount, count: 3 * (samples.length - shownCount) }]);
        }
        position.clearUpdateRanges();
        geometry = line.geometry;
        shownCount = samples.length;
      }
    }
    for (const items of [[{ curve: circle(4, [1, 1]), plane: xyPlane }], []]) {
      now.setPreview(items);
      const whole = new DrawingScene();
      whole.setPreview(items);
      expect(previewLooks(now)).toEqual(previewLooks(whole));
    }
  });
});
