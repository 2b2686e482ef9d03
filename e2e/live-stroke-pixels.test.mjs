// The stroke being drawn, in WebGL in a plain browser (Debian's chromium, headless) and in the real
// window of quarvel (its Chromium engine under Xvfb), both loading the page modules from Vite's dev
// server on the loopback address: long strokes of several brushes drawn sample by sample, with frames
// in between, look pixel for pixel like the same stroke drawn at once. The pictures are kept in
// .artefacts/live-stroke/ (the window's with the prefix "window-").
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { artefactsDir, quarvelBinary } from './harness.mjs';
import { keepPicture, shootInBothEngines } from './page-shots.mjs';
import { chromiumPath } from './page-server.mjs';

const shotsDir = join(artefactsDir, 'live-stroke');
let plain;
let inWindow;

function keep(prefix, shots) {
  for (const s of shots) {
    keepPicture(shotsDir, `${prefix}${s.brush}-grown`, s.grown);
    keepPicture(shotsDir, `${prefix}${s.brush}-at-once`, s.drawn);
  }
  return shots;
}

const shoot = (page) =>
  page.evaluate(async () => {
    const m = await import('/e2e/fixtures/live-stroke-page.ts');
    return m.shootLiveStrokes();
  });

before(async () => {
  ({ inWindow, plain } = await shootInBothEngines(async (page, prefix) => keep(prefix, await shoot(page))));
});

function checks(shots) {
  test('a long stroke drawn move by move looks exactly like the same stroke drawn at once', () => {
    for (const s of shots()) {
      assert.ok(s.covered > 2000, `${s.brush} covers ${s.covered} pixels`);
      assert.equal(s.differing, 0, `${s.brush}: ${s.differing} pixels differ`);
    }
  });
}

describe('live stroke in a plain browser', { skip: chromiumPath ? false : 'chromium is not installed' }, () => {
  checks(() => plain);
});

describe('live stroke in the real window', { skip: existsSync(quarvelBinary) ? false : 'quarvel is not built' }, () => {
  checks(() => inWindow);
});
