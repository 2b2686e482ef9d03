// Every face of the bodies the program makes, written to IGES and read back by Open CASCADE's
// own IGES reader (src/kernel/tests/iges_check.cpp, built with the kernel): each face must pass
// the reader's shape analyzer with every boundary curve inside its surface's parameter range, and
// all faces together, as oriented, must enclose the body's volume.
// The kernel and the checker are the real programs; nothing is faked.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { GeometryWorkerClient } from '../kernel/geometry-worker-client';
import { KernelProcess, describeWithKernel, kernelPath } from '../kernel/testing/kernel-process';
import { writeIges, type NurbsFace } from './iges-writer';

// The checker is built beside the kernel: found next to the kernel the tests use (QUARVEL_KERNEL or
// build/main), so a copy of the tree without its build (a mutation sandbox) still finds it.
const checker = join(dirname(kernelPath ?? '.'), 'tests', 'quarvel_iges_check');
const dir = mkdtempSync(join(tmpdir(), 'quarvel-iges-'));
const kernels: KernelProcess[] = [];
afterAll(() => kernels.forEach((k) => k.terminate()));

const xy = (offset = 0) => ({ kind: 'xy' as const, offset });
const xz = { kind: 'xz' as const, offset: 0 };
const circle = (cx: number, cy: number, r: number, plane = xy()) => ({ curve: { type: 'circle', center: [cx, cy], radius: r }, plane });
const rect = (x0: number, y0: number, x1: number, y1: number, plane: object = xy()) => ({
  curve: { type: 'polyline', closed: true, points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]] },
  plane,
});

describeWithKernel('IGES of the kernel faces read back by Open CASCADE', (path) => {
  const geo = new GeometryWorkerClient(() => {
    const k = new KernelProcess(path);
    kernels.push(k);
    return k;
  });

  const bodies: [string, () => Promise<string>][] = [
    // A rectangle revolved a full turn: a tube with its seam, the case that came back unorientable.
    ['a tube revolved 360°', () => geo.call('revolve', [rect(20, 0, 30, 40, xz)], [0, 0, 0], [0, 0, 1], 360)],
    ['a cylinder revolved 360°', () => geo.call('revolve', [rect(0, 0, 20, 40, xz)], [0, 0, 0], [0, 0, 1], 360)],
    ['a quarter turn', () => geo.call('revolve', [rect(20, 0, 30, 40, xz)], [0, 0, 0], [0, 0, 1], 90)],
    ['a loft of a circle and a square', () => geo.call('loft', [circle(0, 0, 20), rect(-10, -10, 10, 10, xy(30))], true)],
    [
      'a swept disc',
      () =>
        geo.call(
          'sweep',
          [circle(0, 0, 3)],
          { curve: { type: 'nurbs', degree: 3, points: [[0, 0], [10, 30], [40, 30], [60, 60]], knots: [0, 0, 0, 0, 1, 1, 1, 1] }, plane: xz },
          true,
        ),
    ],
    [
      'a filleted box',
      async () => geo.call('fillet', await geo.call<string>('box', [0, 0, 0], [40, 30, 20]), [...Array(12).keys()], 3),
    ],
    // Faces bounded only by seams and poles: written as their whole surface.
    ['a sphere', () => geo.call('sphere', [0, 0, 0], 10)],
    ['a torus', () => geo.call('torus', [0, 0, 0], [0, 0, 1], 20, 5)],
    ['a pointed cone', () => geo.call('cone', [0, 0, 0], [0, 0, 20], 10, 0)],
    ['a revolved dome', () => geo.call('revolve', [{ curve: { type: 'polycurve', segments: [{ type: 'line', a: [0, 0], b: [10, 0] }, { type: 'arc', center: [0, 0], radius: 10, start: 0, sweep: Math.PI / 2 }, { type: 'line', a: [0, 10], b: [0, 0] }] }, plane: xz }], [0, 0, 0], [0, 0, 1], 360)],
    ['a cylinder', () => geo.call('cylinder', [0, 0, 0], [0, 0, 20], 10)],
  ];

  it.each(bodies)('%s', async (name, make) => {
    if (!existsSync(checker)) throw new Error('quarvel_iges_check nicht gebaut: erst scripts/build ausführen.');
    const id = await make();
    const faces = await geo.call<NurbsFace[]>('nurbsFaces', [id]);
    const { faces: count, volume } = await geo.call<{ faces: number; volume: number }>('info', id);
    expect(faces.length).toBe(count);
    const file = join(dir, name.replace(/\W+/g, '-') + '.igs');
    writeFileSync(file, writeIges({ faces, curves: [], fileName: 'Teil.igs' }), 'latin1');
    const report = execFileSync(checker, [file], { encoding: 'utf8', timeout: 60_000 });
    expect(report).toContain(`faces ${count} invalid 0 outside 0`);
    // Every face's normal points out of the body: the faces enclose the body's volume (to the
    // writer's fitting tolerance), which a face turned inwards would take its share from twice.
    const enclosed = Number(/volume (\S+)/.exec(report)?.[1]);
    expect(Math.abs(enclosed - volume)).toBeLessThan(1e-3 * volume);
  });
});
