// Drawing by zoom, with WebGL in a plain browser (Debian's chromium, headless) and in the real
// window of quarvel (its Chromium engine under Xvfb), both loading the page modules from Vite's dev
// server on the loopback address: a drawing of 3,000 curves of every kind, in views from the whole
// drawing to a close one, drawn tessellated for the view's scale and at full detail (the oracle),
// each at eight times the canvas size and read back at the canvas size (at the canvas size itself
// the full tessellation's pieces of a pixel or less leave gaps the exact curves do not have).
// What the view draws lies on the oracle's pixels: no drawn pixel of either picture is more than
// a pixel away from one of the other; each pixel is within a few levels of what the oracle shows
// there moved by at most the quarter pixel a drawn line may stray, but on under 1 % of pixels
// (the oracle itself moved by a quarter pixel changes many times more, which is why the pictures
// are not compared unmoved); and the farther out the view, the fewer vertices it sends.
// The figures of every comparison are printed. The pictures are kept in .artefacts/zoom-pixels/
// (the window's with the prefix "window-").
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { artefactsDir, quarvelBinary } from './harness.mjs';
import { keepPicture, shootInBothEngines } from './page-shots.mjs';
import { chromiumPath } from './page-server.mjs';

const shotsDir = join(artefactsDir, 'zoom-pixels');
let plain;
let inWindow;

const shoot = async (page, prefix) => {
  const shots = await page.evaluate(async () => {
    const m = await import('/e2e/fixtures/zoom-pixels-page.ts');
    return m.shootZoomLevels();
  });
  for (const s of shots) {
    const name = s.view.replace(/[^a-z]+/g, '-');
    keepPicture(shotsDir, `${prefix}${name}-by-zoom`, s.png);
    keepPicture(shotsDir, `${prefix}${name}-full-detail`, s.pngFull);
    keepPicture(shotsDir, `${prefix}${name}-by-zoom-centre`, s.crop);
    keepPicture(shotsDir, `${prefix}${name}-full-detail-centre`, s.cropFull);
    const { png, pngFull, crop, cropFull, ...figures } = s;
    console.log(`${prefix || 'browser-'}${name}: ${JSON.stringify(figures)}`);
  }
  return shots;
};

before(async () => {
  ({ inWindow, plain } = await shootInBothEngines(shoot));
});

function checks(shots) {
  test('every view drawn for its scale draws where the full-detail picture draws, within a pixel', () => {
    for (const s of shots()) {
      const pixels = s.width * s.height;
      const info = `${s.view} (level ${s.level}, ${s.sent} of ${s.sentFull} vertices, ${s.drawn} pixels drawn)`;
      assert.ok(s.drawn > pixels / 50, `the view shows the drawing: ${info}`);
      // Nothing of the drawing is lost, and nothing is drawn where the exact curves are not.
      assert.ok(s.strayFull <= pixels / 10000, `${s.strayFull} pixels of the full detail lost: ${info}`);
      assert.ok(s.strayZoomed <= pixels / 10000, `${s.strayZoomed} pixels drawn away from the full detail: ${info}`);
    }
  });

  test('every view drawn for its scale differs from the full detail by at most a few levels on under 1 % of pixels', () => {
    for (const s of shots()) {
      const pixels = s.width * s.height;
      const info = `${s.view} (level ${s.level}): ${JSON.stringify(s.beyondQuarterPixel)} beyond the quarter pixel, ${JSON.stringify(s.fullMovedQuarterPixel)} in the full detail moved by it`;
      // Lines may lie a quarter pixel off the exact curve, so each pixel is held against what the
      // full-detail picture shows there moved by up to that much; beyond it, a few levels only.
      assert.ok(s.beyondQuarterPixel[4] < pixels / 100, `more than 4 levels: ${info}`);
      assert.ok(s.beyondQuarterPixel[32] <= pixels / 10000, `more than 32 levels: ${info}`);
    }
  });

  test('the farther out the view, the fewer vertices it sends; a close view is drawn at full detail', () => {
    const byName = new Map(shots().map((s) => [s.view, s]));
    const whole = byName.get('top, whole drawing');
    const quarter = byName.get('top, a quarter');
    const close = byName.get('top, close');
    assert.ok(whole.sent < whole.sentFull / 3, `whole drawing: ${whole.sent} of ${whole.sentFull}`);
    assert.ok(whole.sent < quarter.sent && quarter.sent < close.sent, `${whole.sent} < ${quarter.sent} < ${close.sent}`);
    assert.equal(close.level, 0);
    assert.equal(close.sent, close.sentFull);
    assert.deepEqual(close.differing, { 2: 0, 4: 0, 8: 0, 32: 0 });
  });
}

describe('drawing by zoom in a plain browser', { skip: chromiumPath ? false : 'chromium is not installed' }, () => {
  checks(() => plain);
});

describe('drawing by zoom in the real window', { skip: existsSync(quarvelBinary) ? false : 'quarvel is not built' }, () => {
  checks(() => inWindow);
});
