// Hover picking over bodies: five meshes of about 51,000 triangles each, all
// under the pointer. Each pointer move casts one ray; the figure is printed
// next to trying every triangle of every body the ray's box test lets
// through (how picking worked before), measured in the same run.
import { test } from 'vitest';
import { Ray, Vector3 } from 'three';
import type { Body } from '../web/document/body';
import type { DrawingLayer } from '../web/document/layer';
import type { BodyDisplayData } from '../web/kernel/body-display';
import { BodyScene } from '../web/viewing/body-scene';

/** A sphere of radius r at (x, 0, 0) from a latitude–longitude grid: 2 · rings · segments triangles. */
function sphere(x: number, r: number, rings: number, segments: number): BodyDisplayData {
  const positions: number[] = [];
  for (let j = 0; j <= rings; j++) {
    const phi = (Math.PI * j) / rings;
    for (let i = 0; i <= segments; i++) {
      const th = (2 * Math.PI * i) / segments;
      positions.push(x + r * Math.sin(phi) * Math.cos(th), r * Math.sin(phi) * Math.sin(th), r * Math.cos(phi));
    }
  }
  const indices: number[] = [];
  const v = (i: number, j: number) => j * (segments + 1) + i;
  for (let j = 0; j < rings; j++) {
    for (let i = 0; i < segments; i++) indices.push(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i, j + 1));
  }
  return { positions: new Float32Array(positions), indices: new Uint32Array(indices), edges: [], faces: new Uint32Array([indices.length]) };
}

function everyTriangle(data: BodyDisplayData, ray: Ray): number | null {
  const [a, b, c, hit] = [new Vector3(), new Vector3(), new Vector3(), new Vector3()];
  let best: number | null = null;
  const { positions: pos, indices: idx } = data;
  for (let t = 0; t + 2 < idx.length; t += 3) {
    a.fromArray(pos, 3 * idx[t]);
    b.fromArray(pos, 3 * idx[t + 1]);
    c.fromArray(pos, 3 * idx[t + 2]);
    if (!ray.intersectTriangle(a, b, c, false, hit)) continue;
    const d = hit.distanceTo(ray.origin);
    if (best === null || d < best) best = d;
  }
  return best;
}

test('body hover picks per pointer move', () => {
  const layer: DrawingLayer = { id: 'L', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' };
  const datas = [0, 1, 2, 3, 4].map((k) => sphere(k * 3, 40, 160, 160));
  const bodies: Body[] = datas.map((_, k) => ({ id: `b${k}`, layerId: 'L', name: `Netz ${k}`, kind: 'mesh' }));
  const scene = new BodyScene();
  scene.update(bodies, [layer], (b) => datas[Number(b.id.slice(1))]);
  const triangles = datas.reduce((n, d) => n + d.indices.length / 3, 0);
  const rays: Ray[] = [];
  for (let k = 0; k < 100; k++) rays.push(new Ray(new Vector3(-5 + (k % 10), -10 + Math.floor(k / 10) * 2, 500), new Vector3(0, 0, -1)));
  const t0 = performance.now();
  scene.hitDistance(rays[0]);
  const build = performance.now() - t0;
  const times = (fn: (r: Ray) => unknown) =>
    rays.map((r) => {
      const s = performance.now();
      fn(r);
      return performance.now() - s;
    }).sort((x, y) => x - y);
  let mismatch = 0;
  for (const r of rays.slice(0, 10)) {
    const want = datas.map((d) => everyTriangle(d, r)).reduce<number | null>((m, d) => (d !== null && (m === null || d < m) ? d : m), null);
    if (scene.hitDistance(r) !== want) mismatch++;
  }
  if (mismatch) throw new Error(`${mismatch} rays hit differently`);
  const now = times((r) => scene.hitDistance(r));
  const before = times((r) => datas.forEach((d) => everyTriangle(d, r)));
  const med = (t: number[]) => t[t.length >> 1];
  console.log(
    [
      `${datas.length} bodies, ${triangles} triangles under the pointer; hierarchy built once in ${build.toFixed(1)} ms`,
      `surface hit per move: median ${med(now).toFixed(3)} ms, worst ${now[now.length - 1].toFixed(3)} ms` +
        `   before (every triangle): median ${med(before).toFixed(3)} ms, worst ${before[before.length - 1].toFixed(3)} ms` +
        `   ratio ${(med(now) / med(before)).toFixed(4)}`,
    ].join('\n'),
  );
});
