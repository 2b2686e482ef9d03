import { describe, expect, it } from 'vitest';
import type { Curve2D } from './curve';
import type { PickScene, ScreenProjector } from './picking';
import { pickFilledAt, pickingPrepared, pickInRect, pickItemsNear, preparePicking, screenDistanceToPolyline } from './picking';
import { snapCandidates } from '../snapping/snap-candidates';
import { allOn, item, persp, scene, top, type Item } from './testing/picking-fixtures';
import { pointInPolygon } from './polygon';
import { curveSnapPoints } from '../snapping/snap-points';
import { seededRandom, sketchCurve, svgPath } from './testing/curve-fixtures';
import { PickChangeLog } from './pick-changes';
import { tessellateCurve } from './tessellate';

/** Screen points every 40 px over −100 … 100. */
const gridScreens: [number, number][] = [];
for (let x = -100; x <= 100; x += 40) for (let y = -100; y <= 100; y += 40) gridScreens.push([x, y]);

/**
 * Items kept by id in insertion order with the log of their changes, as the
 * drawing scene keeps them: set adds or replaces one, drop removes one, and
 * sneak makes a change that moves the revision on without a note in the list
 * (so that picking has to walk the items).
 */
function changingScene(items: readonly Item[] = [], keep?: number) {
  const byId = new Map<string, Item>();
  const log = new PickChangeLog<Item>(keep);
  const live = {
    ...scene([]),
    revision: 0,
    get drawn() {
      return byId.values();
    },
    changesSince: (r: number) => log.since(r),
    set(it: Item) {
      const was = byId.get(it.entity.id) ?? null;
      byId.set(it.entity.id, it);
      log.add(++live.revision, was, it);
    },
    sneak(it: Item) {
      byId.set(it.entity.id, it);
      live.revision++;
    },
    sneakDrop(id: string) {
      if (byId.delete(id)) live.revision++;
    },
    drop(id: string) {
      const was = byId.get(id);
      if (!was) return;
      byId.delete(id);
      log.add(++live.revision, was, null);
    },
    ids: () => [...byId.keys()],
  };
  for (const it of items) live.set(it);
  return live;
}

