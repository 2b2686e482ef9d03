import type { CylinderGeometry, LineBasicMaterial, LineDashedMaterial, LineSegments, MeshStandardMaterial } from 'three';
import { Box3, DoubleSide } from 'three';
import { describe, expect, it } from 'vitest';
import { CamLayer } from './cam-layer';
import type { ToolpathMove } from './toolpath';

const moves: ToolpathMove[] = [
  { t: 'rapid', to: [0, 0, 5] },
  { t: 'rapid', to: [0, 0, 1] },
  { t: 'feed', to: [0, 0, -1], f: 300 },
  { t: 'feed', to: [10, 0, -1], f: 1000 },
  { t: 'arc', to: [10, 10, -1], f: 1000, c: [10, 5], cw: false },
  { t: 'rapid', to: [10, 10, 5] },
];

describe('CamLayer', () => {
  it('draws each path in its colour and all rapids as one dashed line, lifted by top', () => {
    const layer = new CamLayer();
    let changes = 0;
    layer.onChange = () => changes++;
    layer.setPaths([{ moves, color: '#ff8a3d', strong: false }, { moves, color: '#4fb3ff', strong: true }], 18);
    expect(layer.group.name).toBe('Fräsen');
    const children = layer.paths.children as LineSegments[];
    expect(children.length).toBe(3);
    const [weak, strong, rapid] = children;
    expect((weak.material as LineBasicMaterial).opacity).toBe(0.8);
    expect((strong.material as LineBasicMaterial).opacity).toBe(1);
    expect((rapid.material as LineBasicMaterial).type).toBe('LineDashedMaterial');
    expect(children.every((c) => c.renderOrder === 6)).toBe(true);
    const z = weak.geometry.getAttribute('position').getZ(0);
    expect(z).toBe(19);
    // The half-circle arc is flattened into many short pieces.
    expect(weak.geometry.getAttribute('position').count / 2).toBeGreaterThan(10);
    layer.setPaths([], 18);
    expect(layer.paths.children.length).toBe(0);
    expect(changes).toBe(2);
  });

  it('shows the stock surface of a height field and the cutter on its tip', () => {
    const layer = new CamLayer();
    const field = { x0: 0, y0: 0, nx: 3, ny: 2, cell: 5, z: new Float32Array([0, -1, 0, 0, -2, 0]) };
    layer.setSimulation(field, 10);
    expect(layer.simulating).toBe(true);
    const pos = layer.sim!.geometry.getAttribute('position');
    expect(pos.count).toBe(6);
    expect(layer.sim!.geometry.getIndex()!.count).toBe(2 * 2 * 3);
    expect(pos.getZ(4)).toBe(8);
    field.z[4] = -3;
    layer.refreshSimulation();
    expect(pos.getZ(4)).toBe(7);
    layer.setTool([5, 0, -3], 6, 30);
    expect(layer.tool.visible).toBe(true);
    expect(layer.tool.position.z).toBe(-3 + 10 + 15);
    layer.setSimulation(null, 10);
    expect(layer.simulating).toBe(false);
    expect(layer.tool.visible).toBe(false);
  });
});

