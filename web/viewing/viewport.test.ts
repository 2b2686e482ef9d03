// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Box3, Group, Vector3 } from 'three';
import { applyEndAlways, defaultSnapSettings, pickSnapPoint, snapRadiusPx, type SnapSettings } from '../snapping/snap-rules';
import { pickEntitiesAt } from './viewport-scene';
import { snapCandidates } from '../snapping/snap-candidates';
import type { Entity } from '../document/entity';
import { Viewport, type ViewInteraction, type ViewPointer, type ViewportDrawingScene, type ViewportOptions } from './viewport';

interface CursorInfoSeen {
  snap: string | null;
  point: number[];
}
import type { ViewportDrawnItem } from './viewport-scene';
import { BodyScene } from './body-scene';
import { DrawingScene } from './drawing-scene';
import { pickingPrepared } from '../geometry/picking';
import { DrawingDocument } from '../document/drawing-document';
import type { DisplayMode } from './display-modes';

function sized(vp: Viewport, w = 800, h = 600): Viewport {
  Object.defineProperty(vp.root, 'clientWidth', { value: w, configurable: true });
  Object.defineProperty(vp.root, 'clientHeight', { value: h, configurable: true });
  document.body.appendChild(vp.root);
  vp.resize();
  return vp;
}

function make(extra: Partial<ViewportOptions> = {}, w = 800, h = 600): Viewport {
  return sized(
    new Viewport({ workArea: { widthMm: 0, depthMm: 0 }, gridSpacingMm: 10, snap: defaultSnapSettings, ...extra }),
    w,
    h,
  );
}

function pointer(vp: Viewport, type: string, x: number, y: number, init: PointerEventInit = {}): void {
  vp.canvas.dispatchEvent(
    new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse', bubbles: true, ...init }),
  );
}

/** A press, moves in a straight line, and a release. */
function gesture(vp: Viewport, from: [number, number], to: [number, number], init: PointerEventInit = {}): void {
  pointer(vp, 'pointerdown', from[0], from[1], { button: 0, buttons: 1, ...init });
  for (let i = 1; i <= 4; i++) {
    const x = from[0] + ((to[0] - from[0]) * i) / 4;
    const y = from[1] + ((to[1] - from[1]) * i) / 4;
    pointer(vp, 'pointermove', x, y, { buttons: init.buttons ?? 1, ...init });
  }
  pointer(vp, 'pointerup', to[0], to[1], { button: init.button ?? 0, ...init });
}

function spyInteraction(overrides: Partial<ViewInteraction> = {}) {
  const calls: string[] = [];
  const ia: ViewInteraction = {
    onLeftDown: () => false,
    onLeftClick: () => calls.push('click'),
    onRightClick: () => calls.push('right'),
    wantsWindow: () => true,
    onWindow: (ids, mode) => calls.push(`window:${mode}:${ids.length}`),
    ...overrides,
  };
  return { ia, calls };
}

// happy-dom has no WebGL: the viewport runs without a renderer and says so once per instance.
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('left gestures', () => {
  it('keeps a 3 px drag a click and turns 5 px into a selection window when wanted', () => {
    const { ia, calls } = spyInteraction();
    const vp = make({ interaction: ia });
    gesture(vp, [100, 100], [103, 100]);
    gesture(vp, [100, 100], [105, 100]);
    expect(calls).toEqual(['click', 'window:replace:0']);
    expect(vp.selRect.style.display).toBe('none');
  });

  it('makes a 5 px drag a click at the release point when no window is wanted', () => {
    const clicks: number[][] = [];
    const { ia } = spyInteraction({ wantsWindow: () => false, onLeftClick: (p) => clicks.push(p.screen) });
    const vp = make({ interaction: ia });
    gesture(vp, [100, 100], [105, 100]);
    expect(clicks).toEqual([[105, 100]]);
  });

  it('chooses add/remove/replace windows by modifier and shows crossing while dragged left', () => {
    const { ia, calls } = spyInteraction();
    const vp = make({ interaction: ia });
    pointer(vp, 'pointerdown', 200, 200, { button: 0, buttons: 1 });
    pointer(vp, 'pointermove', 150, 150, { buttons: 1 });
    expect(vp.selRect.classList.contains('crossing')).toBe(true);
    pointer(vp, 'pointerup', 150, 150, { button: 0, shiftKey: true });
    gesture(vp, [100, 100], [150, 150], { ctrlKey: true });
    expect(calls).toEqual(['window:add:0', 'window:remove:0']);
  });
});

