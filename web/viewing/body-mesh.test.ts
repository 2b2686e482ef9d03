import { describe, expect, it } from 'vitest';
import { BoxGeometry, BufferGeometry, Float32BufferAttribute, type LineBasicMaterial, type MeshStandardMaterial } from 'three';
import { BodyMesh, creaseEdges } from './body-mesh';
import { displayModeLabel, displayModes, materials } from './display-modes';

/** A unit cube of 8 shared corners and 12 triangles. */
function sharedCube(): { positions: Float32Array; indices: Uint32Array } {
  const positions = new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1]);
  const quads = [
    [0, 3, 2, 1],
    [4, 5, 6, 7],
    [0, 1, 5, 4],
    [1, 2, 6, 5],
    [2, 3, 7, 6],
    [3, 0, 4, 7],
  ];
  const indices = new Uint32Array(quads.flatMap(([a, b, c, d]) => [a, b, c, a, c, d]));
  return { positions, indices };
}

function geometryOf(positions: Float32Array, indices: Uint32Array): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(positions, 3));
  g.setIndex(Array.from(indices));
  return g;
}

describe('crease edges', () => {
  it('finds the 12 edges of a shared-corner cube, not its face diagonals', () => {
    const { positions, indices } = sharedCube();
    expect(creaseEdges(positions, indices, 25).length / 6).toBe(12);
  });

  it('gives the 4 border edges of a flat square and every side of an unshared mesh', () => {
    const sq = creaseEdges(new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]), new Uint32Array([0, 1, 2, 0, 2, 3]));
    expect(sq.length / 6).toBe(4);
    const loose = creaseEdges(
      new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0]),
      new Uint32Array([0, 1, 2, 3, 4, 5]),
    );
    expect(loose.length / 6).toBe(6);
  });

  it('always draws a side shared by three triangles', () => {
    const p = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1]);
    const e = creaseEdges(p, new Uint32Array([0, 1, 2, 1, 0, 3, 0, 1, 4]));
    const segs: string[] = [];
    for (let i = 0; i < e.length; i += 6) segs.push([...e.slice(i, i + 6)].join(','));
    expect(segs).toContain('0,0,0,1,0,0');
  });
});

describe('display modes', () => {
  it('lists the seven modes in menu order with their labels', () => {
    expect(displayModes.map((m) => m.mode)).toEqual(['wireframe', 'shaded', 'rendered', 'semi', 'transparent', 'xray', 'paper']);
    expect(displayModeLabel('xray')).toBe('Röntgen');
  });

  const hex = (m: unknown) => '#' + (m as LineBasicMaterial | MeshStandardMaterial).color.getHexString();

  it('highlights per mode as users expect', () => {
    const { positions, indices } = sharedCube();
    const body = new BodyMesh(geometryOf(positions, indices));
    body.highlight = 'select';
    body.applyMode('paper');
    expect(hex(body.edges.material)).toBe('#c47d00');
    expect(body.surface.material).toBe(materials.paperSurface);
    body.applyMode('shaded');
    expect(hex(body.surface.material)).toBe('#e8d68a');
    expect(hex(body.edges.material)).toBe('#ffd84d');
    body.applyMode('wireframe');
    expect(body.surface.visible).toBe(false);
    expect(body.edges.material).toBe(materials.highlightEdgeAll);
    expect(materials.highlightEdgeAll.depthTest).toBe(false);
    body.highlight = 'hover';
    body.applyMode('shaded');
    expect(body.surface.material).toBe(materials.surfaceOpaque);
    expect(hex(body.edges.material)).toBe('#fff1b0');
    body.highlight = 'none';
    body.applyMode('xray');
    expect([body.depth.visible, body.hiddenEdges.visible]).toEqual([true, true]);
  });

  it('keeps the children in the order depth, surface, edges, hidden edges', () => {
    const body = new BodyMesh(new BoxGeometry(1, 1, 1));
    expect(body.children).toEqual([body.depth, body.surface, body.edges, body.hiddenEdges]);
  });
});
