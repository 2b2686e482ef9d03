// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Vec2, Vec3 } from '../geometry/vec';
import { CopyModifier } from './copy-modifier';
import { Gumball, gumballAngleText, handleAxis, isRotationHandle, type GumballHost } from './gumball';

const rect = { x: 100, y: 50, width: 800, height: 600 };

/** A view of 800 x 600 px at (100, 50) whose world axes appear on screen as given (px per mm). */
function host(ax: Vec2, ay: Vec2, az: Vec2): GumballHost {
  return {
    slotCount: 1,
    rect: (slot) => (slot === 0 ? rect : null),
    projector: () => (p: Vec3) => [
      400 + p[0] * ax[0] + p[1] * ay[0] + p[2] * az[0],
      300 + p[0] * ax[1] + p[1] * ay[1] + p[2] * az[1],
    ],
  };
}
const top = () => host([2, 0], [0, -2], [0, 0]);
const center: Vec2 = [500, 350];

function topGumball(): Gumball {
  const g = new Gumball(top());
  g.setCenter([0, 0, 0]);
  return g;
}

describe('gumball drawing and hits', () => {
  it('in the top view only x, y, the disc and rz remain', () => {
    const g = topGumball();
    const h = g.handles(0)!;
    expect(h.center).toEqual(center);
    expect(Object.keys(h.axes).sort()).toEqual(['x', 'y']);
    expect(Object.keys(h.arcs)).toEqual(['rz']);
    expect(h.arcs.rz!.pts).toHaveLength(15);
    expect(g.svg.querySelectorAll('line')).toHaveLength(2);
    expect(g.svg.querySelectorAll('circle')).toHaveLength(1);
    expect(g.svg.querySelectorAll('polyline')).toHaveLength(1);
    expect(g.svg.getAttribute('aria-hidden')).toBe('true');
  });

  it('an oblique view shows all arrows and arcs; the centre is kept inside the view', () => {
    const g = new Gumball(host([2, 0.5], [-1, 1], [0, -2]));
    g.setCenter([-190, 0, 0]);
    const h = g.handles(0)!;
    expect(Object.keys(h.axes)).toHaveLength(3);
    expect(Object.keys(h.arcs).sort()).toEqual(['rx', 'ry', 'rz']);
    expect(h.center[0]).toBe(rect.x + 90);
  });

  it.each([
    [[504, 352], 'xy'],
    [[560, 355], 'x'],
    [[497, 300], 'y'],
    [[500 + 54 * Math.cos(0.8), 350 - 54 * Math.sin(0.8)], 'rz'],
    [[600, 350], null],
    [[430, 350], null],
  ] as [Vec2, string | null][])('a hit at %j is %s', (p, handle) => expect(topGumball().hitTest(0, p)).toBe(handle));

  it('handle names tell rotation and axis', () => {
    expect([isRotationHandle('rz'), isRotationHandle('xy'), handleAxis('ry'), handleAxis('z'), handleAxis('xy')]).toEqual([true, false, 'y', 'z', null]);
  });
});

describe('gumball drawing after every frame', () => {
  it('keeps its elements while nothing it shows changed, and draws again when something did', () => {
    const g = topGumball();
    const first = [...g.svg.querySelectorAll('*')];
    g.draw();
    g.draw();
    expect([...g.svg.querySelectorAll('*')]).toEqual(first);
    // Moved: new elements at the new place; hidden: none.
    g.setCenter([10, 0, 0]);
    const moved = [...g.svg.querySelectorAll('*')];
    expect(moved.some((el, i) => el !== first[i])).toBe(true);
    expect(g.handles(0)!.center).toEqual([center[0] + 20, center[1]]);
    g.setCenter(null);
    g.draw();
    expect(g.svg.childElementCount).toBe(0);
    g.setCenter([10, 0, 0]);
    expect(g.svg.querySelectorAll('line')).toHaveLength(2);
  });
});

