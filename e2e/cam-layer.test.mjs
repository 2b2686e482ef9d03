// The tool-path preview drawn with WebGL over a drawing: an outside contour of a plate and a pocket
// of its two holes, computed as the CAM panel computes them, in their operation colours above the
// drawing's lines, rapids dashed grey. Drawn twice: in a plain browser (Debian's chromium,
// headless) and in the real window of quarvel (its Chromium 102 engine under Xvfb), both loading
// the page modules from Vite's dev server on the loopback address. The pictures are kept in
// .artefacts/cam-layer/.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { artefactsDir, quarvelBinary } from './harness.mjs';
import { keepPicture, shootInBothEngines } from './page-shots.mjs';
import { chromiumPath } from './page-server.mjs';
const shotsDir = join(artefactsDir, 'cam-layer');

let shot;
let windowShot;

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (rgba, rgb, tol) => rgb.every((v, i) => Math.abs(rgba[i] - v) <= tol);

before(async () => {
  ({ inWindow: windowShot, plain: shot } = await shootInBothEngines(async (page, prefix) => {
    const s = await page.evaluate(async () => {
      const m = await import('/e2e/fixtures/cam-layer-page.ts');
      return { ...(await m.shootCamLayer()), agent: navigator.userAgent };
    });
    keepPicture(shotsDir, `${prefix}top-view`, s.png);
    keepPicture(shotsDir, `${prefix}perspective`, s.perspectivePng);
    return s;
  }));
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
