import { describe, expect, it } from 'vitest';
import { Matrix4, Ray, Vector3, type LineBasicMaterial } from 'three';
import type { Body } from '../document/body';
import type { DrawingLayer } from '../document/layer';
import type { Transform3D } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { BodyDisplayData } from '../kernel/body-display';
import { BodyScene } from './body-scene';
import { materials } from './display-modes';

/** A box from (x, y, z) with size s: 8 shared corners, 12 triangles, 6 faces, 12 B-rep edges. */
function boxData(x: number, y: number, z: number, sx: number, sy = sx, sz = sx): BodyDisplayData {
  const c = [
    [0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
    [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1],
  ].map(([a, b, d]) => [x + a * sx, y + b * sy, z + d * sz]);
  const quads = [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]];
  const edgePairs = [[0, 1], [1, 2], [2, 3], [3, 0], [4, 5], [5, 6], [6, 7], [7, 4], [0, 4], [1, 5], [2, 6], [3, 7]];
  return {
    positions: new Float32Array(c.flat()),
    indices: new Uint32Array(quads.flatMap(([a, b, cc, d]) => [a, b, cc, a, cc, d])),
    edges: edgePairs.map(([a, b]) => new Float32Array([...c[a], ...c[b]])),
    faces: new Uint32Array([6, 12, 18, 24, 30, 36]),
  };
}

const layer = (id: string, extra: Partial<DrawingLayer> = {}): DrawingLayer => ({
  id, name: id, color: '#4fb0ff', visible: true, locked: false, kind: 'cad', ...extra,
});
const body = (id: string, layerId = 'L', extra: Partial<Body> = {}): Body => ({ id, layerId, name: id, kind: 'solid', brep: id, ...extra });

// Top view: 10 px per mm, screen y downwards; rays come straight down from above.
const scale = 10;
const project = (p: Vec3): [number, number] => [p[0] * scale, -p[1] * scale];
const rayAt = (sx: number, sy: number) => new Ray(new Vector3(sx / scale, -sy / scale, 1000), new Vector3(0, 0, -1));

function sceneWith(entries: [Body, BodyDisplayData | null][], layers: DrawingLayer[]): BodyScene {
  const scene = new BodyScene();
  const data = new Map(entries.map(([b, d]) => [b.id, d]));
  scene.update(entries.map(([b]) => b), layers, (b) => data.get(b.id) ?? null);
  return scene;
}

describe('BodyScene update', () => {
  it('keeps the old drawing while new display data is loading and re-places without rebuilding', () => {
    const scene = new BodyScene();
    const b = body('a');
    const data = boxData(0, 0, 0, 10);
    scene.update([b], [layer('L')], () => data);
    const obj = scene.get('a')!.obj;
    const moved: Transform3D = [1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0];
    scene.update([{ ...b, xf: moved }], [layer('L')], () => null);
    expect(scene.get('a')!.obj).toBe(obj);
    expect(scene.get('a')!.box.min.x).toBe(0);
    scene.update([{ ...b, xf: moved }], [layer('L')], () => data);
    expect(scene.get('a')!.obj).toBe(obj);
    expect(scene.get('a')!.box.min.x).toBe(5);
    expect(obj.matrix.elements[12]).toBe(5);
    scene.update([b], [layer('L')], () => boxData(0, 0, 0, 20));
    expect(scene.get('a')!.obj).not.toBe(obj);
    expect(scene.group.children).not.toContain(obj);
    expect(scene.bounds.max.x).toBe(20);
  });

  it('draws nothing of bodies on hidden layers and drops deleted bodies', () => {
    const scene = sceneWith([[body('a', 'H'), boxData(0, 0, 0, 1)], [body('b'), boxData(0, 0, 0, 1)]], [layer('H', { visible: false }), layer('L')]);
    expect([...scene.items.keys()]).toEqual(['b']);
    scene.update([], [layer('L')], () => null);
    expect(scene.items.size).toBe(0);
    expect(scene.group.name).toBe('Körper');
  });

  it('styles by selection, hover and layer', () => {
    const scene = sceneWith([[body('a'), boxData(0, 0, 0, 1)], [body('b', 'K'), boxData(5, 0, 0, 1)]], [layer('L'), layer('K', { locked: true, color: '#ff6b5e' })]);
    scene.setSelection(['a']);
    scene.setHover('b');
    expect(scene.get('a')!.obj.highlight).toBe('select');
    expect(scene.get('b')!.obj.highlight).toBe('hover');
    expect([scene.get('b')!.obj.wireColor, scene.get('b')!.obj.faded]).toEqual(['#ff6b5e', true]);
    scene.applyMode('wireframe');
    const wire = scene.get('b')!.obj.edges.material as LineBasicMaterial;
    expect(wire).toBe(materials.hoverEdgeAll);
    scene.setHover(null);
    scene.applyMode('wireframe');
    expect((scene.get('b')!.obj.edges.material as LineBasicMaterial).opacity).toBe(0.45);
  });
});

