import { describe, expect, it } from 'vitest';
import { Box3, Vector3 } from 'three';
import { ViewCamera } from './view-camera';
import { initialViewKinds, viewDefinitions, viewMenuOrder } from './view-definitions';

const deg = (r: number) => (r * 180) / Math.PI;

/** Where the camera shows a world point, in NDC. */
function ndcOf(cam: ViewCamera, p: Vector3): Vector3 {
  return p.clone().project(cam.update(cam.aspect));
}

describe('view definitions', () => {
  it('lists the menu order and the four start slots', () => {
    expect(viewMenuOrder).toEqual(['top', 'front', 'right', 'perspective', 'bottom', 'back', 'left']);
    expect(initialViewKinds).toEqual(['top', 'perspective', 'front', 'right']);
    expect(viewDefinitions.right.label).toBe('Seite rechts');
  });

  it('starts the perspective view at azimuth ≈ -53.7° and elevation ≈ 30.6°', () => {
    const cam = new ViewCamera('perspective');
    expect(deg(cam.azimuth)).toBeCloseTo(-53.7, 1);
    expect(deg(cam.elevation)).toBeCloseTo(30.6, 1);
  });
});

describe('orbit', () => {
  it('stops just short of looking straight down and leaves orthographic views alone', () => {
    const cam = new ViewCamera('perspective');
    for (let i = 0; i < 100; i++) cam.orbit(0, 100);
    expect(cam.elevation).toBeCloseTo(Math.PI / 2 - 0.001, 12);
    const top = new ViewCamera('top');
    const before = [top.azimuth, top.elevation];
    top.orbit(50, 50);
    expect([top.azimuth, top.elevation]).toEqual(before);
  });
});

describe('zoomAt', () => {
  it('clamps the factor to 10 and the height to 0.05 … 1,000,000 mm', () => {
    const a = new ViewCamera('top');
    a.zoomAt(20, 0, 0);
    expect(a.orthoHeight).toBeCloseTo(8000, 9);
    for (let i = 0; i < 10; i++) a.zoomAt(10, 0, 0);
    expect(a.orthoHeight).toBe(1_000_000);
    for (let i = 0; i < 20; i++) a.zoomAt(0.1, 0, 0);
    expect(a.orthoHeight).toBe(0.05);
  });

  it.each(['top', 'front', 'perspective'] as const)('keeps the world point under the pointer fixed (%s)', (kind) => {
    const cam = new ViewCamera(kind);
    cam.update(1.6);
    const ndc = [0.4, -0.3] as const;
    const ray = cam.rayFromNdc(...ndc);
    const eye = cam.eyeDirection();
    const t = cam.target.clone().sub(ray.origin).dot(eye) / ray.direction.dot(eye);
    const anchor = ray.origin.clone().addScaledVector(ray.direction, t);
    for (const f of [0.5, 1.7, 3]) {
      cam.zoomAt(f, ...ndc);
      const p = ndcOf(cam, anchor);
      expect(p.x).toBeCloseTo(ndc[0], 9);
      expect(p.y).toBeCloseTo(ndc[1], 9);
    }
  });
});

describe('pan and fit', () => {
  it('moves the content with the pointer in an orthographic view', () => {
    const cam = new ViewCamera('top');
    cam.update(1);
    const p = new Vector3(0, 0, 0);
    const before = ndcOf(cam, p);
    cam.pan(50, 0, 800); // 50 px right at 1 mm per pixel
    const after = ndcOf(cam, p);
    expect((after.x - before.x) * 400).toBeCloseTo(50, 6); // NDC span 2 = 800 px
  });

  it('frames a box and ignores an empty one', () => {
    const cam = new ViewCamera('top');
    cam.fit(new Box3(), 1);
    expect(cam.orthoHeight).toBe(800);
    cam.fit(new Box3(new Vector3(0, 0, 0), new Vector3(200, 100, 10)), 1);
    expect(cam.target.toArray()).toEqual([100, 50, 5]);
    expect(cam.orthoHeight).toBeCloseTo(200 * 1.12, 9);
    const persp = new ViewCamera('perspective');
    persp.fit(new Box3(new Vector3(-100, -100, 0), new Vector3(100, 100, 0)), 1.5, 1);
    for (const c of [new Vector3(-100, -100, 0), new Vector3(100, 100, 0), new Vector3(100, -100, 0)]) {
      const p = ndcOf(persp, c);
      expect(Math.abs(p.x)).toBeLessThanOrEqual(1 + 1e-9);
      expect(Math.abs(p.y)).toBeLessThanOrEqual(1 + 1e-9);
    }
  });
});