describe('right and middle buttons', () => {
  it('treats an unmoved right press as Enter and a right drag as navigation', () => {
    const { ia, calls } = spyInteraction();
    const vp = make({ interaction: ia });
    gesture(vp, [500, 100], [503, 102], { button: 2, buttons: 2 });
    const cam = vp.slots[1].cam; // perspective, upper right
    const az = cam.azimuth;
    gesture(vp, [500, 100], [560, 100], { button: 2, buttons: 2 });
    expect(calls).toEqual(['right']);
    expect(cam.azimuth).not.toBe(az);
  });

  it('orbits with the left button when there is no interaction (live viewer)', () => {
    const vp = make();
    const cam = vp.slots[1].cam;
    const az = cam.azimuth;
    gesture(vp, [500, 100], [560, 100]);
    expect(cam.azimuth).toBeCloseTo(az - 0.006 * 60, 9);
  });
});

describe('view titles', () => {
  beforeEach(() => vi.useFakeTimers());

  it('maximises on two clicks 250 ms apart without opening the menu; one click opens it after 300 ms', () => {
    const opened: number[] = [];
    const vp = make({ onTitleClick: (slot) => opened.push(slot) });
    vp.titles[2].click();
    vi.advanceTimersByTime(250);
    vp.titles[2].click();
    vi.advanceTimersByTime(1000);
    expect(vp.maximized).toBe(2);
    expect(opened).toEqual([]);
    expect(vp.rects.filter(Boolean)).toHaveLength(1);
    vp.titles[2].click();
    vi.advanceTimersByTime(250);
    vp.titles[2].click();
    expect(vp.maximized).toBeNull();
    vp.titles[0].click();
    vi.advanceTimersByTime(299);
    expect(opened).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(opened).toEqual([0]);
    expect(vp.active).toBe(0);
  });
});

describe('pen and touch', () => {
  it('ignores a finger within 700 ms of the pen (palm rest)', () => {
    const { ia, calls } = spyInteraction();
    const vp = make({ interaction: ia });
    pointer(vp, 'pointermove', 100, 100, { pointerType: 'pen', pointerId: 2 });
    pointer(vp, 'pointerdown', 120, 120, { pointerType: 'touch', pointerId: 3, button: 0, buttons: 1 });
    pointer(vp, 'pointerup', 120, 120, { pointerType: 'touch', pointerId: 3, button: 0 });
    expect(calls).toEqual([]);
  });

  it('records pen pressure and uses 0.5 for a pen reporting 0', () => {
    const seen: number[] = [];
    const { ia } = spyInteraction({ onLeftDown: (p) => (seen.push(p.pressure), false) });
    const vp = make({ interaction: ia });
    pointer(vp, 'pointerdown', 100, 100, { pointerType: 'pen', pointerId: 4, button: 0, buttons: 1, pressure: 0.8 });
    pointer(vp, 'pointerup', 100, 100, { pointerType: 'pen', pointerId: 4, button: 0 });
    pointer(vp, 'pointerdown', 100, 100, { pointerType: 'pen', pointerId: 4, button: 0, buttons: 1, pressure: 0 });
    pointer(vp, 'pointerup', 100, 100, { pointerType: 'pen', pointerId: 4, button: 0 });
    expect(seen[0]).toBeCloseTo(0.8, 5);
    expect(seen[1]).toBe(0.5);
  });
});

