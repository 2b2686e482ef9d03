import type { RhinoModule } from 'rhino3dm';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Curve2D } from '../geometry/curve';
import { curvePointAt } from '../geometry/curve';
import type { Body } from '../document/body';
import type { DrawingLayer } from '../document/layer';
import { read3dm, rhinoUnreadableText } from './rhino3dm-reader';
import { releaseRhino, write3dm } from './rhino3dm-writer';
import { sharedLoader } from './rhino3dm-loader';

let rh: RhinoModule;
beforeAll(async () => {
  const factory = (await import('rhino3dm/rhino3dm.module.js')).default;
  rh = await factory();
}, 60_000);

const layers: DrawingLayer[] = [
  { id: 'a', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' },
  { id: 'b', name: 'Kreise', color: '#ff6b5e', visible: false, locked: true, kind: 'cad' },
];
const body: Body = { id: 'x', layerId: 'b', name: 'Teil', kind: 'mesh' };

describe('write3dm and read3dm', () => {
  it('round-trips layers, a circle as a rational curve and a mesh', () => {
    const circle: Curve2D = { type: 'circle', center: [10, 20], radius: 5 };
    const bytes = write3dm(rh, {
      layers,
      curves: [
        { curve: circle, plane: { kind: 'xy', offset: 3 }, layerId: 'b' },
        {
          curve: { type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: false },
          plane: { kind: 'xz', offset: 20 },
          layerId: 'unknown',
        },
      ],
      meshes: [
        {
          mesh: { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]), name: 'Teil', body },
          layerId: 'b',
          name: 'Teil',
        },
      ],
    });
    // The written file seen through the library itself.
    const model = rh.File3dm.fromByteArray(bytes);
    const first = model.objects().get(0).geometry() as unknown as InstanceType<RhinoModule['NurbsCurve']>;
    expect(first.order).toBe(3);
    expect(first.isRational).toBe(true);
    const second = model.objects().get(1).geometry() as unknown as { segmentCount: number };
    expect(second.segmentCount).toBe(2);
    releaseRhino(model);

    const r = read3dm(rh, bytes);
    expect(r.skipped).toBe(0);
    expect(r.layers).toEqual([
      { name: 'Ebene 1', color: '#ffffff', index: 0 },
      { name: 'Kreise', color: '#ff6b5e', index: 1 },
    ]);
    expect(r.curves).toHaveLength(2);
    const c = r.curves[0];
    expect(c.layer).toBe(1);
    expect(c.plane).toEqual({ kind: 'xy', offset: 3 });
    expect(c.curve.type).toBe('nurbs');
    if (c.curve.type !== 'nurbs') throw new Error();
    expect(c.curve.weights).toBeDefined();
    expect(c.curve.knots).toHaveLength(c.curve.points.length + 3);
    for (const t of [0.1, 0.7, 2.5]) {
      const p = curvePointAt(c.curve, t);
      expect(Math.hypot(p[0] - 10, p[1] - 20)).toBeCloseTo(5, 9);
    }
    const line = r.curves[1];
    expect(line.layer).toBe(0);
    expect(line.plane).toEqual({ kind: 'xz', offset: 20 });
    expect(r.meshes).toHaveLength(1);
    expect(r.meshes[0].name).toBe('Teil');
    expect(r.meshes[0].layer).toBe(1);
    expect([...r.meshes[0].mesh.indices]).toEqual([0, 1, 2]);
  });

  it('scales inches, skips rising curves and surfaces without meshes, and keeps layer names', () => {
    const model = new rh.File3dm();
    model.settings().modelUnitSystem = rh.UnitSystem.Inches;
    for (let i = 0; i < 3; i++) {
      const layer = new rh.Layer();
      layer.name = i === 2 ? '' : `L${i}`;
      model.layers().add(layer);
    }
    const add = (g: unknown) => model.objects().add(g as InstanceType<RhinoModule['Mesh']>, new rh.ObjectAttributes());
    const flat = rh.NurbsCurve.create(false, 1, [[0, 20, 0], [1, 20, 5]]);
    const helix = rh.NurbsCurve.create(false, 2, [[0, 0, 0], [1, 1, 1], [0, 2, 2]]);
    const mesh = new rh.Mesh();
    [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]].forEach(([x, y, z]) => mesh.vertices().add(x, y, z));
    mesh.faces().addQuadFace(0, 1, 2, 3);
    add(flat);
    add(helix);
    add(mesh);
    add(new rh.Sphere([0, 0, 0], 2).toBrep());
    const r = read3dm(rh, model.toByteArray());
    releaseRhino(model);
    expect(r.skipped).toBe(2);
    // The library names a layer added without a name itself ("Layer 03"), so the reader's own
    // fallback for nameless layers only meets files of other programs.
    expect(r.layers.map((l) => l.name).slice(0, 2)).toEqual(['L0', 'L1']);
    expect(r.curves).toHaveLength(1);
    expect(r.curves[0].plane.kind).toBe('xz');
    expect(r.curves[0].plane.offset).toBeCloseTo(20 * 25.4, 9);
    expect(r.curves[0].curve.type === 'nurbs' && r.curves[0].curve.points[1]).toEqual([25.4, 5 * 25.4]);
    expect(r.meshes[0].name).toBe('Netz');
    expect(r.meshes[0].mesh.indices).toHaveLength(6);
    expect(r.meshes[0].mesh.positions[3]).toBeCloseTo(25.4, 5);
  });

  it('refuses bytes the library cannot read', () => {
    expect(() => read3dm(rh, new Uint8Array([1, 2, 3]))).toThrow(rhinoUnreadableText);
  });
});

describe('sharedLoader', () => {
  it('shares one load and tries again after a failure', async () => {
    let calls = 0;
    let fail = true;
    const load = sharedLoader(async () => {
      calls++;
      if (fail) throw new Error('kaputt');
      return calls;
    });
    const a = load();
    expect(load()).toBe(a);
    await expect(a).rejects.toThrow('kaputt');
    fail = false;
    await expect(load()).resolves.toBe(2);
    await expect(load()).resolves.toBe(2);
    expect(calls).toBe(2);
  });
});
