import { describe, expect, it } from 'vitest';
import { Color, LineBasicMaterial, OrthographicCamera, ShaderLib, type BufferAttribute, type BufferGeometry, type WebGLProgramParametersWithUniforms, type WebGLRenderer } from 'three';
import { LineBatch, LineState, useLineStates, type LineRange } from './line-batch';

const seg = (x: number, n = 1) => Float32Array.from({ length: 6 * n }, (_, i) => x + i);

describe('LineBatch', () => {
  it('writes states and holes into the drawn attributes and uploads only what changed', () => {
    const batch = new LineBatch(new LineBasicMaterial());
    // grown past its first capacity on the way
    for (let i = 0; i < 40; i++) batch.add(`e${i}`, seg(10 * i), LineState.Own);
    batch.flush();
    const g = () => batch.object.geometry;
    expect(g().drawRange.count).toBe(80);
    expect(Array.from(g().getAttribute('position').array.slice(6, 12))).toEqual(Array.from(seg(10)));
    const states = g().getAttribute('aState') as BufferAttribute;
    states.clearUpdateRanges();
    batch.setState('e3', LineState.Selected);
    batch.flush();
    expect([states.array[6], states.array[7], states.array[8]]).toEqual([1, 1, 0]);
    expect(states.updateRanges).toEqual([{ start: 6, count: 2 }]);
    expect(batch.stateOf('e3')).toBe(LineState.Selected);
    // a removed member leaves a hole of one point in the hidden state, which the next member of its size takes
    batch.remove('e5');
    batch.flush();
    const hole = Array.from(g().getAttribute('position').array.slice(30, 36));
    expect(hole).toEqual([50, 51, 52, 50, 51, 52]);
    expect([states.array[10], states.array[11]]).toEqual([3, 3]);
    batch.add('n', seg(999), LineState.Hovered);
    batch.flush();
    expect(Array.from(g().getAttribute('position').array.slice(30, 36))).toEqual(Array.from(seg(999)));
    expect(g().drawRange.count).toBe(80);
    expect(batch.segmentsOf('n')).toEqual(seg(999));
  });

  it('packs its members once holes make up half of it, keeping each member and state', () => {
    const batch = new LineBatch(new LineBasicMaterial());
    for (let i = 0; i < 10; i++) batch.add(`e${i}`, seg(10 * i, 1 + (i % 3)), i % 2 ? LineState.Selected : LineState.Own);
    for (const i of [0, 2, 3, 4, 6, 8]) batch.remove(`e${i}`);
    batch.flush();
    const kept = [1, 5, 7, 9];
    expect(batch.object.geometry.drawRange.count).toBe(kept.reduce((n, i) => n + 2 * (1 + (i % 3)), 0));
    for (const i of kept) {
      expect(batch.segmentsOf(`e${i}`)).toEqual(seg(10 * i, 1 + (i % 3)));
      expect(batch.stateOf(`e${i}`)).toBe(LineState.Selected);
    }
    for (const i of kept) batch.remove(`e${i}`);
    batch.flush();
    expect(batch.size).toBe(0);
    expect(batch.object.geometry.drawRange.count).toBe(0);
  });
});