describe('CamLayer scene content', () => {
  const segmentsOf = (line: LineSegments): number[][][] => {
    const pos = line.geometry.getAttribute('position');
    const out: number[][][] = [];
    for (let i = 0; i < pos.count; i += 2) {
      out.push([
        [pos.getX(i), pos.getY(i), pos.getZ(i)],
        [pos.getX(i + 1), pos.getY(i + 1), pos.getZ(i + 1)],
      ]);
    }
    return out;
  };

  it('splits the moves: rapids (after the starting point) dashed and grey, cuts in the colour, all above the models', () => {
    const layer = new CamLayer();
    const path: ToolpathMove[] = [
      { t: 'rapid', to: [50, 50, 5] },
      { t: 'rapid', to: [0, 0, 5] },
      { t: 'feed', to: [0, 0, -2], f: 300 },
      { t: 'feed', to: [20, 0, -2], f: 900 },
      { t: 'rapid', to: [20, 0, 5] },
    ];
    layer.setPaths([{ moves: path, color: '#5ad16b', strong: true }], 10);
    const [cut, rapid] = layer.paths.children as LineSegments[];
    expect(segmentsOf(cut)).toEqual([
      [[0, 0, 15], [0, 0, 8]],
      [[0, 0, 8], [20, 0, 8]],
    ]);
    expect(segmentsOf(rapid)).toEqual([
      [[50, 50, 15], [0, 0, 15]],
      [[20, 0, 8], [20, 0, 15]],
    ]);
    const cutMat = cut.material as LineBasicMaterial;
    expect(['#' + cutMat.color.getHexString(), cutMat.depthTest, cutMat.transparent]).toEqual(['#5ad16b', false, false]);
    const dash = rapid.material as LineDashedMaterial;
    expect(['#' + dash.color.getHexString(), dash.dashSize, dash.gapSize, dash.opacity, dash.transparent, dash.depthTest]).toEqual([
      '#9aa0a8', 2, 2, 0.7, true, false,
    ]);
    expect(rapid.geometry.getAttribute('lineDistance')).toBeDefined();
  });

  it('draws a helical arc as its flattening at 0.05 mm with Z by point index', () => {
    const layer = new CamLayer();
    const helix: ToolpathMove[] = [
      { t: 'feed', to: [10, 0, 0], f: 200 },
      { t: 'arc', to: [-10, 0, -1], c: [0, 0], cw: false, f: 200 },
    ];
    layer.setPaths([{ moves: helix, color: '#ff8a3d', strong: false }], 0);
    const segs = segmentsOf(layer.paths.children[0] as LineSegments);
    const n = segs.length;
    // chord error 0.05 on a 10 mm radius: about 2·acos(0.995) per step
    expect(n).toBe(Math.ceil(Math.PI / (2 * Math.acos(1 - 0.05 / 10))));
    segs.forEach(([a, b], i) => {
      expect(Math.hypot(b[0], b[1])).toBeCloseTo(10, 4);
      expect(b[1]).toBeGreaterThanOrEqual(-1e-9);
      expect(b[2]).toBeCloseTo(-(i + 1) / n, 6);
      if (i > 0) expect(a).toEqual(segs[i - 1][1]);
    });
    expect(segs[n - 1][1][0]).toBeCloseTo(-10, 9);
  });

  it('frees the lines and the stock mesh it replaces', () => {
    const layer = new CamLayer();
    layer.setPaths([{ moves, color: '#4fb3ff', strong: true }], 0);
    const old = layer.paths.children as LineSegments[];
    const freed: string[] = [];
    for (const o of old) {
      o.geometry.addEventListener('dispose', () => freed.push('geometry'));
      (o.material as LineBasicMaterial).addEventListener('dispose', () => freed.push('material'));
    }
    layer.setPaths([], 0);
    expect(freed).toEqual(['geometry', 'material', 'geometry', 'material']);

    const field = { x0: 0, y0: 0, nx: 2, ny: 2, cell: 1, z: new Float32Array(4) };
    layer.setSimulation(field, 0);
    const sim = layer.sim!;
    let simFreed = 0;
    sim.geometry.addEventListener('dispose', () => simFreed++);
    layer.setSimulation(field, 0);
    expect(simFreed).toBe(1);
    expect(layer.group.children.filter((c) => c.type === 'Mesh' && c !== layer.tool)).toEqual([layer.sim]);
  });

  it('builds the stock surface as the grid of the field with its material, two triangles per cell', () => {
    const layer = new CamLayer();
    const field = { x0: -5, y0: 2, nx: 3, ny: 3, cell: 2.5, z: new Float32Array([0, 0, 0, 0, -4, 0, 0, 0, 0]) };
    layer.setSimulation(field, 18);
    const mesh = layer.sim!;
    expect(mesh.parent).toBe(layer.group);
    expect(mesh.frustumCulled).toBe(false);
    const mat = mesh.material as MeshStandardMaterial;
    expect(['#' + mat.color.getHexString(), mat.roughness, mat.metalness, mat.flatShading, mat.side]).toEqual([
      '#c9b49a', 0.9, 0, true, DoubleSide,
    ]);
    const pos = mesh.geometry.getAttribute('position');
    expect([pos.getX(5), pos.getY(5), pos.getZ(5)]).toEqual([0, 4.5, 18]);
    expect([pos.getX(4), pos.getY(4), pos.getZ(4)]).toEqual([-2.5, 4.5, 14]);
    expect(Array.from(mesh.geometry.getIndex()!.array).slice(0, 6)).toEqual([0, 1, 3, 1, 4, 3]);
    // Every triangle faces up (counter-clockwise seen from above).
    const idx = mesh.geometry.getIndex()!;
    for (let t = 0; t < idx.count; t += 3) {
      const [a, b, c] = [idx.getX(t), idx.getX(t + 1), idx.getX(t + 2)];
      const cross = (pos.getX(b) - pos.getX(a)) * (pos.getY(c) - pos.getY(a)) - (pos.getY(b) - pos.getY(a)) * (pos.getX(c) - pos.getX(a));
      expect(cross).toBeGreaterThan(0);
    }
    field.z[4] = -18;
    layer.refreshSimulation();
    expect(pos.getZ(4)).toBe(0);
    expect(mesh.geometry.boundingSphere!.radius).toBeGreaterThan(9);
  });

  it('uses 32-bit indices once the grid outgrows 16-bit vertex numbers', () => {
    const layer = new CamLayer();
    layer.setSimulation({ x0: 0, y0: 0, nx: 300, ny: 300, cell: 0.5, z: new Float32Array(90000) }, 18);
    const index = layer.sim!.geometry.getIndex()!;
    expect(index.array).toBeInstanceOf(Uint32Array);
    expect(index.count).toBe(299 * 299 * 6);
    expect(Math.max(...Array.from(index.array.slice(-6)))).toBe(89999);
  });

  it('stands the cutter on its tip: 24 sides, its diameter and length, above the paths', () => {
    const layer = new CamLayer();
    let changes = 0;
    layer.onChange = () => changes++;
    layer.setSimulation({ x0: 0, y0: 0, nx: 2, ny: 2, cell: 1, z: new Float32Array(4) }, 18);
    layer.setTool([12, 7, -3], 8, 40);
    const tool = layer.tool;
    expect(tool.parent).toBe(layer.group);
    tool.updateMatrixWorld(true);
    const box = new Box3().setFromObject(tool);
    expect([box.min.x, box.max.x, box.min.y, box.max.y].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([8, 16, 3, 11]);
    expect(box.min.z).toBeCloseTo(15, 9);
    expect(box.max.z).toBeCloseTo(55, 9);
    expect((tool.geometry as CylinderGeometry).parameters.radialSegments).toBe(24);
    const mat = tool.material as MeshStandardMaterial;
    expect(['#' + mat.color.getHexString(), mat.metalness, mat.roughness, mat.opacity, mat.transparent, tool.renderOrder]).toEqual([
      '#d9dde3', 0.6, 0.35, 0.85, true, 20,
    ]);
    layer.setTool([0, 0, 0]);
    const d = new Box3().setFromObject(tool);
    expect([d.max.x - d.min.x, d.max.z - d.min.z].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([6, 30]);
    layer.setTool(null);
    expect(tool.visible).toBe(false);
    layer.pathsVisible = false;
    expect(layer.paths.visible).toBe(false);
    expect(changes).toBe(5);
  });
});
