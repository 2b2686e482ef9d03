// The tool-path preview in the real window's workspace: a plate and two holes drawn with typed
// commands, an outside contour of the plate and a pocket of the holes computed with the geometry
// kernel's offsets as the CAM panel computes them, and drawn by the CAM layer in the views over
// the drawing. Screenshots: .artefacts/cam-layer-workspace-*.png.
//
// The workspace does not create its CAM layer yet, so the test adds one as a workspace piece the
// way the workspace will (layer group into the viewport's scene, a render on every change). To
// load the layer's module the window loads the application from Vite's dev
// server on the loopback address instead of its embedded files; everything else (host, bridge,
// kernel process, engine) is the real program.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchApp, quarvelBinary } from './harness.mjs';
import { newDefaultProject, passFirstStart, settledViews, withApp } from './app-helpers.mjs';
import { servePageModules } from './page-server.mjs';

let server;
let app;

/** Types a line into the command line the way a person does: the characters, then Enter. */
async function typeLine(text) {
  await app.page.keyboard.type(text);
  await app.page.keyboard.press('Enter');
  // The command line empties its input once it has taken the line.
  await app.page.waitForFunction(() => document.querySelector('.cmd-input').value === '', null, { timeout: 30000 });
}


/** Pixels of the top view (slot 0) within 40 (summed over the channels) of each colour. */
async function topViewCounts(colors) {
  const box = await app.page.evaluate(() => {
    const r = document.querySelectorAll('.vp-frame')[0].getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  const png = (await app.page.screenshot({ clip: box })).toString('base64');
  return app.page.evaluate(
    async ([b64, wanted]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      const out = {};
      // The thin contour line rarely sits on a pixel row: antialiasing spreads it over two rows at
      // part strength, so it counts where a pixel lies on the way from the view background to its
      // colour (at least 30 % of the way). The pocket's broad rings are counted by exact colour, so
      // that the red x axis never passes for orange.
      const bg = [0x10, 0x11, 0x14];
      for (const [name, hex] of Object.entries(wanted)) {
        const rgb = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
        const dir = rgb.map((v, k) => v - bg[k]);
        const len2 = dir.reduce((a, v) => a + v * v, 0);
        let n = 0;
        for (let i = 0; i < d.length; i += 4) {
          const rel = [d[i] - bg[0], d[i + 1] - bg[1], d[i + 2] - bg[2]];
          const a = name === 'contour' ? Math.min(1, (rel[0] * dir[0] + rel[1] * dir[1] + rel[2] * dir[2]) / len2) : 1;
          if (a < 0.3) continue;
          const miss = rel.reduce((sum, v, k) => sum + Math.abs(v - a * dir[k]), 0);
          if (miss < 40) n++;
        }
        out[name] = n;
      }
      return out;
    },
    [png, colors],
  );
}

const colors = { contour: '#4fb3ff', pocket: '#ff8a3d' };

describe('tool-path preview in the workspace', { skip: existsSync(quarvelBinary) ? false : 'quarvel is not built' }, () => {
  let computed;
  let plain;

  before(async () => {
    server = await servePageModules();
    app = await launchApp();
    await app.page.goto(`${server.origin}/web/index.html`);
    await passFirstStart(app);
    // One CAM layer per workspace, in the viewport's scene, rendering on its changes.
    await app.page.evaluate(async () => {
      const { CamLayer } = await import('/web/machining/cam-layer.ts');
      globalThis.__quarvelApp.addWorkspacePiece({
        name: 'CAM layer',
        build: (ctx) => {
          const layer = new CamLayer();
          layer.onChange = () => ctx.viewport.requestRender();
          ctx.viewport.addToScene(layer.group);
          globalThis.__camLayer = layer;
          return { dispose: () => layer.dispose() };
        },
      });
    });
  });

  after(async () => {
    await app?.dispose();
    await server?.close();
  });

  test('a plate and two holes drawn with typed commands', async () => {
    await newDefaultProject(app);
    await app.page.mouse.move(400, 300);
    await typeLine('Rechteck');
    await typeLine('150;100');
    await typeLine('850;500');
    await typeLine('Kreis');
    await typeLine('600;300');
    await typeLine('120');
    await typeLine('Kreis');
    await typeLine('320;300');
    await typeLine('80');
    assert.deepEqual(await withApp(app, (a) => a.doc.drawing.entities.map((e) => e.curve.type)), ['polyline', 'circle', 'circle']);
    // Home zooms to the drawing; the command line keeps the keys while it has the focus.
    await app.page.evaluate(() => document.activeElement?.blur());
    await app.page.keyboard.press('Home');
    await settledViews(app);
    plain = await topViewCounts(colors);
    assert.equal(plain.pocket, 0, 'nothing orange before the paths are drawn');
  });

  test('contour and pocket computed with the kernel offsets run a tool radius outside and inside', async () => {
    computed = await app.page.evaluate(async () => {
      const a = globalThis.__quarvelApp.app;
      const { geometryWorker } = await import('/web/kernel/geometry-worker-client.ts');
      const { kernelCamOffset } = await import('/web/machining/kernel-offset.ts');
      const { computeToolpath } = await import('/web/machining/toolpath-2d.ts');
      const job = await import('/web/machining/cam-job.ts');
      const { makeTool } = await import('/web/machining/tools.ts');
      const mill = makeTool('endmill', 'em6', 1);
      const stock = job.defaultStock();
      const machine = job.defaultMachineSettings();
      const [plate, big, small] = a.doc.drawing.entities;
      const offset = kernelCamOffset(geometryWorker.call.bind(geometryWorker));
      const values = { rpm: 18000, feed: 1200, plungeFeed: 300, stepdown: 6 };
      const contour = { ...job.newOperation('contour', mill, stock, 'k1', 0), ...values, targets: [plate.id] };
      const pocket = { ...job.newOperation('pocket', mill, stock, 't1', 1), ...values, depth: 5, stepover: 5, targets: [big.id, small.id] };
      const c = await computeToolpath({ op: contour, tool: mill, curves: [plate.curve], machine, offset });
      const p = await computeToolpath({ op: pocket, tool: mill, curves: [big.curve, small.curve], machine, offset });
      globalThis.__camLayer.setPaths(
        [
          { moves: c.moves, color: contour.color, strong: false },
          { moves: p.moves, color: pocket.color, strong: true },
        ],
        stock.thickness,
      );
      const cuts = (r, z) => r.moves.filter((m) => m.t !== 'rapid' && Math.abs(m.to[2] - z) < 1e-6).map((m) => m.to);
      return {
        warnings: [...c.warnings, ...p.warnings],
        contourAtDepth: cuts(c, -18),
        pocketAtDepth: cuts(p, -5),
        colors: [contour.color, pocket.color],
        inScene: globalThis.__camLayer.group.parent?.type ?? null,
      };
    });
    assert.deepEqual(computed.warnings, []);
    assert.deepEqual(computed.colors, [colors.contour, colors.pocket]);
    assert.equal(computed.inScene, 'Scene');
    // Outside the 700 x 400 plate by the tool radius: every point 3 mm from its outline.
    assert.ok(computed.contourAtDepth.length >= 4);
    for (const [x, y] of computed.contourAtDepth) {
      const dx = Math.max(150 - x, 0, x - 850);
      const dy = Math.max(100 - y, 0, y - 500);
      assert.ok(Math.abs(Math.hypot(dx, dy) - 3) < 0.01, `contour point ${x}, ${y}`);
    }
    // Pocket rings inside the holes, none closer than the tool radius to their edges.
    const holes = [[600, 300, 120], [320, 300, 80]];
    const radii = holes.map(() => []);
    for (const [x, y] of computed.pocketAtDepth) {
      const k = holes.findIndex(([cx, cy, r]) => Math.hypot(x - cx, y - cy) < r);
      assert.ok(k >= 0, `pocket point ${x}, ${y} outside both holes`);
      radii[k].push(Math.hypot(x - holes[k][0], y - holes[k][1]));
    }
    holes.forEach(([, , r], k) => assert.ok(Math.abs(Math.max(...radii[k]) - (r - 3)) < 0.01, `outer ring of hole ${k + 1}`));
  });

  test('the views draw both paths over the drawing', async () => {
    await settledViews(app);
    await app.screenshot('cam-layer-workspace-1-paths');
    const shown = await topViewCounts(colors);
    assert.ok(shown.contour > plain.contour + 500, `contour ${plain.contour} -> ${shown.contour}`);
    assert.ok(shown.pocket > 500, `pocket ${shown.pocket}`);
    // Hidden paths leave the drawing as it was.
    await app.page.evaluate(() => {
      globalThis.__camLayer.pathsVisible = false;
    });
    await settledViews(app);
    const hidden = await topViewCounts(colors);
    assert.equal(hidden.pocket, 0);
    await app.screenshot('cam-layer-workspace-2-hidden');
  });
});