describe('cursor and snapping', () => {
  /** A drawing scene with one line whose end point is at the world origin. */
  function sceneWithEnd(): ViewportDrawingScene {
    const item: ViewportDrawnItem = {
      entity: {
        id: 'e1',
        layerId: 'l1',
        plane: { kind: 'xy', offset: 0 },
        curve: { type: 'line', a: [0, 0], b: [100, 0] },
      } as ViewportDrawnItem['entity'],
      pts: [0, 0, 0, 100, 0, 0],
      layer: { id: 'l1', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' },
    };
    return {
      group: new Group(),
      onChange: null,
      drawn: [item],
      snapsOf: () => [{ kind: 'end', p: [0, 0, 0] }],
      setHover: () => {},
      setPaper: () => {},
    };
  }

  it('snaps to an end point under the pointer, and follows the pointer exactly with Alt held', () => {
    const vp = make({ drawing: sceneWithEnd() });
    const origin = vp.toScreen(0, [0, 0, 0])!;
    const near: [number, number] = [origin[0] + 2, origin[1] + 1];
    const snapped = vp.computeCursor(near[0], near[1], { shift: false, ctrl: false, alt: false })!;
    expect(snapped.snap).toBe('end');
    expect(snapped.point).toEqual([0, 0, 0]);
    expect(vp.marker.style.display).toBe('');
    const free = vp.computeCursor(near[0], near[1], { shift: false, ctrl: false, alt: true })!;
    expect(free.snap).toBeNull();
    expect(free.point).toEqual(free.free);
    expect(free.point[0]).not.toBe(0);
  });

  it('snaps and hovers as the list of all candidates and all picks under the pointer says', () => {
    // Crossing lines and circles, an ellipse arc, a locked line and a filled square: snaps of every kind, ties between them, fills.
    const layers = [
      { id: 'l1', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' as const },
      { id: 'l2', name: 'Gesperrt', color: '#ffffff', visible: true, locked: true, kind: 'cad' as const },
    ];
    const entities: Entity[] = [
      { id: 'h', layerId: 'l1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [-30, 0], b: [30, 0] } },
      { id: 'v', layerId: 'l1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [0, -30], b: [0.5, 30] } },
      { id: 'c', layerId: 'l1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'circle', center: [5, 5], radius: 8 } },
      { id: 'e', layerId: 'l1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'ellipse', center: [-6, 4], rx: 12, ry: 5, rotation: 0.4, start: 0.3, sweep: 4 } },
      { id: 'x', layerId: 'l2', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [-20, -10], b: [20, 12] } },
      { id: 'f', layerId: 'l1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'polyline', points: [[-25, -25], [-10, -25], [-10, -10], [-25, -10]], closed: true }, fill: '#ff0000' },
    ];
    const drawing = new DrawingScene();
    drawing.update(entities, layers);
    const hovered: (string | null)[] = [];
    drawing.setHover = (id) => void hovered.push(id);
    const extra: [number, number, number][] = [[2, 2, 0], [-3, 1, 0]];
    const { ia } = spyInteraction({ wantsHover: () => true, extraSnaps: () => extra, basePoint: () => [12, -9, 0] });
    const snap: SnapSettings = { ...defaultSnapSettings, radius: 'gross', kinds: { ...defaultSnapSettings.kinds, quadrant: true, near: true, perpendicular: true } };
    const vp = make({ drawing, interaction: ia, snap });
    const rect = vp.viewRect(0)!;
    const project = vp.projector(0);
    const settings = applyEndAlways(snap);
    const radius = snapRadiusPx(settings);
    let snapped = 0;
    for (const [wx, wy] of [[0, 0], [1, 0.4], [-2, 1], [5, -3], [13, 5], [-17, 6], [2, 2.2], [-18, -18], [-9.5, -9.7], [20, 12], [-3, 9], [-14.8, 4.3]]) {
      const at = project([wx, wy, 0])!;
      const x = at[0] + rect.x;
      const y = at[1] + rect.y;
      const got = vp.computeCursor(x, y, { shift: false, ctrl: false, alt: false })!;
      const local: [number, number] = [x - rect.x, y - rect.y];
      const candidates = snapCandidates(drawing, project, local, settings, [12, -9, 0], radius);
      for (const p of extra) {
        const sp = project(p);
        if (sp && Math.hypot(sp[0] - local[0], sp[1] - local[1]) <= radius) candidates.push({ kind: 'end', point: p, screen: sp });
      }
      const want = pickSnapPoint(got.free, local, candidates, settings, { spacing: 10, plane: 'xy' }, radius);
      expect([got.snap, got.point], `at ${wx}, ${wy}`).toEqual([want.kind, want.point]);
      expect(hovered[hovered.length - 1], `hover at ${wx}, ${wy}`).toBe(pickEntitiesAt(drawing, project, local, 8)[0] ?? null);
      if (want.kind !== 'grid') snapped++;
    }
    expect(snapped).toBeGreaterThan(6);
    expect(new Set(hovered)).toEqual(new Set(['h', 'v', 'c', 'e', 'f', null]));
    vp.dispose();
  });

  it('frames every curve of the drawing, also those whose lines are still to be built', () => {
    const drawing = new DrawingScene();
    const vp = make({ drawing });
    const plane = { kind: 'xy', offset: 0 } as const;
    // Many circles near the origin first, then a few far off: these wait for idle time.
    const near: Entity[] = Array.from({ length: 30_000 }, (_, i) => ({ id: `n${i}`, layerId: 'L', plane, curve: { type: 'circle', center: [i % 50, i % 30], radius: 2 } }));
    const far: Entity[] = [
      { id: 'f1', layerId: 'L', plane, curve: { type: 'line', a: [-5000, 0], b: [-4990, 3] } },
      { id: 'f2', layerId: 'L', plane: { kind: 'xz', offset: 0 }, curve: { type: 'arc', center: [8000, 0], radius: 10, start: 0, sweep: Math.PI } },
    ];
    drawing.update([...near, ...far], [{ id: 'L', name: 'L', color: '#ffffff', visible: true, locked: false, kind: 'cad' }]);
    expect(drawing.buildsPending).toBe(true);
    const box = vp.contentBox();
    expect(box.min.toArray()).toEqual([-5000, -2, 0]);
    expect(box.max.toArray()).toEqual([8010, 31, 10]);
    vp.dispose();
  });

  it('boxes its drawing in idle time, so that framing all after an addition reads only what came', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const doc = new DrawingDocument();
      const drawing = new DrawingScene();
      const follow = () => drawing.update(doc.state.entities, doc.state.layers, doc.entityChange);
      let reads = 0;
      const counted = (n: number, x0: number): Entity[] =>
        Array.from({ length: n }, (_, i) => {
          const curve = { type: 'line', a: [x0 + i, 0], b: [x0 + i, 3] } as const;
          return {
            id: `c${x0}-${i}`,
            layerId: doc.currentLayer.id,
            plane: { kind: 'xy', offset: 0 },
            get curve() {
              reads++;
              return curve;
            },
          } as Entity;
        });
      const vp = make({ drawing });
      // A large step into the drawing shown, nothing asking for its box; then the page idles until
      // picking is prepared, the box made before it.
      doc.addNewEntities(counted(20_000, 0));
      follow();
      while (!pickingPrepared(drawing)) vi.advanceTimersToNextTimer();
      doc.addNewEntities(counted(50, -300));
      follow();
      reads = 0;
      const box = vp.contentBox();
      expect(reads).toBe(50);
      expect([box.min.x, box.max.x, box.max.y]).toEqual([-300, 19_999, 3]);
      vp.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('boxes a big drawing for the first fit in slices of their own tasks, and draws once every view is fitted to it', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const plane = { kind: 'xy', offset: 0 } as const;
      const layers = [{ id: 'L', name: 'L', color: '#ffffff', visible: true, locked: false, kind: 'cad' as const }];
      const entities: Entity[] = Array.from({ length: 2000 }, (_, i) => ({ id: `c${i}`, layerId: 'L', plane, curve: { type: 'circle', center: [(i % 40) * 9, -Math.floor(i / 40) * 7], radius: 3 } }));
      // The oracle: views fitted to a drawing whose box was made at once.
      const known = new DrawingScene();
      known.update(entities, layers);
      known.contentBounds();
      const fitted = make({ drawing: known });
      const drawing = new DrawingScene();
      drawing.update(entities, layers);
      // The box takes a few slices, as a big drawing's does; every budget is noted.
      const budgets: number[] = [];
      const prepare = drawing.prepareBounds.bind(drawing);
      vi.spyOn(drawing, 'prepareBounds').mockImplementation((budget) => {
        budgets.push(budget);
        return budgets.length > 3 && prepare(budget);
      });
      const vp = new Viewport({ workArea: { widthMm: 0, depthMm: 0 }, gridSpacingMm: 10, snap: defaultSnapSettings, drawing });
      const views = vi.spyOn(vp, 'prepareView');
      sized(vp);
      // The resize boxes for a short while only and draws nothing unfitted.
      expect(budgets.every((b) => Number.isFinite(b))).toBe(true);
      expect(views).not.toHaveBeenCalled();
      for (let i = 0; i < 20 && budgets.length < 4; i++) vi.advanceTimersToNextTimer();
      expect(budgets.length).toBeGreaterThanOrEqual(4);
      for (let s = 0; s < 4; s++) {
        const [a, b] = [vp.slots[s].cam, fitted.slots[s].cam];
        expect([a.target.toArray(), a.orthoHeight, a.distance], `slot ${s}`).toEqual([b.target.toArray(), b.orthoHeight, b.distance]);
      }
      vp.render();
      expect(views).toHaveBeenCalled();
      vp.dispose();
      fitted.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('frames -100…100 mm on an empty drawing without work area', () => {
    const vp = make();
    const box = vp.contentBox();
    expect(box.equals(new Box3(new Vector3(-100, -100, 0), new Vector3(100, 100, 0)))).toBe(true);
    const top = vp.slots[0].cam;
    expect(top.target.toArray()).toEqual([0, 0, 0]);
  });

  it('returns no thumbnail for a viewport only 40 px high', () => {
    expect(make({}, 800, 40).captureThumbnail()).toBeNull();
  });
});

describe('drawing on demand', () => {
  it('coalesces any number of frame requests into one render', async () => {
    const vp = make();
    let renders = 0;
    vp.afterRender.push(() => renders++);
    await new Promise((r) => requestAnimationFrame(() => r(null)));
    renders = 0;
    for (let i = 0; i < 10; i++) vp.requestRender();
    await new Promise((r) => setTimeout(r, 60));
    expect(renders).toBe(1);
    vp.dispose();
    vp.requestRender();
    await new Promise((r) => setTimeout(r, 60));
    expect(renders).toBe(1);
  });
});

describe('nothing drawn while idle', () => {
  const line = {
    id: 'e1',
    layerId: 'l1',
    plane: { kind: 'xy' as const, offset: 0 },
    curve: { type: 'line' as const, a: [0, 0] as [number, number], b: [100, 0] as [number, number] },
  };
  const layers = [{ id: 'l1', name: 'Ebene 1', color: '#ff6b5e', visible: true, locked: false, kind: 'cad' as const }];

  /** Frames asked for while the viewport draws `frames` frames on its own and then sits idle. */
  async function idleRequests(modes: DisplayMode[], background = '#101114'): Promise<number> {
    const drawing = new DrawingScene();
    drawing.update([line], layers);
    const vp = make({ drawing, bodies: new BodyScene() });
    vp.setBackground(background);
    modes.forEach((m, i) => vp.setDisplayMode(i, m));
    await new Promise((r) => setTimeout(r, 60));
    const asked = vi.spyOn(vp, 'requestRender');
    for (let f = 0; f < 3; f++) vp.render();
    await new Promise((r) => setTimeout(r, 60));
    const n = asked.mock.calls.length;
    vp.dispose();
    return n;
  }

  it.each<[string, DisplayMode[], string]>([
    ['one paper view among wireframes', ['paper', 'shaded', 'wireframe', 'wireframe'], '#101114'],
    ['all views on paper', ['paper', 'paper', 'paper', 'paper'], '#101114'],
    ['every mode at once', ['paper', 'xray', 'semi', 'rendered'], '#101114'],
    ['a light background with a dark-mode view', ['shaded', 'paper', 'wireframe', 'transparent'], '#f0f0f0'],
    ['no paper at all', ['shaded', 'wireframe', 'wireframe', 'wireframe'], '#101114'],
  ])('asks for no frame after drawing %s', async (_name, modes, background) => {
    expect(await idleRequests(modes, background)).toBe(0);
  });

  it('still recolours the drawing for the paper view it draws', () => {
    const drawing = new DrawingScene();
    drawing.update([line], layers);
    const vp = make({ drawing });
    vp.setDisplayMode(3, 'paper');
    const seen: boolean[] = [];
    const prepare = vp.prepareView.bind(vp);
    vi.spyOn(vp, 'prepareView').mockImplementation((slot, cam, h, mode) => {
      prepare(slot, cam, h, mode);
      seen.push(drawing.paper);
    });
    vp.render();
    expect(seen).toEqual([false, false, false, true]);
    vp.dispose();
  });

  it('asks for no frame while the pointer moves over empty space with every hover on', async () => {
    const drawing = new DrawingScene();
    drawing.update([line], layers);
    const bodies = new BodyScene();
    const { ia } = spyInteraction({
      wantsHover: () => true,
      wantsBodyHover: () => true,
      wantsEdgeHover: () => () => true,
      wantsFaceHover: () => () => true,
    });
    const vp = make({ drawing, bodies, interaction: ia });
    await new Promise((r) => setTimeout(r, 60));
    const asked = vi.spyOn(vp, 'requestRender');
    for (let i = 0; i < 10; i++) pointer(vp, 'pointermove', 600 + i, 100 + i);
    expect(asked).not.toHaveBeenCalled();
    vp.dispose();
  });
});

describe('picking prepared in idle time', () => {
  /** A drawing of lines whose snap points each take 0.05 ms to work out, so that preparing it takes many 3 ms slices. */
  function slowDrawing(count: number): ViewportDrawingScene & { asked: Set<string>; hovered: (string | null)[] } {
    const layer = { id: 'l1', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' as const };
    // Upright lines 5 mm apart, each with its lower end as a snap point.
    const drawn: ViewportDrawnItem[] = Array.from({ length: count }, (_, i) => ({
      entity: { id: `e${i}`, layerId: 'l1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [5 * i, 0], b: [5 * i, 10] } } as ViewportDrawnItem['entity'],
      pts: [5 * i, 0, 0, 5 * i, 10, 0],
      layer,
    }));
    const asked = new Set<string>();
    const hovered: (string | null)[] = [];
    return {
      group: new Group(),
      onChange: null,
      drawn,
      revision: 1,
      asked,
      hovered,
      snapsOf: (item) => {
        asked.add(item.entity.id);
        const until = performance.now() + 0.05;
        while (performance.now() < until);
        return [{ kind: 'end', p: [item.pts[0], 0, 0] }];
      },
      setHover: (id) => hovered.push(id),
      setPaper: () => {},
    };
  }

  /** Books idle callbacks instead of running them; run(k, ms) runs the k-th in an idle period of ms. */
  function idleCallbacks() {
    const booked: IdleRequestCallback[] = [];
    vi.stubGlobal('requestIdleCallback', (cb: IdleRequestCallback) => booked.push(cb));
    const run = (k: number, ms: number) => {
      const end = performance.now() + ms;
      booked[k]({ didTimeout: false, timeRemaining: () => Math.max(0, end - performance.now()) });
    };
    return { booked, run };
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    delete (navigator as { scheduling?: unknown }).scheduling;
  });

  it('uses a long idle period whole instead of one slice of it', () => {
    const { booked, run } = idleCallbacks();
    const drawing = slowDrawing(400);
    const vp = make({ drawing });
    expect(booked.length).toBe(1);
    run(0, 10_000);
    expect(drawing.asked.size).toBe(400);
    // Done: nothing more is booked.
    expect(booked.length).toBe(1);
    vp.dispose();
  });

  it('leaves the rest to the next idle period once input waits', () => {
    const { booked, run } = idleCallbacks();
    Object.defineProperty(navigator, 'scheduling', { value: { isInputPending: () => true }, configurable: true });
    const drawing = slowDrawing(400);
    const vp = make({ drawing });
    run(0, 10_000);
    expect(drawing.asked.size).toBeGreaterThan(0);
    expect(drawing.asked.size).toBeLessThan(400);
    expect(booked.length).toBe(2);
    vp.dispose();
  });

  it('puts the cursor of a hover off until picking is prepared, then shows it as an immediate one would', () => {
    const { booked, run } = idleCallbacks();
    const drawing = slowDrawing(400);
    const cursors: (CursorInfoSeen | null)[] = [];
    const { ia } = spyInteraction({ wantsHover: () => true });
    const vp = make({ drawing, interaction: ia, onCursor: (c) => cursors.push(c && { snap: c.snap, point: [...c.point] }) });
    const end = vp.toScreen(0, [25, 0, 0])!;
    pointer(vp, 'pointermove', end[0] + 0.5, end[1] - 0.5);
    // One slice of the preparation, nothing shown yet, the rest booked for idle time.
    expect(drawing.asked.size).toBeLessThan(400);
    expect(cursors).toEqual([]);
    expect(drawing.hovered).toEqual([]);
    run(booked.length - 1, 10_000);
    expect(drawing.asked.size).toBe(400);
    expect(cursors).toEqual([{ snap: 'end', point: [25, 0, 0] }]);
    expect(drawing.hovered.length).toBe(1);
    // Prepared, the next hover is shown at once, and at the same place it shows the same.
    pointer(vp, 'pointermove', end[0] + 0.5, end[1] - 0.5);
    expect(cursors).toEqual([cursors[0], cursors[0]]);
    expect(drawing.hovered).toEqual([drawing.hovered[0], drawing.hovered[0]]);
    expect(drawing.hovered[0]).toMatch(/^e\d+$/);
    vp.dispose();
  });

  it('works out the point of a press at once, before picking is prepared', () => {
    idleCallbacks();
    const drawing = slowDrawing(400);
    const clicks: ViewPointer[] = [];
    const { ia } = spyInteraction({ onLeftClick: (p) => clicks.push(p) });
    const vp = make({ drawing, interaction: ia });
    const end = vp.toScreen(0, [25, 0, 0])!;
    pointer(vp, 'pointerdown', end[0] + 0.5, end[1] - 0.5, { button: 0, buttons: 1 });
    pointer(vp, 'pointerup', end[0] + 0.5, end[1] - 0.5, { button: 0 });
    expect(clicks.map((p) => [p.snap, [...p.point]])).toEqual([['end', [25, 0, 0]]]);
    vp.dispose();
  });
});

describe('held modifiers', () => {
  const gridOn = { ...defaultSnapSettings, enabled: true, kinds: { ...defaultSnapSettings.kinds, grid: true } };
  const key = (type: string) => window.dispatchEvent(new KeyboardEvent(type, { key: 'Alt', altKey: type === 'keydown', bubbles: true }));

  it.each([
    ['the window loses the focus', () => window.dispatchEvent(new Event('blur'))],
    [
      'the page is hidden',
      () => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete (document as { visibilityState?: string }).visibilityState;
      },
    ],
    ['a pointer move says Alt is up', (vp: Viewport) => pointer(vp, 'pointermove', 201, 150, { altKey: false })],
  ])('Alt no longer turns snapping off once %s', (_name, release) => {
    const snaps: (string | null)[] = [];
    const vp = make({ snap: gridOn, onCursor: (info) => snaps.push(info?.snap ?? null) });
    pointer(vp, 'pointermove', 200, 150);
    const snapped = snaps[snaps.length - 1];
    expect(snapped).not.toBeNull();
    key('keydown');
    expect(snaps[snaps.length - 1]).toBeNull();
    release(vp);
    expect(snaps[snaps.length - 1]).toBe(snapped);
    vp.refreshCursor();
    expect(snaps[snaps.length - 1]).toBe(snapped);
  });
});

describe('view kinds', () => {
  it('renames the title and its accessible name when the kind changes', () => {
    const vp = make();
    vp.setViewKind(0, 'front');
    const title = vp.root.querySelectorAll<HTMLButtonElement>('.vp-title')[0];
    expect(title.textContent).toBe('Front ▾');
    expect(title.getAttribute('aria-label')).toBe('Front – Ansichtsmenü');
  });
});

describe('a new view’s renderer', () => {
  it('is made in a task after the one that builds the views, at their size, before any frame draws', async () => {
    vi.useFakeTimers();
    try {
      const log: string[] = [];
      let canvas: HTMLCanvasElement | null = null;
      const getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
        if (this === canvas) log.push(`context ${this.width}x${this.height}`);
        return null;
      });
      const vp = new Viewport({ workArea: { widthMm: 0, depthMm: 0 }, gridSpacingMm: 10, snap: defaultSnapSettings });
      canvas = vp.canvas;
      vi.spyOn(vp, 'prepareView').mockImplementation(() => void log.push('frame'));
      const compiled = vp.compileShaders();
      // The first resize comes in the frame that shows the views, before the renderer's task.
      sized(vp, 640, 480);
      vp.requestRender();
      expect(log).toEqual([]);
      await vi.runAllTimersAsync();
      await compiled;
      expect(getContext).toHaveBeenCalled();
      expect(log[0]).toBe('context 640x480');
      vp.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('is not made for views closed before its task', async () => {
    vi.useFakeTimers();
    try {
      const getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext');
      const vp = make();
      vp.dispose();
      await vi.runAllTimersAsync();
      expect(getContext.mock.contexts).not.toContain(vp.canvas);
    } finally {
      vi.useRealTimers();
    }
  });

  it('draws on the canvas and context of views closed before; of two closed while both were open, one context is given up', async () => {
    vi.useFakeTimers();
    try {
      const log: string[] = [];
      /** A renderer on the view's canvas as three's behaves when the view lets it go. */
      const rendered = (vp: Viewport, name: string) => {
        const programs = [1, 2].map((n) => ({ destroy: () => void log.push(`${name} program ${n} deleted`) }));
        const renderer = {
          info: { programs },
          resetState: () => void log.push(`${name} state reset`),
          dispose: () => void log.push(`${name} disposed`),
          forceContextLoss: () => void log.push(`${name} context lost`),
        };
        Object.defineProperty(vp, 'renderer', { value: renderer });
        return vp;
      };
      const first = rendered(make(), 'first');
      const canvas = first.canvas;
      first.dispose();
      expect(log).toEqual(['first state reset', 'first program 1 deleted', 'first program 2 deleted', 'first disposed']);
      // Kept out of the page; left spare, its buffer shrinks to a pixel in a task of its own.
      expect([canvas.isConnected, canvas.width, canvas.height]).toEqual([false, 800, 600]);
      await vi.runAllTimersAsync();
      expect([canvas.width, canvas.height]).toEqual([1, 1]);

      const second = rendered(make({}, 640, 480), 'second');
      expect(second.canvas).toBe(canvas);
      expect(second.root.contains(canvas)).toBe(true);
      expect([canvas.width, canvas.height]).toEqual([640, 480]);
      // Another view while these are open (the live viewer over a workspace) has a canvas of its own.
      const third = rendered(make(), 'third');
      expect(third.canvas).not.toBe(canvas);

      log.length = 0;
      third.dispose();
      second.dispose();
      await vi.runAllTimersAsync();
      expect(log.filter((l) => l.endsWith('lost'))).toEqual(['second context lost']);
      // The one kept goes to the next views; views made in the task that closed the last ones
      // (the next project opened) take it as it is.
      const fourth = make();
      expect(fourth.canvas).toBe(third.canvas);
      fourth.dispose();
      const fifth = new Viewport({ workArea: { widthMm: 0, depthMm: 0 }, gridSpacingMm: 10, snap: defaultSnapSettings });
      expect(fifth.canvas).toBe(third.canvas);
      await vi.runAllTimersAsync();
      expect([fifth.canvas.width, fifth.canvas.height]).toEqual([800, 600]);
      // Hidden until these views draw on it, which without WebGL they do not.
      expect(fifth.canvas.style.visibility).toBe('hidden');
      fifth.dispose();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('a new view’s shader programs', () => {
  /**
   * happy-dom has no WebGL: a renderer and context that behave as three's and the GPU thread do
   * for this. The GPU thread carries out the links asked for when the test says so. Asking a
   * program for its uniforms (three does at the first frame that uses it) waits for them; a fence
   * reads as signalled once the GPU thread is through every request made before it.
   * `compileAsync` is three's own way without the parallel-compile extension: ready after a
   * moment, whatever the GPU thread is doing.
   */
  function fakeRenderer() {
    const log: string[] = [];
    const gpu = { issued: 0, done: 0 };
    const waits = () => (gpu.done < gpu.issued ? ' (waits for the GPU thread)' : '');
    const program = (name: string) => ({ getUniforms: () => log.push(`uniforms ${name}${waits()}`) });
    const programs = new Map<object, ReturnType<typeof program>>([
      [{}, program('lines')],
      [{}, program('strokes')],
    ]);
    const gl = {
      SYNC_GPU_COMMANDS_COMPLETE: 0x9117,
      SYNC_STATUS: 0x9114,
      SIGNALED: 0x9119,
      UNSIGNALED: 0x9118,
      fenceSync: () => ({ at: gpu.issued }),
      getSyncParameter: (fence: { at: number }) => (gpu.done >= fence.at ? gl.SIGNALED : gl.UNSIGNALED),
      deleteSync: () => undefined,
      flush: () => undefined,
      isContextLost: () => false,
    };
    const compile = () => {
      log.push('compile');
      gpu.issued += 1;
      return new Set(programs.keys());
    };
    const renderer = {
      compile,
      compileAsync: () => {
        compile();
        return new Promise<void>((resolve) => setTimeout(resolve, 10));
      },
      properties: { get: (m: object) => ({ currentProgram: programs.get(m) }) },
      getContext: () => gl,
      setSize: () => undefined,
      setScissorTest: () => undefined,
      setClearColor: () => undefined,
      clear: () => undefined,
      setScissor: () => undefined,
      setViewport: () => undefined,
      render: () => {
        for (const p of programs.values()) p.getUniforms();
        log.push(`frame${waits()}`);
      },
      info: { programs: [] },
      resetState: () => undefined,
      dispose: () => undefined,
      forceContextLoss: () => undefined,
    };
    return { log, gpu, renderer };
  }

  it('are linked and looked up in tasks of their own before a frame uses them', async () => {
    vi.useFakeTimers();
    try {
      const vp = make();
      const { log, gpu, renderer } = fakeRenderer();
      Object.defineProperty(vp, 'renderer', { value: renderer });
      const compiled = vp.compileShaders();
      // Not in the task that asks for them.
      expect(log).toEqual([]);
      vp.render();
      vp.resize();
      // The GPU thread takes its time over the link: nothing asks a program anything meanwhile.
      await vi.advanceTimersByTimeAsync(500);
      vp.render();
      expect(log).toEqual(['compile']);
      gpu.done = gpu.issued;
      await vi.runAllTimersAsync();
      await compiled;
      expect(log).toEqual(['compile', 'uniforms lines', 'uniforms strokes']);
      vp.render();
      expect(log.at(-1)).toBe('frame');
      vp.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('are readied round after round: a round looks nothing up while a later one is being linked', async () => {
    vi.useFakeTimers();
    try {
      const vp = make();
      const { log, gpu, renderer } = fakeRenderer();
      Object.defineProperty(vp, 'renderer', { value: renderer });
      // The empty view's round, then the one of a drawing's first portion, asked for at once.
      const rounds = [vp.compileShaders(), vp.compileShaders()];
      // The GPU thread is through each link some time after it was asked for.
      for (let i = 0; i < 20 && log.filter((e) => e.startsWith('uniforms')).length < 4; i++) {
        const asked = gpu.issued;
        await vi.advanceTimersByTimeAsync(50);
        gpu.done = asked;
      }
      await vi.runAllTimersAsync();
      await Promise.all(rounds);
      expect(log).toEqual(['compile', 'uniforms lines', 'uniforms strokes', 'compile', 'uniforms lines', 'uniforms strokes']);
      vp.render();
      expect(log.at(-1)).toBe('frame');
      vp.dispose();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the sample bodies', () => {
  it('are built the first time they are shown, not with every view', () => {
    const vp = make();
    expect(vp.demo.children).toHaveLength(0);
    const empty = vp.contentBox();
    vp.setDemoVisible(true);
    expect(vp.demo.children).toHaveLength(4);
    expect(vp.demo.name).toBe('Beispielkörper');
    const shown = vp.contentBox();
    expect(shown.isEmpty()).toBe(false);
    expect(shown.equals(empty)).toBe(false);
    // Hidden and shown again: the same bodies.
    const bodies = [...vp.demo.children];
    vp.setDemoVisible(false);
    vp.setDemoVisible(true);
    expect(vp.demo.children).toEqual(bodies);
    vp.dispose();
  });
});