describe('screen distance and picking near a point', () => {
  it('breaks the chain where a point does not project', () => {
    const pts = [0, 0, 0, 10, 0, 0, 20, 0, 0];
    const hideMiddle: ScreenProjector = (p) => (p[0] === 10 ? null : [p[0], -p[1]]);
    expect(screenDistanceToPolyline(pts, top, [10, -3]).dist).toBeCloseTo(3, 12);
    expect(screenDistanceToPolyline(pts, hideMiddle, [10, -3]).dist).toBe(Infinity);
    expect(screenDistanceToPolyline([5, 5, 0], top, [5, -1]).dist).toBeCloseTo(4, 12);
  });

  it.each([
    ['a point that is not a number', NaN],
    ['a point far out at infinity', Infinity],
    ['a point far out at minus infinity', -Infinity],
  ])('finds an item whose polyline holds %s near its other points', (_name, bad) => {
    const good = item('good', { type: 'line', a: [0, 0], b: [10, 0] });
    for (const at of [6, 7, 8]) {
      const pts = [0, 0, 0, 5, 0, 0, 7, 0, 0, 10, 0, 0];
      pts[at] = bad;
      const odd = { ...good, entity: { ...good.entity, id: `odd${at}` }, pts };
      const found = pickItemsNear(scene([odd]), top, [1, -2], 3).map((h) => h.item.entity.id);
      expect(found, `coordinate ${at}`).toEqual([`odd${at}`]);
    }
  });

  it('gives the nearest first, equal distances in scene order', () => {
    const s = scene([
      item('far', { type: 'line', a: [0, 5], b: [10, 5] }),
      item('a', { type: 'line', a: [0, 1], b: [10, 1] }),
      item('b', { type: 'line', a: [0, -1], b: [10, -1] }),
      item('out', { type: 'line', a: [0, 50], b: [10, 50] }),
    ]);
    const hits = pickItemsNear(s, top, [5, 0], 8);
    expect(hits.map((h) => h.item.entity.id)).toEqual(['a', 'b', 'far']);
    expect(hits[0].approx[0]).toBeCloseTo(5, 12);
  });

  it('picks the top-most of two nested fills first', () => {
    const square = (id: string, size: number, renderOrder: number) =>
      item(id, { type: 'polyline', points: [[-size, -size], [size, -size], [size, size], [-size, size]], closed: true }, {
        fill: { visible: true, renderOrder },
      });
    const s = scene([square('outer', 10, 2), square('inner', 3, 1), item('hidden', { type: 'circle', center: [0, 0], radius: 5 }, { fill: { visible: false } })]);
    expect(pickFilledAt(s, top, [0, 0]).map((i) => i.entity.id)).toEqual(['outer', 'inner']);
    expect(pickFilledAt(s, top, [5, 0]).map((i) => i.entity.id)).toEqual(['outer']);
  });

  it('finds the same items through the index as by a full scan, also under a perspective view', () => {
    const items: Item[] = [];
    let seed = 7;
    const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 200 - 100;
    for (let i = 0; i < 400; i++) {
      const a: [number, number] = [rnd(), rnd()];
      items.push(item(`e${i}`, i % 3 === 0 ? { type: 'circle', center: a, radius: Math.abs(rnd()) / 20 + 0.5 } : { type: 'line', a, b: [a[0] + rnd() / 10, a[1] + rnd() / 10] }));
    }
    const s = scene(items);
    // A camera 150 mm above the plane looking down; points above it do not project.
    const persp: ScreenProjector = (p) => {
      const depth = 150 - p[2];
      if (depth <= 1) return null;
      return [400 + (p[0] * 300) / depth, 300 - (p[1] * 300) / depth];
    };
    for (const project of [top, persp]) {
      for (const screen of [[0, 0], [40, -60], [420, 310], [900, 900]] as [number, number][]) {
        const viaIndex = pickItemsNear(s, project, screen, 12).map((h) => h.item.entity.id);
        const scan = items
          .map((it, i) => ({ id: it.entity.id, i, d: screenDistanceToPolyline(it.pts, project, screen).dist }))
          .filter((x) => x.d <= 12)
          .sort((x, y) => x.d - y.d || x.i - y.i)
          .map((x) => x.id);
        expect(viaIndex).toEqual(scan);
      }
    }
  });

  it('rebuilds its index when the scene yields new item records', () => {
    const items = [item('a', { type: 'line', a: [0, 0], b: [10, 0] })];
    const s = { ...scene(items), drawn: items };
    expect(pickItemsNear(s, top, [5, 0], 2).length).toBe(1);
    items[0] = item('a', { type: 'line', a: [0, 40], b: [10, 40] });
    expect(pickItemsNear(s, top, [5, 0], 2).length).toBe(0);
    items.push(item('b', { type: 'line', a: [0, 1], b: [10, 1] }));
    expect(pickItemsNear(s, top, [5, 0], 2).map((h) => h.item.entity.id)).toEqual(['b']);
  });

  it('trusts a scene revision instead of walking the items', () => {
    const items = [item('a', { type: 'line', a: [0, 0], b: [10, 0] })];
    const s = { ...scene(items), drawn: items, revision: 1 };
    expect(pickItemsNear(s, top, [5, 0], 2).length).toBe(1);
    items[0] = item('a', { type: 'line', a: [0, 40], b: [10, 40] });
    s.revision = 2;
    expect(pickItemsNear(s, top, [5, 0], 2).length).toBe(0);
  });
});