describe('members given other segments', () => {
  it('puts them in place or moves them, keeping state, rest and range record, through holes, packing and growing', () => {
    const batch = new LineBatch(new LineBasicMaterial());
    // What each member should hold, and the range record add gave for it.
    const model = new Map<string, { segs: Float32Array; state: LineState; rest: LineState; range: LineRange }>();
    let x = 0;
    const states = [LineState.Own, LineState.Selected, LineState.Hovered, LineState.Hidden];
    let step = 0;
    const rnd = () => ((step = (step * 1103515245 + 12345) % 2147483648) / 2147483648);
    const check = (when: string) => {
      batch.flush();
      const g = batch.object.geometry;
      const pos = g.getAttribute('position').array as Float32Array;
      const st = g.getAttribute('aState').array as Float32Array;
      const owned = new Set<number>();
      for (const [id, m] of model) {
        expect(batch.segmentsOf(id), `${id} ${when}`).toEqual(m.segs);
        // The record handed out at add still says where the member lies.
        expect(Array.from(pos.subarray(3 * m.range.start, 3 * (m.range.start + m.range.count))), `${id} ${when}`).toEqual(Array.from(m.segs));
        for (let v = m.range.start; v < m.range.start + m.range.count; v++) {
          owned.add(v);
          expect(st[v], `${id} vertex ${v} ${when}`).toBe(m.state);
        }
      }
      for (let v = 0; v < g.drawRange.count; v++) if (!owned.has(v)) expect(st[v], `hole vertex ${v} ${when}`).toBe(LineState.Hidden);
      expect(batch.drawsAny, when).toBe([...model.values()].some((m) => m.state !== LineState.Hidden));
    };
    for (let i = 0; i < 300; i++) {
      const ids = [...model.keys()];
      const r = rnd();
      const id = ids[Math.floor(rnd() * ids.length)];
      if (ids.length < 8 || r < 0.3) {
        const name = `e${i}`;
        const segs = seg((x += 100), 1 + Math.floor(rnd() * 4));
        const state = states[Math.floor(rnd() * 4)];
        const rest = state === LineState.Hidden ? LineState.Hidden : LineState.Own;
        model.set(name, { segs, state, rest, range: batch.add(name, segs, state, rest) });
      } else if (r < 0.45) {
        batch.remove(id);
        model.delete(id);
      } else if (r < 0.55) {
        const m = model.get(id)!;
        m.state = states[Math.floor(rnd() * 4)];
        batch.setRangeState(m.range, m.state);
      } else {
        // The same count (in place), fewer or more (moved).
        const m = model.get(id)!;
        const n = m.segs.length / 6;
        m.segs = seg((x += 100), r < 0.7 ? n : r < 0.85 ? Math.max(1, n - 1) : n + 1 + Math.floor(rnd() * 6));
        batch.replace(id, m.segs);
      }
      check(`after step ${i}`);
    }
    // Back at rest: each member in the state it rests in, replaced or not.
    batch.setAllStates(null);
    for (const m of model.values()) m.state = m.rest;
    check('at rest');
  });
});

describe('a whole batch highlighted or back at rest', () => {
  it('draws every member in the highlight, then each as it rests, with holes never drawn, through packing and growing', () => {
    const batch = new LineBatch(new LineBasicMaterial());
    const rests = new Map<string, LineState>();
    const add = (id: string, x: number, n: number, rest: LineState) => {
      batch.add(id, seg(x, n), LineState.Hovered, rest);
      rests.set(id, rest);
    };
    for (let i = 0; i < 12; i++) add(`e${i}`, 10 * i, 1 + (i % 3), i % 4 === 1 ? LineState.Hidden : LineState.Own);
    for (const i of [2, 7]) batch.remove(`e${i}`);
    // The rest of a member kept in place can change (an outline taken away).
    batch.setState('e4', LineState.Own, LineState.Hidden);
    rests.set('e4', LineState.Hidden);
    const states = () => batch.object.geometry.getAttribute('aState') as BufferAttribute;
    const expectStates = (highlight: LineState | null) => {
      batch.flush();
      const drawn = Array.from((states().array as Float32Array).subarray(0, batch.object.geometry.drawRange.count));
      const members = new Set<number>();
      for (const [id, rest] of rests) {
        if (!batch.has(id)) continue;
        const segs = batch.segmentsOf(id)!;
        const at = [...Array(drawn.length).keys()].find((v) => Array.from(batch.object.geometry.getAttribute('position').array.slice(3 * v, 3 * v + segs.length)).every((x, k) => x === segs[k]))!;
        for (let v = at; v < at + segs.length / 3; v++) {
          members.add(v);
          expect(drawn[v], `${id} vertex ${v}`).toBe(highlight ?? rest);
        }
      }
      // Every vertex outside a member lies in a hole: never drawn.
      for (let v = 0; v < drawn.length; v++) if (!members.has(v)) expect(drawn[v], `hole vertex ${v}`).toBe(LineState.Hidden);
    };
    batch.flush();
    states().clearUpdateRanges();
    batch.setAllStates(LineState.Selected);
    expectStates(LineState.Selected);
    // Handed to the graphics card as one range over every vertex.
    expect(states().updateRanges).toEqual([{ start: 0, count: batch.object.geometry.drawRange.count }]);
    batch.setAllStates(null);
    expectStates(null);
    // Packed (holes closed) and grown past its capacity: the rests move with their members.
    for (const i of [0, 1, 3, 5, 6]) {
      batch.remove(`e${i}`);
      rests.delete(`e${i}`);
    }
    for (let i = 20; i < 60; i++) add(`e${i}`, 10 * i, 2, i % 3 === 0 ? LineState.Hidden : LineState.Own);
    batch.setAllStates(LineState.Selected);
    expectStates(LineState.Selected);
    batch.setAllStates(null);
    expectStates(null);
  });
});