describe('picking bodies', () => {
  const near = body('near');
  const plate = body('plate');
  // the plate lies above the small box, covering it in the top view
  const entries: [Body, BodyDisplayData][] = [
    [near, boxData(0, 0, 0, 10)],
    [plate, boxData(-20, -20, 50, 60, 60, 1)],
  ];

  it('selects a body by its edge even when another body surface lies in front', () => {
    const scene = sceneWith(entries, [layer('L')]);
    // 1 px beside the box's edge at x = 10
    expect(scene.pick(rayAt(101, -50), project, [101, -50], 5)).toEqual(['near', 'plate']);
    // on a bare surface the body hit first wins
    expect(scene.pick(rayAt(50, -50), project, [50, -50], 5)).toEqual(['plate', 'near']);
  });

  it('neither picks nor window-selects bodies on locked layers, but their surfaces still stop a ray', () => {
    const scene = sceneWith([[body('k', 'K'), boxData(0, 0, 0, 10)]], [layer('K', { locked: true })]);
    expect(scene.items.has('k')).toBe(true);
    expect(scene.pick(rayAt(101, -50), project, [101, -50], 5)).toEqual([]);
    expect(scene.pickFace(rayAt(50, -50))).toBeNull();
    expect(scene.pickEdge(project, [101, -50], 5)).toBeNull();
    expect(scene.inRect(project, { x0: -1000, x1: 1000, y0: -1000, y1: 1000 }, true)).toEqual([]);
    expect(scene.hitDistance(rayAt(50, -50))).toBeCloseTo(990, 6);
  });

  it('picks the face under the ray with its outward normal, also on a mirrored body', () => {
    const scene = sceneWith([[body('a'), boxData(0, 0, 0, 10)]], [layer('L')]);
    const top = scene.pickFace(rayAt(50, -50))!;
    expect(top.face).toBe(1);
    expect(top.point).toEqual([5, 5, 10]);
    expect(top.normal).toEqual([0, 0, 1]);
    const mirror: Transform3D = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0];
    const mirrored = sceneWith([[body('m', 'L', { xf: mirror }), boxData(0, 0, 0, 10)]], [layer('L')]);
    const hit = mirrored.pickFace(rayAt(50, -50))!;
    // the former bottom face now faces up, and says so
    expect(hit.face).toBe(0);
    expect(hit.point[2]).toBeCloseTo(0, 6);
    expect(hit.normal[2]).toBeCloseTo(1, 9);
  });

  it('gives no face when the nearest body fails the filter, even if one behind would pass', () => {
    const scene = sceneWith(entries, [layer('L')]);
    expect(scene.pickFace(rayAt(50, -50), (id) => id === 'near')).toBeNull();
    expect(scene.pickFace(rayAt(50, -50), (id) => id === 'plate')?.bodyId).toBe('plate');
  });

  it('picks the nearest B-rep edge on screen with its point, none on meshes', () => {
    const scene = sceneWith(
      [[body('a'), boxData(0, 0, 0, 10)], [body('mesh', 'L', { kind: 'mesh' }), { ...boxData(30, 0, 0, 10), edges: [], faces: undefined }]],
      [layer('L')],
    );
    const e = scene.pickEdge(project, [102, -50], 5)!;
    expect(e.bodyId).toBe('a');
    expect(e.point[0]).toBeCloseTo(10, 6);
    expect(e.point[1]).toBeCloseTo(5, 6);
    expect(scene.pickEdge(project, [302, -50], 5)).toBeNull();
    expect(scene.pickEdge(project, [102, -50], 5, (_id, edge) => edge > 100)).toBeNull();
    // the mesh is still picked as a body by its crease edges
    expect(scene.pick(rayAt(301, -50), project, [301, -50], 5)).toEqual(['mesh']);
  });

  it('selects by window when wholly inside and by crossing when touched', () => {
    const scene = sceneWith([[body('a'), boxData(0, 0, 0, 10)], [body('b'), boxData(20, 0, 0, 10)]], [layer('L')]);
    const rect = { x0: -10, x1: 150, y0: -150, y1: 10 };
    expect(scene.inRect(project, rect, true)).toEqual(['a']);
    expect(scene.inRect(project, rect, false)).toEqual(['a']);
    const touching = { x0: -10, x1: 250, y0: -150, y1: 10 };
    expect(scene.inRect(project, touching, true)).toEqual(['a']);
    expect(scene.inRect(project, touching, false)).toEqual(['a', 'b']);
  });
});