describe('picking after edits gives what a fresh index gives', () => {
  let seed = 99;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 200 - 100;
  const randomItem = (id: string): Item => {
    const a: [number, number] = [rnd(), rnd()];
    return item(id, Number(id.slice(1)) % 3 === 0 ? { type: 'circle', center: a, radius: Math.abs(rnd()) / 10 + 0.5 } : { type: 'line', a, b: [a[0] + rnd() / 4, a[1] + rnd() / 4] });
  };
  let next = 0;
  const fresh = () => randomItem(`e${next++}`);
  const edits: [string, (items: Item[]) => void][] = [
    ['one entity replaced in the middle', (items) => (items[150] = fresh())],
    ['one entity added at the end', (items) => items.push(fresh())],
    ['one entity deleted', (items) => items.splice(40, 1)],
    ['ten entities replaced here and there', (items) => { for (let k = 0; k < 10; k++) items[(k * 37) % items.length] = fresh(); }],
    ['two entities swapped', (items) => { const t = items[3]; items[3] = items[200]; items[200] = t; }],
    ['the same record listed twice', (items) => items.push(items[10])],
    ['a large import', (items) => { for (let k = 0; k < 150; k++) items.push(fresh()); }],
    ['most entities deleted', (items) => items.splice(0, items.length - 30)],
    ['everything deleted', (items) => items.splice(0)],
  ];

  it.each([false, true])('through a series of edits (scene with revision: %s)', (withRevision) => {
    const items: Item[] = Array.from({ length: 300 }, fresh);
    const live = { ...scene(items), drawn: items, revision: withRevision ? 0 : undefined };
    pickItemsNear(live, top, [0, 0], 8);
    for (const [name, edit] of edits) {
      edit(items);
      if (withRevision) live.revision = (live.revision ?? 0) + 1;
      const reference = { ...scene(items), drawn: items.slice() };
      for (const project of [top, persp]) {
        for (const screen of gridScreens) {
          const ids = (sc: PickScene<Item>) => pickItemsNear(sc, project, screen, 10).map((h) => h.item);
          expect(ids(live), name).toEqual(ids(reference));
          expect(snapCandidates(live, project, screen, allOn, [0, 0, 0], 9), name).toEqual(snapCandidates(reference, project, screen, allOn, [0, 0, 0], 9));
        }
      }
    }
  }, process.env.QUARVEL_MUTATION ? 900_000 : 30_000);
});

describe('picking that follows a scene by its list of changes gives what a fresh index gives', () => {
  let seed = 5;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 200 - 100;
  let next = 0;
  const fresh = (id = `m${next++}`): Item => {
    const a: [number, number] = [rnd(), rnd()];
    return item(id, next % 3 === 0 ? { type: 'circle', center: a, radius: Math.abs(rnd()) / 10 + 0.5 } : { type: 'line', a, b: [a[0] + rnd() / 4, a[1] + rnd() / 4] });
  };

  type Live = ReturnType<typeof changingScene>;
  const edits: [string, (s: Live) => void][] = [
    ['one entity replaced in the middle', (s) => s.set(fresh(s.ids()[150]))],
    ['one entity added', (s) => s.set(fresh())],
    ['one entity deleted', (s) => s.drop(s.ids()[40])],
    ['ten entities replaced here and there', (s) => { const ids = s.ids(); for (let k = 0; k < 10; k++) s.set(fresh(ids[(k * 37) % ids.length])); }],
    ['an entity deleted and drawn again, now last', (s) => { const id = s.ids()[7]; s.drop(id); s.set(fresh(id)); }],
    ['one entity replaced twice before the next move', (s) => { const id = s.ids()[99]; s.set(fresh(id)); s.set(fresh(id)); }],
    ['a change the list does not name, and one it does', (s) => { s.sneak(fresh(s.ids()[3])); s.set(fresh(s.ids()[60])); }],
    ['a large import', (s) => { for (let k = 0; k < 150; k++) s.set(fresh()); }],
    ['most entities deleted', (s) => { for (const id of s.ids().slice(30)) s.drop(id); }],
    ['everything deleted', (s) => { for (const id of s.ids()) s.drop(id); }],
    ['a drawing again', (s) => { for (let k = 0; k < 200; k++) s.set(fresh()); }],
  ];

  it.each([
    ['a long list of changes', undefined],
    ['a list too short for some steps, so that it walks', 8],
  ] as const)('through a series of edits (%s)', (_name, keep) => {
    const live = changingScene([], keep);
    for (let k = 0; k < 300; k++) live.set(fresh());
    pickItemsNear(live, top, [0, 0], 8);
    for (const [name, edit] of edits) {
      edit(live);
      const reference = { ...scene([...live.drawn]) };
      for (const project of [top, persp]) {
        for (const screen of gridScreens) {
          const found = (sc: PickScene<Item>) => pickItemsNear(sc, project, screen, 10).map((h) => h.item);
          expect(found(live), name).toEqual(found(reference));
          expect(snapCandidates(live, project, screen, allOn, [0, 0, 0], 9), name).toEqual(snapCandidates(reference, project, screen, allOn, [0, 0, 0], 9));
        }
      }
    }
  }, process.env.QUARVEL_MUTATION ? 900_000 : 30_000);

  it('lets go of old changes and says so', () => {
    const log = new PickChangeLog<string>(4);
    for (let r = 1; r <= 12; r++) log.add(r, null, `i${r}`);
    expect(log.since(12)).toEqual([]);
    expect(log.since(10)?.map((c) => c.now)).toEqual(['i11', 'i12']);
    expect(log.since(1)).toBeNull();
  });
});