describe('line state shader', () => {
  it('finds its places in the line shader and uses the given colour objects', () => {
    const m = new LineBasicMaterial();
    const selected = new Color('#ffd84d');
    const hover = new Color('#fff1b0');
    useLineStates(m, selected, hover);
    const shader = {
      uniforms: {},
      vertexShader: ShaderLib.basic.vertexShader,
      fragmentShader: ShaderLib.basic.fragmentShader,
    } as unknown as WebGLProgramParametersWithUniforms;
    m.onBeforeCompile(shader, null as unknown as WebGLRenderer);
    expect(shader.uniforms.uSelected.value).toBe(selected);
    expect(shader.uniforms.uHover.value).toBe(hover);
    expect(shader.vertexShader).toMatch(/#include <begin_vertex>\s+vState = aState;/);
    // A hidden member's vertices stay inside the view volume, all at one point: the GL need not clip its
    // segments (a software rasteriser clips whole runs of primitives slowly) and they have no length.
    const hidden = /#include <project_vertex>\s+if \( aState > 2\.5 \) gl_Position = vec4\(([^)]*)\);/.exec(shader.vertexShader);
    expect(hidden).not.toBeNull();
    const [x, y, z, w] = hidden![1].split(',').map(Number);
    expect(w).toBeGreaterThan(0);
    for (const c of [x, y, z]) expect(Math.abs(c)).toBeLessThanOrEqual(w);
    expect(shader.fragmentShader).toMatch(/if \( vState > 2\.5 \) discard;/);
    expect(shader.fragmentShader).toMatch(/vec4 diffuseColor = vec4\( diffuse, opacity \);\s+if \( vState > 2\.5 \) discard;\s+if \( vState > 1\.5 \) diffuseColor = vec4\( uHover, 1\.0 \);/);
    expect(m.customProgramCacheKey()).toBe('line-batch-states');
  });
});

describe('LineBatch seen edge-on', () => {
  /** Segment pairs in the ground plane along points, each piece starting where the one before ends. */
  const chain = (pts: readonly [number, number][]) => Float32Array.from(pts.slice(1).flatMap((p, i) => [pts[i][0], pts[i][1], 0, p[0], p[1], 0]));
  const ring = (cx: number, cy: number, r: number, n: number) =>
    chain(Array.from({ length: n + 1 }, (_, i): [number, number] => [cx + r * Math.cos((2 * Math.PI * i) / n), cy + r * Math.sin((2 * Math.PI * i) / n)]));
  /** The x (or y) intervals the pairs of flat segments cover, merged, by brute force. */
  const covered = (pairs: [number, number][]) => {
    const sorted = pairs.map(([a, b]) => [Math.min(a, b), Math.max(a, b)]).sort((p, q) => p[0] - q[0]);
    const out: number[][] = [];
    for (const [a, b] of sorted) {
      const last = out[out.length - 1];
      if (last && a <= last[1]) last[1] = Math.max(last[1], b);
      else out.push([a, b]);
    }
    return out;
  };
  const camera = (kind: 'front' | 'right' | 'top') => {
    const c = new OrthographicCamera(-100, 100, 100, -100, 0.1, 1000);
    c.position.set(kind === 'right' ? 500 : 0, kind === 'front' ? -500 : 0, kind === 'top' ? 500 : 0);
    c.up.set(0, 0, 1);
    if (kind === 'top') c.up.set(0, 1, 0);
    c.lookAt(0, 0, 0);
    c.updateMatrixWorld();
    return c;
  };
  /** What the batch draws in the view: the screen axis's coordinate of each drawn segment's ends. */
  const drawnIn = (batch: LineBatch, kind: 'front' | 'right' | 'top', axis: 0 | 1) => {
    batch.flush();
    batch.prepareView(camera(kind));
    const g = batch.object.geometry;
    const before = batch.object.onBeforeRender as unknown as (r: null, s: null, c: null, g: BufferGeometry) => void;
    const after = batch.object.onAfterRender as unknown as (r: null, s: null, c: null, g: BufferGeometry) => void;
    before(null, null, null, g);
    const p = g.getAttribute('position').array;
    const index = g.index;
    const pairs: [number, number][] = [];
    for (let k = g.drawRange.start; k + 1 < g.drawRange.start + g.drawRange.count; k += 2) {
      const [a, b] = index ? [index.getX(k), index.getX(k + 1)] : [k, k + 1];
      pairs.push([p[3 * a + axis], p[3 * b + axis]]);
    }
    after(null, null, null, g);
    expect(g.index).toBeNull();
    return { pairs, indexed: index !== null, index };
  };
  /** The front and right views draw exactly the intervals the members' pieces cover, by brute force, through the index. */
  const expectSpans = (batch: LineBatch, all: readonly Float32Array[]) => {
    for (const [kind, axis] of [['front', 0], ['right', 1]] as const) {
      const drawn = drawnIn(batch, kind, axis);
      const whole = covered(all.flatMap((s) => Array.from({ length: s.length / 6 }, (_, k): [number, number] => [s[6 * k + axis], s[6 * k + 3 + axis]])));
      expect(drawn.indexed).toBe(true);
      expect(covered(drawn.pairs)).toEqual(whole);
    }
  };

  it('draws each member of a flat batch by its span in a view that sees it edge-on, through adds, removals, packing, re-tessellation and replacement', () => {
    const batch = new LineBatch(new LineBasicMaterial());
    const members: Record<string, Float32Array> = {};
    const add = (id: string, s: Float32Array) => {
      members[id] = s;
      batch.add(id, s, LineState.Own);
    };
    for (let i = 0; i < 12; i++) add(`ring${i}`, ring(10 * i, 5 * i, 3 + (i % 4), 8 + i));
    add('zigzag', chain(Array.from({ length: 9 }, (_, j): [number, number] => [-40 + 5 * j, 30 + (j % 2) * 7])));
    // pieces that do not join up: drawn as they are
    add('apart', Float32Array.from([-90, -90, 0, -80, -85, 0, -60, -70, 0, -50, -75, 0]));
    const check = () => {
      const all = Object.values(members);
      expectSpans(batch, all);
      for (const [kind, axis] of [['front', 0], ['right', 1]] as const) {
        expect(drawnIn(batch, kind, axis).pairs.length).toBeLessThan(all.reduce((n, s) => n + s.length / 6, 0) / 2);
      }
      // seen from above it draws every piece (and its holes, collapsed)
      const top = drawnIn(batch, 'top', 0);
      expect(top.indexed).toBe(false);
      expect(top.pairs.length).toBeGreaterThanOrEqual(all.reduce((n, s) => n + s.length / 6, 0));
    };
    check();
    for (const id of ['ring1', 'ring4', 'ring5', 'ring6', 'ring7', 'ring9', 'ring10']) {
      delete members[id];
      batch.remove(id);
    }
    // into a hole, and past the end; the removals above packed the batch
    add('small', ring(-20, -20, 2, 5));
    add('big', ring(60, -30, 25, 40));
    check();
    const coarse = (id: string) => (id.startsWith('ring') ? ring(Number(id.slice(4)) * 10, Number(id.slice(4)) * 5, 3, 4) : null);
    batch.relay(coarse);
    for (const id of Object.keys(members)) members[id] = coarse(id) ?? members[id];
    check();
    // a member given other pieces in place, and one given more of them
    for (const [id, s] of [['ring0', chain([[0, 0], [9, 3], [-4, 6], [5, -7], [1, 1]])], ['zigzag', chain([[-60, 40], [-20, 45], [-45, 50], [10, 41]])]] as const) {
      members[id] = s;
      batch.replace(id, s);
    }
    check();
  });

  it('mends its index by the members a panned view replaces, at what they hold whatever the batch holds, and still draws every piece', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
    /** Pieces that do not join up, each of its own length and direction. */
    const apart = (cx: number, cy: number, pieces: number) =>
      Float32Array.from({ length: 6 * pieces }, (_, i) => (i % 3 === 2 ? 0 : (i % 3 === 0 ? cx : cy) + 20 * random() - 10));
    const shape = (pieces: number) => {
      const cx = 180 * random() - 90;
      const cy = 180 * random() - 90;
      return random() < 0.6 ? ring(cx, cy, 1 + 8 * random(), pieces) : apart(cx, cy, pieces);
    };
    /** Index entries the batch wrote for its views, as the renderer would upload them: ranges, or all of a new or wholly changed index. */
    let seen: { index: BufferAttribute | null; version: number } = { index: null, version: 0 };
    const written = (index: BufferAttribute | null) => {
      if (!index) return 0;
      let n = 0;
      if (index !== seen.index) n = index.array.length;
      else if (index.version !== seen.version) n = index.updateRanges.length === 0 ? index.array.length : index.updateRanges.reduce((sum, r) => sum + r.count, 0);
      index.clearUpdateRanges();
      seen = { index, version: index.version };
      return n;
    };
    // A small batch whose room runs out (laid out again), and one so large that a frame laying it out would show.
    for (const { members: n, bounded } of [
      { members: 24, bounded: false },
      { members: 2000, bounded: true },
    ]) {
      const batch = new LineBatch(new LineBasicMaterial());
      const members: Float32Array[] = [];
      /** The most entries each member took in a section so far: what runs it may hold. */
      const most: number[] = [];
      const entries = (s: Float32Array) => (s.length > 6 && s[3] === s[6] && s[4] === s[7] ? 2 : s.length / 3);
      for (let i = 0; i < n; i++) {
        members.push(shape(1 + Math.floor(12 * random())));
        most.push(entries(members[i]));
        batch.add(`m${i}`, members[i], LineState.Own);
      }
      expectSpans(batch, members);
      written(drawnIn(batch, 'front', 0).index);
      let laidAgain = 0;
      for (let frame = 0; frame < 40; frame++) {
        let bound = 0;
        for (let r = 0; r < 1 + Math.floor(3 * random()); r++) {
          // a few members of the batch changed again and again, as a pan re-tessellates those it passes
          const i = Math.floor(20 * random());
          const pieces = r === 0 ? members[i].length / 6 : 1 + Math.floor(12 * random());
          members[i] = shape(pieces);
          most[i] = Math.max(most[i], entries(members[i]));
          bound += 3 * most[i];
          batch.replace(`m${i}`, members[i]);
        }
        const front = drawnIn(batch, 'front', 0);
        const wrote = written(front.index);
        if (bounded) expect(wrote).toBeLessThanOrEqual(bound);
        else if (wrote > bound) laidAgain++;
        expectSpans(batch, members);
      }
      if (!bounded) expect(laidAgain).toBeGreaterThan(0);
    }
  });

  it('draws a batch whole where it is not flat or not opaque', () => {
    const lifted = new LineBatch(new LineBasicMaterial());
    lifted.add('a', ring(0, 0, 5, 12), LineState.Own);
    lifted.add('b', Float32Array.from([0, 0, 0, 10, 0, 4]), LineState.Own);
    expect(drawnIn(lifted, 'front', 0).indexed).toBe(false);
    // flat until a replacement lifts a member out of the plane
    const flat = new LineBatch(new LineBasicMaterial());
    flat.add('a', ring(0, 0, 5, 12), LineState.Own);
    flat.add('b', Float32Array.from([0, 0, 0, 10, 0, 0]), LineState.Own);
    expect(drawnIn(flat, 'front', 0).indexed).toBe(true);
    flat.replace('b', Float32Array.from([0, 0, 0, 10, 0, 4]));
    expect(drawnIn(flat, 'front', 0).indexed).toBe(false);
    const translucent = new LineBatch(new LineBasicMaterial({ transparent: true, opacity: 0.5 }));
    translucent.add('a', ring(0, 0, 5, 12), LineState.Own);
    expect(drawnIn(translucent, 'front', 0).indexed).toBe(false);
  });
});