describe('surface hits through the triangle hierarchy', () => {
  /**
   * A wavy sheet of n × n quads (two triangles each, one face per row), each
   * quad listed twice: the copy comes later in the mesh and in another face,
   * so that equally near hits show which triangle was kept.
   */
  function sheet(n: number, x0: number, z0: number): BodyDisplayData {
    const positions: number[] = [];
    for (let j = 0; j <= n; j++) for (let i = 0; i <= n; i++) positions.push(x0 + i, j, z0 + Math.sin(i * 0.7) * Math.cos(j * 0.5) * 3);
    const v = (i: number, j: number) => j * (n + 1) + i;
    const rows: number[][] = [];
    for (let j = 0; j < n; j++) {
      const row: number[] = [];
      for (let i = 0; i < n; i++) row.push(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i, j + 1));
      rows.push(row);
    }
    const indices = [...rows.flat(), ...rows.flat()];
    const faces: number[] = [];
    let end = 0;
    for (let k = 0; k < 2 * n; k++) faces.push((end += 6 * n));
    return { positions: new Float32Array(positions), indices: new Uint32Array(indices), edges: [], faces: new Uint32Array(faces) };
  }

  /** Every triangle of every body tried in mesh order, as picking did before. */
  function everyTriangle(entries: [Body, BodyDisplayData][], ray: Ray): { id: string; dist: number; offset: number } | null {
    let best: { id: string; dist: number; offset: number } | null = null;
    for (const [b, d] of entries) {
      const m = b.xf ? new Matrix4().set(...(b.xf as [number, number, number, number, number, number, number, number, number, number, number, number]), 0, 0, 0, 1) : null;
      const local = m ? ray.clone().applyMatrix4(m.clone().invert()) : ray;
      const [p, q, r, hit] = [new Vector3(), new Vector3(), new Vector3(), new Vector3()];
      let mine: { dist: number; offset: number } | null = null;
      for (let t = 0; t + 2 < d.indices.length; t += 3) {
        p.fromArray(d.positions, 3 * d.indices[t]);
        q.fromArray(d.positions, 3 * d.indices[t + 1]);
        r.fromArray(d.positions, 3 * d.indices[t + 2]);
        if (!local.intersectTriangle(p, q, r, false, hit)) continue;
        const dist = (m ? hit.clone().applyMatrix4(m) : hit.clone()).distanceTo(ray.origin);
        if (!mine || dist < mine.dist) mine = { dist, offset: t };
      }
      if (mine && (!best || mine.dist < best.dist)) best = { id: b.id, ...mine };
    }
    return best;
  }

  // The hierarchies built at the first ray, or beforehand in idle slices (budget 0: one step each).
  it.each([
    ['built at the first ray', false],
    ['prepared in slices beforehand', true],
  ])('finds the same nearest triangle as trying every one, on a table of rays (%s)', (_, ahead) => {
    const tilt: Transform3D = [0.8, -0.6, 0, 5, 0.6, 0.8, 0, -3, 0, 0, 1, 2];
    const entries: [Body, BodyDisplayData][] = [
      [body('a', 'L', { kind: 'mesh' }), sheet(40, 0, 0)],
      [body('b', 'L', { kind: 'mesh', xf: tilt }), sheet(30, 10, 5)],
    ];
    const scene = sceneWith(entries, [layer('L')]);
    if (ahead) {
      expect(scene.pickingPrepared).toBe(false);
      let slices = 1;
      while (!scene.preparePicking(0)) slices++;
      expect(slices).toBeGreaterThan(2);
      expect(scene.pickingPrepared).toBe(true);
    }
    let hits = 0;
    let seed = 3;
    const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    const rays: Ray[] = [];
    for (let k = 0; k < 150; k++) {
      const origin = new Vector3(rnd() * 60 - 5, rnd() * 50 - 5, 40 + rnd() * 20);
      rays.push(new Ray(origin, new Vector3(rnd() - 0.5, rnd() - 0.5, -1).normalize()));
    }
    // Through grid vertices and along edges, where neighbouring triangles meet the ray equally near.
    for (const [x, y] of [[3, 4], [10, 10], [2.5, 7], [20, 0.5]]) rays.push(new Ray(new Vector3(x, y, 100), new Vector3(0, 0, -1)));
    for (const ray of rays) {
      const expected = everyTriangle(entries, ray);
      expect(scene.hitDistance(ray)).toBe(expected ? expected.dist : null);
      const face = scene.pickFace(ray);
      if (!expected) {
        expect(face).toBeNull();
        continue;
      }
      hits++;
      const data = entries.find(([b]) => b.id === expected.id)![1];
      const faceOf = Array.from(data.faces!).findIndex((end) => end > expected.offset);
      expect(face?.bodyId).toBe(expected.id);
      expect(face?.face).toBe(faceOf);
    }
    expect(hits).toBeGreaterThan(40);
  });
});