describe('picking during and after preparation in idle time gives what a fully prepared index gives', () => {
  const rnd = seededRandom(31);
  let next = 0;
  /** Lines, circles, long polylines, SVG paths and sketch curves, several of each crossing near the origin. */
  const fresh = (id = `q${next++}`, near = false): Item => {
    const k = next % 6;
    const [x, y] = near || next % 9 === 0 ? [rnd() * 10 - 5, rnd() * 10 - 5] : [rnd() * 200 - 100, rnd() * 200 - 100];
    const curve: Curve2D =
      k === 0 ? svgPath(rnd, x, y, 10 + rnd() * 20, 12)
      : k === 1 ? sketchCurve(rnd, x, y, 20 + rnd() * 20, rnd() * Math.PI, 12)
      : k === 2 ? { type: 'polyline', points: Array.from({ length: 120 }, (_, i) => [x + i / 4, y + Math.sin(i / 5) * 3] as [number, number]), closed: false }
      : k === 3 ? { type: 'circle', center: [x, y], radius: 0.5 + rnd() * 6 }
      : { type: 'line', a: [x, y], b: [x + rnd() * 20 - 10, y + rnd() * 20 - 10] };
    return item(id, curve);
  };
  const screens: [number, number][] = [];
  for (let x = -12; x <= 12; x += 8) for (let y = -12; y <= 12; y += 8) screens.push([x, y]);
  screens.push([60, -40], [-70, 20]);
  /**
   * What picking gives, by ids and values only. The reference works on deep
   * copies of the items, so that it samples its own curves and shares nothing
   * the preparation made.
   */
  const picks = (sc: PickScene<Item>) =>
    screens.map((screen) => ({
      near: pickItemsNear(sc, top, screen, 10).map((h) => [h.item.entity.id, h.dist, h.approx]),
      snaps: snapCandidates(sc, top, screen, allOn, [1, 1, 0], 9),
    }));
  const reference = (sc: { drawn: Iterable<Item> }) => {
    const copy = scene(structuredClone([...sc.drawn]));
    while (!preparePicking(copy, Infinity));
    return picks(copy);
  };

  it('when a pick comes after any number of slices, and after an edit or an import during the preparation', () => {
    const items = Array.from({ length: 200 }, () => fresh());
    const expected = reference({ drawn: items });
    let slicesToFinish = 0;
    for (let slices = 0; ; slices += slices < 12 ? 1 : 9) {
      const live = changingScene(structuredClone(items));
      let done = false;
      for (let k = 0; k < slices && !done; k++) done = preparePicking(live, 0);
      expect(picks(live), `after ${slices} slices`).toEqual(expected);
      if (done) {
        slicesToFinish = slices;
        break;
      }
    }
    // The walk, the build and the sampling each take several slices.
    expect(slicesToFinish).toBeGreaterThan(8);

    const live = changingScene(structuredClone(items));
    for (const [name, edit] of [
      ['one entity replaced', () => live.set(fresh('q7'))],
      ['an import', () => { for (let k = 0; k < 300; k++) live.set(fresh()); }],
      ['ten entities replaced', () => { for (let k = 0; k < 10; k++) live.set(fresh(`q${3 + 17 * k}`)); }],
      ['many entities dropped and more brought in, none of it in the list, so that a fresh index is built', () => {
        for (const id of live.ids().filter((_, k) => k % 2 === 0)) live.sneakDrop(id);
        for (let k = 0; k < 300; k++) live.sneak(fresh());
      }],
      ['a change the list does not name, and one more while the walk it asks for runs', () => {
        live.sneak(fresh('q1', true));
        for (let k = 0; k < 3; k++) preparePicking(live, 0);
        live.set(fresh('q2', true));
      }],
    ] as const) {
      for (let k = 0; k < 3; k++) preparePicking(live, 0);
      edit();
      for (let k = 0; k < 2; k++) preparePicking(live, 0);
      expect(picks(live), `${name}, during the preparation`).toEqual(reference(live));
      while (!preparePicking(live, 0));
      expect(picks(live), `${name}, prepared`).toEqual(reference(live));
    }
    // Hundreds of picks over a whole preparation: instrumented for mutation testing it takes
    // minutes, so there the limit is that of the mutation run.
  }, process.env.QUARVEL_MUTATION ? 900_000 : 60_000);
});

