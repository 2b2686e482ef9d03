// Scene layers drawn with WebGL in a plain browser (Debian's chromium, headless) and in the real
// window of quarvel (its Chromium 102 engine under Xvfb), both loading the page modules from Vite's
// dev server on the loopback address: a body in each of the seven display modes and a drawing with
// a dimension, a filled ring, a pencil stroke, overlapping ink strokes, and selected and hidden lines,
// fills and strokes, checked by pixel probes; and a drawing in the four usual views, each drawn as
// the viewport readies it and with every fill and stroke drawn, compared pixel by pixel.
// The pictures are kept in .artefacts/scene-pixels/ (the window's with the prefix "window-").
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { artefactsDir, quarvelBinary } from './harness.mjs';
import { keepPicture, shootInBothEngines } from './page-shots.mjs';
import { chromiumPath } from './page-server.mjs';
const shotsDir = join(artefactsDir, 'scene-pixels');

/** The shots of one engine: {modes: Map of mode -> shot, drawing}. */
let plain;
let inWindow;

const lum = ([r, g, b]) => (r + g + b) / 3;
const near = (a, b, tol) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= tol);

const keep = (name, dataUrl) => keepPicture(shotsDir, name, dataUrl);

const shoot = (page) =>
  page.evaluate(async () => {
    const m = await import('/e2e/fixtures/scene-pixels-page.ts');
    return { modes: m.shootDisplayModes(), drawing: m.shootDrawing(), edgeOn: m.shootEdgeOn(), agent: navigator.userAgent };
  });

function kept(result, prefix) {
  for (const s of result.modes) keep(`${prefix}body-${s.mode}`, s.png);
  keep(`${prefix}drawing`, result.drawing.png);
  return { modes: new Map(result.modes.map((s) => [s.mode, s])), drawing: result.drawing, edgeOn: result.edgeOn, agent: result.agent };
}

before(async () => {
  ({ inWindow, plain } = await shootInBothEngines(async (page, prefix) => kept(await shoot(page), prefix)));
});

