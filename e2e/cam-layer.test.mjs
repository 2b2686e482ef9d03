// The tool-path preview drawn with WebGL over a drawing: an outside contour of a plate and a pocket
// of its two holes, computed as the CAM panel computes them, in their operation colours above the
// drawing's lines, rapids dashed grey. Drawn twice: in a plain browser (Debian's chromium,
// headless) and in the real window of quarvel (its Chromium 102 engine under Xvfb), both loading
// the page modules from Vite's dev server on the loopback address. The pictures are kept in
// .artefacts/cam-layer/.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artefactsDir, launchApp, quarvelBinary } from './harness.mjs';
import { chromiumPath, launchChromium, servePageModules } from './page-server.mjs';
const shotsDir = join(artefactsDir, 'cam-layer');

let server;
let browser;
let shot;
let windowShot;

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (rgba, rgb, tol) => rgb.every((v, i) => Math.abs(rgba[i] - v) <= tol);

function keep(name, dataUrl) {
  mkdirSync(shotsDir, { recursive: true });
  writeFileSync(join(shotsDir, `${name}.png`), Buffer.from(dataUrl.split(',')[1], 'base64'));
}

before(async () => {
  server = await servePageModules();
  const fixture = `${server.origin}/web/index.html`;
  if (existsSync(quarvelBinary)) {
    const app = await launchApp();
    try {
      await app.page.goto(fixture);
      windowShot = await app.page.evaluate(async () => {
        const m = await import('/e2e/fixtures/cam-layer-page.ts');
        return { ...(await m.shootCamLayer()), agent: navigator.userAgent };
      });
      keep('window-top-view', windowShot.png);
      keep('window-perspective', windowShot.perspectivePng);
    } finally {
      await app.dispose();
    }
  }
  if (!chromiumPath) return;
  browser = await launchChromium({ webgl: true });
  const page = await browser.newPage();
  await page.goto(fixture);
  shot = await page.evaluate(async () => {
    const m = await import('/e2e/fixtures/cam-layer-page.ts');
    return m.shootCamLayer();
  });
  keep('top-view', shot.png);
  keep('perspective', shot.perspectivePng);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function checks(get) {
  test('the contour runs in its colour a tool radius outside the plate, the pocket rings inside the hole', () => {
    const { probes: p, colors } = get();
    assert.ok(near(p.background, hex('#1e1f22'), 2), `background ${p.background}`);
    // The weak contour is drawn at 0.8 opacity, but its three passes lie on top of each other.
    for (const name of ['contourBottom', 'contourLeft']) {
      assert.ok(near(p[name], hex(colors.contour), 12), `${name} ${p[name]}`);
    }
    assert.ok(near(p.pocketOuterRing, hex(colors.pocket), 6), `pocket ring ${p.pocketOuterRing}`);
    assert.ok(p.plateEdge[0] > 200 && p.plateEdge[1] > 200 && p.plateEdge[2] > 200, `drawing line ${p.plateEdge}`);
    assert.ok(near(p.plateInside, hex('#1e1f22'), 2), `inside the plate nothing is drawn ${p.plateInside}`);
  });

  test('every kind of line shows: contour, pocket and the dashed rapids', () => {
    const { counts, probes } = get();
    assert.ok(counts.contour > 4 * 200, `contour pixels ${counts.contour}`);
    assert.ok(counts.pocket > 4 * 100, `pocket pixels ${counts.pocket}`);
    assert.ok(counts.rapid > 20, `rapid pixels ${counts.rapid}`);
    assert.ok(counts.rapidBetweenHoles > 15, `rapid between the holes ${counts.rapidBetweenHoles}`);
    assert.ok(probes.changes[0] >= 3, 'every change asked for a render');
  });
}

describe('tool-path preview in a plain browser', { skip: chromiumPath ? false : 'chromium is not installed' }, () => {
  checks(() => shot);
});

describe('tool-path preview in the real window', { skip: existsSync(quarvelBinary) ? false : 'quarvel is not built' }, () => {
  test('runs in the window\'s own engine', () => {
    assert.match(windowShot.agent, /QtWebEngine/);
  });
  checks(() => windowShot);
});