describe('whether picking is prepared', () => {
  const line = (id: string, x: number) => item(id, { type: 'line', a: [x, 0], b: [x, 10] });
  const drawing = (n: number) => changingScene(Array.from({ length: n }, (_, i) => line(`e${i}`, i)));

  it.each([
    ['a drawing just loaded', (_s: ReturnType<typeof drawing>) => {}, false],
    ['one entity changed', (s: ReturnType<typeof drawing>) => s.set(line('e3', 500)), true],
    ['256 entities changed', (s: ReturnType<typeof drawing>) => { for (let i = 0; i < 256; i++) s.set(line(`e${i}`, 500 + i)); }, true],
    ['257 entities changed', (s: ReturnType<typeof drawing>) => { for (let i = 0; i < 257; i++) s.set(line(`e${i}`, 500 + i)); }, false],
    ['a change that is not in the list', (s: ReturnType<typeof drawing>) => s.sneak(line('e3', 500)), false],
    ['a walk begun in idle time', (s: ReturnType<typeof drawing>) => { s.sneak(line('e3', 500)); preparePicking(s, -1); }, false],
  ])('after %s', (_name, change, prepared) => {
    const s = drawing(2000);
    if (_name !== 'a drawing just loaded') while (!preparePicking(s, Infinity));
    change(s);
    expect(pickingPrepared(s)).toBe(prepared);
    // Once prepared (or after any pick) it is.
    pickItemsNear(s, top, [0, 0], 3);
    expect(pickingPrepared(s)).toBe(true);
  });

  it('holds for a scene without a revision once it was followed', () => {
    const plain = scene([line('a', 0), line('b', 5)]);
    expect(pickingPrepared(plain)).toBe(false);
    pickItemsNear(plain, top, [0, 0], 3);
    expect(pickingPrepared(plain)).toBe(true);
  });
});

describe('rectangle selection and point in polygon', () => {
  const s = scene([
    item('inside', { type: 'line', a: [1, -1], b: [4, -4] }),
    item('half', { type: 'line', a: [2, -2], b: [20, -2] }),
    item('through', { type: 'line', a: [-5, -3], b: [20, -3] }),
    item('locked', { type: 'line', a: [1, -1], b: [2, -2] }, { locked: true }),
  ]);
  const rect = { x0: 0, x1: 10, y0: 0, y1: 10 };

  it('selects only whole items in window mode', () => {
    expect(pickInRect(s, top, rect, true)).toEqual(['inside']);
  });

  it('selects touched items in crossing mode, also those passing through with both ends outside', () => {
    expect(pickInRect(s, top, rect, false)).toEqual(['inside', 'half', 'through']);
  });

  it('tests points against polygons by the even-odd rule', () => {
    const ring = [[0, 0], [10, 0], [10, 10], [0, 10]] as [number, number][];
    expect(pointInPolygon([5, 5], ring)).toBe(true);
    expect(pointInPolygon([15, 5], ring)).toBe(false);
    const bow = [[0, 0], [10, 10], [10, 0], [0, 10]] as [number, number][];
    expect(pointInPolygon([8, 5], bow)).toBe(true);
    expect(pointInPolygon([2, 5], bow)).toBe(true);
    expect(pointInPolygon([5, 2], bow)).toBe(false);
  });
});
