// A drawn line leaves the program as DXF the way a person does it: the header button "Export", the
// dialog on "Konstruktion" and "DXF", "Exportieren", the save dialog (answered by the test hook), the
// toast, and the file on disk holding that line.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { drawLine, newDefaultProject, passFirstStart, waitForToast, withApp } from './app-helpers.mjs';

let app;

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  await newDefaultProject(app);
});
after(async () => {
  await app?.dispose();
});

/** The (code, value) pairs of a text DXF. */
function dxfPairs(text) {
  const lines = text.split(/\r?\n/);
  const pairs = [];
  for (let i = 0; i + 1 < lines.length; i += 2) pairs.push([Number(lines[i].trim()), lines[i + 1].trim()]);
  return pairs;
}

test('a drawn line is exported through the dialog as a DXF file with that line', async () => {
  const page = app.page;
  if (!(await page.$('[data-exchange="export"]'))) {
    assert.fail('Import und Export sind nicht an den Arbeitsbereich angeschlossen');
  }
  await drawLine(app);
  const line = await withApp(app, (a) => a.doc.drawing.entities.map((e) => e.curve));
  assert.equal(line.length, 1);
  assert.equal(line[0].type, 'line');

  const target = join(app.home, 'Linie-Export');
  await app.testCall('dialogAnswers', { save: target });
  await page.click('[data-exchange="export"]');
  await page.waitForSelector('.overlay .dialog.export-dialog');
  await page.click('.export-dialog >> text=Konstruktion (1)');
  await page.click('.export-dialog [data-format="dxf"]');
  assert.equal(await page.getAttribute('.export-dialog [data-format="dxf"]', 'aria-pressed'), 'true');
  await app.screenshot('export-dxf-1-dialog');
  await page.click('.export-dialog .modal-foot >> text=Exportieren');
  await page.waitForSelector('.export-dialog', { state: 'detached' });
  await waitForToast(app, /DXF gespeichert: 1 Objekt$/);
  await app.screenshot('export-dxf-2-saved');

  const saves = (await app.testCall('dialogLog')).filter((d) => JSON.stringify(d).includes('Unbenannt.dxf'));
  assert.ok(saves.length >= 1, 'the save dialog was offered "<project>.dxf"');
  const file = `${target}.dxf`;
  assert.ok(existsSync(file), `${file} exists`);
  const text = readFileSync(file, 'utf8');
  assert.match(text, /Quarvel/);
  const pairs = dxfPairs(text);
  const at = pairs.findIndex(([code, value]) => code === 0 && value === 'LINE');
  assert.ok(at >= 0, 'the file holds a LINE');
  const rest = pairs.slice(at + 1, pairs.findIndex(([code], i) => i > at && code === 0));
  const value = (code) => Number(rest.find(([c]) => c === code)?.[1]);
  const [{ a, b }] = line;
  for (const [got, want] of [
    [value(10), a[0]],
    [value(20), a[1]],
    [value(11), b[0]],
    [value(21), b[1]],
  ]) {
    assert.ok(Math.abs(got - want) < 1e-3, `${got} ≈ ${want}`);
  }
  assert.equal(pairs.filter(([code, v]) => code === 0 && v === 'LINE').length, 1);
  assert.deepEqual(pairs[pairs.length - 1], [0, 'EOF']);
});

test('Ctrl+I reads the exported DXF back: one more line, on a new layer named as in the file', async () => {
  const page = app.page;
  if (!(await page.$('[data-exchange="import"]'))) {
    assert.fail('Import und Export sind nicht an den Arbeitsbereich angeschlossen');
  }
  const file = join(app.home, 'Linie-Export.dxf');
  assert.ok(existsSync(file), 'the first test wrote the file');
  await app.testCall('dialogAnswers', { open: file });
  await page.mouse.click(10, 400);
  await page.keyboard.press('Control+i');
  await waitForToast(app, /1 Objekt importiert/);
  const state = await withApp(app, (a) => {
    const d = a.doc.drawing;
    const last = d.entities[d.entities.length - 1];
    return {
      count: d.entities.length,
      curves: d.entities.map((e) => e.curve),
      layer: d.layers.find((l) => l.id === last.layerId)?.name,
      undo: a.workspace.history().undo.length,
    };
  });
  assert.equal(state.count, 2);
  assert.deepEqual(state.curves[1].a.map((v) => Math.round(v * 1000)), state.curves[0].a.map((v) => Math.round(v * 1000)));
  // R12 layer names have no blanks: the line comes back on a new layer "Ebene_1".
  assert.equal(state.layer, 'Ebene_1');
  assert.equal(state.undo, 2);
  const log = await app.testCall('dialogLog');
  assert.ok(JSON.stringify(log[log.length - 1]).includes('CAD-Dateien'), JSON.stringify(log[log.length - 1]));
  await app.screenshot('export-dxf-3-imported');
});

test('a PNG chosen with Ctrl+I becomes a picture 90 % as deep as the work area, centred in it', async () => {
  const page = app.page;
  if (!(await page.$('[data-exchange="import"]'))) {
    assert.fail('Import und Export sind nicht an den Arbeitsbereich angeschlossen');
  }
  const photo = join(app.home, 'Logo.png');
  copyFileSync(join(dirname(fileURLToPath(import.meta.url)), '../web/public/favicon.png'), photo);
  await app.testCall('dialogAnswers', { open: photo });
  await page.mouse.click(10, 400);
  await page.keyboard.press('Control+i');
  await waitForToast(app, /eingefügt – Gumball/);
  const body = await withApp(app, (a) => {
    const b = a.doc.drawing.bodies[a.doc.drawing.bodies.length - 1];
    return { kind: b.kind, name: b.name, mime: b.image.mime, w: b.image.w, h: b.image.h, xf: b.xf, src: b.image.src.slice(0, 22) };
  });
  // The default work area is 1000 x 600 mm; a square picture takes 90 % of the depth.
  assert.deepEqual(
    [body.kind, body.name, body.mime, Math.round(body.w), Math.round(body.h), body.src],
    ['image', 'Logo', 'image/png', 540, 540, 'data:image/png;base64,'],
  );
  assert.deepEqual([body.xf[3], body.xf[7]].map(Math.round), [230, 30]);
  await app.screenshot('export-dxf-4-photo');
});