describe('gumball drags', () => {
  it('dragging the rz arc from the X arrow towards the Y arrow turns positively; rounding to 5° gives 35° for 37°', () => {
    const g = topGumball();
    g.startDrag(0, 'rz', [center[0] + 60, center[1]]);
    const t = (37 * Math.PI) / 180;
    for (const f of [0.25, 0.5, 1]) g.dragTo([center[0] + 60 * Math.cos(t * f), center[1] - 60 * Math.sin(t * f)]);
    const angle = g.rotation((deg) => Math.round(deg / 5) * 5);
    expect((angle * 180) / Math.PI).toBeCloseTo(35, 9);
    expect(g.svg.querySelector('text')?.textContent).toBe('+35°');
    const r = g.endDrag()!;
    expect(r).toMatchObject({ handle: 'rz', moved: true, delta: [0, 0, 0], slot: 0 });
    expect(r.angle).toBeCloseTo((35 * Math.PI) / 180, 12);
    expect(g.dragging).toBe(false);
  });

  it('a drag that never leaves the slop ends unmoved with a zero delta', () => {
    const g = topGumball();
    g.startDrag(0, 'x', [560, 350], 8);
    expect(g.dragTo([566, 354])).toEqual([0, 0, 0]);
    expect(g.endDrag()).toMatchObject({ moved: false, delta: [0, 0, 0], angle: 0 });
  });

  it('dragTo rounds each component: 23 mm along X to multiples of 10 gives 20 mm, drawn at the moved centre', () => {
    const g = topGumball();
    g.startDrag(0, 'x', [560, 350]);
    expect(g.dragTo([560 + 46, 340], (v) => Math.round(v / 10) * 10)).toEqual([20, 0, 0]);
    expect(g.handle).toBe('x');
    expect(g.centerOn(0)).toEqual([540, 350]);
  });

  it('the disc solves X and Y exactly in the top view', () => {
    const g = topGumball();
    g.startDrag(0, 'xy', center);
    const d = g.dragTo([center[0] + 20, center[1] + 10]);
    expect(d[0]).toBeCloseTo(10, 12);
    expect(d[1]).toBeCloseTo(-5, 12);
    expect(d[2]).toBe(0);
  });

  it('the disc moves only along the longer axis where X and Y are nearly parallel on screen', () => {
    const a5 = (5 * Math.PI) / 180;
    const g = new Gumball(host([2, 0], [Math.cos(a5), -Math.sin(a5)], [0, -2]));
    g.setCenter([0, 0, 0]);
    g.startDrag(0, 'xy', center);
    const d = g.dragTo([center[0] + 20, center[1] + 6]);
    expect(d[0]).toBeCloseTo(10, 12);
    expect(d[1]).toBe(0);
  });

  it('angle texts: one decimal only when needed, decimal comma, sign for positive', () => {
    expect([0.5, -12.26, 90, 0].map((deg) => gumballAngleText((deg * Math.PI) / 180))).toEqual(['+0,5°', '-12,3°', '+90°', '0°']);
  });
});

describe('copy modifier', () => {
  it('armed: a drag latches copying and endDrag reports it once', () => {
    let changes = 0;
    const m = new CopyModifier(() => changes++);
    m.setArmed(true);
    m.startDrag();
    expect(m.copying).toBe(true);
    expect(m.endDrag()).toBe(true);
    expect(m.endDrag()).toBe(false);
    expect(m.armed).toBe(true);
    expect(changes).toBe(1);
  });

  it('pressing the button during a drag turns that drag into a copy; the release is no tap', () => {
    const m = new CopyModifier();
    m.startDrag();
    expect(m.copying).toBe(false);
    m.press(true);
    m.release(true);
    expect(m.endDrag()).toBe(true);
    expect(m.armed).toBe(false);
  });

  it('holding the button across a drag start copies without arming', () => {
    const m = new CopyModifier();
    m.press(false);
    m.startDrag();
    m.release(true);
    expect(m.endDrag()).toBe(true);
    expect(m.armed).toBe(false);
  });

  it.each([
    ['armed by a tap', (m: CopyModifier) => (m.press(false), m.release(true)), false],
    ['armed by the workspace, then a selection reported', (m: CopyModifier) => (m.setArmed(true), m.selection(2)), false],
    ['armed by the workspace alone', (m: CopyModifier) => m.setArmed(true), true],
  ] as const)('an empty selection after being %s leaves armed = %s', (_name, arm, stays) => {
    const m = new CopyModifier();
    arm(m);
    expect(m.armed).toBe(true);
    m.selection(0);
    expect(m.armed).toBe(stays);
  });

  it('a second short tap disarms', () => {
    const m = new CopyModifier();
    m.press(false);
    m.release(true);
    m.press(false);
    m.release(true);
    expect(m.active).toBe(false);
  });
});
