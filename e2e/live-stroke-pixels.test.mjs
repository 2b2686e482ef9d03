// The stroke being drawn, in WebGL in a plain browser (Debian's chromium, headless) and in the real
// window of quarvel (its Chromium engine under Xvfb), both loading the page modules from Vite's dev
// server on the loopback address: long strokes of several brushes drawn sample by sample, with frames
// in between, look pixel for pixel like the same stroke drawn at once. The pictures are kept in
// .artefacts/live-stroke/ (the window's with the prefix "window-").
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artefactsDir, launchApp, quarvelBinary } from './harness.mjs';
import { chromiumPath, launchChromium, servePageModules } from './page-server.mjs';

const shotsDir = join(artefactsDir, 'live-stroke');
let server;
let browser;
let plain;
let inWindow;

function keep(prefix, shots) {
  mkdirSync(shotsDir, { recursive: true });
  for (const s of shots) {
    writeFileSync(join(shotsDir, `${prefix}${s.brush}-grown.png`), Buffer.from(s.grown.split(',')[1], 'base64'));
    writeFileSync(join(shotsDir, `${prefix}${s.brush}-at-once.png`), Buffer.from(s.drawn.split(',')[1], 'base64'));
  }
  return shots;
}

const shoot = (page) =>
  page.evaluate(async () => {
    const m = await import('/e2e/fixtures/live-stroke-page.ts');
    return m.shootLiveStrokes();
  });

before(async () => {
  server = await servePageModules();
  const fixture = `${server.origin}/web/index.html`;
  if (existsSync(quarvelBinary)) {
    const app = await launchApp();
    try {
      await app.page.goto(fixture);
      inWindow = keep('window-', await shoot(app.page));
    } finally {
      await app.dispose();
    }
  }
  if (!chromiumPath) return;
  browser = await launchChromium({ webgl: true });
  const page = await browser.newPage();
  await page.goto(fixture);
  plain = keep('', await shoot(page));
});

after(async () => {
  await browser?.close();
  await server?.close();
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
