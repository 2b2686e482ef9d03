import { describe, expect, it } from 'vitest';
import { slotAt, viewLayout } from './view-layout';
import { GridMesh, visibleGridLevels } from './grid-mesh';

describe('viewLayout', () => {
  it('splits 803 x 601 px into widths 400/401 and heights 299/300 with a 2 px gap', () => {
    const r = viewLayout(803, 601, null);
    expect(r.map((s) => s && [s.x, s.y, s.width, s.height])).toEqual([
      [0, 0, 400, 299],
      [402, 0, 401, 299],
      [0, 301, 400, 300],
      [402, 301, 401, 300],
    ]);
  });

  it('gives a maximised slot the whole area and hides the others', () => {
    expect(viewLayout(800, 600, 2)).toEqual([null, null, { x: 0, y: 0, width: 800, height: 600 }, null]);
  });

  it('finds slots with left/top edges inclusive and the gap in none', () => {
    const r = viewLayout(803, 601, null);
    expect(slotAt(r, 0, 0)).toBe(0);
    expect(slotAt(r, 400, 10)).toBeNull();
    expect(slotAt(r, 402, 10)).toBe(1);
    expect(slotAt(r, 10, 301)).toBe(2);
    expect(slotAt(r, 803, 10)).toBeNull();
  });
});

describe('grid', () => {
  it('hides the 10 mm lines when their cells are 3 px wide, keeping 100 and 1000 mm lines', () => {
    const levels = visibleGridLevels(10, 10 / 3);
    expect(levels.map((l) => l.cellMm)).toEqual([100, 1000]);
  });

  it('shades the work area only in xy', () => {
    const g = new GridMesh({ plane: 'xy', spacingMm: 10, area: { widthMm: 1000, depthMm: 600 } });
    expect(g.areaShaded).toBe(true);
    g.setPlane('xz');
    expect(g.areaShaded).toBe(false);
    g.setPlane('xy');
    expect(g.areaShaded).toBe(true);
    g.setArea(null);
    expect(g.areaShaded).toBe(false);
  });
});

describe('demoBodies', () => {
  it('stands four sample bodies on z = 0, scaled to the smaller work-area side', async () => {
    const { demoBodies } = await import('./demo-bodies');
    const { Box3 } = await import('three');
    const g = demoBodies(800, 400);
    expect(g.name).toBe('Beispielkörper');
    expect(g.children).toHaveLength(4);
    const box = new Box3().setFromObject(g);
    expect(box.min.z).toBeCloseTo(0, 6);
    // r = 1: the box starts at x = 30, the cylinder ends at x = 282
    expect(box.min.x).toBeCloseTo(30, 6);
    expect(box.max.x).toBeCloseTo(282, 6);
  });

  it('draws only rims and real creases of the sample bodies, no spokes, seams or doubled generators', async () => {
    const { demoBodies } = await import('./demo-bodies');
    const g = demoBodies(400, 400);
    const segments = (i: number) => {
      const body = g.children[i] as unknown as { edges: { geometry: { getAttribute(n: string): { array: ArrayLike<number> } } } };
      const a = body.edges.geometry.getAttribute('position').array;
      const out: number[][] = [];
      for (let k = 0; k < a.length; k += 6) out.push([a[k], a[k + 1], a[k + 2], a[k + 3], a[k + 4], a[k + 5]]);
      return out;
    };
    const axisDistance = (x: number, y: number, cx: number, cy: number) => Math.hypot(x - cx, y - cy);
    // r = 1: the cylinder (radius 32, height 46) stands at (250, 80), the cone (radius 26, height 60) at (250, 190).
    const cases = [
      { name: 'box', index: 0, count: 12 },
      { name: 'cylinder', index: 1, count: 2 * 64 + 4, onRim: (s: number[]) => [0, 3].every((o) => Math.abs(axisDistance(s[o], s[o + 1], 250, 80) - 32) < 1e-3) },
      { name: 'cone', index: 2, count: 48 + 4, onRim: (s: number[]) => [0, 3].some((o) => Math.abs(axisDistance(s[o], s[o + 1], 250, 190) - 26) < 1e-3) },
      { name: 'torus', index: 3, count: 4 * 72 + 4 * 32 },
    ];
    for (const c of cases) {
      const segs = segments(c.index);
      expect(segs.length, c.name).toBe(c.count);
      if (c.onRim) expect(segs.filter((s) => !c.onRim(s)), c.name).toEqual([]);
    }
  });
});
