// Frame time of the real window's four views under Xvfb (software GL): a drawing of N mixed 2D
// entities plus 20 mesh bodies of 50,000 triangles each, drawn in top, perspective, front and right.
// Of every 100 entities 3 are filled areas as imported from SVG (60-segment outlines, every third
// with a hole) and 3 are sketch strokes of 45 points (two of layered brushes, one in ink), the rest
// lines, circles and arcs. Prints frames per second and draw calls per frame for several N, and the
// ratio of each to the empty drawing measured in the same run, so growth with the number of
// entities is visible. At the largest N the same drawing is also drawn as one object per entity
// (how the drawing scene drew lines before its line batches and fills and strokes before their
// area batches), and as the batches drew it before: the vertices of their hidden members (the
// centre lines of sketch strokes, among others) put outside the view, the fill and stroke batches
// drawn in the views that see them edge-on (front and right) and the line batches drawn whole there
// instead of by their spans, and both; for comparison in the same run. Then what the largest
// drawing sends to the GL in each view, by kind: the line segments held, those a pixel or less
// across and those sent in the view, the triangles drawn, those a pixel or less across, and those that can give no pixel whatever the
// view (hidden, of no length or area, of no opacity, or the exact copy of one drawn later in the
// same opaque draw; line batches left out of the frame are not counted), so that it is visible
// how much of a frame could be left out without changing its picture. The rounds that take
// turns also draw the largest drawing without its lines and without its fills and strokes, so that
// it is visible what each costs over a frame of the bodies alone. Last, the frames the window draws in one idle second with every view in one display
// mode, and in mixes of modes (none are wanted).
//
// With QUARVEL_BEFORE_BIN naming a build of the code before (/work/before/quarvel, say), the same
// rows are measured with it in a process of its own and printed after this build's, with the
// frame at the largest drawing against the empty one and the segments sent, now and before.
//
//   QUARVEL_BEFORE_BIN=/path/to/quarvel node bench/viewport-frames.mjs [frames per size]
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchApp, quarvelBinary } from '../e2e/harness.mjs';
import { newProjectWithContext } from '../e2e/app-helpers.mjs';
import { addDomeBodies } from './dome-bodies.mjs';
import { installMixedDrawing, measureNowAndBefore } from './window-bench.mjs';

const frames = Number(process.argv[2] ?? 20);
const loadAtStart = loadavg()[0];
const sizes = [0, 1000, 5000, 10000];
const modes = ['wireframe', 'shaded', 'rendered', 'semi', 'transparent', 'xray', 'paper'];
const mixes = [
  ['paper', 'shaded', 'wireframe', 'xray'],
  ['paper', 'paper', 'shaded', 'shaded'],
  ['rendered', 'semi', 'transparent', 'paper'],
];

