import { describe, expect, it } from 'vitest';
import {
  BufferGeometry,
  Float32BufferAttribute,
  MeshBasicMaterial,
  ShaderLib,
  type BufferAttribute,
  type WebGLProgramParametersWithUniforms,
  type WebGLRenderer,
} from 'three';
import { AreaBatch, useAreaColors, type AreaMember } from './area-batch';

/** A member of n triangles at x (three vertices each), or of two triangles by index on four corners. */
function member(x: number, n = 1, alpha = 0.5): AreaMember {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(Float32Array.from({ length: 9 * n }, (_, i) => x + i), 3));
  return { geometry, screen: [x / 100, 0, 1], paper: [0, x / 100, 0], alpha, batch: null, at: 0, start: 0, count: 0 };
}

function indexed(x: number): AreaMember {
  const m = member(x, 0);
  m.geometry.setAttribute('position', new Float32BufferAttribute([x, 0, 0, x + 1, 0, 0, x + 1, 1, 0, x, 1, 0], 3));
  m.geometry.setIndex([0, 1, 2, 0, 2, 3]);
  return m;
}

const ranges = (b: AreaBatch, name: string) => (b.object.geometry.getAttribute(name) as BufferAttribute).updateRanges.map((r) => ({ ...r }));
const clear = (b: AreaBatch) => {
  for (const name of ['position', 'aColor', 'aPaper']) (b.object.geometry.getAttribute(name) as BufferAttribute).clearUpdateRanges();
};

describe('AreaBatch', () => {
  it('writes its members one after the other and uploads only what an edit moved', () => {
    const batch = new AreaBatch(new MeshBasicMaterial());
    const [a, b, c, d] = [member(10, 2), member(20), indexed(30), member(40, 3)];
    // grown past its first capacity on the way
    const many = Array.from({ length: 40 }, (_, i) => member(100 + i));
    batch.setMembers([a, b, c, d, ...many]);
    batch.flush();
    const g = () => batch.object.geometry;
    expect(g().drawRange.count).toBe(6 + 3 + 6 + 9 + 120);
    expect(Array.from(g().getAttribute('position').array.slice(27, 45))).toEqual([30, 0, 0, 31, 0, 0, 31, 1, 0, 30, 0, 0, 31, 1, 0, 30, 1, 0]);
    expect(Array.from(g().getAttribute('aColor').array.slice(36, 40))).toEqual([0.3, 0, 1, 0.5].map(Math.fround));
    expect(Array.from(g().getAttribute('aPaper').array.slice(27, 30))).toEqual([0, 0.3, 0].map(Math.fround));
    clear(batch);
    // the same number of vertices: written in place
    const b2 = member(25);
    batch.setMembers([a, b2, c, d, ...many]);
    batch.flush();
    expect(ranges(batch, 'position')).toEqual([{ start: 18, count: 9 }]);
    expect(ranges(batch, 'aColor')).toEqual([{ start: 24, count: 12 }]);
    expect(c.start).toBe(9);
    clear(batch);
    // more vertices: the members after it move
    const b3 = member(26, 2);
    batch.setMembers([a, b3, c, d, ...many]);
    batch.flush();
    expect(ranges(batch, 'position')).toEqual([{ start: 18, count: 3 * (6 + 6 + 9 + 120) }]);
    expect(c.start).toBe(12);
    expect(g().drawRange.count).toBe(6 + 6 + 6 + 9 + 120);
    clear(batch);
    // an opacity alone: a hidden member's vertices get a negative one
    batch.setAlpha(d, -1);
    batch.flush();
    expect(ranges(batch, 'position')).toEqual([]);
    expect(ranges(batch, 'aColor')).toEqual([{ start: 4 * 18, count: 4 * 9 }]);
    expect(Array.from(g().getAttribute('aColor').array.slice(4 * 18 + 3, 4 * 27)).filter((_, i) => i % 4 === 0)).toEqual(Array(9).fill(-1));
    clear(batch);
    // the last members dropped: only the draw range shrinks
    batch.setMembers([a, b3, c]);
    batch.flush();
    expect(ranges(batch, 'position')).toEqual([]);
    expect(g().drawRange.count).toBe(18);
    expect([d.batch, many[0].batch, a.batch]).toEqual([null, null, batch]);
    expect(batch.verticesOf(c)!.positions).toEqual(Float32Array.from([30, 0, 0, 31, 0, 0, 31, 1, 0, 30, 0, 0, 31, 1, 0, 30, 1, 0]));
  });

  it('draws each vertex in its colour, screen or paper by the uniform, and hides negative opacities', () => {
    const m = new MeshBasicMaterial();
    const paper = { value: 0 };
    useAreaColors(m, paper);
    const shader = {
      uniforms: {},
      vertexShader: ShaderLib.basic.vertexShader,
      fragmentShader: ShaderLib.basic.fragmentShader,
    } as unknown as WebGLProgramParametersWithUniforms;
    m.onBeforeCompile(shader, null as unknown as WebGLRenderer);
    expect(shader.uniforms.uPaperColors).toBe(paper);
    expect(shader.vertexShader).toMatch(/#include <begin_vertex>\s+vArea = vec4\( uPaperColors > 0\.5 \? aPaper : aColor\.rgb, aColor\.a \);/);
    // Inside the view volume, all at one point: no clipping for the GL, no area to fill.
    const hidden = /#include <project_vertex>\s+if \( aColor\.a < 0\.0 \) gl_Position = vec4\(([^)]*)\);/.exec(shader.vertexShader);
    expect(hidden).not.toBeNull();
    const [x, y, z, w] = hidden![1].split(',').map(Number);
    expect(w).toBeGreaterThan(0);
    for (const c of [x, y, z]) expect(Math.abs(c)).toBeLessThanOrEqual(w);
    expect(shader.fragmentShader).toMatch(/vec4 diffuseColor = vec4\( diffuse, opacity \);\s+diffuseColor = vArea;/);
    expect(m.customProgramCacheKey()).toBe('area-batch-colors');
  });
});
