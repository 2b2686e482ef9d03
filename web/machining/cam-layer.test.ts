import type { LineBasicMaterial, LineSegments } from 'three';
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