/** The same probes for the shots of one engine. */
function checks(shots) {
  test('a body shows in each display mode as that mode draws it', () => {
    const get = (mode) => shots().modes.get(mode);
    const shaded = get('shaded');
    // wireframe: no surface on the top face, only lines elsewhere
    assert.ok(near(get('wireframe').face, get('wireframe').background, 3), `wireframe ${get('wireframe').face}`);
    for (const mode of ['shaded', 'rendered', 'semi']) {
      assert.ok(Math.abs(lum(get(mode).face) - lum(get(mode).background)) > 30, `${mode} ${get(mode).face}`);
    }
    assert.ok(lum(get('rendered').face) > lum(shaded.face), 'rendered is whiter than shaded');
    assert.ok(lum(get('semi').face) < lum(shaded.face), 'semi lets the background through');
    for (const mode of ['transparent', 'xray']) {
      const d = lum(get(mode).face) - lum(get(mode).background);
      assert.ok(d > 2 && d < lum(shaded.face) - lum(shaded.background), `${mode} faint surface, ${d}`);
    }
    assert.ok(lum(get('paper').face) > 245, `paper surface white ${get('paper').face}`);
    assert.ok(get('paper').darkPixels > 200, 'paper edges are drawn dark');
    assert.ok(shaded.darkPixels > 200, 'shaded edges are drawn dark');
  });

  test('a drawing on paper shows the ring, its hole, the dimension and the pencil stroke', () => {
    const p = shots().drawing.probes;
    assert.ok(near(p.paper, [255, 255, 255], 2), `paper ${p.paper}`);
    assert.ok(near(p.ring, [0xd9, 0x45, 0x3b], 3), `ring fill ${p.ring}`);
    assert.ok(near(p.hole, [255, 255, 255], 2), `hole ${p.hole}`);
    assert.ok(lum(p.dimensionLine) < 120, `white dimension line turns dark on paper ${p.dimensionLine}`);
    assert.ok(lum(p.pencil) < 200, `pencil graphite ${p.pencil}`);
    assert.ok(lum(p.lineOverFill) < 60, `a line across the fill stays on top ${p.lineOverFill}`);
  });

  test('a selected line shows in the selection colour and a hidden one not at all', () => {
    const p = shots().drawing.probes;
    assert.ok(near(p.selectedLine, p.selectedColor, 12), `selected ${p.selectedLine} vs ${p.selectedColor}`);
    assert.ok(lum(p.hiddenLine) > 245, `hidden line not drawn ${p.hiddenLine}`);
  });

  test('a selected fill and stroke keep their colours, the fill outlined in the selection colour; hidden ones are not drawn', () => {
    const d = shots().drawing;
    const p = d.probes;
    assert.ok(d.areasBatched, 'the fills and strokes share a batch');
    assert.ok(near(p.selectedFill, [0x2e, 0x7d, 0x32], 3), `selected fill ${p.selectedFill}`);
    assert.ok(near(p.selectedFillOutline, p.selectedColor, 12), `selected outline ${p.selectedFillOutline} vs ${p.selectedColor}`);
    assert.ok(lum(p.hiddenFill) > 245, `hidden fill not drawn ${p.hiddenFill}`);
    assert.ok(lum(p.hiddenFillOutline) > 245, `hidden fill's outline not drawn ${p.hiddenFillOutline}`);
    assert.ok(p.selectedStroke[0] > p.selectedStroke[1] + 60 && lum(p.selectedStroke) < 200, `marker stroke ${p.selectedStroke}`);
    assert.ok(lum(p.hiddenStroke) > 245, `hidden stroke not drawn ${p.hiddenStroke}`);
  });

  test('a semi-transparent ink stroke does not darken where it crosses itself', () => {
    const p = shots().drawing.probes;
    // drawn in one stencil draw with another ink stroke apart from it
    assert.ok(shots().drawing.inkShared, 'the two ink strokes apart share a draw');
    assert.ok(lum(p.inkOnce) < 230, `ink visible ${p.inkOnce}`);
    assert.ok(near(p.inkCrossing, p.inkOnce, 3), `crossing ${p.inkCrossing} vs once ${p.inkOnce}`);
  });

  test('a view that sees the drawing edge-on leaves its fills and strokes out and draws its lines by their spans, on the pixels of the whole lines', () => {
    const views = new Map(shots().edgeOn.map((v) => [v.kind, v]));
    for (const v of views.values()) {
      const info = `${v.kind}: ${v.differing} pixels differ, ${v.lost} lost, ${v.added} added, ${v.looksOverlapping} where lines of two looks overlap (${v.lines} lines, ${v.drawn} pixels drawn)`;
      assert.ok(v.drawn > 100, `${v.kind} shows the drawing: ${info}`);
      assert.equal(v.areasDiffering, 0, `${v.kind}: the fill and stroke batches left out change ${v.areasDiffering} pixels`);
      assert.equal(v.lost, 0, info);
      // Pieces of a line seen nearly end-on are shorter than a pixel and may miss every sample
      // near the line's extreme, where its span reaches: a pixel at most at each line.
      assert.ok(v.added <= v.lines, info);
      // A span's depth runs between its ends, not along the nearest piece: where lines of two
      // looks overlap on the row, the other one may show.
      assert.ok(v.differing <= v.looksOverlapping + v.added, info);
    }
    for (const kind of ['front', 'right']) {
      const v = views.get(kind);
      assert.equal(v.leftOut, v.batches, `${kind} leaves every batch out`);
      assert.ok(v.segments < v.segmentsWhole / 4, `${kind} sends ${v.segments} of ${v.segmentsWhole} line segments`);
    }
    for (const kind of ['top', 'perspective']) {
      const v = views.get(kind);
      assert.equal(v.leftOut, 0, `${kind} draws every batch`);
      assert.equal(v.segments, v.segmentsWhole, `${kind} sends every line segment`);
    }
  });

  test('a stroke rebuilt hundreds of times still shows where it overlaps another stroke', () => {
    const p = shots().drawing.probes;
    // green over red: the green channel rises above what red alone leaves
    assert.ok(p.worstOverlap[1] > p.redOnly[1] + 40, `overlap ${p.worstOverlap} vs red only ${p.redOnly}`);
    assert.ok(p.greenOnly[1] > p.greenOnly[0], `green ${p.greenOnly}`);
  });
}

describe('scene pixels in a plain browser', { skip: chromiumPath ? false : 'chromium is not installed' }, () => {
  checks(() => plain);
});

describe('scene pixels in the real window', { skip: existsSync(quarvelBinary) ? false : 'quarvel is not built' }, () => {
  test("runs in the window's own engine", () => {
    assert.match(inWindow.agent, /QtWebEngine/);
  });
  checks(() => inWindow);
});
