import { describe, expect, it } from 'vitest';
import { Matrix4 } from 'three';
import { flatAxis, seenEdgeOn, type Box6 } from './edge-on';
import { ViewCamera } from './view-camera';
import type { ViewKind } from './view-definitions';

const identity = new Matrix4();

function camera(kind: ViewKind) {
  const c = new ViewCamera(kind);
  c.target.set(500, 300, 10);
  c.orthoHeight = 840;
  return c.update(495 / 371);
}

// Boxes of a drawing on the ground plane, on a plane across y and on one across x, and a box with depth.
const ground: Box6 = [0, 0, 0, 1000, 600, 0];
const acrossY: Box6 = [0, 25, -40, 1000, 25, 300];
const acrossX: Box6 = [-12.5, 0, 0, -12.5, 600, 300];
const solid: Box6 = [0, 0, 0, 1000, 600, 1];

describe('seenEdgeOn', () => {
  it('finds the axis a box has no extent on', () => {
    expect([ground, acrossY, acrossX, solid].map(flatAxis)).toEqual([2, 1, 0, -1]);
  });

  it.each([
    ['top', [false, true, true, false]],
    ['bottom', [false, true, true, false]],
    ['front', [true, false, true, false]],
    ['back', [true, false, true, false]],
    ['right', [true, true, false, false]],
    ['left', [true, true, false, false]],
    ['perspective', [false, false, false, false]],
  ] as const)('in the %s view', (kind, expected) => {
    const cam = camera(kind);
    expect([ground, acrossY, acrossX, solid].map((box) => seenEdgeOn(box, identity, cam))).toEqual(expected);
  });

  it('does not count a view turned by a hair, an object turned in it, or a drawing too far out to be sure', () => {
    const front = camera('front');
    expect(seenEdgeOn(ground, identity, front)).toBe(true);
    const tilted = front.clone();
    tilted.rotateX(1e-9);
    tilted.updateMatrixWorld(true);
    expect(seenEdgeOn(ground, identity, tilted)).toBe(false);
    expect(seenEdgeOn(ground, new Matrix4().makeRotationX(1e-9), front)).toBe(false);
    // lookAt leaves crumbs of 2e-16 that grow with the distance from the origin
    expect(seenEdgeOn([0, 0, 0, 1e9, 1e9, 0], identity, front)).toBe(false);
  });
});