async function runAll() {
const lines = [];
const log = (...parts) => lines.push(parts.join(' '));
const summary = {};
const app = await launchApp();
try {
  await newProjectWithContext(app);
  await app.page.evaluate(installMixedDrawing);
  // The one timing of every row: a first frame drawn and waited for, then `frameCount` frames with
  // the perspective view turned a little each, counting their draw calls.
  await app.page.evaluate(() => {
    globalThis.__benchTimeFrames = (frameCount) => {
      const { viewport } = globalThis.__ws;
      const renderer = viewport.renderer;
      const gl = renderer.getContext();
      const pixel = new Uint8Array(4);
      renderer.info.autoReset = false;
      viewport.render();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      let calls = 0;
      const t0 = performance.now();
      for (let f = 0; f < frameCount; f++) {
        renderer.info.reset();
        viewport.slots[1].cam.orbit(3, 0);
        viewport.render();
        // Reading one pixel waits for the GPU (here: the software rasteriser) to finish the frame.
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        calls += renderer.info.render.calls;
      }
      const ms = (performance.now() - t0) / frameCount;
      renderer.info.autoReset = true;
      return { msPerFrame: ms, callsPerFrame: calls / frameCount };
    };
  });

  // 20 bodies of 50,000 triangles: a 125 x 200 grid of quads, each bent into a shallow dome.
  await app.page.evaluate(addDomeBodies, {
    count: 20,
    nx: 125,
    ny: 200,
    columns: 5,
    step: [200, 150],
    cell: [1.2, 0.6],
    layer: 'Benchmark',
  });

  const results = [];
  for (const n of sizes) {
    const r = await app.page.evaluate(
      async ([count, frameCount]) => {
        const { doc } = globalThis.__ws;
        const have = doc.state.entities.length;
        const requests = globalThis.__mixedDrawingRequests(have, count);
        if (requests.length) doc.addEntities(requests, 'Benchmark');
        // Two frames tell the drawing the views' scale; what it then builds in idle time is waited for.
        const { viewport, drawingScene } = globalThis.__ws;
        viewport.render();
        viewport.render();
        while (drawingScene.relayPending || drawingScene.buildsPending) await new Promise((done) => setTimeout(done, 20));
        return { entities: doc.state.entities.length, ...globalThis.__benchTimeFrames(frameCount) };
      },
      [n, frames],
    );
    results.push(r);
  }
  // The largest drawing once more, drawn one object per entity as before the batches: each line,
  // and each batched fill or stroke as a mesh of its own in its colour, opacity and render order.
  const perEntity = await app.page.evaluate((frameCount) => {
    const { viewport, drawingScene } = globalThis.__ws;
    const batches = drawingScene.lineBatches;
    const areaBatches = drawingScene.areaBatches.map((b) => b.object);
    const LineSegments = batches[0].constructor;
    const Mesh = areaBatches[0].constructor;
    const Material = areaBatches[0].material.constructor;
    const Geometry = batches[0].geometry.constructor;
    const Attribute = batches[0].geometry.getAttribute('position').constructor;
    const singles = [];
    const materials = [];
    let entities = 0;
    for (const item of drawingScene.drawn) {
      entities++;
      const drawn = drawingScene.lineOf(item.entity.id);
      if (drawn) {
        const g = new Geometry();
        g.setAttribute('position', new Attribute(new Float32Array(item.segments), 3));
        const line = new LineSegments(g, drawn.material);
        line.renderOrder = drawn.renderOrder;
        singles.push(line);
      }
      for (const kind of ['fill', 'stroke']) {
        const area = drawingScene.areaOf(item.entity.id, kind);
        if (!area || !area.batched) continue;
        const g = new Geometry();
        g.setAttribute('position', new Attribute(area.triangles, 3));
        const material = new Material({ color: area.color, transparent: true, opacity: area.opacity, depthWrite: false, side: areaBatches[0].material.side });
        material.forceSinglePass = true;
        materials.push(material);
        const mesh = new Mesh(g, material);
        mesh.renderOrder = area.renderOrder;
        mesh.visible = area.visible;
        mesh.frustumCulled = false;
        singles.push(mesh);
      }
    }
    // Taken out of the scene while the singles stand in for them (each view sets the batches' visibility).
    const parents = [...batches, ...areaBatches].map((b) => [b, b.parent]);
    for (const [b, parent] of parents) parent.remove(b);
    drawingScene.group.add(...singles);
    const timed = globalThis.__benchTimeFrames(frameCount);
    drawingScene.group.remove(...singles);
    for (const l of singles) l.geometry.dispose();
    for (const m of materials) m.dispose();
    for (const [b, parent] of parents) parent.add(b);
    viewport.render();
    return { entities, ...timed };
  }, frames);

  // The largest drawing once more as the batches drew it before: with their hidden members'
  // vertices put outside the view (the GL must then clip, which llvmpipe does for whole runs of
  // primitives), with every fill and stroke batch drawn in views that see it edge-on, and both.
  // leftOut: 'drawing' (a frame of the bodies alone), 'lines' or 'areas' (the fill and stroke batches).
  const asBefore = (hiddenOutside, edgeOnDrawn, frameCount = frames, leftOut = null) =>
    app.page.evaluate(
      ([frameCount, hiddenOutside, edgeOnDrawn, leftOut]) => {
        const { viewport, drawingScene } = globalThis.__ws;
        drawingScene.group.visible = leftOut !== 'drawing';
        const left = leftOut === 'lines' ? drawingScene.lineBatches : leftOut === 'areas' ? drawingScene.areaBatches.map((b) => b.object) : [];
        const parents = left.map((b) => [b, b.parent]);
        for (const [b, parent] of parents) parent.remove(b);
        const kept = new Map();
        if (hiddenOutside) {
          const materials = new Set([...drawingScene.lineBatches.map((b) => b.material), ...drawingScene.areaBatches.map((b) => b.object.material)]);
          for (const m of materials) {
            const [compile, key] = [m.onBeforeCompile, m.customProgramCacheKey];
            kept.set(m, [compile, key]);
            m.onBeforeCompile = (shader, renderer) => {
              compile(shader, renderer);
              shader.vertexShader = shader.vertexShader.replace('gl_Position = vec4( 0.0, 0.0, 0.0, 1.0 )', 'gl_Position = vec4( 2.0, 2.0, 2.0, 1.0 )');
              shader.fragmentShader = shader.fragmentShader.replace('if ( vState > 2.5 ) discard;', '');
            };
            m.customProgramCacheKey = () => `${key.call(m)}-hidden-outside`;
            m.needsUpdate = true;
          }
        }
        if (edgeOnDrawn) {
          drawingScene.prepareView = () => {};
          for (const b of drawingScene.areaBatches) b.object.visible = true;
        }
        const timed = globalThis.__benchTimeFrames(frameCount);
        for (const [m, [compile, key]] of kept) {
          m.onBeforeCompile = compile;
          m.customProgramCacheKey = key;
          m.needsUpdate = true;
        }
        delete drawingScene.prepareView;
        for (const [b, parent] of parents) parent.add(b);
        drawingScene.group.visible = true;
        viewport.render();
        return { entities: [...drawingScene.drawn].length, ...timed };
      },
      [frameCount, hiddenOutside, edgeOnDrawn, leftOut],
    );
  const hiddenOutside = await asBefore(true, false);
  const edgeOnDrawn = await asBefore(false, true);
  const bothAsBefore = await asBefore(true, true);
  // The load of this machine changes within seconds, so the rows above, timed one after the other,
  // can be far apart for that alone. Here the largest drawing now, as before, and hidden (a frame
  // of the bodies alone, as with the empty drawing) take turns in short rounds; each ratio is the
  // median over the rounds of ratios timed seconds apart.
  const rounds = 7;
  const perRound = Math.max(2, Math.round(frames / 3));
  const turns = { now: [], before: [], hidden: [], noLines: [], noAreas: [] };
  for (let r = 0; r < rounds; r++) {
    turns.now.push((await asBefore(false, false, perRound)).msPerFrame);
    turns.before.push((await asBefore(true, true, perRound)).msPerFrame);
    turns.hidden.push((await asBefore(false, false, perRound, 'drawing')).msPerFrame);
    turns.noLines.push((await asBefore(false, false, perRound, 'lines')).msPerFrame);
    turns.noAreas.push((await asBefore(false, false, perRound, 'areas')).msPerFrame);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const ratioOf = (a, b) => median(a.map((v, i) => v / b[i]));

  const base = results[0];
  summary.largestAgainstEmpty = results[results.length - 1].msPerFrame / base.msPerFrame;
  summary.largestMs = results[results.length - 1].msPerFrame;
  summary.emptyMs = base.msPerFrame;
  summary.nowAgainstHidden = ratioOf(turns.now, turns.hidden);
  const row = (label, r) =>
    `${label.padEnd(22)}${String(r.entities).padStart(8)}  ${r.msPerFrame.toFixed(1).padStart(8)}  ${(1000 / r.msPerFrame).toFixed(1).padStart(6)}  ${r.callsPerFrame
      .toFixed(0)
      .padStart(11)}  ${(r.msPerFrame / base.msPerFrame).toFixed(2).padStart(10)}  ${(r.callsPerFrame / base.callsPerFrame).toFixed(2).padStart(11)}  ${String(
      Math.round(r.callsPerFrame - base.callsPerFrame),
    ).padStart(10)}`;
  log('                      entities  ms/frame  fps     calls/frame  time ratio  calls ratio  calls more');
  for (const r of results) log(row('batched', r));
  log(row('one object per entity', perEntity));
  log(row('hidden ones outside', hiddenOutside));
  log(row('edge-on ones drawn', edgeOnDrawn));
  log(row('both as before', bothAsBefore));
  const last = results[results.length - 1];
  log(
    `batched against one object per entity at ${last.entities}: ${(perEntity.msPerFrame / last.msPerFrame).toFixed(2)}x the frame time, ${(perEntity.callsPerFrame / last.callsPerFrame).toFixed(1)}x the draw calls`,
  );
  log(
    `at ${last.entities}, the frame time as before against now: hidden members outside the view ${(hiddenOutside.msPerFrame / last.msPerFrame).toFixed(2)}x, edge-on batches drawn ${(edgeOnDrawn.msPerFrame / last.msPerFrame).toFixed(2)}x, both ${(bothAsBefore.msPerFrame / last.msPerFrame).toFixed(2)}x`,
  );
  log(
    `taking turns in ${rounds} rounds of ${perRound} frames at ${last.entities}: now ${median(turns.now).toFixed(1)} ms, as before ${median(turns.before).toFixed(1)} ms, drawing hidden ${median(turns.hidden).toFixed(1)} ms; now against hidden ${ratioOf(turns.now, turns.hidden).toFixed(2)}x, as before against hidden ${ratioOf(turns.before, turns.hidden).toFixed(2)}x, as before against now ${ratioOf(turns.before, turns.now).toFixed(2)}x`,
  );
  log(
    `  against hidden, the drawing without its lines ${ratioOf(turns.noLines, turns.hidden).toFixed(2)}x (${median(turns.noLines).toFixed(1)} ms), without its fills and strokes ${ratioOf(turns.noAreas, turns.hidden).toFixed(2)}x (${median(turns.noAreas).toFixed(1)} ms)`,
  );
  log(`(20 mesh bodies of 50,000 triangles each in every row; four views; Xvfb with llvmpipe; machine load ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} now)`);

  // What the largest drawing sends in each view (see the header).
  const census = await app.page.evaluate(() => {
    const { viewport, drawingScene } = globalThis.__ws;
    const kinds = ['top', 'perspective', 'front', 'right'];
    const lines = [];
    let hidden = 0;
    let noLength = 0;
    let copies = 0;
    for (const b of drawingScene.lineBatches) {
      // A batch none of whose members is drawn is left out of every frame (see line-batch.ts).
      if (!b.visible) continue;
      const g = b.geometry;
      const p = g.getAttribute('position').array;
      const s = g.getAttribute('aState').array;
      const n = g.drawRange.count;
      const later = new Set();
      // From the end: a segment drawn again later in the same opaque draw, in the same state, gives nothing.
      for (let v = n - 2; v >= 0; v -= 2) {
        if (s[v] > 2.5) {
          hidden++;
          continue;
        }
        if (p[3 * v] === p[3 * v + 3] && p[3 * v + 1] === p[3 * v + 4] && p[3 * v + 2] === p[3 * v + 5]) noLength++;
        const key = `${s[v]}:${p.subarray(3 * v, 3 * v + 6).join(',')}`;
        if (b.material.opacity === 1 && later.has(key)) copies++;
        else later.add(key);
        lines.push(p.subarray(3 * v, 3 * v + 6));
      }
    }
    const areas = [];
    let noArea = 0;
    let noOpacity = 0;
    let hiddenTriangles = 0;
    for (const batch of drawingScene.areaBatches) {
      const g = batch.object.geometry;
      const p = g.getAttribute('position').array;
      const c = g.getAttribute('aColor').array;
      for (const m of batch.list) {
        const kind = m.kind === 'fill' ? 'fill' : m.style.brush;
        for (let v = m.start; v < m.start + m.count; v += 3) {
          const a = c[4 * v + 3];
          if (a < 0) hiddenTriangles++;
          else if (a === 0) noOpacity++;
          const t = p.subarray(3 * v, 3 * v + 9);
          if ((t[3] - t[0]) * (t[7] - t[1]) - (t[4] - t[1]) * (t[6] - t[0]) === 0) noArea++;
          areas.push({ batch, kind, t });
        }
      }
    }
    const views = [];
    viewport.slots.forEach((slot, i) => {
      const rect = viewport.rects[i];
      const cam = slot.cam.update(rect.width / rect.height);
      cam.updateMatrixWorld();
      viewport.prepareView(i, cam, rect.height, slot.mode);
      // What the drawing sends in this view as readied (a view that sees a line batch edge-on draws it by its spans).
      const renderer = viewport.renderer;
      renderer.info.autoReset = false;
      renderer.info.reset();
      renderer.render(drawingScene.group, cam);
      const sent = renderer.info.render.lines;
      renderer.info.autoReset = true;
      const m = cam.projectionMatrix.clone().multiply(cam.matrixWorldInverse).elements;
      const screen = (q, k) => {
        const w = m[3] * q[k] + m[7] * q[k + 1] + m[11] * q[k + 2] + m[15];
        return [(((m[0] * q[k] + m[4] * q[k + 1] + m[8] * q[k + 2] + m[12]) / w + 1) / 2) * rect.width, (((m[1] * q[k] + m[5] * q[k + 1] + m[9] * q[k + 2] + m[13]) / w + 1) / 2) * rect.height];
      };
      let short = 0;
      for (const q of lines) {
        const [ax, ay] = screen(q, 0);
        const [bx, by] = screen(q, 3);
        if (Math.hypot(bx - ax, by - ay) <= 1) short++;
      }
      const byKind = {};
      let small = 0;
      let drawn = 0;
      for (const { batch, kind, t } of areas) {
        if (!batch.object.visible) continue;
        drawn++;
        byKind[kind] = (byKind[kind] ?? 0) + 1;
        const [a, b, c] = [0, 3, 6].map((k) => screen(t, k));
        if (Math.abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2 <= 1) small++;
      }
      views.push({ kind: kinds[i], px: `${rect.width}x${rect.height}`, segments: lines.length, sent, short, triangles: drawn, small, byKind });
    });
    viewport.render();
    const lineVertices = drawingScene.lineBatches.reduce((n, b) => n + b.geometry.getAttribute('position').count, 0);
    return { hidden, noLength, copies, noArea, noOpacity, hiddenTriangles, views, lineVertices };
  });
  log(`\nsent per view at ${last.entities} entities (line segments held, of them a pixel long or less, segments sent; triangles drawn, of them of a pixel or less in area)`);
  summary.segments = census.views.reduce((n, v) => n + v.sent, 0);
  summary.short = census.views.reduce((n, v) => n + v.short, 0);
  summary.lineVertices = census.lineVertices;
  for (const v of census.views) {
    const kinds = Object.entries(v.byKind).map(([k, n]) => `${k} ${n}`).join(', ');
    log(`  ${v.kind.padEnd(12)} ${v.px.padStart(8)} px  ${String(v.segments).padStart(7)} segments, ${String(v.short).padStart(7)} short, ${String(v.sent).padStart(7)} sent  ${String(v.triangles).padStart(7)} triangles, ${String(v.small).padStart(7)} small${kinds ? ` (${kinds})` : ''}`);
  }
  log(
    `  giving no pixel in any view: ${census.hidden} hidden segments (drawn as one point), ${census.noLength} of no length, ${census.copies} exact copies of a segment drawn later in the same opaque draw; ${census.hiddenTriangles} hidden triangles, ${census.noArea} of no area, ${census.noOpacity} of no opacity`,
  );

  // Idle: frames drawn in one second with nothing happening, per display mode and mix of modes.
  await app.page.evaluate(() => {
    const { viewport } = globalThis.__ws;
    globalThis.__benchFrames = 0;
    viewport.afterRender.push(() => globalThis.__benchFrames++);
  });
  log('\nidle frames in one second (views top, perspective, front, right)');
  for (const set of [...modes.map((m) => [m, m, m, m]), ...mixes]) {
    await app.page.evaluate((list) => {
      const { viewport } = globalThis.__ws;
      list.forEach((m, slot) => viewport.setDisplayMode(slot, m));
    }, set);
    // Let the frames the switch asked for be drawn, then count.
    await new Promise((r) => setTimeout(r, 500));
    await app.page.evaluate(() => (globalThis.__benchFrames = 0));
    await new Promise((r) => setTimeout(r, 1000));
    const n = await app.page.evaluate(() => globalThis.__benchFrames);
    log(`  ${set.join(' / ').padEnd(42)} ${String(n).padStart(4)} frames`);
  }
} finally {
  await app.dispose();
}
return { lines, summary };
}

const { now, before } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
for (const l of now.lines) console.log(l);
if (before) {
  console.log(`\n---- the build before: ${process.env.QUARVEL_BEFORE_BIN} ----`);
  for (const l of before.lines) console.log(l);
  const s = (r) => r.summary;
  console.log('\nnow against before, at the largest drawing:');
  console.log(`  frame against the empty drawing's (rows timed one after the other): now ${s(now).largestAgainstEmpty.toFixed(2)}x, before ${s(before).largestAgainstEmpty.toFixed(2)}x`);
  console.log(`  frame against the bodies alone (rounds taking turns):              now ${s(now).nowAgainstHidden.toFixed(2)}x, before ${s(before).nowAgainstHidden.toFixed(2)}x`);
  console.log(`  ms per frame: now ${s(now).largestMs.toFixed(1)}, before ${s(before).largestMs.toFixed(1)}; empty drawing now ${s(now).emptyMs.toFixed(1)}, before ${s(before).emptyMs.toFixed(1)}`);
  console.log(`  line segments sent per frame (all views): now ${s(now).segments}, before ${s(before).segments}; of a pixel or less: now ${s(now).short}, before ${s(before).short}`);
  console.log(`  line vertices held: now ${s(now).lineVertices}, before ${s(before).lineVertices}`);
}
