import { describe, expect, it } from 'vitest';
import { xyPlane } from '../geometry/plane';
import { kernelCamOffset, kernelReplyError } from './kernel-offset';

const profile = { curve: { type: 'circle' as const, center: [0, 0] as [number, number], radius: 5 }, plane: xyPlane };

describe('kernelCamOffset', () => {
  it('passes profiles, distances and separate to camOffset and checks the wires of the reply', async () => {
    const calls: unknown[][] = [];
    const offset = kernelCamOffset(async (op, ...args) => {
      calls.push([op, ...args]);
      return [
        [[{ type: 'arc', a: [8, 0], b: [-8, 0], c: [0, 0], cw: false }, { type: 'spline' }], 'junk', []],
        [],
        { failed: true, message: 'BRepOffsetAPI_MakeOffset' },
      ];
    });
    const out = await offset([profile], [3, -10, 1], true);
    expect(calls).toEqual([['camOffset', [profile], [3, -10, 1], true]]);
    expect(out).toEqual([
      [[{ type: 'arc', a: [8, 0], b: [-8, 0], c: [0, 0], cw: false }]],
      [],
      { failed: true, message: 'BRepOffsetAPI_MakeOffset' },
    ]);
  });

  it('refuses a reply that does not answer every distance, and passes kernel errors on', async () => {
    await expect(kernelCamOffset(async () => [[]])([profile], [1, 2], true)).rejects.toThrow(kernelReplyError);
    await expect(kernelCamOffset(async () => 'x')([profile], [1], true)).rejects.toThrow(kernelReplyError);
    const failing = kernelCamOffset(async () => {
      throw new Error('Geometriefehler: kaputt');
    });
    await expect(failing([profile], [1], true)).rejects.toThrow('Geometriefehler: kaputt');
  });
});