describe('marks, hover and images', () => {
  it('marks edges and faces at the placement and keys the hovered face', () => {
    const xf: Transform3D = [1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0];
    const scene = sceneWith([[body('a', 'L', { xf }), boxData(0, 0, 0, 10)]], [layer('L')]);
    scene.markEdges([{ bodyId: 'a', edge: 0 }, { bodyId: 'a', edge: 5 }, { bodyId: 'zz', edge: 0 }]);
    const marks = scene.marks.children[0] as unknown as { geometry: { getAttribute(n: string): { array: Float32Array } }; renderOrder: number };
    expect(marks.geometry.getAttribute('position').array.length).toBe(12);
    expect(marks.geometry.getAttribute('position').array[0]).toBe(100);
    expect(marks.renderOrder).toBe(8);
    scene.markEdges([]);
    expect(scene.marks.children).toHaveLength(0);
    scene.markFaces([{ bodyId: 'a', face: 1 }, { bodyId: 'a', face: 9 }]);
    expect(scene.faceMarks.children).toHaveLength(1);
    scene.setHoverFace({ bodyId: 'a', face: 2 });
    expect(scene.hoverFaceKey).toBe('a/2');
    const hovered = scene.faceHover.children[0];
    scene.setHoverFace({ bodyId: 'a', face: 2 });
    expect(scene.faceHover.children[0]).toBe(hovered);
    scene.setHoverFace(null);
    expect(scene.faceHover.children).toHaveLength(0);
    scene.setHoverEdge({ bodyId: 'a', edge: 3 });
    expect(scene.hoverEdge?.renderOrder).toBe(9);
    scene.setHoverEdge(null);
    expect(scene.hoverEdge).toBeNull();
  });

  it('shows an image body as a picture, outlined only while highlighted', () => {
    const quad: BodyDisplayData = {
      positions: new Float32Array([0, 0, 0, 40, 0, 0, 40, 30, 0, 0, 30, 0]),
      indices: new Uint32Array([0, 1, 2, 0, 2, 3]),
      normals: new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1]),
      edges: [new Float32Array([0, 0, 0, 40, 0, 0, 40, 30, 0, 0, 30, 0, 0, 0, 0])],
    };
    const image = body('img', 'L', { kind: 'image', brep: undefined, image: { src: 'data:image/png;base64,', mime: 'image/png', w: 40, h: 30 } });
    const scene = sceneWith([[image, quad]], [layer('L', { opacity: 0.5 })]);
    const item = scene.get('img')!;
    expect(item.picture?.renderOrder).toBe(-1);
    expect(item.picture?.material.opacity).toBe(0.5);
    scene.applyMode('shaded');
    expect([item.obj.surface.visible, item.obj.edges.visible]).toEqual([false, false]);
    scene.setSelection(['img']);
    scene.applyMode('shaded');
    expect(item.obj.edges.visible).toBe(true);
    expect(scene.pickEdge(project, [0, -150], 5)).toBeNull();
  });

  it('ghosts a copy at matrix × placement and clears it', async () => {
    const { Matrix4 } = await import('three');
    const xf: Transform3D = [1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0];
    const scene = sceneWith([[body('a', 'L', { xf }), boxData(0, 0, 0, 10)]], [layer('L')]);
    scene.previewCopy(['a'], new Matrix4().makeTranslation(10, 0, 0));
    expect(scene.ghost.children).toHaveLength(2);
    expect(scene.ghost.children[0].matrix.elements[12]).toBe(13);
    scene.previewCopy(['a'], null);
    expect(scene.ghost.children).toHaveLength(0);
    scene.previewTransform(['a'], new Matrix4().makeTranslation(0, 4, 0));
    expect(scene.get('a')!.obj.matrix.elements[13]).toBe(4);
    scene.previewTransform(['a'], null);
    expect(scene.get('a')!.obj.matrix.elements[12]).toBe(3);
  });
});

describe('viewport contract', () => {
  it('offers what the viewport asks of a body scene and a drawing scene', async () => {
    const { DrawingScene } = await import('./drawing-scene');
    const bodies: import('./viewport-scene').ViewportBodyScene = new BodyScene();
    const drawing: import('./viewport-scene').ViewportDrawingScene = new DrawingScene();
    expect(bodies.group.name).toBe('Körper');
    expect(drawing.group.name).toBe('Zeichnung');
  });
});
